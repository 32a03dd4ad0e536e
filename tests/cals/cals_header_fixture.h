// Builds CALS text headers for tests, record by record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fixture {

constexpr std::size_t recordSize = 128;

// One record: the text, then blanks up to 128 bytes.
inline std::string calsRecord(const std::string& text) {
    std::string record = text.substr(0, recordSize);
    record.resize(recordSize, ' ');
    return record;
}

// The records in order, then empty records, `recordCount` records in all.
inline std::vector<uint8_t> calsHeader(const std::vector<std::string>& texts,
                                       std::size_t recordCount = 16) {
    std::string bytes;
    for (const std::string& text : texts) bytes += calsRecord(text);
    while (bytes.size() < recordCount * recordSize) bytes += calsRecord("");
    bytes.resize(recordCount * recordSize);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The eleven records of a header as this system writes it.
inline std::vector<std::string> writtenRecords(
    const std::string& rtype = "rtype: 1", const std::string& rorient = "rorient: 000,270",
    const std::string& rpelcnt = "rpelcnt: 002550,003300",
    const std::string& rdensty = "rdensty: 0300") {
    return {"srcdocid: NONE",
            "dstdocid: NONE",
            "txtfilid: NONE",
            "figid: NONE",
            "srcgph: NONE",
            "doccls: UNCLASS",
            rtype,
            rorient,
            rpelcnt,
            rdensty,
            "notes: NONE"};
}

}  // namespace fixture
