#pragma once

#include "host/records.h"
#include "host/result_codes.h"

// Saves a Group 4 tile file into a newly created, empty file.
ResultCode saveG4TileFile(SaveRequest* request, int32_t file);
