/*
 * Builds the C image struct that the library's calls take, pointing into the caller's rows or a
 * cleaned copy of them, and into strings held by this object. Because of those pointers the object
 * cannot be copied and must outlive any use of c().
 */
#include "borrowed_image.h"

#include "bit_rows.h"

namespace calspy {

BorrowedImage::BorrowedImage(const PackedView& rows, int32_t xDpi, int32_t yDpi,
                             int32_t viewPerspective, const RecordList& records)
    : rows_(rows), image_() {
    if (anyPaddingBitSet(rows.rows, rows.stride, rows.width, rows.height)) {
        const std::size_t stride = rowBytes(rows.width);
        cleanCopy_.resize(stride * static_cast<std::size_t>(rows.height));
        copyWithoutPadding(rows.rows, rows.stride, rows.width, rows.height, cleanCopy_.data(),
                           stride);
        // From here on rows() yields the cleaned rows too, which g4Encode relies on.
        rows_.rows = cleanCopy_.data();
        rows_.stride = stride;
    }
    for (const auto& record : records) {
        keywords_.push_back(record.first);
        values_.push_back(record.second);
    }
    // Pointers are taken only once both vectors are full: a vector that grows moves its strings,
    // and short strings carry their characters along.
    for (std::size_t i = 0; i < keywords_.size(); ++i)
        records_.push_back({&keywords_[i][0], &values_[i][0]});
    image_.width = rows_.width;
    image_.height = rows_.height;
    image_.stride = static_cast<int32_t>(rows_.stride);
    image_.pixels = const_cast<uint8_t*>(rows_.rows);  // the library only reads them
    image_.x_dpi = xDpi;
    image_.y_dpi = yDpi;
    image_.view_perspective = viewPerspective;
    image_.records = records_.empty() ? nullptr : records_.data();
    image_.record_count = records_.size();
}

}  // namespace calspy
