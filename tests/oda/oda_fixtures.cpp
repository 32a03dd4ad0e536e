/*
 * Builds ODA bodies from the inside out, so that an element's length can be taken from contents
 * that are already finished. buildBody() puts the profile first, then the walked elements, then
 * the [3] element with the raster SET, optional zero bytes and the tile sequence. The options
 * change tags, length forms and contents, while the order of these parts stays the same. The
 * default walked elements are cut out of the body template; the bytes around them are spelled out
 * here.
 */
#include "tests/oda/oda_fixtures.h"

#include <stdexcept>

#include "host/records.h"
#include "oda/oda_body_template.h"

namespace odafixtures {

namespace {

// The length has to fit the form: 300 is 82 01 2C as long2 and 84 00 00 01 2C as long4, but has no
// form with a single length byte. The indefinite form carries no length, and the two zero bytes
// that close it are left to the caller.
Bytes lengthBytes(std::size_t length, Form form) {
    switch (form) {
        case Form::shortForm:
            if (length > 0x7F) throw std::logic_error("too long for the short form");
            return {static_cast<uint8_t>(length)};
        case Form::long1:
            return {0x81, static_cast<uint8_t>(length)};
        case Form::long2:
            return {0x82, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
        case Form::long4: {
            Bytes bytes = {0x84};
            append(bytes, bigEndian32(static_cast<uint32_t>(length)));
            return bytes;
        }
        case Form::indefinite:
            return {0x80};
    }
    return {};
}

Bytes tileIndex(const BodyOptions& options, std::size_t tiles) {
    Bytes entries;
    for (std::size_t i = 0; i < tiles; ++i) append(entries, {0x02, 0x01, 0x02});
    std::size_t length =
        options.indexLength < 0 ? entries.size() : static_cast<std::size_t>(options.indexLength);
    // Put together by hand instead of with element(), because the options may state a length that
    // differs from the entries or leave an indefinite index unclosed.
    Bytes index = {options.indexTag};
    append(index, lengthBytes(length, options.indexForm));
    append(index, entries);
    if (options.indexForm == Form::indefinite && options.closeIndefiniteIndex) {
        append(index, {0x00, 0x00});
    }
    return index;
}

Bytes rasterSet(const BodyOptions& options, std::size_t tiles) {
    Bytes attributes = {0x82, 0x01, 0x01, 0x80, 0x04};
    append(attributes, bigEndian32(static_cast<uint32_t>(options.width)));
    append(attributes, {0x81, 0x04});
    append(attributes, bigEndian32(static_cast<uint32_t>(options.height)));
    append(attributes, {0x84, 0x02, 0x02, 0x00, 0x85, 0x02, 0x02, 0x00});
    append(attributes,
           element(options.tilingTag, {0x80, 0x01, 0x00, 0x80, 0x01, 0x00}, options.tilingForm));
    append(attributes, tileIndex(options, tiles));
    Bytes contents = {0x40, 0x05, '1', ' ', '0', ' ', '0', 0x86, 0x04, 0x58, 0x03, 0x07, 0x05};
    append(contents, element(0xA2, attributes, options.attributesForm));
    return element(0x31, contents, options.setForm);
}

Bytes tileSequence(const BodyOptions& options, std::size_t tiles) {
    std::vector<Tile> list = options.tiles;
    if (list.empty()) list.assign(tiles, Tile{});
    Bytes contents;
    for (std::size_t j = 0; j < list.size(); ++j) {
        Bytes data = list[j].data;
        // Given data wins over `length`. The modulo keeps the fill within 0xC0 to 0xFF, so tile 64
        // begins again at 0xC0.
        if (data.empty()) data.assign(list[j].length, static_cast<uint8_t>(0xC0 + j % 64));
        append(contents, element(0x04, data, list[j].form));
    }
    return element(options.sequenceTag, contents, options.sequenceForm);
}

Bytes defaultWalkedElements() {
    // These 56 bytes are the two [2] elements, 15 and 41 bytes long. The size fields inside keep
    // the template's values, whatever width and height the options give.
    return Bytes(odaDocumentPreamble + 237, odaDocumentPreamble + 293);
}

}  // namespace

Bytes bigEndian32(uint32_t value) {
    return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
            static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
}

void append(Bytes& to, const Bytes& from) {
    to.insert(to.end(), from.begin(), from.end());
}

Bytes element(uint8_t tag, const Bytes& contents, Form form) {
    Bytes bytes = {tag};
    append(bytes, lengthBytes(contents.size(), form));
    append(bytes, contents);
    if (form == Form::indefinite) append(bytes, {0x00, 0x00});
    return bytes;
}

Bytes buildBody(const BodyOptions& options) {
    std::size_t tiles = static_cast<std::size_t>(countTiles(options.width, options.height));
    Bytes profileContents = {0x81, 0x01, 0x31};
    profileContents.resize(40, 0x00);
    Bytes body = element(0xA0, profileContents, options.profileForm);
    if (options.walkedElements.empty()) {
        append(body, defaultWalkedElements());
    } else {
        for (const Bytes& walked : options.walkedElements) append(body, walked);
    }
    Bytes raster = rasterSet(options, tiles);
    // The zeros are added before the [3] element is wrapped, so its length counts them.
    raster.resize(raster.size() + options.zerosBeforeSequence, 0x00);
    append(raster, tileSequence(options, tiles));
    append(body, element(0xA3, raster, options.rasterForm));
    return body;
}

Bytes withTextHeader(const Bytes& body) {
    Bytes file;
    file.reserve(2048 + body.size());
    file.assign(2048, ' ');
    append(file, body);
    return file;
}

}  // namespace odafixtures
