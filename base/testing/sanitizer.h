#pragma once
// Whether this build runs under the address sanitizer. Its shadow memory, redzones and quarantine
// of freed blocks count in the process's own memory figures, so tests that bound those figures
// measure the program only where it is absent.

namespace velpra {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kUnderAddressSanitizer = true;
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif

}  // namespace velpra
