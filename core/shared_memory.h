// A large image held once and worked on through copy-on-write views.
// shared_memory is a block in an anonymous memory file, zeros when made and
// written through data() (a ROM image filled as it loads). A cow_view maps
// the same pages privately: it reads the block's bytes at no cost until it
// writes a page, which then becomes its own copy, and revert() gives the
// written pages back so that it reads the block again. Views stay valid
// after the shared_memory that made them is gone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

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
    // Unmaps the pages this process touched while filling the block; the
    // bytes stay in the memory file and come back on the next read.
    void release_pages() noexcept;

private:
    friend class cow_view;
    void swap(shared_memory& other) noexcept
    {
        std::swap(fd_, other.fd_);
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
    }
    int fd_ = -1;
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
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
    }
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    int fd_ = -1;  // the memory file, for reverting parts of pages
};
