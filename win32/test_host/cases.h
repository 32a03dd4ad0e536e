// The groups of cases the test host runs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "checks.h"
#include "filter_module.h"
#include "host_calls.h"
#include "round_trips.h"

// The exports: ordinals, names, DllMain.
void runEntryCases(const FilterModule& filter, Checks& checks);
// Our file service moves raw bytes, as the filter relies on.
void runFileServiceCases(HostCalls& host, Checks& checks);
// Requests the filter refuses and files it cannot read.
void runErrorCases(HostCalls& host, Checks& checks);
// Faults of earlier versions: refused saves that destroyed a file, tile saves cut short,
// descriptions that disagreed with the load, and other tile and document layouts.
void runMendedFaultCases(HostCalls& host, Checks& checks);
// Loads of files cut short at the places where each reader stops: a failure, never a crash,
// and the file closed.
void runDamagedFileCases(HostCalls& host, Checks& checks, int32_t format);
// Save, identify and load again, for one host format code.
void runRoundTripCases(HostCalls& host, Checks& checks, int32_t format);
// One save, identification and load of the image in the named file, which is removed after.
void checkRoundTrip(HostCalls& host, Checks& checks, RoundTrip& trip, int32_t format,
                    const std::string& name);
// Round trips of the formats on several threads at once, each on its own file and bitmap.
void runThreadCases(const FilterModule& filter, Checks& checks,
                    const std::vector<int32_t>& formats);
// The bitmap's viewPerspective after CALS saves that fail.
void runViewPerspectiveCases(HostCalls& host, Checks& checks, int32_t format);
// Each image of the format saved through the DLL, with the same image as PBM, for a native
// save to be compared with; one manifest line per file:
//   FORMAT SAVED-FILE PBM-FILE RESOLUTION VIEW-PERSPECTIVE
void writeExchangeFiles(HostCalls& host, Checks& checks, int32_t format, std::FILE* manifest);
// Files that the native build saved, each with the native reading of its pixels as PBM; one
// manifest line per file:  FILE PBM-FILE FORMAT
void runPeerCases(HostCalls& host, Checks& checks, const char* manifestName);
// What fltInfo and then fltLoad give for each file listed in the named file, one line per file
// in `answersName`:  NAME RESULT, and when both succeeded  FORMAT WIDTH HEIGHT X-RESOLUTION
// Y-RESOLUTION VIEW-PERSPECTIVE, the bitmap's WIDTH HEIGHT VIEW-PERSPECTIVE and a RowDigest of
// its rows. Run only when named: the one-answer table compares the lines with the native build.
void writeAnswers(HostCalls& host, Checks& checks, const char* listName, const char* answersName);
