#pragma once

// VEXAMO_ADDRESS_SANITIZER is defined where the tests are built with AddressSanitizer, whose
// padding and quarantine multiply the memory a program takes (GCC and clang say so apart).
#if defined(__SANITIZE_ADDRESS__)
#define VEXAMO_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEXAMO_ADDRESS_SANITIZER 1
#endif
#endif
