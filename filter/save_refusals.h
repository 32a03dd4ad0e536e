// The refusals of fltSave that depend on the request alone. They come before the file is
// created, so that an existing file of that name survives a request that could never be saved.
#pragma once

#include "host/records.h"
#include "host/result_codes.h"

// 1 when the request may be saved; otherwise the result that refuses it, as the saver or the
// codec would give it: -27 bits per pixel, -16 format, -13 a size or (CALS) an orientation the
// format cannot record, -105 a bitmap without pixel rows or of a size of 0 or less.
ResultCode refuseUnsavableRequest(const SaveRequest& request);
