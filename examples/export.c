/* Puts the pages of every input into one PDF, copying their Group 4 code. */
#include <stdio.h>

#include <calsfilter/calsfilter_export.h>

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s INPUT... OUTPUT.pdf\n", argv[0]);
        return 2;
    }
    cals_export* document = NULL;
    cals_export_report report = {0};
    int result = cals_export_new(NULL, &document); /* NULL: the default options */
    for (int i = 1; i < argc - 1 && result == CALS_OK; ++i)
        result = cals_export_add_file(document, argv[i], -1); /* -1: every page */
    if (result == CALS_OK) result = cals_export_set_record(document, "doccls", "UNCLASS");
    if (result == CALS_OK)
        result = cals_export_write_file(document, argv[argc - 1], CALS_EXPORT_PDF, &report);
    cals_export_free(document);
    if (result != CALS_OK) {
        fprintf(stderr, "%s (%d) %s\n", cals_strerror(result), result, report.message);
        return 1;
    }
    printf("%d pages, %d copied\n", report.pages, report.copied_pages);
    return 0;
}
