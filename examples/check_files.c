/* Checks each file named on the command line and prints one line for it: its worst finding
 * (ok, warning or error) and the first sentence of that grade. Exit status 1 when a file has an
 * error, or could not be read. Built against the installed library:
 *   cc -std=c99 check_files.c $(pkg-config --cflags --libs calscheck) */
#include <stdio.h>

#include "calsfilter/calsfilter_check.h"

static const char* grade(int32_t severity) {
    switch (severity) {
        case CALS_SEVERITY_ERROR:
            return "error";
        case CALS_SEVERITY_WARNING:
            return "warning";
        default:
            return "ok";
    }
}

static int check_one(const char* path) {
    cals_report report;
    const int result = cals_check_file(path, NULL, &report);
    if (result != CALS_OK) {
        fprintf(stderr, "%s: %s\n", path, cals_strerror(result));
        return 0;
    }
    const char* why = "";
    for (size_t i = 0; i < report.finding_count; ++i) {
        if (report.findings[i].severity == report.worst) {
            why = report.findings[i].message;
            break;
        }
    }
    printf("%s: %s%s%s\n", path, grade(report.worst), *why ? ": " : "", why);
    const int good = report.worst != CALS_SEVERITY_ERROR;
    cals_report_free(&report);
    return good;
}

int main(int argc, char** argv) {
    int all_good = 1;
    for (int i = 1; i < argc; ++i) all_good &= check_one(argv[i]);
    return all_good ? 0 : 1;
}
