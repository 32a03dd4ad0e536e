// The Win32 test host: loads calsfilter.dll as the host imaging toolkit does and runs the
// groups of cases named on the command line (all when none is named):
//   entries  files  errors  faults  50  130  129  damaged  exchange  threads  peer
// and, only when named, "answers" (the files listed in answers.txt described and loaded, see
// cases.h).
// "exchange" writes, for each format named, the files listed in exchange.txt; "peer" loads the
// native build's files listed in peer.txt (see cases.h).
// Files are written to the current directory. Exits with 0 when every case passed.
#include <cstdio>
#include <string>
#include <vector>

#include "cases.h"

namespace {

bool wanted(const std::vector<std::string>& groups, const char* group) {
    if (groups.empty()) return true;
    for (const std::string& name : groups) {
        if (name == group) return true;
    }
    return false;
}

bool named(const std::vector<std::string>& groups, const char* group) {
    return !groups.empty() && wanted(groups, group);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> groups(argv + 1, argv + argc);
    FilterModule filter;
    std::string problem = filter.load();
    if (!problem.empty()) {
        std::printf("FAILED to load the filter: %s\n", problem.c_str());
        return 1;
    }
    Checks checks;
    HostCalls host(filter, checks);
    if (wanted(groups, "entries")) runEntryCases(filter, checks);
    if (wanted(groups, "files")) runFileServiceCases(host, checks);
    if (wanted(groups, "errors")) runErrorCases(host, checks);
    if (wanted(groups, "faults")) runMendedFaultCases(host, checks);
    std::vector<int32_t> formats;
    for (int32_t format : {50, 130, 129}) {
        if (wanted(groups, std::to_string(format).c_str())) formats.push_back(format);
    }
    std::FILE* manifest = wanted(groups, "exchange") ? std::fopen("exchange.txt", "wb") : nullptr;
    for (int32_t format : formats) {
        runRoundTripCases(host, checks, format);
        if (isCals(format)) runViewPerspectiveCases(host, checks, format);
        if (wanted(groups, "damaged")) runDamagedFileCases(host, checks, format);
        if (manifest != nullptr) writeExchangeFiles(host, checks, format, manifest);
    }
    if (manifest != nullptr) std::fclose(manifest);
    if (wanted(groups, "threads") && !formats.empty()) runThreadCases(filter, checks, formats);
    if (wanted(groups, "peer")) runPeerCases(host, checks, "peer.txt");
    if (named(groups, "answers")) writeAnswers(host, checks, "answers.txt", "answered.txt");
    std::printf("%d of %d cases passed\n", checks.cases() - checks.failedCases(), checks.cases());
    return checks.failedCases() == 0 ? 0 : 1;
}
