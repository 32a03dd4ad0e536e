#include "filter_module.h"

#include <windows.h>

uint32_t argument(const void* pointer) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

// Pushes the arguments right to left, calls, and compares the stack pointer before the pushes
// with the one after the call. Uses only registers that every convention preserves (ebx, esi,
// edi) to carry values across the call.
ConventionCall callMeasured(const void* function, std::initializer_list<uint32_t> arguments) {
    const uint32_t* first = arguments.begin();
    uint32_t count = static_cast<uint32_t>(arguments.size());
    int32_t result;
    uint32_t leftOnStack = count;
    __asm__ volatile(
        "movl %%esp, %%esi\n\t"
        "1:\n\t"
        "testl %%ecx, %%ecx\n\t"
        "jz 2f\n\t"
        "pushl -4(%%edi,%%ecx,4)\n\t"
        "decl %%ecx\n\t"
        "jmp 1b\n\t"
        "2:\n\t"
        "call *%%ebx\n\t"
        "movl %%esi, %%ecx\n\t"
        "subl %%esp, %%ecx\n\t"
        "movl %%esi, %%esp\n\t"
        : "=a"(result), "+c"(leftOnStack)
        : "b"(function), "D"(first)
        : "esi", "edx", "memory", "cc");
    return {result, static_cast<int32_t>(4 * count - leftOnStack)};
}

const void* findOrdinal(void* module, int ordinal) {
    FARPROC entry = GetProcAddress(static_cast<HMODULE>(module), MAKEINTRESOURCEA(ordinal));
    return reinterpret_cast<const void*>(entry);
}

namespace {

void find(void* module, int ordinal, const char* name, const void*& entry, std::string& missing) {
    entry = findOrdinal(module, ordinal);
    if (entry == nullptr) missing += std::string(" ") + name;
}

}  // namespace

std::string FilterModule::load() {
    module = LoadLibraryA("calsfilter.dll");
    if (module == nullptr) return "calsfilter.dll does not load";
    // The filter imports these two (the table check proves it); the host uses them as well.
    fileModule = LoadLibraryA("calskern.dll");
    codecModule = LoadLibraryA("calsg4.dll");
    if (fileModule == nullptr || codecModule == nullptr) {
        return "calskern.dll or calsg4.dll does not load";
    }
    std::string missing;
    find(module, 1, "DllMain", dllMain, missing);
    find(module, 100, "fltInfo", fltInfo, missing);
    find(module, 101, "fltLoad", fltLoad, missing);
    find(module, 102, "fltSave", fltSave, missing);
    find(fileModule, 188, "fileClose", fileClose, missing);
    find(fileModule, 189, "fileOpen", fileOpen, missing);
    find(fileModule, 190, "fileRead", fileRead, missing);
    find(fileModule, 191, "fileSeek", fileSeek, missing);
    find(fileModule, 192, "fileWrite", fileWrite, missing);
    find(codecModule, 211, "bitmapRelease", bitmapRelease, missing);
    return missing.empty() ? missing : "ordinals not found:" + missing;
}
