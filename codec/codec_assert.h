// Checks of the invariants that the codec's fast paths rely on: sentinels, block copies that
// stay within their margin, the shape of the lookup tables, the bounds of the changing-element
// lists. They are compiled in where G4_CODEC_ASSERTS is 1: in debug builds, and in the
// sanitizer builds, which CMake's CALS_CODEC_ASSERTS turns them on for. Elsewhere a condition is
// never evaluated and costs nothing; it is only compiled, so that it cannot go stale.
#pragma once

#if !defined(G4_CODEC_ASSERTS)
#if defined(NDEBUG)
#define G4_CODEC_ASSERTS 0
#else
#define G4_CODEC_ASSERTS 1
#endif
#endif

#if G4_CODEC_ASSERTS
#define G4_ASSERT(condition) \
    ((condition) ? static_cast<void>(0) : ::g4::invariantBroken(#condition, __FILE__, __LINE__))
#else
#define G4_ASSERT(condition) static_cast<void>(sizeof((condition) ? 1 : 0))
#endif

namespace g4 {

// Says which invariant broke, and where, on standard error and aborts: a broken invariant
// means memory may already be overwritten.
[[noreturn]] void invariantBroken(const char* condition, const char* file, int line);

}  // namespace g4
