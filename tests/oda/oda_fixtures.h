// Small ODA bodies for the tests: the body our writer produces, and hand-built bodies with the
// layouts and length forms that other producers use and our writer never does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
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
    Tile() = default;
    // `length` bytes of 0xC0 + tile number.
    Tile(Form lengthForm, uint32_t dataLength) : form(lengthForm), length(dataLength) {}
    // A coded tile.
    Tile(Form lengthForm, Bytes codedTile) : form(lengthForm), data(std::move(codedTile)) {}
    Form form = Form::long4;
    uint32_t length = 20;
    Bytes data;
};

struct BodyOptions {
    int32_t width = 1024;
    int32_t height = 512;
    Form profileForm = Form::long1;     // the short form selects the short-profile layout
    std::vector<Bytes> walkedElements;  // empty: the two [2] elements our writer puts there
    Form rasterForm = Form::long4;      // the [3] element
    Form setForm = Form::long4;         // the SET that opens the [3] element
    Form attributesForm = Form::long4;  // the raster attributes
    uint8_t tilingTag = 0xA8;
    Form tilingForm = Form::shortForm;  // indefinite: an end-of-contents follows the anchor
    uint8_t indexTag = 0xA9;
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

}  // namespace odafixtures
