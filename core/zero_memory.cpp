#include "core/zero_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace {

constexpr size_t HUGE_PAGE = size_t(2) << 20;

size_t small_page()
{
    static const size_t bytes = size_t(sysconf(_SC_PAGESIZE));
    return bytes;
}

size_t round_up(size_t bytes, size_t grain) { return (bytes + grain - 1) / grain * grain; }

// bytes (a multiple of the huge page) starting on a huge page's boundary,
// so that every part of the block can be a huge page: a larger mapping with
// the parts before and after the boundary given back.
void* map_huge_aligned(size_t bytes)
{
    const size_t spare = HUGE_PAGE - small_page();
    void* p = mmap(nullptr, bytes + spare, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    const uintptr_t start = uintptr_t(p), aligned = round_up(start, HUGE_PAGE);
    if (aligned > start)
        munmap(p, aligned - start);
    if (const size_t tail = start + spare - aligned)
        munmap(reinterpret_cast<void*>(aligned + bytes), tail);
#ifdef MADV_HUGEPAGE
    madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);  // a hint: refused, the block has small pages
#endif
    return reinterpret_cast<void*>(aligned);
}

// Reads length bytes of fd at offset; false when they are not all there.
bool read_whole(int fd, void* out, size_t length, off_t offset)
{
    auto* to = static_cast<uint8_t*>(out);
    while (length) {
        const ssize_t n = pread(fd, to, length, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        to += n;
        offset += off_t(n);
        length -= size_t(n);
    }
    return true;
}

}  // namespace

zero_memory::zero_memory(size_t bytes, page_grain grain)
{
    if (bytes == 0)
        return;
    const size_t mapped = round_up(bytes, grain == page_grain::huge ? HUGE_PAGE : small_page());
    void* p = nullptr;
    if (grain == page_grain::huge) {
        p = map_huge_aligned(mapped);
    } else {
        p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        p = p == MAP_FAILED ? nullptr : p;
#ifdef MADV_NOHUGEPAGE
        // Small pages also where the system would give huge ones unasked: a
        // table touched in a few places costs those pages only.
        if (p)
            madvise(p, mapped, MADV_NOHUGEPAGE);
#endif
    }
    if (!p)
        throw std::bad_alloc();
    data_ = p;
    size_ = bytes;
    mapped_ = mapped;
    grain_ = grain;
}

zero_memory::~zero_memory()
{
    if (data_)
        munmap(data_, mapped_);
}

void zero_memory::zero() noexcept
{
    if (!data_)
        return;
#ifdef __linux__
    // On Linux a private anonymous page dropped this way reads as zeros at its next touch.
    if (madvise(data_, mapped_, MADV_DONTNEED) == 0)
        return;
#endif
    std::memset(data_, 0, size_);
}

void zero_memory::populate() noexcept
{
#ifdef MADV_POPULATE_WRITE
    // Faults every page in as if written, without writing: the bytes stay.
    if (data_)
        madvise(data_, mapped_, MADV_POPULATE_WRITE);
#endif
}

std::vector<uint8_t> zero_memory::touched_units(size_t unit) const
{
    if (!data_ || unit == 0)
        return {};
    std::vector<uint8_t> touched((size_ + unit - 1) / unit, 1);
#ifdef __linux__
    // The page map holds a 64-bit entry per page of the process: bit 63 set
    // when the page is in memory, bit 62 when it is in swap. A private
    // anonymous page with neither was never touched, or was given back by
    // zero(), and reads as zeros.
    constexpr uint64_t PRESENT_OR_SWAPPED = uint64_t(3) << 62;
    const size_t page = small_page();
    const size_t pages = (size_ + page - 1) / page;
    std::vector<uint64_t> entries(pages);
    const int fd = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return touched;
    const bool read =
        read_whole(fd, entries.data(), pages * sizeof(uint64_t), off_t(uintptr_t(data_) / page * sizeof(uint64_t)));
    close(fd);
    if (!read)
        return touched;
    std::fill(touched.begin(), touched.end(), uint8_t(0));
    for (size_t i = 0; i < pages; ++i) {
        if (!(entries[i] & PRESENT_OR_SWAPPED))
            continue;
        const size_t first = i * page / unit, last = std::min(touched.size(), ((i + 1) * page - 1) / unit + 1);
        std::fill(touched.begin() + ptrdiff_t(first), touched.begin() + ptrdiff_t(last), uint8_t(1));
    }
#endif
    return touched;
}
