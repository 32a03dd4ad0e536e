// Memory read and written as a file: a seek before the first byte fails and leaves the
// position where it was, from every origin.
#include "io/memory_streams.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/file_service.h"

namespace {

// The byte at the position, read without moving past it for the next check.
int nextByte(cals::ByteStream& stream) {
    uint8_t byte = 0;
    if (stream.read(&byte, 1) != 1) return -1;
    stream.seek(-1, seekFromCurrent);
    return byte;
}

void expectNoSeekBeforeTheStart(cals::ByteStream& stream) {
    ASSERT_EQ(stream.seek(3, seekFromStart), 3);
    EXPECT_EQ(stream.seek(-1, seekFromStart), -1);
    EXPECT_EQ(stream.seek(-4, seekFromCurrent), -1);
    EXPECT_EQ(stream.seek(-11, seekFromEnd), -1);
    EXPECT_EQ(nextByte(stream), 13);  // still at byte 3
    EXPECT_EQ(stream.seek(-3, seekFromCurrent), 0);
    EXPECT_EQ(stream.seek(-10, seekFromEnd), 0);
    EXPECT_EQ(nextByte(stream), 10);
}

TEST(MemoryStreams, ASeekBeforeTheFirstByteFailsAndLeavesThePosition) {
    const std::vector<uint8_t> bytes = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    {
        SCOPED_TRACE("reader");
        cals::MemoryReader reader(bytes.data(), bytes.size());
        expectNoSeekBeforeTheStart(reader);
    }
    {
        SCOPED_TRACE("writer");
        cals::MemoryWriter writer;
        ASSERT_EQ(writer.write(bytes.data(), static_cast<int32_t>(bytes.size())), 10);
        expectNoSeekBeforeTheStart(writer);
    }
}

}  // namespace
