#include "platform/scratch_buffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <new>

namespace {

constexpr size_t HUGE_PAGE = size_t(2) << 20;

// Mappings given back are kept for the next buffers, their pages still in
// memory: the pieces of work come back at every save, load and rewind step
// with the same sizes, and after the first they touch no fresh memory. A
// buffer takes the smallest spare that holds it. At most SPARE_COUNT
// mappings of SPARE_BYTES together are kept, the smallest given back to the
// system first.
constexpr size_t SPARE_COUNT = 4;
constexpr size_t SPARE_BYTES = size_t(160) << 20;

struct mapping {
    void* data = nullptr;
    size_t size = 0;
};

mapping spares[SPARE_COUNT];

// Whole huge pages, so that the last one is not left in small pages.
size_t mapping_size(size_t size) { return std::max((size + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE, HUGE_PAGE); }

void* map_fresh(size_t size)
{
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    madvise(p, size, MADV_HUGEPAGE);  // a hint: without it the buffer works in small pages
    return p;
}

mapping take_spare(size_t size)
{
    mapping* best = nullptr;
    for (mapping& m : spares)
        if (m.data && m.size >= size && (!best || m.size < best->size))
            best = &m;
    if (!best)
        return {};
    const mapping taken = *best;
    *best = {};
    return taken;
}

void give_back(mapping given)
{
    size_t kept = 0;
    for (const mapping& m : spares)
        kept += m.size;
    // Smaller spares make room for the larger one given back.
    while (given.size <= SPARE_BYTES) {
        mapping* free_slot = nullptr;
        mapping* smallest = nullptr;
        for (mapping& m : spares) {
            if (!m.data)
                free_slot = &m;
            else if (!smallest || m.size < smallest->size)
                smallest = &m;
        }
        if (free_slot && kept + given.size <= SPARE_BYTES) {
            *free_slot = given;
            return;
        }
        if (!smallest || smallest->size >= given.size)
            break;
        kept -= smallest->size;
        munmap(smallest->data, smallest->size);
        *smallest = {};
    }
    munmap(given.data, given.size);
}

}  // namespace

void advise_huge_pages(void* data, size_t size)
{
    const uintptr_t page = 4096;
    const uintptr_t from = (uintptr_t(data) + page - 1) & ~(page - 1);
    const uintptr_t to = (uintptr_t(data) + size) & ~(page - 1);
    if (to > from)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

void scratch_buffer_keep_spare(size_t size)
{
    const size_t mapped = mapping_size(size);
    for (const mapping& m : spares)
        if (m.data && m.size >= mapped)
            return;
    void* p = map_fresh(mapped);
    if (!p)
        return;
#ifdef MADV_POPULATE_WRITE
    madvise(p, mapped, MADV_POPULATE_WRITE);
#endif
    give_back({p, mapped});
}

scratch_buffer::scratch_buffer(size_t size) : size_(size), mapped_(mapping_size(size))
{
    const mapping spare = take_spare(mapped_);
    if (spare.data) {
        data_ = static_cast<uint8_t*>(spare.data);
        mapped_ = spare.size;
        return;
    }
    data_ = static_cast<uint8_t*>(map_fresh(mapped_));
    if (!data_)
        throw std::bad_alloc();
}

scratch_buffer::~scratch_buffer() { give_back({data_, mapped_}); }
