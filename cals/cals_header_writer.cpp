/*
 * Writes the 2048-byte text header for a bitmap, record by record, from the stream's current
 * position. One buffer serves all sixteen records: it is blanked, filled with a text and written
 * out each time. The order is fixed: six leading records, type, orientation, pixel count, density,
 * notes and five blank ones. The first result other than success ends the writing and is returned
 * to the caller.
 */
#include "cals/cals_header_writer.h"

#include <cstdio>
#include <cstring>

#include "cals/cals_density.h"
#include "cals/cals_header_records.h"
#include "cals/cals_orientation.h"

namespace {

// One record being composed: its text from position 0, blanks after it, no zero byte.
class HeaderRecord {
  public:
    HeaderRecord() { clear(); }
    void clear() { std::memset(bytes_, ' ', sizeof bytes_); }
    void put(const char* text) { put(text, std::strlen(text)); }
    // A longer text is cut at the record's end; callers pass at most one record.
    void put(const char* text, std::size_t length) {
        // Blanks the buffer first, or the end of a longer text would remain: "rpelcnt:
        // 001728,002200" would show behind the shorter rdensty text that follows it.
        clear();
        std::memcpy(bytes_, text, length < sizeof bytes_ ? length : sizeof bytes_);
    }
    ResultCode write(cals::ByteStream& out) const {
        // A partial write counts as a failure, since a shorter record would shift all that follow.
        return out.write(bytes_, calsRecordSize) == calsRecordSize ? resultSuccess
                                                                   : resultWriteFailed;
    }

  private:
    char bytes_[calsRecordSize];
};

// The records in front of the type record; their values say nothing about the image.
constexpr CalsDescriptiveRecords defaultRecords = {
    {"srcdocid: NONE", "dstdocid: NONE", "txtfilid: NONE", "figid: NONE", "srcgph: NONE",
     "doccls: UNCLASS"},
    "notes: NONE",
};

// Writes the digit 0, then the count in five digits.
void putPixelCountField(char* field, int32_t count) {
    // Takes the digits from the highest down: 1728 gives 0, 1, 7, 2, 8 and the field "001728". The
    // count must lie between 0 and 99999, as writeCalsHeader checks; 100000 would give a first
    // quotient of 10, which is no digit. No zero byte is written, so the text around the field
    // stays whole.
    field[0] = '0';
    int32_t remainder = count;
    int32_t divisor = 10000;
    for (int32_t digit = 1; digit <= 5; ++digit, divisor /= 10) {
        int32_t quotient = remainder / divisor;
        field[digit] = static_cast<char>('0' + quotient);
        remainder -= quotient * divisor;
    }
}

ResultCode writeText(cals::ByteStream& out, HeaderRecord& record, const char* text) {
    record.put(text);
    return record.write(out);
}

ResultCode writeOrientation(cals::ByteStream& out, HeaderRecord& record,
                            ViewPerspective viewPerspective) {
    CalsOrientation orientation;
    // A view perspective without a CALS orientation ends the writing here, as the record could not
    // be filled.
    if (!findCalsOrientation(viewPerspective, &orientation)) return resultNotSupported;
    const std::string text = "rorient: " + rorientValue(orientation);
    record.put(text.data(), text.size());
    return record.write(out);
}

ResultCode writePixelCount(cals::ByteStream& out, HeaderRecord& record, const Bitmap& bitmap) {
    char text[] = "rpelcnt: 000000,000000";
    // The first field begins behind the nine characters of "rpelcnt: ", the second after six
    // digits and the comma: 9 + 6 + 1 = 16.
    putPixelCountField(text + 9, bitmap.width);
    putPixelCountField(text + 16, bitmap.height);
    return writeText(out, record, text);
}

ResultCode writeDensity(cals::ByteStream& out, HeaderRecord& record, int32_t resolution) {
    char text[32];
    // Writes the density from the table, not the bitmap's own resolution. The largest is 1200, so
    // the value fills exactly four digits; 300 gives "0300".
    int length = std::snprintf(text, sizeof text, "rdensty: %04d", quantiseCalsDensity(resolution));
    record.put(text, static_cast<std::size_t>(length));
    return record.write(out);
}

ResultCode writeTextRecords(cals::ByteStream& out, const Bitmap& bitmap, CalsKind kind,
                            const CalsDescriptiveRecords& records) {
    HeaderRecord record;
    ResultCode result = resultSuccess;
    for (const char* text : records.leading) {
        if ((result = writeText(out, record, text)) != resultSuccess) return result;
    }
    // Only the two kinds let through by writeCalsHeader arrive here, so anything but Type 1 is the
    // tiled kind.
    const char* type = kind == calsKindType1 ? "rtype: 1" : "rtype: 2";
    if ((result = writeText(out, record, type)) != resultSuccess) return result;
    if ((result = writeOrientation(out, record, bitmap.viewPerspective)) != resultSuccess)
        return result;
    if ((result = writePixelCount(out, record, bitmap)) != resultSuccess) return result;
    if ((result = writeDensity(out, record, bitmap.resolution)) != resultSuccess) return result;
    if ((result = writeText(out, record, records.notes)) != resultSuccess) return result;
    // Records 12 to 16 are all blanks. They bring the header to 2048 bytes, where the body has to
    // begin.
    for (int32_t empty = calsRecordsRead + 1; empty <= calsRecordCount; ++empty) {
        if ((result = writeText(out, record, "")) != resultSuccess) return result;
    }
    return resultSuccess;
}

}  // namespace

ResultCode writeCalsHeader(cals::ByteStream& out, const Bitmap& bitmap, CalsKind kind,
                           const CalsDescriptiveRecords* records) {
    if (kind != calsKindType1 && kind != calsKindTiled) return resultNotSupported;
    // rpelcnt could not describe the bitmap: refuse it before anything is written.
    if (!fitsCalsPixelCount(bitmap.width) || !fitsCalsPixelCount(bitmap.height))
        return resultNotSupported;
    // Null selects the default texts. A caller's own set replaces all seven together, so none of
    // its pointers may be null.
    return writeTextRecords(out, bitmap, kind, records ? *records : defaultRecords);
}
