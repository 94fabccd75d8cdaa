// Replaces the global operator new and delete (plain and array forms) and,
// outside sanitizer builds, malloc, calloc, realloc, mmap and memfd_create
// with glibc's own allocator and the system calls behind a count that fails
// the chosen allocation (and the later ones, when asked).
#include "tests/support/failing_allocation.h"

#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

#include "tests/support/sanitized_build.h"

#ifndef RQ_SANITIZED
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
}
#endif

namespace {

std::atomic<int64_t> failing{-1};  // number of the allocation that fails; -1: none armed
std::atomic<bool> failing_for_good{false};
std::atomic<int64_t> allocations{0};  // counted since arming
std::atomic<bool> reached{false};
std::atomic<bool> mappings_only{false};

// False for an allocation that must fail.
bool allocation_allowed(bool mapping = false)
{
    if (mappings_only && !mapping)
        return true;
    const int64_t chosen = failing.load(std::memory_order_relaxed);
    if (chosen < 0)
        return true;
    const int64_t n = allocations.fetch_add(1);
    if (n < chosen || (n > chosen && !failing_for_good))
        return true;
    reached = true;
    return false;
}

void* raw_malloc(size_t size)
{
#ifdef RQ_SANITIZED
    return std::malloc(size);
#else
    return __libc_malloc(size);
#endif
}

void* allocate(std::size_t size)
{
    if (!allocation_allowed())
        throw std::bad_alloc();
    if (void* p = raw_malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

}  // namespace

#ifdef RQ_SANITIZED
const bool failing_allocation::covers_malloc = false;
#else
const bool failing_allocation::covers_malloc = true;

extern "C" void* malloc(size_t size)
{
    if (!allocation_allowed()) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_malloc(size);
}

extern "C" void* calloc(size_t count, size_t size)
{
    if (!allocation_allowed()) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_calloc(count, size);
}

extern "C" void* realloc(void* p, size_t size)
{
    if (!allocation_allowed()) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_realloc(p, size);
}

// Memory the program maps itself (lazily-zeroed tables, memory files) fails
// the way the system refuses it.
extern "C" void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset)
{
    if (!allocation_allowed(true)) {
        errno = ENOMEM;
        return MAP_FAILED;
    }
    return reinterpret_cast<void*>(syscall(SYS_mmap, address, length, protection, flags, fd, offset));
}

extern "C" int memfd_create(const char* name, unsigned int flags)
{
    if (!allocation_allowed(true)) {
        errno = ENOMEM;
        return -1;
    }
    return int(syscall(SYS_memfd_create, name, flags));
}
#endif

failing_allocation::failing_allocation(int64_t nth, counted which, bool for_good)
{
    reached = false;
    allocations = 0;
    failing_for_good = for_good;
    mappings_only = which == mappings;
    failing = nth;
}

failing_allocation::~failing_allocation()
{
    failing = -1;
    mappings_only = false;
}

bool failing_allocation::fired() const { return reached; }

int64_t failing_allocation::made() const { return allocations; }

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
