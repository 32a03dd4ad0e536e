// Running calstool as a user does, in a temporary folder, and comparing the pixels of images.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/host_bitmap.h"

struct ToolRun {
    int exitStatus = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs calstool with the arguments, standard input from /dev/null, in the folder.
ToolRun runCalstool(const std::vector<std::string>& arguments, const std::string& folder);

// Runs a bash command line in the folder, where the word calstool stands for the program under
// test: for pipes, redirections and limits that the command sets itself.
ToolRun runInBash(const std::string& commandLine, const std::string& folder);

// calstool started in the background in the folder, standard input from /dev/null and its
// output into the files .background-out and .background-err there, so that a test can
// interrupt it.
class BackgroundRun {
  public:
    BackgroundRun(const std::vector<std::string>& arguments, const std::string& folder);
    ~BackgroundRun();  // ends the program if it still runs
    // Sends the signal; then waits for the end and returns the status that waitpid gives.
    int interrupt(int signal);
    // The files that the program holds open with no name yet (its unfinished outputs), as
    // "FOLDER/#INODE (deleted)".
    std::vector<std::string> unfinishedOutputs() const;

  private:
    int pid_ = -1;
};

// Waits up to the seconds given for found() to hold; false when it never did.
bool waitFor(const std::function<bool()>& found, double seconds);

// The names of calstool's temporary files below the folder; none should be left after a run.
std::vector<std::string> temporaryFilesBelow(const std::string& folder);

// The calstool program under test.
std::string calstoolPath();

// True when the program can be found on PATH.
bool programAvailable(const std::string& program);
// Runs a command line through the shell; its exit status.
int runShell(const std::string& command);

// A folder of its own for each test, removed afterwards.
class ScratchFolder {
  public:
    ScratchFolder();
    ~ScratchFolder();
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// The pixels of an image as read through calstool's own readers; the width and height are 0
// when the file cannot be read.
struct Pixels {
    int32_t width = 0;
    int32_t height = 0;
    int32_t resolution = 0;
    int32_t viewPerspective = 0;
    std::vector<std::vector<bool>> black;  // black[y][x]
    bool operator==(const Pixels& other) const {
        return width == other.width && height == other.height && black == other.black;
    }
};

Pixels readPixels(const std::string& path);
// Pixels from rows of '0' and '1' characters, one string per row.
Pixels pixelsFromRows(const std::vector<std::string>& rows);
// Writes a plain PBM (P1) file of the pixels.
void writePlainPbm(const std::string& path, const Pixels& pixels);
// The count of pixels that differ, or -1 when the sizes differ.
int64_t countDifferences(const Pixels& first, const Pixels& second);

// Writes a PBM of a region of a corpus page in tests/data.
void writeCorpusCrop(const std::string& page, int32_t left, int32_t top, int32_t width,
                     int32_t height, const std::string& path);

struct tiff;  // libtiff's TIFF
// Writes pixels as an uncompressed bi-level page, min-is-white, into a TIFF open for writing.
void writeTiffPage(struct tiff* tiff, const Pixels& pixels, float xDpi, float yDpi);

std::string readWholeFile(const std::string& path);
void writeWholeFile(const std::string& path, const std::string& bytes);
