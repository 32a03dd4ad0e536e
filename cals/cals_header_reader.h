#pragma once

#include "cals/cals_kind.h"
#include "host/records.h"
#include "host/result_codes.h"

// Recognises a CALS text header (or hands a file beginning with 0xA0 to the ODA profile scan)
// and fills the descriptor. The kind is written only when the file names its type.
ResultCode readCalsHeader(int32_t file, StreamDescriptor* descriptor, CalsKind* kind);
