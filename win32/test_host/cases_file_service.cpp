/*
 * Checks the host's file service against the file as Windows itself sees it. The first case writes
 * through HostCalls and then compares the result with readWholeFile. The second case reads that
 * same file back through the service, so it depends on the first having run, and deletes it at the
 * end.
 */
#include <string>
#include <vector>

#include "cases.h"
#include "files.h"

namespace {

// Every byte value, with the ones a text-mode file would translate or stop at (CR, LF, ^Z)
// side by side.
std::vector<uint8_t> rawBytes() {
    std::vector<uint8_t> bytes = {'\r', '\n', '\n', 0x1A, '\r', 0x00};
    for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<uint8_t>(value));
    return bytes;
}

}  // namespace

void runFileServiceCases(HostCalls& host, Checks& checks) {
    const char* name = "raw-bytes.bin";
    const std::vector<uint8_t> bytes = rawBytes();
    // 6 chosen bytes and 256 counted ones make 262. The calls take and return int32_t counts.
    const auto size = static_cast<int32_t>(bytes.size());

    checks.beginCase("the file service writes raw bytes and overwrites in place");
    removeIfPresent(name);
    int32_t file = host.fileOpen(name, openForSave, modeForSave);
    if (checks.check(file >= 0, "fileOpen creates the file")) {
        checks.equal(host.fileWrite(file, bytes.data(), size), size, "fileWrite");
        checks.equal(host.fileSeek(file, 0, 1), size, "position after the write");
        // Position trace: the write ends at 262, this seek goes to 2, the one-byte write moves on
        // to 3, and seeking back by 2 gives 1.
        checks.equal(host.fileSeek(file, 2, 0), 2, "seek from the start");
        const uint8_t replacement = 'X';
        checks.equal(host.fileWrite(file, &replacement, 1), 1, "fileWrite after a seek back");
        checks.equal(host.fileSeek(file, -2, 1), 1, "seek back from the current position");
        host.fileClose(file);
    }
    std::vector<uint8_t> expected = bytes;
    expected[2] = 'X';
    checks.check(readWholeFile(name) == expected, "the file holds exactly the bytes written");
    checks.endCase();

    checks.beginCase("the file service reads raw bytes and reports a short read");
    file = host.fileOpen(name, openForLoad, modeForLoad);
    if (checks.check(file >= 0, "fileOpen opens the file")) {
        std::vector<uint8_t> read(bytes.size() + 10, 0);
        // Asks for 272 bytes where 262 are left, so the call must return 262 rather than fail.
        checks.equal(host.fileRead(file, read.data(), size + 10), size, "fileRead at the end");
        read.resize(bytes.size());
        checks.check(read == expected, "the bytes read are the bytes in the file");
        host.fileClose(file);
    }
    checks.check(deleteFile(name), "fileClose closed the file");
    checks.endCase();
}
