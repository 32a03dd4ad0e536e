// Small ODA bodies for the tests: the body our writer produces, and hand-built bodies with the
// layouts and length forms that other producers use and our writer never does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace odafixtures {

using Bytes = std::vector<uint8_t>;

enum class Form { shortForm, long1, long2, long4, indefinite };

Bytes bigEndian32(uint32_t value);
void append(Bytes& to, const Bytes& from);
// A whole element: tag, length in the given form, contents, and the end-of-contents for the
// indefinite form.
Bytes element(uint8_t tag, const Bytes& contents, Form form = Form::shortForm);

struct Tile {
    Form form = Form::long4;
    uint32_t length = 20;
};

struct BodyOptions {
    int32_t width = 1024;
    int32_t height = 512;
    Form profileForm = Form::long1;     // the short form selects the short-profile layout
    std::vector<Bytes> walkedElements;  // empty: the two [2] elements our writer puts there
    Form rasterForm = Form::long4;      // the [3] element
    Form setForm = Form::long4;         // the SET that opens the [3] element
    Form attributesForm = Form::long4;  // the raster attributes
    Form tilingForm = Form::shortForm;  // indefinite: an end-of-contents follows the anchor
    Form indexForm = Form::long4;
    int64_t indexLength = -1;  // the length written for the tile index; -1: 3n
    bool closeIndefiniteIndex = true;
    std::size_t zerosBeforeSequence = 0;  // further zero bytes in front of the tile sequence
    uint8_t sequenceTag = 0x30;
    Form sequenceForm = Form::long4;
    std::vector<Tile> tiles;  // empty: one tile of 20 bytes (long form) per tile of the image
};

// The document alone, beginning with the profile's tag 0xA0.
Bytes buildBody(const BodyOptions& options);
// A 2048-byte text header (blanks: the loader never reads it) in front of a body.
Bytes withTextHeader(const Bytes& body);

// The Type 2 file our saver writes for a bitmap, with tiles of the given coded lengths (0xC0 +
// tile number as data), built with our own preamble writer through the file double.
Bytes writtenFile(int32_t width, int32_t height, int32_t resolution,
                  const std::vector<uint32_t>& tileLengths);
// The same document without its text header.
Bytes writtenDocument(int32_t width, int32_t height, int32_t resolution,
                      const std::vector<uint32_t>& tileLengths);

// Resets the file, codec and memory doubles and stores one file.
void putOnly(const std::string& name, const Bytes& bytes);

}  // namespace odafixtures
