// RQ_SANITIZED is defined in a build under AddressSanitizer, by GCC or clang.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define RQ_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RQ_SANITIZED 1
#endif
#endif

// The sanitizers' runtime checks a polymorphic object's type through a pipe
// of its own: in a process whose descriptors are all used up it cannot, and
// takes every such object for one of the wrong type. A test that runs such
// code with no descriptor left skips in a sanitized build for this reason.
#ifdef RQ_SANITIZED
#define RQ_SKIP_WITHOUT_DESCRIPTORS_WHEN_SANITIZED() \
    GTEST_SKIP() << "the sanitizer's type check needs a free descriptor"
#else
#define RQ_SKIP_WITHOUT_DESCRIPTORS_WHEN_SANITIZED() (void)0
#endif
