// The groups of cases the test host runs.
#pragma once

#include <cstdint>

#include "checks.h"
#include "filter_module.h"
#include "host_calls.h"

// The exports: ordinals, names, DllMain.
void runEntryCases(const FilterModule& filter, Checks& checks);
// Our file service moves raw bytes, as the filter relies on.
void runFileServiceCases(HostCalls& host, Checks& checks);
// Requests the filter refuses and files it cannot read.
void runErrorCases(HostCalls& host, Checks& checks);
// Save, identify and load again, for one host format code.
void runRoundTripCases(HostCalls& host, Checks& checks, int32_t format);
// The bitmap's viewPerspective after CALS saves that fail.
void runViewPerspectiveCases(HostCalls& host, Checks& checks, int32_t format);
