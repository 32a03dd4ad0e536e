// Under a small address space (ulimit -v), -j N starts the threads it can: check and convert
// go on with fewer, and a file that finds no memory fails alone with a message, where a
// thread that could not start, or no memory on a worker, ended calstool by abort (exit 134).
#include <gtest/gtest.h>

#include <string>

#include "tests/support/sanitizers.h"
#include "tests/tools/tool_test_support.h"

namespace {

constexpr bool sanitized = test_support::builtWithSanitizers;

TEST(ThreadLimits, ManyJobsInLittleAddressSpaceEndWithResultsNotAnAbort) {
    if (sanitized) GTEST_SKIP() << "a sanitized calstool cannot run under an address-space limit";
    ScratchFolder folder;
    writeCorpusCrop("bzip2-1.tif", 0, 0, 1200, 1600, folder.file("page.pbm"));
    ASSERT_EQ(runCalstool({"convert", "page.pbm", "page.cal"}, folder.path()).exitStatus, 0);
    ASSERT_EQ(runInBash("for i in 1 2 3 4 5 6 7 8; do cp page.cal c$i.cal; done", folder.path())
                  .exitStatus,
              0);
    for (const char* limit : {"60000", "80000", "120000"}) {
        SCOPED_TRACE(std::string("ulimit -v ") + limit);
        ToolRun check = runInBash(
            std::string("ulimit -v ") + limit + " && calstool check -j 16 c*.cal", folder.path());
        EXPECT_EQ(check.exitStatus, 0) << check.err;
        EXPECT_NE(check.out.find("checked 8 files: 8 ok"), std::string::npos) << check.out;
        ToolRun convert = runInBash(std::string("rm -rf out && ulimit -v ") + limit +
                                        " && calstool convert -q -j 16 --to cals2 -o out c*.cal",
                                    folder.path());
        EXPECT_TRUE(convert.exitStatus == 0 || convert.exitStatus == 1)
            << convert.exitStatus << ": " << convert.err;
        EXPECT_EQ(convert.err.find("terminate called"), std::string::npos) << convert.err;
    }
}

}  // namespace
