// --split-pages: a multi-page TIFF written as one file per page, in the single and the batch
// form, every page or none; and BigTIFF inputs, strip and tiled, through the copy paths and the
// re-coding ones. The pages are looked at with libtiff and libpng, not with calstool's readers.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/corpus_pages.h"
#include "tests/tools/tool_test_support.h"
#include "tools/interrupt_cleanup.h"

namespace {

const char* const pageNames[] = {"tasn1-01", "dither", "mime-02"};

// The raw Group 4 strip of each page of a TIFF, through libtiff.
std::vector<std::vector<uint8_t>> rawStrips(const std::string& path) {
    std::vector<std::vector<uint8_t>> strips;
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (tiff == nullptr) return strips;
    do {
        std::vector<uint8_t> strip(static_cast<std::size_t>(TIFFRawStripSize(tiff, 0)));
        TIFFReadRawStrip(tiff, 0, strip.data(), static_cast<tmsize_t>(strip.size()));
        strips.push_back(std::move(strip));
    } while (TIFFReadDirectory(tiff));
    TIFFClose(tiff);
    return strips;
}

// The raw tiles of every page of a tiled TIFF, page after page, through libtiff.
std::vector<std::vector<uint8_t>> rawTiles(const std::string& path) {
    std::vector<std::vector<uint8_t>> tiles;
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (tiff == nullptr) return tiles;
    do {
        EXPECT_TRUE(TIFFIsTiled(tiff));
        uint64_t* counts = nullptr;
        TIFFGetField(tiff, TIFFTAG_TILEBYTECOUNTS, &counts);
        for (uint32_t tile = 0; tile < TIFFNumberOfTiles(tiff); ++tile) {
            std::vector<uint8_t> bytes(static_cast<std::size_t>(counts[tile]));
            TIFFReadRawTile(tiff, tile, bytes.data(), static_cast<tmsize_t>(bytes.size()));
            tiles.push_back(std::move(bytes));
        }
    } while (TIFFReadDirectory(tiff));
    TIFFClose(tiff);
    return tiles;
}

// The pixels of a 1-bit PNG through libpng, 1 = black as in the oracle's images.
oracle::Image readPng(const std::string& path) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return {};
    png.format = PNG_FORMAT_GRAY;
    std::vector<uint8_t> gray(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, gray.data(), 0, nullptr)) return {};
    oracle::Image image(static_cast<int32_t>(png.width), static_cast<int32_t>(png.height));
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            if (gray[static_cast<std::size_t>(y) * png.width + x] < 128)
                image.row(y)[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
    }
    return image;
}

bool samePixels(const oracle::Image& first, const oracle::Image& second) {
    if (first.width != second.width || first.height != second.height) return false;
    const std::size_t bytes = (static_cast<std::size_t>(first.width) + 7) / 8;
    for (int32_t y = 0; y < first.height; ++y) {
        // The bits past the width are padding.
        const uint8_t mask = static_cast<uint8_t>(0xff << ((8 - first.width % 8) % 8));
        if (std::memcmp(first.row(y), second.row(y), bytes - 1) != 0 ||
            ((first.row(y)[bytes - 1] ^ second.row(y)[bytes - 1]) & mask) != 0)
            return false;
    }
    return true;
}

// Writes the pages as one Group 4 TIFF of single-strip pages, their corpus code copied.
void writePages(const std::string& path, const std::vector<oracle::Page>& pages) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    for (const oracle::Page& page : pages) {
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(page.image.width));
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(page.image.height));
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(page.image.height));
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 300.0f);
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 300.0f);
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFWriteRawStrip(tiff, 0, const_cast<uint8_t*>(page.stream.data()),
                          static_cast<tmsize_t>(page.stream.size()));
        TIFFWriteDirectory(tiff);
    }
    TIFFClose(tiff);
}

class PageFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : pageNames) pages.push_back(corpus::readPage(name));
        writePages(folder.file("three.tif"), pages);
    }
    ToolRun run(const std::vector<std::string>& arguments) {
        return runCalstool(arguments, folder.path());
    }
    // Every page file of out (named as --split-pages names them) holds its page exactly.
    void expectPageFiles(const std::string& stem, const std::string& extension) {
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const std::string file =
                folder.file(stem + "-p000" + std::to_string(i + 1) + extension);
            SCOPED_TRACE(file);
            if (extension == ".png") {
                EXPECT_TRUE(samePixels(readPng(file), pages[i].image));
                continue;
            }
            oracle::Page written;
            ASSERT_TRUE(oracle::readPage(file, written));
            EXPECT_TRUE(samePixels(written.image, pages[i].image));
            EXPECT_EQ(written.stream, pages[i].stream);  // copied, not re-coded
        }
        EXPECT_FALSE(std::filesystem::exists(folder.file(stem + "-p0004" + extension)));
        EXPECT_TRUE(temporaryFilesBelow(folder.path()).empty());
    }
    std::vector<oracle::Page> pages;
    ScratchFolder folder;
};

