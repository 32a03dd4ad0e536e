// convert --salvage: reads what a damaged CALS or Group 4 tile file still holds (the rows or
// tiles that decode, the rest white) into a host bitmap, with warnings that say where the data
// broke and how much was kept.
#pragma once

#include <string>
#include <vector>

#include "tools/host_bitmap.h"
#include "tools/outcome.h"
#include "tools/read_settings.h"

Outcome readSalvagedImage(const std::string& path, const ReadSettings& settings, HostBitmap& image,
                          ImageFacts& facts, std::vector<std::string>& warnings);
