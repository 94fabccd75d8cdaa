#include "platform/scratch_buffer.h"

#include <sys/mman.h>

#include <new>

namespace {

constexpr size_t HUGE_PAGE = size_t(2) << 20;

}  // namespace

void advise_huge_pages(void* data, size_t size)
{
    const uintptr_t page = 4096;
    const uintptr_t from = (uintptr_t(data) + page - 1) & ~(page - 1);
    const uintptr_t to = (uintptr_t(data) + size) & ~(page - 1);
    if (to > from)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

scratch_buffer::scratch_buffer(size_t size) : size_(size)
{
    // Whole huge pages, so that the last one is not left in small pages.
    mapped_ = (size + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    if (mapped_ == 0)
        mapped_ = HUGE_PAGE;
    void* p = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    madvise(p, mapped_, MADV_HUGEPAGE);  // a hint: without it the buffer works in small pages
    data_ = static_cast<uint8_t*>(p);
}

scratch_buffer::~scratch_buffer() { munmap(data_, mapped_); }
