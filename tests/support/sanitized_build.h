// RQ_SANITIZED is defined in a build under AddressSanitizer, by GCC or clang.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define RQ_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RQ_SANITIZED 1
#endif
#endif
