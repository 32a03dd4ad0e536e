// Whether this program is built with AddressSanitizer or ThreadSanitizer: they reserve
// terabytes of address space, so a test that runs our programs under an address-space limit
// skips in those builds.
#pragma once

namespace test_support {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool builtWithSanitizers = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool builtWithSanitizers = true;
#else
constexpr bool builtWithSanitizers = false;
#endif
#else
constexpr bool builtWithSanitizers = false;
#endif

}  // namespace test_support
