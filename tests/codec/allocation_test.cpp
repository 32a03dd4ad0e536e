// A coder that cannot have the memory for its rows says so, with its own status; a decoder
// leaves the image white. The program's array allocations are replaced so that a test can make them
// fail.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "codec/g4codec.h"
#include "tests/codec/decoder_builds.h"
#include "tests/codec/generated_images.h"

namespace {

bool arraysFail = false;

void* allocateArray(std::size_t size) {
    return arraysFail ? nullptr : std::malloc(size == 0 ? 1 : size);
}

// Array allocations fail while an object lives.
struct FailingArrays {
    FailingArrays() { arraysFail = true; }
    ~FailingArrays() { arraysFail = false; }
    FailingArrays(const FailingArrays&) = delete;
    FailingArrays& operator=(const FailingArrays&) = delete;
};

}  // namespace

void* operator new[](std::size_t size) {
    if (void* memory = allocateArray(size)) return memory;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocateArray(size);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}

namespace {

TEST(CodecMemory, FailedAllocationsGiveNoMemory) {
    const oracle::Image image = oracle::shapesImage(300, 40, 3);
    std::vector<uint8_t> stream;
    ASSERT_EQ(g4::encode(image.pixels.data(), image.stride, image.width, image.height, stream),
              g4::statusOk);
    std::vector<uint8_t> pixels(image.pixels.size(), 0x5A);
    const std::vector<oracle::DecoderBuild> builds = oracle::decoderBuilds();

    const FailingArrays failing;
    std::vector<uint8_t> out;
    EXPECT_EQ(g4::encode(image.pixels.data(), image.stride, image.width, image.height, out),
              g4::statusNoMemory);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(g4::check(stream.data(), stream.size(), image.width, image.height),
              g4::statusNoMemory);
    for (const oracle::DecoderBuild& build : builds) {
        EXPECT_EQ(build.decode(stream.data(), stream.size(), image.width, image.height,
                               pixels.data(), image.stride, nullptr),
                  g4::statusNoMemory)
            << build.name;
    }
    EXPECT_EQ(g4::decode(stream.data(), stream.size(), image.width, image.height, pixels.data(),
                         image.stride),
              g4::statusNoMemory);
    // Every row is left white, as after any failure.
    for (int32_t y = 0; y < image.height; ++y) {
        for (std::size_t i = 0; i < image.stride; ++i) {
            ASSERT_EQ(pixels[y * image.stride + i], 0) << "row " << y;
        }
    }
}

}  // namespace
