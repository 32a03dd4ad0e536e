/*
 * Runs the file service on real files in a temporary folder, on a pipe and on a device that is
 * always full. Handles go through the open, seek, read and write calls, and the tests hold the
 * contents, the position and the sign of each result against what was asked. Files are mostly read
 * back in full by a separate helper, so that a mistake in the service's own reading can't hide one
 * in its writing.
 */
#include "host/file_service.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "tests/platform/test_files.h"

namespace {

using platform_tests::OpenFile;
using platform_tests::readWholeFile;
using platform_tests::TempFolder;
using platform_tests::writeWholeFile;

// Each byte is its own offset as a digit, so a wrong position shows in the data read.
const std::vector<uint8_t> digits = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};

TEST(FileService, SaveFlagsCreateAReadableFileAndSeeksBackToOverwrite) {
    TempFolder folder;
    std::string name = folder.path("saved.bin");
    {
        OpenFile file(name, fileFlagsForSave, fileModeWrite);
        ASSERT_GE(file.handle(), 0);
        EXPECT_EQ(fileWrite(file.handle(), digits.data(), 10), 10);
        EXPECT_EQ(file.position(), 10);
        EXPECT_EQ(fileSeek(file.handle(), 2, seekFromStart), 2);
        EXPECT_EQ(fileWrite(file.handle(), "ab", 2), 2);
        // The two bytes written at 2 leave the position at 4, and three back is 1. The four bytes
        // read from there are 1, a, b and 4, which ends at 5.
        EXPECT_EQ(fileSeek(file.handle(), -3, seekFromCurrent), 1);
        // Read and write: the same handle reads what it wrote.
        char back[4] = {};
        EXPECT_EQ(fileRead(file.handle(), back, 4), 4);
        EXPECT_EQ(std::string(back, 4), "1ab4");
        EXPECT_EQ(file.position(), 5);
    }
    EXPECT_EQ(readWholeFile(name),
              (std::vector<uint8_t>{'0', '1', 'a', 'b', '4', '5', '6', '7', '8', '9'}));
    // The mode given at creation must let the owner read and write the file later.
    struct stat status {};
    ASSERT_EQ(stat(name.c_str(), &status), 0);
    EXPECT_TRUE(status.st_mode & S_IRUSR);
    EXPECT_TRUE(status.st_mode & S_IWUSR);
}

TEST(FileService, SaveFlagsEmptyAnExistingFile) {
    TempFolder folder;
    std::string name = folder.path("old.bin");
    writeWholeFile(name, digits);
    {
        OpenFile file(name, fileFlagsForSave, fileModeWrite);
        ASSERT_GE(file.handle(), 0);
        EXPECT_EQ(fileWrite(file.handle(), "x", 1), 1);
    }
    EXPECT_EQ(readWholeFile(name), std::vector<uint8_t>{'x'});
}

TEST(FileService, LoadFlagsReadOnlyAndAShortReadCountsWhatArrived) {
    TempFolder folder;
    std::string name = folder.path("load.bin");
    writeWholeFile(name, digits);
    OpenFile file(name, fileFlagsForLoad, fileModeRead);
    ASSERT_GE(file.handle(), 0);
    uint8_t buffer[16] = {};
    EXPECT_EQ(fileRead(file.handle(), buffer, 4), 4);
    EXPECT_EQ(std::memcmp(buffer, "0123", 4), 0);
    // Four of the ten bytes are gone, so a request for 16 gets the remaining 6; the next read, at
    // the end, gives 0 and no error.
    EXPECT_EQ(fileRead(file.handle(), buffer, 16), 6);
    EXPECT_EQ(fileRead(file.handle(), buffer, 1), 0);
    EXPECT_NE(fileWrite(file.handle(), "x", 1), 1);
    EXPECT_EQ(readWholeFile(name), digits);
}

// A pipe hands over what has arrived so far: the read goes on until every byte asked for is
// there, and only the end of the data makes it short.
TEST(FileService, AReadOfAPipeWaitsForEveryByteAskedFor) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // Half the data is in the pipe before the read starts and the rest comes about 100 ms later. A
    // single system read would usually return just the first 5 bytes.
    ASSERT_EQ(write(ends[1], digits.data(), 5), 5);
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(write(ends[1], digits.data() + 5, 5), 5);
        // Closing the write end marks the end of the data; without it the last one-byte read would
        // wait forever.
        close(ends[1]);
    });
    uint8_t buffer[10] = {};
    EXPECT_EQ(fileRead(ends[0], buffer, 10), 10);
    writer.join();
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 10), digits);
    EXPECT_EQ(fileRead(ends[0], buffer, 1), 0);
    close(ends[0]);
}

TEST(FileService, FailuresAreNegative) {
    TempFolder folder;
    EXPECT_LT(fileOpen(folder.path("missing.bin").c_str(), fileFlagsForLoad, fileModeRead), 0);
    EXPECT_LT(fileOpen(folder.path("no/such/folder.bin").c_str(), fileFlagsForSave, fileModeWrite),
              0);
    EXPECT_LT(fileOpen(nullptr, fileFlagsForLoad, fileModeRead), 0);

    std::string name = folder.path("ten.bin");
    writeWholeFile(name, digits);
    OpenFile file(name, fileFlagsForLoad, fileModeRead);
    EXPECT_LT(fileSeek(file.handle(), -1, seekFromStart), 0);
    // 7 is no seek origin.
    EXPECT_LT(fileSeek(file.handle(), 0, 7), 0);
    EXPECT_LT(fileRead(file.handle(), nullptr, 4), 0);
    uint8_t byte = 0;
    EXPECT_LT(fileRead(file.handle(), &byte, -1), 0);
    // None of the refused seeks and reads above may have moved the position.
    EXPECT_EQ(file.position(), 0);
    EXPECT_LT(fileRead(-1, &byte, 1), 0);
    EXPECT_LT(fileSeek(-1, 0, seekFromStart), 0);
    EXPECT_LT(fileClose(-1), 0);
}

TEST(FileService, AWriteToAFullDiskIsShort) {
    // On Linux this device opens like a file but fails each write for lack of space.
    OpenFile full("/dev/full", fileFlagsForSave, fileModeWrite);
    ASSERT_GE(full.handle(), 0);
    // A short count and a negative result both pass; only a full count would be wrong.
    EXPECT_NE(fileWrite(full.handle(), digits.data(), 10), 10);
}

TEST(FileService, ASeekPastWhatThirtyTwoBitsTellFailsAndKeepsThePosition) {
    TempFolder folder;
    std::string name = folder.path("sparse.bin");
    OpenFile file(name, fileFlagsForSave, fileModeWrite);
    // Seeking past the end writes nothing, so the position gets close to 2 GB without using the
    // disk. Eight more would make 2147483654, which an int32_t result can't hold.
    ASSERT_EQ(fileSeek(file.handle(), INT32_MAX - 1, seekFromStart), INT32_MAX - 1);
    EXPECT_LT(fileSeek(file.handle(), 8, seekFromCurrent), 0);
    EXPECT_EQ(file.position(), INT32_MAX - 1);
}

}  // namespace
