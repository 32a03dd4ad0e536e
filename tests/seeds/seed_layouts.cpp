#include "tests/seeds/seed_layouts.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "cals/cals_header_writer.h"
#include "host/file_service.h"
#include "oda/oda_body_writer.h"
#include "tests/support/handle_calls.h"

namespace seeds {
namespace {

constexpr std::size_t textHeaderBytes = 2048;
constexpr std::size_t documentPreambleBytes = 299;
constexpr std::size_t tileIndexHeadAt = 56;  // within the raster preamble

Bytes readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Header, document and raster preamble and tile index as our writer makes them.
Bytes writtenTiledHead(const TiledImage& image, const std::string& scratchFile) {
    Bitmap bitmap{};
    bitmap.width = image.width;
    bitmap.height = image.height;
    bitmap.resolution = 300;
    SaveRequest request{};
    request.fileName = scratchFile.c_str();
    request.bitmap = &bitmap;
    request.bitsPerPixel = 1;
    request.format = formatCalsTiled;
    int32_t file = fileOpen(scratchFile.c_str(), fileFlagsForSave, fileModeWrite);
    if (file < 0) return {};
    int32_t preambleEnd = 0;
    ResultCode result = writeCalsHeader(file, bitmap, calsKindTiled);
    if (result == resultSuccess) result = writeOdaBodyPreambles(file, &request, &preambleEnd);
    fileClose(file);
    Bytes head = readFileBytes(scratchFile);
    std::remove(scratchFile.c_str());
    return result == resultSuccess ? head : Bytes();
}

// A tile element in the length form chosen by `form` (0: four length bytes, 1: two, 2: one,
// 3: short), falling back to a longer form when the length does not fit.
void appendTileElement(Bytes& out, const Bytes& code, int form) {
    std::size_t length = code.size();
    out.push_back(0x04);
    if (form == 3 && length < 0x80) {
        out.push_back(static_cast<uint8_t>(length));
    } else if (form == 2 && length <= 0xFF) {
        out.push_back(0x81);
        out.push_back(static_cast<uint8_t>(length));
    } else if (form == 1 && length <= 0xFFFF) {
        out.push_back(0x82);
        out.push_back(static_cast<uint8_t>(length >> 8));
        out.push_back(static_cast<uint8_t>(length));
    } else {
        out.push_back(0x84);
        appendBig32(out, static_cast<uint32_t>(length));
    }
    append(out, code);
}

Bytes tileElements(const TiledImage& image, bool mixedForms) {
    Bytes out;
    for (std::size_t j = 0; j < image.tiles.size(); ++j)
        appendTileElement(out, image.tiles[j], mixedForms ? static_cast<int>(j % 4) : 0);
    return out;
}

// The written body with an indefinite tile index, zero bytes behind it and an indefinite tile
// sequence with the tag 0x24 whose tiles mix every length form.
Bytes tiledWithOpenLengths(const Bytes& head, const TiledImage& image) {
    std::size_t indexHead = textHeaderBytes + documentPreambleBytes + tileIndexHeadAt;
    Bytes out(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(indexHead));
    out.push_back(0xA9);
    out.push_back(0x80);
    for (std::size_t j = 0; j < image.tiles.size(); ++j) append(out, {0x02, 0x01, 0x02});
    append(out, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
    append(out, {0x24, 0x80});
    append(out, tileElements(image, true));
    append(out, {0x00, 0x00, 0x00, 0x00});
    return out;
}

// The written body with its tile index, tile sequence and lengths filled in.
Bytes tiledAsWritten(const Bytes& head, const TiledImage& image) {
    Bytes out = head;
    Bytes tiles = tileElements(image, false);
    append(out, {0x30, 0x84});
    appendBig32(out, static_cast<uint32_t>(tiles.size()));
    append(out, tiles);
    std::size_t preambleEnd = textHeaderBytes + documentPreambleBytes;
    storeBig32(out, preambleEnd - 4, static_cast<uint32_t>(out.size() - preambleEnd));
    return out;
}

// A Type 2 body whose document profile has a short length: the SET of the [3] element with a
// one-byte length, and the tile sequence right behind it.
Bytes tiledShortProfile(const Bytes& head, const TiledImage& image) {
    Bytes out(head.begin(), head.begin() + textHeaderBytes);
    append(out, {0xA0, 0x03, 0x81, 0x01, 0x31});
    std::size_t secondElements = textHeaderBytes + 237;  // the two [2] elements as written
    out.insert(out.end(), head.begin() + static_cast<std::ptrdiff_t>(secondElements),
               head.begin() + static_cast<std::ptrdiff_t>(textHeaderBytes + 293));
    Bytes tiles = tileElements(image, false);
    Bytes set = {0x40, 0x05, '1', ' ', '0', ' ', '0'};
    Bytes body = {0x31, static_cast<uint8_t>(set.size())};
    append(body, set);
    append(body, {0x30, 0x84});
    appendBig32(body, static_cast<uint32_t>(tiles.size()));
    append(body, tiles);
    while (body.size() < 300) body.push_back(0);
    out.push_back(0xA3);
    out.push_back(0x84);
    appendBig32(out, static_cast<uint32_t>(body.size()));
    append(out, body);
    return out;
}

// The document alone, with a fourth [2] element that carries orientation codes (rotation 90,
// direction 270) and a density pattern (code 3: 400 dpi).
Bytes odaAloneOriented(const Bytes& written) {
    Bytes body(written.begin() + textHeaderBytes, written.end());
    Bytes profileAndTwo(body.begin(), body.begin() + 293);
    Bytes rest(body.begin() + 293, body.end());
    Bytes plain = {0xA2, 0x03, 0x02, 0x01, 0x00};
    // The first six content bytes arrive with the element's head; the scan sees the rest.
    Bytes fourth = {0xA2, 0x16, 0x02, 0x01, 0x02, 0x00, 0x00, 0x00, 0xA6, 0x06, 0x80, 0x01,
                    0x01, 0x81, 0x01, 0x03, 0xA0, 0x06, 0x02, 0x01, 0x03, 0x02, 0x01, 0x01};
    Bytes out = profileAndTwo;
    append(out, plain);
    append(out, fourth);
    append(out, rest);
    return out;
}

Bytes type1WithOtherKeywords(const TiledImage& image, const Bytes& streamCode) {
    Bytes out;
    for (const char* text :
         {"srcdocid: NONE", "moduleid: X", "srcgrph: NONE", "dtype: [1]", "rorient: 090,270",
          "rorient: 000,090", "rpelcnt: ", "rdensity: 300", "specversion: 2", "notes: NONE", ""}) {
        std::string record = text;
        if (record == "rpelcnt: ")
            record += std::to_string(image.width) + ",[" + std::to_string(image.height) + "]";
        append(out, calsRecord(record));
    }
    while (out.size() < textHeaderBytes) append(out, calsRecord(""));
    append(out, streamCode);
    return out;
}

// A tile file header: `kind` 128 or 1, the resolution stored for that kind, the mark or none.
Bytes tileFileHeader(const TiledImage& image, uint32_t kind, uint16_t resolution, bool mark,
                     uint8_t secondTableCount, uint32_t dataOffset) {
    Bytes out;
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(kind >> (8 * i)));
    appendLittle16(out, static_cast<uint16_t>(image.height));
    appendLittle16(out, static_cast<uint16_t>(image.width / 8));
    appendBig32(out, dataOffset);
    append(out, {0, 0, 0, 0, 0, 0, 0x40, 0, 0x80, 0, 0, 0, 0, 0, secondTableCount, 0, 0, 1});
    append(out, mark ? Bytes{0x68, 0x45, 0, 0} : Bytes{0x68, 0x45, 0, 1});
    append(out, {0, 0, 4, 0});
    if (kind == 1) {
        out.push_back(static_cast<uint8_t>(resolution >> 8));
        out.push_back(static_cast<uint8_t>(resolution));
    } else {
        appendLittle16(out, resolution);
    }
    out.push_back(0);
    out.resize(128, 0);
    return out;
}

// Big-endian resolution, no second table, no mark, and a numbered table that fills slots out
// of order: 0, 0, 3, 0 for four tiles, then numbers that wrap at 256.
Bytes tileFileNumbered(const TiledImage& image) {
    std::size_t count = image.tiles.size();
    Bytes out = tileFileHeader(image, 1, 400, false, 0, 0xFFFF);
    Bytes data;
    for (std::size_t i = 0; i < count; ++i) {
        uint8_t number = static_cast<uint8_t>(i == 2 ? 3 : (i < 4 ? 0 : i % 256));
        out.push_back(number);
        out.push_back(i % 3 == 1 ? 0x80 : 0x00);
        appendLittle16(out, static_cast<uint16_t>(image.tiles[i].size()));
        append(data, image.tiles[i]);
    }
    append(out, data);
    return out;
}

}  // namespace

std::vector<Seed> handMadeContainers(const TiledImage& image, const Bytes& streamCode,
                                     const std::string& scratchFile) {
    std::vector<Seed> made;
    made.push_back({"type1-other-keywords", type1WithOtherKeywords(image, streamCode)});
    made.push_back({"tilefile-numbered-bigendian", tileFileNumbered(image)});
    Bytes head = writtenTiledHead(image, scratchFile);
    if (head.empty()) return made;
    Bytes written = tiledAsWritten(head, image);
    made.push_back({"type2-open-lengths", tiledWithOpenLengths(head, image)});
    made.push_back({"type2-short-profile", tiledShortProfile(head, image)});
    made.push_back({"oda-alone-written", Bytes(written.begin() + textHeaderBytes, written.end())});
    made.push_back({"oda-alone-oriented", odaAloneOriented(written)});
    return made;
}

}  // namespace seeds
