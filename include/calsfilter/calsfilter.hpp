// calsfilter for C++: an owning image, identify/load/save over paths and byte spans, and errors
// as exceptions that carry the result code and its sentence. A thin inline layer over the C API,
// for C++11 and later.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "calsfilter/calsfilter.h"

namespace cals {

enum class Format : int32_t {
    type1 = CALS_FORMAT_TYPE1,
    g4Tile = CALS_FORMAT_G4TILE,
    type2 = CALS_FORMAT_TYPE2,
};

// A failed call: the library's result code and the sentence that says why. Made right after
// the failing call, on its thread, it carries that call's reason (cals_last_error_message);
// otherwise the result's general sentence.
class Error : public std::runtime_error {
  public:
    explicit Error(int code) : std::runtime_error(cals_reason(code)), code_(code) {}
    Error(int code, const std::string& sentence) : std::runtime_error(sentence), code_(code) {}
    int code() const noexcept { return code_; }

  private:
    int code_;
};

namespace detail {
// std::exchange, which C++11 lacks; the replacement takes the value's type.
template <typename T>
T take(T& value, typename std::remove_reference<T>::type replacement) {
    T old = std::move(value);
    value = std::move(replacement);
    return old;
}
}  // namespace detail

inline void check(int result) {
    if (result != CALS_OK) throw Error(result);
}

using Info = cals_info;

struct Record {
    std::string keyword;
    std::string value;
};

// A bi-level image that owns its pixels (and, after a load, its CALS records).
class Image {
  public:
    Image() noexcept : image_() {}
    // A white image of the given size, rows padded to 4 bytes.
    Image(int32_t width, int32_t height, int32_t xDpi = 200, int32_t yDpi = 200)
        : image_(), ownedPixels_(true) {
        if (width <= 0 || height <= 0) throw Error(CALS_E_INVALID_ARGUMENT);
        const std::size_t stride = ((static_cast<std::size_t>(width) + 31) / 32) * 4;
        image_.pixels = new uint8_t[stride * static_cast<std::size_t>(height)]();
        image_.width = width;
        image_.height = height;
        image_.stride = static_cast<int32_t>(stride);
        image_.x_dpi = xDpi;
        image_.y_dpi = yDpi;
    }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    // Moving a vector keeps its elements in place, so the record views stay valid.
    Image(Image&& other) noexcept
        : image_(detail::take(other.image_, cals_image())),
          ownedPixels_(detail::take(other.ownedPixels_, false)),
          records_(std::move(other.records_)),
          recordViews_(std::move(other.recordViews_)) {}
    Image& operator=(Image&& other) noexcept {
        if (this != &other) {
            release();
            image_ = detail::take(other.image_, cals_image());
            ownedPixels_ = detail::take(other.ownedPixels_, false);
            records_ = std::move(other.records_);
            recordViews_ = std::move(other.recordViews_);
        }
        return *this;
    }
    ~Image() { release(); }

    // Takes over an image that a C load filled; its records are copied and released here, so
    // that the image itself always holds them.
    static Image adopt(cals_image loaded) {
        cals_image records{};
        records.records = detail::take(loaded.records, nullptr);
        records.record_count = detail::take(loaded.record_count, 0);
        Image image;
        image.image_ = loaded;
        std::vector<Record> copied;
        for (std::size_t i = 0; i < records.record_count; ++i)
            copied.push_back({records.records[i].keyword, records.records[i].value});
        cals_image_free(&records);
        image.setRecords(std::move(copied));
        return image;
    }

    int32_t width() const noexcept { return image_.width; }
    int32_t height() const noexcept { return image_.height; }
    int32_t stride() const noexcept { return image_.stride; }
    uint8_t* pixels() noexcept { return image_.pixels; }
    const uint8_t* pixels() const noexcept { return image_.pixels; }
    uint8_t* row(int32_t y) noexcept { return image_.pixels + rowOffset(y); }
    const uint8_t* row(int32_t y) const noexcept { return image_.pixels + rowOffset(y); }
    bool black(int32_t x, int32_t y) const noexcept { return (row(y)[x / 8] >> (7 - x % 8)) & 1; }
    int32_t xDpi() const noexcept { return image_.x_dpi; }
    int32_t yDpi() const noexcept { return image_.y_dpi; }
    int32_t viewPerspective() const noexcept { return image_.view_perspective; }
    void setResolution(int32_t xDpi, int32_t yDpi) noexcept {
        image_.x_dpi = xDpi;
        image_.y_dpi = yDpi;
    }
    void setViewPerspective(int32_t value) noexcept { image_.view_perspective = value; }

