// Large zero-initialised tables and images that cost nothing until touched.
// zero_memory is an anonymous mapping: the system supplies each page as
// zeros on its first touch, so a 40 MB table that a run uses a few pages of
// costs a few pages. zero() makes every byte zero again at the same address
// and gives the touched pages back, so pointers into the block stay valid.
// zero_table<T> is the typed view for tables of plain values.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

class zero_memory {
public:
    zero_memory() noexcept = default;
    explicit zero_memory(size_t bytes);  // throws std::bad_alloc when the system refuses
    ~zero_memory();
    zero_memory(zero_memory&& other) noexcept { swap(other); }
    zero_memory& operator=(zero_memory&& other) noexcept
    {
        zero_memory(std::move(other)).swap(*this);
        return *this;
    }
    zero_memory(const zero_memory&) = delete;
    zero_memory& operator=(const zero_memory&) = delete;

    void* data() const noexcept { return data_; }
    size_t size() const noexcept { return size_; }
    void zero() noexcept;

private:
    void swap(zero_memory& other) noexcept
    {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
    }
    void* data_ = nullptr;
    size_t size_ = 0;
};

template <class T>
class zero_table {
    static_assert(std::is_trivial_v<T>, "a zero_table holds plain values whose all-zero bytes are a value");

public:
    zero_table() noexcept = default;
    explicit zero_table(size_t count) : memory_(count * sizeof(T)), count_(count) {}
    // A moved-from table is empty.
    zero_table(zero_table&& other) noexcept : memory_(std::move(other.memory_)), count_(std::exchange(other.count_, 0))
    {}
    zero_table& operator=(zero_table&& other) noexcept
    {
        memory_ = std::move(other.memory_);
        count_ = std::exchange(other.count_, 0);
        return *this;
    }

    // count zeros: in place (same address) when the size is unchanged, else in a new block.
    void reset(size_t count)
    {
        if (count == count_) {
            zero();
            return;
        }
        *this = zero_table(count);
    }
    void zero() noexcept { memory_.zero(); }

    T* data() noexcept { return static_cast<T*>(memory_.data()); }
    const T* data() const noexcept { return static_cast<const T*>(memory_.data()); }
    size_t size() const noexcept { return count_; }
    bool empty() const noexcept { return count_ == 0; }
    T& operator[](size_t i) noexcept { return data()[i]; }
    const T& operator[](size_t i) const noexcept { return data()[i]; }
    T* begin() noexcept { return data(); }
    T* end() noexcept { return data() + count_; }
    const T* begin() const noexcept { return data(); }
    const T* end() const noexcept { return data() + count_; }

private:
    zero_memory memory_;
    size_t count_ = 0;
};
