// A large image held once and worked on through copy-on-write views.
// shared_memory is a block in an anonymous memory file, zeros when made and
// written through data() (a ROM image filled as it loads). A cow_view maps
// the same pages privately: it reads the block's bytes at no cost until it
// writes a page, which then becomes its own copy, and revert() gives the
// written pages back so that it reads the block again. Views stay valid
// after the shared_memory that made them is gone.
//
// Units of the block that hold one byte value throughout (an erased flash
// block) can share one unit of memory: share_uniform_units maps them, in
// the block and in every view made afterwards, from a single unit of that
// value, so they cost no memory of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

// What making a block or a view throws when the system refuses it: a
// std::bad_alloc, so that every handler of running out of memory takes it,
// that keeps the system's cause, which is not always memory (a process out
// of file descriptors is refused its memory file with EMFILE).
class shared_memory_refused : public std::bad_alloc {
public:
    explicit shared_memory_refused(int cause) noexcept : cause_(cause) {}
    int cause() const noexcept { return cause_; }
    const char* what() const noexcept override { return "shared memory refused"; }

private:
    int cause_;
};

// The errno behind an allocation failure: the refused call's, else ENOMEM.
int allocation_failure_cause(const std::bad_alloc& failure) noexcept;

// The unit the images share uniform runs in: a multiple of any page size.
inline constexpr size_t SHARED_UNIT_BYTES = 256 * 1024;

// Which units of a block read as one shared unit of fill bytes.
struct uniform_units {
    size_t unit = 0;  // bytes, a multiple of the page size
    uint8_t fill = 0;
    std::vector<uint8_t> marks;  // 1 for unit i = bytes [i * unit, (i + 1) * unit)
    int fd = -1;                 // the memory file of one unit of fill bytes
    ~uniform_units();
    bool marked(size_t offset) const { return unit && offset / unit < marks.size() && marks[offset / unit]; }
};

class shared_memory {
public:
    shared_memory() noexcept = default;
    explicit shared_memory(size_t bytes);  // throws std::bad_alloc when the system refuses
    ~shared_memory();
    shared_memory(shared_memory&& other) noexcept { swap(other); }
    shared_memory& operator=(shared_memory&& other) noexcept
    {
        shared_memory(std::move(other)).swap(*this);
        return *this;
    }
    shared_memory(const shared_memory&) = delete;
    shared_memory& operator=(const shared_memory&) = delete;

    uint8_t* data() noexcept { return data_; }
    const uint8_t* data() const noexcept { return data_; }
    size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    const uint8_t* begin() const noexcept { return data_; }
    const uint8_t* end() const noexcept { return data_ + size_; }
    // Writes bytes[0, length) at offset through the memory file rather than
    // the mapping: the pages are made without a fault each (several times
    // faster for a large image) and are not mapped in this process until
    // read. Throws shared_memory_refused when the system refuses the pages.
    void write(size_t offset, const uint8_t* bytes, size_t length);
    // Unmaps the pages this process touched while filling the block; the
    // bytes stay in the memory file and come back on the next read.
    void release_pages() noexcept;
    // The marked units of unit bytes (a multiple of the page size) hold only
    // fill: their bytes in the file go, and the block and the views made
    // from now on read them from one unit of fill bytes. The block's marked
    // units are then read-only. Once per block; throws std::bad_alloc.
    void share_uniform_units(size_t unit, uint8_t fill, std::vector<uint8_t> marks);

private:
    friend class cow_view;
    void swap(shared_memory& other) noexcept
    {
        std::swap(fd_, other.fd_);
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(uniform_, other.uniform_);
    }
    int fd_ = -1;
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    std::shared_ptr<const uniform_units> uniform_;  // shared with the views
};

class cow_view {
public:
    cow_view() noexcept = default;
    explicit cow_view(const shared_memory& source);  // throws std::bad_alloc when the system refuses
    ~cow_view();
    cow_view(cow_view&& other) noexcept { swap(other); }
    cow_view& operator=(cow_view&& other) noexcept
    {
        cow_view(std::move(other)).swap(*this);
        return *this;
    }
    cow_view(const cow_view&) = delete;
    cow_view& operator=(const cow_view&) = delete;

    uint8_t* data() noexcept { return data_; }
    const uint8_t* data() const noexcept { return data_; }
    size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    uint8_t* begin() noexcept { return data_; }
    uint8_t* end() noexcept { return data_ + size_; }
    const uint8_t* begin() const noexcept { return data_; }
    const uint8_t* end() const noexcept { return data_ + size_; }
    uint8_t& operator[](size_t i) noexcept { return data_[i]; }
    const uint8_t& operator[](size_t i) const noexcept { return data_[i]; }

    // Bytes [offset, offset + length) read the source's bytes again.
    void revert(size_t offset, size_t length) noexcept;
    void revert() noexcept { revert(0, size_); }

private:
    void swap(cow_view& other) noexcept
    {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(fd_, other.fd_);
        std::swap(uniform_, other.uniform_);
    }
    void read_back(size_t offset, size_t length) noexcept;
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    int fd_ = -1;  // the memory file, for reverting parts of pages
    std::shared_ptr<const uniform_units> uniform_;
};
