// The filter DLL and the two host libraries it imports, loaded as the host loads them: by
// LoadLibrary, every entry found by ordinal. Every call goes through a thunk that measures how
// many bytes of arguments the called function removed from the stack, which tells the calling
// convention apart (the callee removes them under stdcall, the caller under cdecl).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

struct ConventionCall {
    int32_t result;
    int32_t bytesRemoved;  // by the called function
};

ConventionCall callMeasured(const void* function, std::initializer_list<uint32_t> arguments);

uint32_t argument(const void* pointer);

struct FilterModule {
    void* module = nullptr;
    const void* dllMain = nullptr;
    const void* fltInfo = nullptr;
    const void* fltLoad = nullptr;
    const void* fltSave = nullptr;

    void* fileModule = nullptr;
    const void* fileOpen = nullptr;
    const void* fileClose = nullptr;
    const void* fileRead = nullptr;
    const void* fileSeek = nullptr;
    const void* fileWrite = nullptr;

    void* codecModule = nullptr;
    const void* bitmapRelease = nullptr;

    // Loads calsfilter.dll; the two host libraries come with it as its imports. Empty when
    // everything was found, else what was missing.
    std::string load();
};

// Entry point of the given ordinal, or null.
const void* findOrdinal(void* module, int ordinal);