TEST_F(PageFilesTest, EachPageBecomesAFileOfItsOwn) {
    for (const char* extension : {".png", ".tif"}) {
        SCOPED_TRACE(extension);
        const std::string out = std::string("out") + extension;
        ToolRun single = run({"convert", "--split-pages", "three.tif", out});
        ASSERT_EQ(single.exitStatus, 0) << single.err;
        EXPECT_FALSE(std::filesystem::exists(folder.file(out)));
        expectPageFiles("out", extension);

        const std::string format = std::string(extension) == ".png" ? "png" : "tiff";
        ToolRun batch = run({"convert", "--to", format, "-o", "batch", "--split-pages", "--report",
                             "report.json", "three.tif", "out-p0002" + std::string(extension)});
        ASSERT_EQ(batch.exitStatus, 0) << batch.err;
        EXPECT_NE(batch.out.find("converted 2 of 2 files to " + format +
                                 " in batch (1 split into 3 page files)"),
                  std::string::npos)
            << batch.out;
        expectPageFiles("batch/three", extension);
        // A one-page input keeps its name.
        EXPECT_TRUE(
            std::filesystem::exists(folder.file("batch/out-p0002" + std::string(extension))));
        const std::string report = readWholeFile(folder.file("report.json"));
        EXPECT_NE(report.find("\"output\": \"batch/three-p0001" + std::string(extension) +
                              "\", \"result\": \"converted\""),
                  std::string::npos)
            << report;
        EXPECT_NE(report.find("\"pageFiles\": [\"batch/three-p0001" + std::string(extension) +
                              "\", \"batch/three-p0002" + extension + "\", \"batch/three-p0003" +
                              extension + "\"]"),
                  std::string::npos)
            << report;
    }
    // Below a folder walked with -r, the pages keep its tree.
    std::filesystem::create_directory(folder.file("scans"));
    std::filesystem::copy_file(folder.file("three.tif"), folder.file("scans/three.tif"));
    ToolRun walked =
        run({"convert", "-r", "--split-pages", "--to", "png", "-o", "walked", "scans"});
    ASSERT_EQ(walked.exitStatus, 0) << walked.err;
    expectPageFiles("walked/scans/three", ".png");
    // From standard input, and with its account in --verbose.
    ToolRun piped =
        runInBash("calstool convert -v --split-pages --to png - piped < three.tif", folder.path());
    ASSERT_EQ(piped.exitStatus, 0) << piped.err;
    EXPECT_NE(piped.err.find("wrote 3 of 3 pages, a file each, piped-p0001 to piped-p0003"),
              std::string::npos)
        << piped.err;
    EXPECT_TRUE(samePixels(readPng(folder.file("piped-p0003")), pages[2].image));
    // Without the option a multi-page input into a one-page format is still refused.
    EXPECT_EQ(run({"convert", "three.tif", "whole.png"}).exitStatus, 1);
    EXPECT_EQ(run({"convert", "--split-pages", "--page", "2", "three.tif", "x.png"}).exitStatus, 2);
    EXPECT_EQ(run({"convert", "--split-pages", "--to", "png", "three.tif", "-"}).exitStatus, 2);
}

TEST_F(PageFilesTest, ADamagedPageLeavesNoPageWritten) {
    // The second page's code is spoiled in its middle.
    pages[1].stream.resize(pages[1].stream.size() / 2);
    pages[1].stream.insert(pages[1].stream.end(), 64, '\xff');
    writePages(folder.file("damaged.tif"), pages);
    writeWholeFile(folder.file("kept-p0001.png"), "an older page 1");
    for (const std::vector<std::string>& form :
         {std::vector<std::string>{"convert", "--split-pages", "damaged.tif", "kept.png"},
          std::vector<std::string>{"convert", "--split-pages", "--to", "png", "-o", "batch",
                                   "damaged.tif"}}) {
        ToolRun refused = run(form);
        EXPECT_EQ(refused.exitStatus, 1);
        EXPECT_NE(refused.err.find("damaged.tif: page 2: "), std::string::npos) << refused.err;
        EXPECT_NE(refused.err.find("; no page written"), std::string::npos) << refused.err;
    }
    EXPECT_EQ(readWholeFile(folder.file("kept-p0001.png")), "an older page 1");
    for (const char* absent : {"kept-p0002.png", "kept-p0003.png", "batch/damaged-p0001.png"})
        EXPECT_FALSE(std::filesystem::exists(folder.file(absent))) << absent;
    EXPECT_TRUE(temporaryFilesBelow(folder.path()).empty());
}

