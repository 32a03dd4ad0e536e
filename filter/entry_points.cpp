#include "filter/entry_points.h"

// Placeholder until this routine is built.
extern "C" {
ResultCode fltInfo(InfoRequest*) { return resultNotSupported; }
ResultCode fltLoad(LoadRequest*) { return resultNotSupported; }
ResultCode fltSave(SaveRequest*) { return resultNotSupported; }
int32_t DllMain(void*, uint32_t, void*) { return 1; }
}
