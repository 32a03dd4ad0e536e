/*
 * Starts the program under test through a shell or in a forked child and hands back its status and
 * output, and builds and reads back the images that tests compare. Foreground runs send both
 * output streams to hidden files in the test's folder, then read and delete them, so the folder
 * keeps only what the run itself left. Images of every format meet in Pixels: the readers fill it,
 * and the writers and the pixel count take it from there.
 */
#include "tests/tools/tool_test_support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/shell_words.h"
#include "tools/image_files.h"
#include "tools/pending_output.h"

using test_support::shellQuoted;

std::string calstoolPath() {
    return CALSTOOL_PATH;
}

int runShell(const std::string& command) {
    int status = std::system(command.c_str());
    // -1 stands for a shell that did not exit by itself, for example one ended by a signal, and
    // cannot be confused with an exit status of 0 to 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool programAvailable(const std::string& program) {
    return runShell("command -v " + shellQuoted(program) + " >/dev/null 2>&1") == 0;
}

ToolRun runCalstool(const std::vector<std::string>& arguments, const std::string& folder) {
    // Relative names among the arguments resolve in the folder, and if the cd fails, && keeps the
    // program from starting. The redirections also take effect after the cd, so the folder must be
    // an absolute path.
    std::string command = "cd " + shellQuoted(folder) + " && " + shellQuoted(CALSTOOL_PATH);
    for (const std::string& argument : arguments) command += " " + shellQuoted(argument);
    const std::string outFile = folder + "/.run-out";
    const std::string errFile = folder + "/.run-err";
    command += " </dev/null >" + shellQuoted(outFile) + " 2>" + shellQuoted(errFile);
    ToolRun run;
    run.exitStatus = runShell(command);
    run.out = readWholeFile(outFile);
    run.err = readWholeFile(errFile);
    std::filesystem::remove(outFile);
    std::filesystem::remove(errFile);
    return run;
}

ToolRun runInBash(const std::string& commandLine, const std::string& folder) {
    const std::string script = folder + "/.run.sh";
    // "$@" passes the function's arguments on unsplit. The exit status is that of the last command
    // in the script, while the redirections around bash gather the output of every command that
    // does not redirect its own.
    writeWholeFile(
        script, "calstool() { " + shellQuoted(CALSTOOL_PATH) + " \"$@\"; }\n" + commandLine + "\n");
    const std::string outFile = folder + "/.run-out";
    const std::string errFile = folder + "/.run-err";
    ToolRun run;
    run.exitStatus =
        runShell("cd " + shellQuoted(folder) + " && bash " + shellQuoted(script) + " </dev/null >" +
                 shellQuoted(outFile) + " 2>" + shellQuoted(errFile));
    run.out = readWholeFile(outFile);
    run.err = readWholeFile(errFile);
    for (const std::string& file : {script, outFile, errFile}) std::filesystem::remove(file);
    return run;
}

