// CALS text records between the core's strings and the C API's arrays, which the library
// allocates and cals_image_free / cals_layout_free release.
#pragma once

#include <cstddef>
#include <vector>

#include "cals/cals_descriptive_records.h"
#include "calsfilter/calsfilter.h"
#include "dispatch/formats.h"

namespace cals {

// CALS_OK or CALS_E_CODEC_NO_MEMORY; on failure nothing is left allocated.
int copyRecordsOut(const std::vector<TextRecord>& records, cals_record** array, std::size_t* count);
void releaseRecords(cals_record* array, std::size_t count);

// The whole texts of the descriptive records that a save writes, from an image's records.
class DescriptiveTexts {
  public:
    // CALS_OK, CALS_E_INVALID_ARGUMENT for a record without keyword or value, or
    // the refusal of cals_check_record for one that a header cannot hold.
    int compose(const cals_record* records, std::size_t count);
    const CalsDescriptiveRecords& records() const { return view_; }

  private:
    std::string texts_[calsLeadingRecordCount + 1];
    CalsDescriptiveRecords view_{};
};

}  // namespace cals
