// Replaces the global operator new and delete (plain and array forms) with
// malloc and free plus a countdown that fails one chosen allocation.
#include "tests/support/failing_new.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<int64_t> countdown{-1};  // allocations left before the failing one; -1: none armed
std::atomic<bool> reached{false};

void* allocate(std::size_t size)
{
    int64_t left = countdown.load();
    while (left >= 0 && !countdown.compare_exchange_weak(left, left - 1)) {
    }
    if (left == 0) {
        reached = true;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

}  // namespace

failing_new::failing_new(int64_t nth)
{
    reached = false;
    countdown = nth;
}

failing_new::~failing_new() { countdown = -1; }

bool failing_new::fired() const { return reached; }

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