TEST_F(PageFilesTest, NoClobberWritesOnlyThePagesThatAreMissing) {
    std::filesystem::create_directory(folder.file("batch"));
    writeWholeFile(folder.file("batch/three-p0002.png"), "an older page 2");
    const std::vector<std::string> resume = {"convert", "-n", "--split-pages", "--to",
                                             "png",     "-o", "batch",         "three.tif"};
    ToolRun first = run(resume);
    ASSERT_EQ(first.exitStatus, 0) << first.err;
    EXPECT_NE(first.err.find("1 of 3 page files existed already"), std::string::npos) << first.err;
    EXPECT_EQ(readWholeFile(folder.file("batch/three-p0002.png")), "an older page 2");
    EXPECT_TRUE(samePixels(readPng(folder.file("batch/three-p0001.png")), pages[0].image));
    EXPECT_TRUE(samePixels(readPng(folder.file("batch/three-p0003.png")), pages[2].image));

    ToolRun again = run(resume);
    EXPECT_EQ(again.exitStatus, 0) << again.err;
    EXPECT_NE(again.out.find("converted 0 of 1 files to png in batch; 1 left as they were"),
              std::string::npos)
        << again.out;

    // An input whose output takes a page file's name is not converted beside a split.
    writePlainPbm(folder.file("three-p0001.pbm"), pixelsFromRows({"10", "01"}));
    ToolRun clash = run(
        {"convert", "--split-pages", "--to", "png", "-o", "clash", "three.tif", "three-p0001.pbm"});
    EXPECT_EQ(clash.exitStatus, 1);
    EXPECT_NE(clash.err.find("clash/three-p0001.png may be a page of three.tif"), std::string::npos)
        << clash.err;
    EXPECT_TRUE(samePixels(readPng(folder.file("clash/three-p0001.png")), pages[0].image));
}

// An interruption while the pages are written leaves none of them, nor a temporary file:
// they go into place all at once or not at all.
TEST_F(PageFilesTest, AnInterruptionLeavesAllPagesOrNone) {
    std::vector<oracle::Page> many;
    for (int copy = 0; copy < 20; ++copy) many.insert(many.end(), pages.begin(), pages.end());
    writePages(folder.file("many.tif"), many);
    BackgroundRun run({"convert", "--split-pages", "many.tif", "out.png"}, folder.path());
    // Two pages under way (the first whole, waiting for the others), or all done already.
    ASSERT_TRUE(waitFor(
        [&] {
            return temporaryFilesBelow(folder.path()).size() >= 2 ||
                   std::filesystem::exists(folder.file("out-p0060.png"));
        },
        20));
    int status = run.interrupt(SIGINT);
    std::size_t written = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        written += entry.path().filename().string().rfind("out-p", 0) == 0 ? 1 : 0;
    EXPECT_TRUE(written == 0 || written == many.size()) << written << " page files";
    if (written == 0) {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    }
    EXPECT_TRUE(temporaryFilesBelow(folder.path()).empty());
}

