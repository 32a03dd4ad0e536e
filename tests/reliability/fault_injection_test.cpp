// Every call of the file service and every allocation of working memory made to fail, one at a
// time, over a whole identification, load and save of each format. Whatever fails, the result
// is the one for that failure, nothing leaks, every file the filter opened is closed, the
// bitmap keeps its orientation and a failed identification leaves the FileInfo as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "filter/entry_points.h"
#include "host/file_service.h"
#include "tests/doubles/counting_memory.h"
#include "tests/doubles/memory_files.h"
#include "tests/doubles/scripted_codec.h"

namespace {

using doubles::Fault;
using doubles::FileCall;
using doubles::FileOperation;

enum class Operation { info, load, save };

struct Case {
    const char* name;
    Operation operation;
    int32_t format;
    bool odaAlone = false;  // a Type 2 file without its text header
};

// Identifications first: they never reach the codec.
const Case cases[] = {
    {"InfoType1", Operation::info, formatCalsType1},
    {"InfoType2", Operation::info, formatCalsTiled},
    {"InfoOdaAlone", Operation::info, formatCalsTiled, true},
    {"InfoTileFile", Operation::info, formatG4TileFile},
    {"LoadType1", Operation::load, formatCalsType1},
    {"LoadType2", Operation::load, formatCalsTiled},
    {"LoadOdaAlone", Operation::load, formatCalsTiled, true},
    {"LoadTileFile", Operation::load, formatG4TileFile},
    {"SaveType1", Operation::save, formatCalsType1},
    {"SaveType2", Operation::save, formatCalsTiled},
    {"SaveTileFile", Operation::save, formatG4TileFile},
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

// 3 x 3 tiles; the scripted codec writes blocks of these sizes.
constexpr int32_t bitmapWidth = 1100;
constexpr int32_t bitmapHeight = 1300;
constexpr int32_t viewPerspectiveBefore = 3;
constexpr int32_t codecStreamBytes = 777;
constexpr uint32_t codecTileBytes = 333;
constexpr uint8_t hostPattern = 0x5A;
constexpr char fileName[] = "drawing";

struct Outcome {
    ResultCode result = 0;
    int32_t fileCalls = 0;
    int32_t memoryRequests = 0;
    int32_t memoryOutstanding = 0;
    int32_t openFiles = 0;
    int32_t viewPerspective = 0;
    bool infoKept = true;
    std::string product;  // what the call produced: the FileInfo, the codec calls or the file
};

void resetDoubles() {
    doubles::files().reset();
    doubles::memory().reset();
    doubles::codec().reset();
    doubles::codec().saveWrites(codecStreamBytes);
    doubles::codec().tileLengthsToWrite({codecTileBytes});
}

Bitmap makeBitmap() {
    Bitmap bitmap{};
    bitmap.pixels = doubles::placeholderPixels();
    bitmap.width = bitmapWidth;
    bitmap.height = bitmapHeight;
    bitmap.resolution = 300;
    bitmap.viewPerspective = viewPerspectiveBefore;
    return bitmap;
}

ResultCode save(int32_t format, Bitmap* bitmap) {
    SaveRequest request{};
    request.fileName = fileName;
    request.bitmap = bitmap;
    request.bitsPerPixel = 1;
    request.format = format;
    return fltSave(&request);
}

// The file that our saver writes for the case, with the scripted codec's bytes inside.
std::vector<uint8_t> fileToRead(const Case& c) {
    resetDoubles();
    Bitmap bitmap = makeBitmap();
    EXPECT_EQ(save(c.format, &bitmap), resultSuccess);
    std::vector<uint8_t> bytes = doubles::files().contents(fileName);
    if (c.odaAlone) bytes.erase(bytes.begin(), bytes.begin() + 2048);
    return bytes;
}

template <typename T>
void appendBytes(std::string& out, const T* items, std::size_t count) {
    out.append(reinterpret_cast<const char*>(items), count * sizeof(T));
}

// What the codec was given to work with: the descriptor and the tile arrays of every call.
std::string codecWork() {
    std::string work;
    for (const doubles::CodecCall& call : doubles::codec().calls()) {
        appendBytes(work, &call.descriptor, 1);
        appendBytes(work, call.tileOffsets.data(), call.tileOffsets.size());
        appendBytes(work, call.tileLengths.data(), call.tileLengths.size());
        appendBytes(work, call.tileFlags.data(), call.tileFlags.size());
        work += '|';
    }
    return work;
}

// Runs the case once on fresh doubles; `arrange` injects the failure.
template <typename Arrange>
Outcome runCase(const Case& c, const std::vector<uint8_t>& input, Arrange arrange) {
    resetDoubles();
    Outcome outcome;
    Bitmap bitmap = makeBitmap();
    FileInfo info;
    std::memset(&info, hostPattern, sizeof info);
    const FileInfo infoBefore = info;
    if (c.operation == Operation::save) {
        arrange();
        outcome.result = save(c.format, &bitmap);
        if (doubles::files().exists(fileName)) {
            const std::vector<uint8_t>& bytes = doubles::files().contents(fileName);
            appendBytes(outcome.product, bytes.data(), bytes.size());
        }
    } else if (c.operation == Operation::load) {
        doubles::files().put(fileName, input);
        arrange();
        LoadRequest request{};
        request.fileName = fileName;
        request.bitmap = &bitmap;
        request.info = &info;
        outcome.result = fltLoad(&request);
        outcome.product = codecWork();
    } else {
        doubles::files().put(fileName, input);
        InfoRequest request{};
        request.file = doubles::files().openForHost(fileName);
        request.info = &info;
        arrange();
        outcome.result = fltInfo(&request);
        outcome.infoKept = std::memcmp(&info, &infoBefore, sizeof info) == 0;
        appendBytes(outcome.product, &info, 1);
    }
    outcome.fileCalls = static_cast<int32_t>(doubles::files().calls().size());
    outcome.memoryRequests = doubles::memory().requests();
    outcome.memoryOutstanding = doubles::memory().outstanding();
    outcome.openFiles = doubles::files().openCount();
    outcome.viewPerspective = bitmap.viewPerspective;
    return outcome;
}

// The rewinds to byte 0 before the format checks do not look at their result: the file may
// already stand there, and what is read from anywhere else fails the checks or is the same.
bool isUncheckedRewind(Operation operation, const FileCall& call) {
    return operation != Operation::save && call.count == 0 && call.origin == seekFromStart;
}
const std::set<ResultCode> resultsAfterFailedRewind = {resultSuccess, resultReadFailed,
                                                       resultBadFormat};

class FaultInjection : public testing::TestWithParam<Case> {
  protected:
    void SetUp() override {
        if (GetParam().operation != Operation::save) input_ = fileToRead(GetParam());
        baseline_ = runCase(GetParam(), input_, [] {});
        baselineCalls_ = doubles::files().calls();
        ASSERT_EQ(baseline_.result, resultSuccess);
        checkCleanUp(baseline_, "without a failure");
    }

    void checkCleanUp(const Outcome& outcome, const std::string& what) const {
        SCOPED_TRACE(what);
        EXPECT_EQ(outcome.memoryOutstanding, 0) << "working memory not released";
        int32_t hostFiles = GetParam().operation == Operation::info ? 1 : 0;
        EXPECT_EQ(outcome.openFiles, hostFiles) << "a file left open, or the host's closed";
        EXPECT_EQ(outcome.viewPerspective, viewPerspectiveBefore);
        if (outcome.result != resultSuccess) {
            EXPECT_TRUE(outcome.infoKept) << "FileInfo changed";
        }
    }

    // A failure that the filter may pass by, because what it needed arrived all the same, must
    // leave what the call produced exactly as without the failure.
    void checkSuccessIsUnharmed(const Outcome& outcome) const {
        if (outcome.result == resultSuccess) {
            EXPECT_TRUE(outcome.product == baseline_.product) << "success with a different product";
        }
    }

    // The result that a failure of the baseline's call number `k` (1-based) must give.
    void checkResultForFailedCall(int32_t k, Fault fault, const Outcome& outcome) const {
        const FileCall& call = baselineCalls_[static_cast<std::size_t>(k - 1)];
        Operation operation = GetParam().operation;
        // The scripted codec does not look at its own calls.
        if (call.byCodec) {
            EXPECT_EQ(outcome.result, resultSuccess);
            return;
        }
        switch (call.operation) {
            case FileOperation::open:
                EXPECT_EQ(outcome.result,
                          operation == Operation::save ? resultCreateFailed : resultOpenFailed);
                break;
            case FileOperation::read:
                // A read of a look-ahead window may come back short when the file ends.
                if (fault == Fault::short_ && outcome.result == resultSuccess) {
                    checkSuccessIsUnharmed(outcome);
                } else {
                    EXPECT_EQ(outcome.result, resultReadFailed);
                }
                break;
            case FileOperation::write:
                EXPECT_EQ(outcome.result, resultWriteFailed);
                break;
            case FileOperation::seek:
                // Any other seek that fails stops the call: the file stands elsewhere.
                if (isUncheckedRewind(operation, call)) {
                    EXPECT_EQ(resultsAfterFailedRewind.count(outcome.result), 1u)
                        << "result " << outcome.result;
                    checkSuccessIsUnharmed(outcome);
                } else {
                    EXPECT_EQ(outcome.result,
                              operation == Operation::save ? resultWriteFailed : resultReadFailed)
                        << "a seek by " << call.count << " from " << call.origin;
                }
                break;
            case FileOperation::close:
                EXPECT_EQ(outcome.result, baseline_.result);
                break;
        }
    }

    void failEveryFileCall(Fault fault) {
        int32_t k = 1;
        for (;; ++k) {
            Outcome outcome =
                runCase(GetParam(), input_, [&] { doubles::files().injectFault(k, fault); });
            if (outcome.fileCalls < k) {  // the failure was never reached
                EXPECT_EQ(outcome.result, baseline_.result);
                break;
            }
            std::string what = "file call " + std::to_string(k);
            SCOPED_TRACE(what);
            checkResultForFailedCall(k, fault, outcome);
            checkCleanUp(outcome, what);
        }
        EXPECT_EQ(k, baseline_.fileCalls + 1);
    }

    std::vector<uint8_t> input_;
    Outcome baseline_;
    std::vector<FileCall> baselineCalls_;
};

TEST_P(FaultInjection, EveryFileCallFailing) {
    failEveryFileCall(Fault::fail);
}

TEST_P(FaultInjection, EveryFileCallComingBackShort) {
    failEveryFileCall(Fault::short_);
}

TEST_P(FaultInjection, EveryAllocationFailing) {
    int32_t k = 1;
    for (;; ++k) {
        Outcome outcome = runCase(GetParam(), input_, [&] { doubles::memory().failRequest(k); });
        if (outcome.memoryRequests < k) {
            EXPECT_EQ(outcome.result, baseline_.result);
            break;
        }
        std::string what = "allocation " + std::to_string(k);
        SCOPED_TRACE(what);
        EXPECT_EQ(outcome.result, resultNoMemory);
        checkCleanUp(outcome, what);
    }
    EXPECT_EQ(k, baseline_.memoryRequests + 1);
}

using CodecFailure = FaultInjection;

TEST_P(CodecFailure, IsPassedOnUnchanged) {
    constexpr int32_t codecFailure = -101;
    Outcome outcome = runCase(GetParam(), input_, [] {
        for (auto operation : {doubles::CodecOperation::load, doubles::CodecOperation::loadTiles,
                               doubles::CodecOperation::save, doubles::CodecOperation::saveTiles})
            doubles::codec().willReturn(operation, codecFailure);
    });
    EXPECT_EQ(outcome.result, codecFailure);
    checkCleanUp(outcome, "codec failure");
}

INSTANTIATE_TEST_SUITE_P(AllFormats, FaultInjection, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& param) {
                             return param.param.name;
                         });

INSTANTIATE_TEST_SUITE_P(LoadsAndSaves, CodecFailure,
                         testing::ValuesIn(cases + 4, cases + std::size(cases)),
                         [](const testing::TestParamInfo<Case>& param) {
                             return param.param.name;
                         });

}  // namespace
