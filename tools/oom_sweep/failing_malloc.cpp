// A preload library that makes the C allocator fail for good from its N-th
// call on, to see how a program behaves when memory runs out:
//   RQ7K_FAIL_MALLOC_FROM=N LD_PRELOAD=librq7k_failing_malloc.so PROGRAM...
// Calls are counted from 1 across malloc, calloc, realloc, aligned_alloc,
// posix_memalign and memalign (operator new comes through malloc). Without
// the variable nothing fails; RQ7K_FAIL_MALLOC_COUNT set prints the number
// of calls on stderr at exit.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace {

std::atomic<long> calls{0};

// 0: not read yet; -1: never fail.
std::atomic<long> fail_from{0};

long first_failing_call()
{
    long from = fail_from.load(std::memory_order_relaxed);
    if (from == 0) {
        const char* text = std::getenv("RQ7K_FAIL_MALLOC_FROM");  // getenv does not allocate
        char* end = nullptr;
        const long n = text ? std::strtol(text, &end, 10) : 0;
        from = n > 0 && end && *end == '\0' ? n : -1;
        fail_from.store(from, std::memory_order_relaxed);
    }
    return from;
}

// Counts the call; false when it must fail.
bool allowed()
{
    const long n = calls.fetch_add(1, std::memory_order_relaxed) + 1;
    const long from = first_failing_call();
    if (from < 0 || n < from)
        return true;
    errno = ENOMEM;
    return false;
}

struct count_report {
    ~count_report()
    {
        if (std::getenv("RQ7K_FAIL_MALLOC_COUNT"))
            std::fprintf(stderr, "failing_malloc: %ld calls\n", calls.load());
    }
} report;

}  // namespace

extern "C" {

void* malloc(size_t size) { return allowed() ? __libc_malloc(size) : nullptr; }

void* calloc(size_t count, size_t size) { return allowed() ? __libc_calloc(count, size) : nullptr; }

void* realloc(void* p, size_t size) { return allowed() ? __libc_realloc(p, size) : nullptr; }

void* memalign(size_t alignment, size_t size) { return allowed() ? __libc_memalign(alignment, size) : nullptr; }

void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }

int posix_memalign(void** out, size_t alignment, size_t size)
{
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* p = memalign(alignment, size);
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}

}  // extern "C"
