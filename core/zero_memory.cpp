#include "core/zero_memory.h"

#include <sys/mman.h>

#include <cstring>
#include <new>

zero_memory::zero_memory(size_t bytes)
{
    if (bytes == 0)
        return;
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    data_ = p;
    size_ = bytes;
}

zero_memory::~zero_memory()
{
    if (data_)
        munmap(data_, size_);
}

void zero_memory::zero() noexcept
{
    if (!data_)
        return;
#ifdef __linux__
    // On Linux a private anonymous page dropped this way reads as zeros at its next touch.
    if (madvise(data_, size_, MADV_DONTNEED) == 0)
        return;
#endif
    std::memset(data_, 0, size_);
}
