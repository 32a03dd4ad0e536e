/*
 * Calls the filter's DllMain directly and compares its exports by name and by ordinal.
 */
#include <windows.h>

#include <string>

#include "cases.h"

void runEntryCases(const FilterModule& filter, Checks& checks) {
    checks.beginCase("DllMain answers 1 for every reason and removes its arguments");
    for (uint32_t reason :
         {DLL_PROCESS_ATTACH, DLL_THREAD_ATTACH, DLL_THREAD_DETACH, DLL_PROCESS_DETACH}) {
        // A direct call does not unload the module, even with the detach reason, so the lookups
        // below still work.
        ConventionCall call = callMeasured(filter.dllMain, {argument(filter.module), reason, 0});
        std::string what = "DllMain reason " + std::to_string(reason);
        checks.equal(call.result, 1, what);
        // Three arguments of 4 bytes make 12; under stdcall the callee removes them.
        checks.equal(call.bytesRemoved, 12, what + " removes 12 bytes (stdcall)");
    }
    checks.endCase();

    checks.beginCase("the filter exports its four entries at their ordinals and nothing else");
    const struct {
        const char* name;
        const void* byOrdinal;
    } named[] = {{"DllMain", filter.dllMain},
                 {"fltInfo", filter.fltInfo},
                 {"fltLoad", filter.fltLoad},
                 {"fltSave", filter.fltSave}};
    for (const auto& entry : named) {
        // Equal addresses show that the undecorated name and the ordinal lead to the same code.
        auto byName = reinterpret_cast<const void*>(
            GetProcAddress(static_cast<HMODULE>(filter.module), entry.name));
        checks.check(byName == entry.byOrdinal,
                     std::string(entry.name) + " by name is the entry of its ordinal");
    }
    // Samples of unused ordinals; an entry added at one of them must leave this list.
    for (int ordinal : {2, 50, 99, 103, 200}) {
        checks.check(findOrdinal(filter.module, ordinal) == nullptr,
                     "nothing at ordinal " + std::to_string(ordinal));
    }
    checks.endCase();
}
