/*
 * Turns a gray image into the bytes of one PNG or JPEG file. encodeImage chooses by format,
 * quality and whether the image is already black and white: packed ink bits through the library's
 * exporter, 8-bit gray through libpng, or JPEG through libjpeg. The encoders share no state; each
 * fills bytes and returns true, or sets reason and returns false.
 */
#include "serve/image_encoding.h"

#include <jpeglib.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "calsfilter/calsfilter.h"
#include "calsfilter/calsfilter_export.h"

namespace cals::serve {
namespace {

constexpr int jpegQuality = 90;

// The image's gray levels as packed rows of ink, by the library's threshold.
bool thresholded(const GrayImage& image, std::vector<uint8_t>& bits, std::size_t& stride,
                 std::string& reason) {
    // Rows are padded to whole 32-bit words: a width of 100 gives (100 + 31) / 32 = 4 words, so 16
    // bytes.
    stride = ((static_cast<std::size_t>(image.width) + 31) / 32) * 4;
    bits.assign(stride * static_cast<std::size_t>(image.height), 0);
    if (cals_threshold(image.pixels.data(), static_cast<std::size_t>(image.width),
                       static_cast<int32_t>(image.width), static_cast<int32_t>(image.height), 0,
                       bits.data(), stride) == CALS_OK)
        return true;
    reason = cals_last_error_message();
    return false;
}

bool encodeBiLevelPng(const GrayImage& image, int32_t dpi, std::vector<uint8_t>& bytes,
                      std::string& reason) {
    std::vector<uint8_t> bits;
    std::size_t stride = 0;
    if (!thresholded(image, bits, stride, reason)) return false;
    cals_image page{};
    page.width = static_cast<int32_t>(image.width);
    page.height = static_cast<int32_t>(image.height);
    page.stride = static_cast<int32_t>(stride);
    page.pixels = bits.data();
    // A resolution of zero or less is written as 200 dpi.
    page.x_dpi = page.y_dpi = dpi > 0 ? dpi : 200;
    cals_export_options options{};
    options.threads = 1;
    cals_export* document = nullptr;
    int result = cals_export_new(&options, &document);
    if (result == CALS_OK) result = cals_export_add_image(document, &page);
    void* data = nullptr;
    std::size_t size = 0;
    if (result == CALS_OK)
        result = cals_export_write_memory(document, CALS_EXPORT_PNG, &data, &size, nullptr);
    cals_export_free(document);
    if (result != CALS_OK) {
        reason = cals_last_error_message();
        return false;
    }
    const uint8_t* written = static_cast<const uint8_t*>(data);
    // The bytes are copied out before cals_free takes the library's buffer back.
    bytes.assign(written, written + size);
    cals_free(data);
    return true;
}

// libpng calls this for each piece of output, with the vector given to png_set_write_fn as its io
// pointer. Pieces are appended, so the vector must start empty.
void appendPng(png_structp png, png_bytep data, png_size_t length) {
    auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    bytes->insert(bytes->end(), data, data + length);
}

bool encodeGrayPng(const GrayImage& image, std::vector<uint8_t>& bytes, std::string& reason) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        reason = "libpng could not start";
        return false;
    }
    bytes.clear();
    // No error handler was given at creation, so a libpng error jumps back here and setjmp returns
    // nonzero. This must come before the writing calls.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        reason = "libpng could not write the image";
        return false;
    }
    png_set_write_fn(png, &bytes, appendPng, nullptr);
    // Fast settings: tiles are asked for while a viewer waits; mostly white, they compress well
    // with the one cheap filter.
    png_set_compression_level(png, 1);
    // Sub stores each byte as its difference from the one to its left, so a run of 255s becomes
    // zeros.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int64_t y = 0; y < image.height; ++y)
        png_write_row(png, const_cast<png_bytep>(image.pixels.data() + y * image.width));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

struct JpegFailure {
    // Must stay the first member: jpegFailed casts the pointer to it back to the whole struct.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Replaces libjpeg's default handler, which ends the process. error_exit must not return, hence
// the jump.
void jpegFailed(j_common_ptr common) {
    std::longjmp(reinterpret_cast<JpegFailure*>(common->err)->jump, 1);
}

bool encodeJpeg(const GrayImage& image, std::vector<uint8_t>& bytes, std::string& reason) {
    jpeg_compress_struct jpeg{};
    JpegFailure failure{};
    jpeg.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = jpegFailed;
    unsigned char* out = nullptr;
    unsigned long size = 0;
    if (setjmp(failure.jump)) {
        jpeg_destroy_compress(&jpeg);
        std::free(out);
        reason = "libjpeg could not write the image";
        return false;
    }
    jpeg_create_compress(&jpeg);
    // With a null buffer given, libjpeg allocates one by malloc, so std::free releases it. out and
    // size are final only after jpeg_finish_compress.
    jpeg_mem_dest(&jpeg, &out, &size);
    jpeg.image_width = static_cast<JDIMENSION>(image.width);
    jpeg.image_height = static_cast<JDIMENSION>(image.height);
    jpeg.input_components = 1;
    jpeg.in_color_space = JCS_GRAYSCALE;
    // The defaults follow in_color_space, so that is set before; they also set a quality, so
    // jpeg_set_quality comes after.
    jpeg_set_defaults(&jpeg);
    jpeg_set_quality(&jpeg, jpegQuality, TRUE);
    jpeg_start_compress(&jpeg, TRUE);
    // jpeg_write_scanlines advances next_scanline, which ends the loop.
    while (jpeg.next_scanline < jpeg.image_height) {
        JSAMPROW row =
            const_cast<JSAMPROW>(image.pixels.data() + int64_t(jpeg.next_scanline) * image.width);
        jpeg_write_scanlines(&jpeg, &row, 1);
    }
    jpeg_finish_compress(&jpeg);
    jpeg_destroy_compress(&jpeg);
    bytes.assign(out, out + size);
    std::free(out);
    return true;
}

}  // namespace

bool encodeImage(const GrayImage& image, Quality quality, OutputFormat format, int32_t dpi,
                 std::vector<uint8_t>& bytes, std::string& reason) {
    const bool bitonal = quality == Quality::bitonal;
    if (format == OutputFormat::jpg) {
        // An image that is already black and white needs no threshold; the other qualities, color
        // included, are written as gray.
        if (!bitonal || image.biLevel) return encodeJpeg(image, bytes, reason);
        // The library's threshold, read back as black and white levels.
        std::vector<uint8_t> bits;
        std::size_t stride = 0;
        if (!thresholded(image, bits, stride, reason)) return false;
        GrayImage cut = image;
        // Bits run from the high end and a set bit is ink: x = 10 is in byte 1, shifted right by
        // 5.
        for (int64_t y = 0; y < image.height; ++y)
            for (int64_t x = 0; x < image.width; ++x)
                cut.pixels[static_cast<std::size_t>(y * image.width + x)] =
                    (bits[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x / 8)] >>
                     (7 - x % 8)) &
                            1
                        ? 0
                        : 255;
        return encodeJpeg(cut, bytes, reason);
    }
    // Gray or color asked of a black-and-white image still gives an 8-bit PNG. dpi is used on this
    // path only.
    if (bitonal || (quality == Quality::defaultQuality && image.biLevel))
        return encodeBiLevelPng(image, dpi, bytes, reason);
    return encodeGrayPng(image, bytes, reason);
}

}  // namespace cals::serve
