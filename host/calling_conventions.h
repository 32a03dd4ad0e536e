// Calling conventions of the boundary between the host, the filter and the host's libraries.
// On 32-bit x86 the filter's entry points and the codec service clean their own arguments
// (stdcall); the file service leaves that to the caller (cdecl). Elsewhere there is one convention.
#pragma once

#if defined(__i386__) || defined(_M_IX86)
#define CALS_CALLEE_CLEANS __attribute__((stdcall))
#define CALS_CALLER_CLEANS __attribute__((cdecl))
#else
#define CALS_CALLEE_CLEANS
#define CALS_CALLER_CLEANS
#endif
