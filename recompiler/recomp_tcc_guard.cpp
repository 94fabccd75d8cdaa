#include "recompiler/recomp_tcc_guard.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "core/zero_memory.h"

namespace {

constexpr size_t ALIGNMENT = 16;

// Precedes every block in the reserve; 16 bytes keep the block aligned.
struct block_header {
    size_t capacity;  // usable bytes after the header, a multiple of ALIGNMENT
    size_t unused;
};
static_assert(sizeof(block_header) == ALIGNMENT);

// The reserve hands out blocks from the bottom up. A block freed at the top
// gives its room back at once, and a block at the top grows in place (TinyCC
// grows its buffers by doubling); other freed room comes back when the last
// block goes, which is when the TinyCC state that needed the reserve is
// deleted.
class reserve_region {
public:
    void make(size_t bytes)
    {
        std::lock_guard<std::mutex> hold(lock);
        if (decided)
            return;
        if (bytes != 0) {
            try {
                memory = zero_memory(bytes);
            } catch (const std::bad_alloc&) {
                return;  // tried again at the next call
            }
        }
        decided = true;
        capacity = bytes;
        base.store(static_cast<unsigned char*>(memory.data()), std::memory_order_release);  // null without one
    }

    bool holds(const void* p) const
    {
        const unsigned char* start = base.load(std::memory_order_acquire);
        const auto* byte = static_cast<const unsigned char*>(p);
        return start && byte >= start && byte < start + capacity;
    }

    // A block of at least `size` bytes, or null when the reserve is full.
    void* allocate(size_t size)
    {
        std::lock_guard<std::mutex> hold(lock);
        unsigned char* start = base.load(std::memory_order_relaxed);
        if (!start || size > capacity)
            return nullptr;
        const size_t rounded = round_up(size);
        if (capacity - top < sizeof(block_header) + rounded)
            return nullptr;
        auto* header = reinterpret_cast<block_header*>(start + top);
        header->capacity = rounded;
        top += sizeof(block_header) + rounded;
        ++live;
        grants.fetch_add(1, std::memory_order_relaxed);
        return header + 1;
    }

    // Grows or shrinks a block at the top in place; false for any other block
    // or when the room above it is too small.
    bool resize_in_place(void* p, size_t size)
    {
        std::lock_guard<std::mutex> hold(lock);
        block_header* header = header_of(p);
        const size_t offset = static_cast<size_t>(static_cast<unsigned char*>(p) - base.load());
        if (offset + header->capacity != top || size > capacity - offset || round_up(size) > capacity - offset)
            return false;
        header->capacity = round_up(size);
        top = offset + header->capacity;
        return true;
    }

    size_t capacity_of(void* p) { return header_of(p)->capacity; }

    void release(void* p)
    {
        std::lock_guard<std::mutex> hold(lock);
        block_header* header = header_of(p);
        const auto* end = static_cast<unsigned char*>(p) + header->capacity;
        if (end == base.load() + top)
            top = static_cast<size_t>(reinterpret_cast<unsigned char*>(header) - base.load());
        if (--live == 0) {
            top = 0;
            memory.zero();  // the touched pages go back to the system
        }
    }

    std::atomic<uint64_t> grants{0};

private:
    static size_t round_up(size_t size) { return (std::max<size_t>(size, 1) + ALIGNMENT - 1) & ~(ALIGNMENT - 1); }
    static block_header* header_of(void* p) { return static_cast<block_header*>(p) - 1; }

    std::mutex lock;
    bool decided = false;
    zero_memory memory;
    std::atomic<unsigned char*> base{nullptr};
    size_t capacity = 0;
    size_t top = 0;   // bytes handed out from the bottom
    size_t live = 0;  // blocks not yet freed
};

// Never destroyed: TinyCC states may still be deleted while the process exits.
union immortal_reserve {
    reserve_region region;
    constexpr immortal_reserve() : region() {}
    ~immortal_reserve() {}
} immortal;
reserve_region& reserve = immortal.region;
std::atomic<bool> given_up{false};
// Where recomp_tcc_run on this thread resumes when TinyCC is stopped.
thread_local std::jmp_buf* stop_target = nullptr;

// Neither the system nor the reserve has the memory: stop TinyCC inside a
// recomp_tcc_run, else let TinyCC see the failure as it would.
void* out_of_memory()
{
    if (stop_target)
        std::longjmp(*stop_target, 1);
    return nullptr;
}

}  // namespace

void recomp_tcc_make_reserve(size_t bytes) { reserve.make(bytes); }

uint64_t recomp_tcc_reserve_grants() { return reserve.grants.load(std::memory_order_relaxed); }

bool recomp_tcc_given_up() { return given_up.load(); }

bool recomp_tcc_run(void (*body)(void*), void* context)
{
    std::jmp_buf target;
    if (setjmp(target) != 0) {
        stop_target = nullptr;
        given_up = true;
        return false;
    }
    stop_target = &target;
    body(context);
    stop_target = nullptr;
    return true;
}

extern "C" {

void* recomp_tcc_malloc(size_t size)
{
    if (void* p = std::malloc(size))
        return p;
    if (size == 0)
        return nullptr;
    if (void* p = reserve.allocate(size))
        return p;
    return out_of_memory();
}

void* recomp_tcc_calloc(size_t count, size_t size)
{
    if (void* p = std::calloc(count, size))
        return p;
    size_t bytes = 0;
    if (__builtin_mul_overflow(count, size, &bytes))
        return nullptr;
    if (bytes == 0)
        return nullptr;
    if (void* p = reserve.allocate(bytes))
        return std::memset(p, 0, bytes);
    return out_of_memory();
}

void* recomp_tcc_realloc(void* p, size_t size)
{
    if (!p)
        return recomp_tcc_malloc(size);
    if (size == 0) {
        recomp_tcc_free(p);
        return nullptr;
    }
    const bool reserved = reserve.holds(p);
    void* q = nullptr;
    if (reserved) {
        if (reserve.resize_in_place(p, size))
            return p;
        q = std::malloc(size);  // back to the system when it has the memory again
    } else if ((q = std::realloc(p, size))) {
        return q;
    }
    if (!q)
        q = reserve.allocate(size);
    if (!q)
        return out_of_memory();
    const size_t old_size = reserved ? reserve.capacity_of(p) : malloc_usable_size(p);
    std::memcpy(q, p, std::min(old_size, size));
    recomp_tcc_free(p);
    return q;
}

void recomp_tcc_free(void* p)
{
    if (reserve.holds(p))
        reserve.release(p);
    else
        std::free(p);
}

void recomp_tcc_exit(int status)
{
    if (stop_target)
        std::longjmp(*stop_target, 1);
    std::exit(status);
}

}  // extern "C"
