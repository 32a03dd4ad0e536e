// The records of a CALS header that describe the document rather than the image: the six in
// front of rtype and notes behind rdensty. Each is the record's whole text ("figid: A-12"), at
// most one record long.
#pragma once

constexpr int calsLeadingRecordCount = 6;

struct CalsDescriptiveRecords {
    const char* leading[calsLeadingRecordCount];  // srcdocid, dstdocid, txtfilid, figid, srcgph,
                                                  // doccls
    const char* notes;
};