// A Netpbm file of several images is split as a TIFF is: an image passed over by seeking past
// its raw rows (PBM, PGM) or by reading its plain ones.
TEST_F(PageFilesTest, EveryImageOfANetpbmFileIsAPage) {
    oracle::Image small(3, 2);
    small.row(0)[0] = 0xa0;  // 1 0 1
    small.row(1)[0] = 0x40;  // 0 1 0
    const oracle::Image& large = pages[1].image;
    std::string bytes = "P4\n" + std::to_string(large.width) + " " + std::to_string(large.height) +
                        "\n" + std::string(large.pixels.begin(), large.pixels.end());
    bytes += "P1\n3 2\n1 0 1\n0 1 0\n";
    bytes += "P5\n3 2\n255\n" + std::string("\x00\xff\x00\xff\x00\xff", 6);
    bytes += "P4\n" + std::to_string(large.width) + " " + std::to_string(large.height) + "\n" +
             std::string(large.pixels.begin(), large.pixels.end());
    writeWholeFile(folder.file("images.pbm"), bytes);
    EXPECT_NE(run({"info", "images.pbm"}).out.find("pages            4\n"), std::string::npos);
    ToolRun split = run({"convert", "--split-pages", "images.pbm", "image.png"});
    ASSERT_EQ(split.exitStatus, 0) << split.err;
    const oracle::Image* expected[] = {&large, &small, &small, &large};
    for (int page = 1; page <= 4; ++page) {
        SCOPED_TRACE(page);
        EXPECT_TRUE(samePixels(readPng(folder.file("image-p000" + std::to_string(page) + ".png")),
                               *expected[page - 1]));
    }
    // Into a TIFF every image is a page, as every page of a TIFF is.
    ToolRun whole = run({"convert", "images.pbm", "all.tif"});
    ASSERT_EQ(whole.exitStatus, 0) << whole.err;
    const std::vector<std::vector<uint8_t>> strips = rawStrips(folder.file("all.tif"));
    ASSERT_EQ(strips.size(), 4u);
    for (std::size_t page = 0; page < strips.size(); ++page) {
        oracle::Image decoded;
        ASSERT_TRUE(oracle::libtiffDecode(strips[page], expected[page]->width,
                                          expected[page]->height, decoded));
        EXPECT_TRUE(samePixels(decoded, *expected[page])) << "page " << page + 1;
    }
    ToolRun refused = run({"convert", "images.pbm", "one.png"});
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_NE(refused.err.find("more than one image: choose one with --page N"), std::string::npos)
        << refused.err;
    ToolRun beyond = run({"convert", "--page", "5", "images.pbm", "one.png"});
    EXPECT_NE(beyond.err.find("--page 5: the file holds 4 pages"), std::string::npos) << beyond.err;
}

// BigTIFF (tiffcp -8), strip and tiled: each page copied into the outputs that hold its code as
// it stands, and decoded or re-coded into the others, all to the same pixels.
TEST_F(PageFilesTest, BigTiffInputsConvertExactly) {
    if (!programAvailable("tiffcp")) GTEST_SKIP() << "tiffcp (libtiff-tools) is not installed";
    ASSERT_EQ(runShell("cd " + folder.path() +
                       " && tiffcp -8 three.tif big.tif && "
                       "tiffcp -8 -t -w 512 -l 512 three.tif bigtiled.tif"),
              0);
    for (const char* input : {"big.tif", "bigtiled.tif"}) {
        SCOPED_TRACE(input);
        EXPECT_EQ(readWholeFile(folder.file(input)).substr(0, 4), std::string("II+\0", 4));
        const bool tiled = std::string(input) == "bigtiled.tif";
        // All pages into one TIFF: strips or tiles copied byte for byte.
        ToolRun whole = run({"convert", "-v", input, "whole.tif"});
        ASSERT_EQ(whole.exitStatus, 0) << whole.err;
        EXPECT_NE(whole.err.find("3 pages, Group 4 code copied"), std::string::npos) << whole.err;
        if (tiled) {
            EXPECT_EQ(rawTiles(folder.file("whole.tif")), rawTiles(folder.file(input)));
        } else {
            EXPECT_EQ(rawStrips(folder.file("whole.tif")), rawStrips(folder.file(input)));
        }
        // Page by page: copied into CALS (Type 1 from strips, Type 2 from tiles), decoded into
        // PNG, re-coded into the other CALS type.
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const std::string page = std::to_string(i + 1);
            ToolRun copied =
                run({"convert", "-v", "--page", page, input, tiled ? "c.ct2" : "c.cal"});
            ASSERT_EQ(copied.exitStatus, 0) << copied.err;
            EXPECT_NE(copied.err.find("Group 4 code copied"), std::string::npos) << copied.err;
            ToolRun recoded =
                run({"convert", "-v", "--page", page, input, tiled ? "r.cal" : "r.ct2"});
            ASSERT_EQ(recoded.exitStatus, 0) << recoded.err;
            EXPECT_NE(recoded.err.find("re-coded"), std::string::npos) << recoded.err;
            for (const char* cals : {"c", "r"}) {
                const std::string from =
                    std::string(cals) + (tiled == (cals[0] == 'c') ? ".ct2" : ".cal");
                ASSERT_EQ(run({"convert", from, "p.png"}).exitStatus, 0) << from;
                EXPECT_TRUE(samePixels(readPng(folder.file("p.png")), pages[i].image)) << from;
            }
            ASSERT_EQ(run({"convert", "--page", page, input, "direct.png"}).exitStatus, 0);
            EXPECT_TRUE(samePixels(readPng(folder.file("direct.png")), pages[i].image));
        }
    }
}

}  // namespace
