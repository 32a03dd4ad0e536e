// A public call whose memory runs out inside the codec says "no memory" with the codec's own
// result, and hands back nothing. The program's allocations are replaced so that a test can make
// them fail; the library, linked as any program links it, takes the program's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "calsfilter/calsfilter.h"
#include "tests/codec/generated_images.h"

namespace {

bool allocationsFail = false;

void* allocate(std::size_t size) {
    return allocationsFail ? nullptr : std::malloc(size == 0 ? 1 : size);
}

// Allocations through new fail while an object lives.
struct FailingAllocations {
    FailingAllocations() { allocationsFail = true; }
    ~FailingAllocations() { allocationsFail = false; }
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;
};

}  // namespace

void* operator new(std::size_t size) {
    if (void* memory = allocate(size)) return memory;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* memory = allocate(size)) return memory;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}

namespace {

TEST(ApiMemory, CodecCallsSayNoMemoryWhenAllocationsFail) {
    const oracle::Image image = oracle::shapesImage(700, 90, 5);
    void* coded = nullptr;
    size_t codedSize = 0;
    ASSERT_EQ(cals_g4_encode(image.pixels.data(), image.stride, image.width, image.height, &coded,
                             &codedSize),
              CALS_OK);
    std::vector<uint8_t> pixels(image.pixels.size(), 0x5A);
    void* again = reinterpret_cast<void*>(1);
    size_t againSize = 1;
    int encoded = 0;
    int decoded = 0;
    {
        const FailingAllocations failing;
        encoded = cals_g4_encode(image.pixels.data(), image.stride, image.width, image.height,
                                 &again, &againSize);
        decoded = cals_g4_decode(coded, codedSize, image.width, image.height, pixels.data(),
                                 image.stride);
    }
    cals_free(coded);
    EXPECT_EQ(encoded, CALS_E_CODEC_NO_MEMORY);
    EXPECT_EQ(again, nullptr);
    EXPECT_EQ(againSize, 0u);
    EXPECT_EQ(decoded, CALS_E_CODEC_NO_MEMORY);
}

// The same inside a save and a load, where the codec codes and decodes a whole page.
TEST(ApiMemory, SavesAndLoadsSayNoMemoryWhenAllocationsFail) {
    oracle::Image pixels = oracle::shapesImage(1000, 700, 9);
    cals_image image{};
    image.width = pixels.width;
    image.height = pixels.height;
    image.stride = static_cast<int32_t>(pixels.stride);
    image.pixels = pixels.pixels.data();
    image.x_dpi = image.y_dpi = 300;
    for (int32_t format : {CALS_FORMAT_TYPE1, CALS_FORMAT_TYPE2, CALS_FORMAT_G4TILE}) {
        SCOPED_TRACE(format);
        void* file = nullptr;
        size_t size = 0;
        ASSERT_EQ(cals_save_memory(&image, format, nullptr, &file, &size), CALS_OK);
        void* saved = nullptr;
        size_t savedSize = 0;
        cals_image loaded{};
        int save = 0;
        int load = 0;
        {
            const FailingAllocations failing;
            save = cals_save_memory(&image, format, nullptr, &saved, &savedSize);
            load = cals_load_memory(file, size, nullptr, &loaded);
        }
        cals_free(file);
        EXPECT_EQ(save, CALS_E_CODEC_NO_MEMORY);
        EXPECT_EQ(saved, nullptr);
        EXPECT_EQ(load, CALS_E_CODEC_NO_MEMORY);
        EXPECT_EQ(loaded.pixels, nullptr);
        cals_image_free(&loaded);
    }
}

}  // namespace
