// A large buffer for one piece of work (gathering, compressing or
// inflating a state's sections): anonymous memory mapped for it, in huge
// pages where the system grants them. Memory fresh from the system costs a
// fault on first touch for every page; with 2 MB pages instead of 4 KB
// ones, a 32 MB buffer takes 16 of them instead of 8192. A buffer done with
// is kept for the next (a few of them, up to 160 MB together), so that work
// that comes back touches pages it already has; its bytes are then what the
// last user left, never zeros to count on.
//
// Single-threaded by contract: buffers are made and given back on the main
// thread only (saves, loads and rewind steps), so the spares need no lock.
#pragma once

#include <cstddef>
#include <cstdint>

// Asks for huge pages for the whole pages inside [data, data + size), memory
// of any allocation not yet touched (such as a vector's reserved room); a
// hint without effect where the system has none to give.
void advise_huge_pages(void* data, size_t size);

// Makes sure a spare of at least size bytes is kept, its pages brought into
// memory now: for work known to come (a state load's inflated tiles), so
// that its first time takes no memory new to the system, which costs far
// more at its first touch than memory reused. Does nothing when such a
// spare is kept already or the spares' room cannot take it.
void scratch_buffer_keep_spare(size_t size);

class scratch_buffer {
public:
    // At least one byte; throws std::bad_alloc when the mapping fails.
    explicit scratch_buffer(size_t size);
    ~scratch_buffer();
    scratch_buffer(const scratch_buffer&) = delete;
    scratch_buffer& operator=(const scratch_buffer&) = delete;

    uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

private:
    uint8_t* data_;
    size_t size_;
    size_t mapped_;
};