    const std::vector<Record>& records() const noexcept { return records_; }
    // The value of one record, or an empty string.
    std::string record(const std::string& keyword) const {
        for (const Record& r : records_)
            if (r.keyword == keyword) return r.value;
        return std::string();
    }
    // Replaces the CALS records that a save writes.
    void setRecords(std::vector<Record> records) {
        records_ = std::move(records);
        recordViews_.clear();
        for (Record& r : records_) recordViews_.push_back({&r.keyword[0], &r.value[0]});
        image_.records = recordViews_.empty() ? nullptr : recordViews_.data();
        image_.record_count = recordViews_.size();
    }

    const cals_image* c() const noexcept { return &image_; }

  private:
    std::size_t rowOffset(int32_t y) const noexcept {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(stride());
    }
    // The records belong to records_, never to the library.
    void release() noexcept {
        image_.records = nullptr;
        image_.record_count = 0;
        if (ownedPixels_) {
            delete[] image_.pixels;
            image_ = cals_image();
        } else {
            cals_image_free(&image_);
        }
    }

    cals_image image_;
    bool ownedPixels_ = false;  // pixels from new[] (a made image), not from a load
    std::vector<Record> records_;
    std::vector<cals_record> recordViews_;
};

struct LoadOptions {
    uint64_t maxPixels = 0;  // 0: the default limit
    int32_t threads = 0;     // 0: one per 32 tiles, at most one per core
};

struct SaveOptions {
    int32_t threads = 0;
};

inline Info identify(const std::string& path) {
    Info info{};
    check(cals_identify_file(path.c_str(), &info));
    return info;
}

inline Info identify(const void* data, std::size_t size) {
    Info info{};
    check(cals_identify_memory(data, size, &info));
    return info;
}

inline Image load(const std::string& path, const LoadOptions& options = {}) {
    const cals_load_options c{options.maxPixels, options.threads};
    cals_image image{};
    check(cals_load_file(path.c_str(), &c, &image));
    return Image::adopt(image);
}

inline Image load(const void* data, std::size_t size, const LoadOptions& options = {}) {
    const cals_load_options c{options.maxPixels, options.threads};
    cals_image image{};
    check(cals_load_memory(data, size, &c, &image));
    return Image::adopt(image);
}

inline void save(const std::string& path, const Image& image, Format format,
                 const SaveOptions& options = {}) {
    const cals_save_options c{options.threads};
    check(cals_save_file(path.c_str(), image.c(), static_cast<int32_t>(format), &c));
}

inline std::vector<uint8_t> save(const Image& image, Format format,
                                 const SaveOptions& options = {}) {
    const cals_save_options c{options.threads};
    void* data = nullptr;
    std::size_t size = 0;
    check(cals_save_memory(image.c(), static_cast<int32_t>(format), &c, &data, &size));
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    std::vector<uint8_t> out(bytes, bytes + size);
    cals_free(data);
    return out;
}

// The image turned upright, viewPerspective 0: sides and resolutions swap where its stored
// rows run up or down the page (cals_orientation's swaps_sides). The records are kept.
inline Image upright(const Image& image) {
    cals_orientation facts{};
    check(cals_orientation_of(image.viewPerspective(), &facts));
    Image turned = facts.swaps_sides
                       ? Image(image.height(), image.width(), image.yDpi(), image.xDpi())
                       : Image(image.width(), image.height(), image.xDpi(), image.yDpi());
    check(cals_turn_upright(image.pixels(), static_cast<std::size_t>(image.stride()),
                            image.width(), image.height(), image.viewPerspective(),
                            turned.pixels(), static_cast<std::size_t>(turned.stride())));
    turned.setRecords(image.records());
    return turned;
}

}  // namespace cals