BackgroundRun::BackgroundRun(const std::vector<std::string>& arguments, const std::string& folder) {
    std::vector<std::string> words = {CALSTOOL_PATH};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // argv points into the strings of words, so words must be complete before the first pointer is
    // taken; growing it later could leave them dangling.
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_ = fork();
    // The parent leaves here with the child's number, or with -1 when fork failed, which interrupt
    // treats as nothing to stop.
    if (pid_ != 0) return;
    // The child: only calls that are safe after fork, then the program.
    int input = open("/dev/null", O_RDONLY);
    int out = open((folder + "/.background-out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open((folder + "/.background-err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (input < 0 || out < 0 || err < 0 || chdir(folder.c_str()) != 0) _exit(127);
    dup2(input, 0);
    dup2(out, 1);
    dup2(err, 2);
    execv(argv[0], argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and buffered output that the
    // child copied from the test process.
    _exit(127);
}

BackgroundRun::~BackgroundRun() {
    if (pid_ > 0) interrupt(SIGKILL);
}

int BackgroundRun::interrupt(int signal) {
    int status = 0;
    if (pid_ <= 0) return -1;
    kill(pid_, signal);
    waitpid(pid_, &status, 0);
    // Once waited for, the number may be given to another process; clearing it keeps the
    // destructor or a second call from signalling that one.
    pid_ = -1;
    return status;
}

std::vector<std::string> BackgroundRun::unfinishedOutputs() const {
    std::vector<std::string> found;
    std::error_code error;
    const std::string descriptors = "/proc/" + std::to_string(pid_) + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(descriptors, error)) {
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        const std::string deleted = " (deleted)";
        // Linux ends the link of an open file that has no name with " (deleted)". The length is
        // compared first because the subtraction below would wrap around for a shorter target; a
        // descriptor closed since the listing sets error and is passed over.
        if (!error && target.size() > deleted.size() &&
            target.compare(target.size() - deleted.size(), deleted.size(), deleted) == 0)
            found.push_back(target);
    }
    return found;
}

bool waitFor(const std::function<bool()>& found, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The condition is tried before the clock is read, so it is tested at least once even with
    // zero seconds.
    while (!found()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::vector<std::string> temporaryFilesBelow(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (isPendingOutputName(entry.path().filename().string()))
            found.push_back(entry.path().string());
    }
    return found;
}

ScratchFolder::ScratchFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "calstool-test-XXXXXX").string();
    // mkdtemp writes the final name over the X's in pattern itself, so path_ can be set only
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    // The form with an error code is used because an exception must not leave a destructor.
    std::filesystem::remove_all(path_, ignored);
}

Pixels readPixels(const std::string& path) {
    HostBitmap image;
    ImageFacts facts;
    Pixels pixels;
    if (!readImageFile(path, ReadSettings{}, image, facts).ok) return pixels;
    pixels.width = image.width();
    pixels.height = image.height();
    pixels.resolution = image.record().resolution;
    pixels.viewPerspective = image.record().viewPerspective;
    pixels.black.assign(image.height(), std::vector<bool>(image.width()));
    for (int32_t y = 0; y < image.height(); ++y) {
        for (int32_t x = 0; x < image.width(); ++x) pixels.black[y][x] = image.black(x, y);
    }
    return pixels;
}

Pixels pixelsFromRows(const std::vector<std::string>& rows) {
    Pixels pixels;
    pixels.height = static_cast<int32_t>(rows.size());
    // The width comes from the first row alone, so all rows must be equally long. Any character
    // but '1' is white: "110" becomes true, true, false.
    pixels.width = rows.empty() ? 0 : static_cast<int32_t>(rows[0].size());
    for (const std::string& row : rows) {
        std::vector<bool> line;
        for (char c : row) line.push_back(c == '1');
        pixels.black.push_back(line);
    }
    return pixels;
}

void writePlainPbm(const std::string& path, const Pixels& pixels) {
    std::ostringstream text;
    text << "P1\n" << pixels.width << ' ' << pixels.height << '\n';
    for (const std::vector<bool>& row : pixels.black) {
        for (bool black : row) text << (black ? '1' : '0') << ' ';
        text << '\n';
    }
    writeWholeFile(path, text.str());
}

int64_t countDifferences(const Pixels& first, const Pixels& second) {
    if (first.width != second.width || first.height != second.height) return -1;
    int64_t differences = 0;
    for (int32_t y = 0; y < first.height; ++y) {
        for (int32_t x = 0; x < first.width; ++x) {
            differences += first.black[y][x] != second.black[y][x] ? 1 : 0;
        }
    }
    return differences;
}

void writeCorpusCrop(const std::string& page, int32_t left, int32_t top, int32_t width,
                     int32_t height, const std::string& path) {
    Pixels whole = readPixels(std::string(CALS_TEST_DATA_DIR) + "/" + page);
    // A page that cannot be read comes back 0 by 0, so a crop of any size is refused here too,
    // before the row iterators could run past the end. A crop at 300 of width 1104 needs 1404
    // columns.
    if (whole.width < left + width || whole.height < top + height) {
        throw std::runtime_error("the crop lies outside " + page);
    }
    Pixels crop;
    crop.width = width;
    crop.height = height;
    for (int32_t y = top; y < top + height; ++y) {
        crop.black.emplace_back(whole.black[y].begin() + left,
                                whole.black[y].begin() + left + width);
    }
    writePlainPbm(path, crop);
}

std::string readWholeFile(const std::string& path) {
    // A file that cannot be opened gives an empty string, just as an empty file does.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeWholeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

void writeTiffPage(TIFF* tiff, const Pixels& pixels, float xDpi, float yDpi) {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(pixels.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(pixels.height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(pixels.height));
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, xDpi);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, yDpi);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    std::vector<uint8_t> row((pixels.width + 7) / 8);
    for (int32_t y = 0; y < pixels.height; ++y) {
        std::fill(row.begin(), row.end(), 0);
        // The leftmost pixel is the highest bit: x = 10 sets 0x80 >> 2 = 0x20 in byte 1. A set bit
        // is black because the page is min-is-white.
        for (int32_t x = 0; x < pixels.width; ++x)
            if (pixels.black[y][x]) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        TIFFWriteScanline(tiff, row.data(), static_cast<uint32_t>(y), 0);
    }
    // Ends this page, so that the caller can go on with another one in the same TIFF.
    TIFFWriteDirectory(tiff);
}
