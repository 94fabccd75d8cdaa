// Large zero-initialised tables and images that cost nothing until touched.
// zero_memory is an anonymous mapping: the system supplies each page as
// zeros on its first touch, so a 40 MB table that a run uses a few pages of
// costs a few pages. zero() makes every byte zero again at the same address
// and gives the touched pages back, so pointers into the block stay valid.
// touched_units() tells which parts were touched since, without reading (so
// without faulting in) the others. zero_table<T> is the typed view for
// tables of plain values.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

// The pages a block is made of. huge: transparent huge pages (2 MB) where the
// system offers them, for a large block that is written densely once used
// (video memory, main RAM): its first touches cost a fault each 2 MB instead
// of each 4 KB, and it stays lazy at that grain until populate(). Elsewhere
// the system's small pages.
enum class page_grain { small, huge };

class zero_memory {
public:
    zero_memory() noexcept = default;
    // Throws std::bad_alloc when the system refuses.
    explicit zero_memory(size_t bytes, page_grain grain = page_grain::small);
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
    page_grain grain() const noexcept { return grain_; }
    void zero() noexcept;
    // Brings every page of the block into memory now, its bytes unchanged
    // (zeros where never touched), in one call of the system's. For a block
    // that a later step writes whole in one go: memory new to the system
    // costs far more at its first touch than the fault (zeroing, and on a
    // virtual machine the host backing it), and populate() pays that when
    // the block is made instead of in the step. A hint: where the system
    // refuses, the pages come at their first touch as before.
    void populate() noexcept;
    // One entry per unit bytes of the block (the last unit may be short): 0
    // when no page under the unit was touched since the block was made or
    // zeroed, so that it holds only zeros; 1 when one may have been (written,
    // or read). Asked of the system's page table, not of the pages: untouched
    // pages stay unmapped. Where the system cannot tell, every entry is 1.
    std::vector<uint8_t> touched_units(size_t unit) const;

private:
    void swap(zero_memory& other) noexcept
    {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(mapped_, other.mapped_);
        std::swap(grain_, other.grain_);
    }
    void* data_ = nullptr;
    size_t size_ = 0;
    size_t mapped_ = 0;  // size_ rounded up to whole pages of the grain
    page_grain grain_ = page_grain::small;
};

template <class T>
class zero_table {
    static_assert(std::is_trivial_v<T>, "a zero_table holds plain values whose all-zero bytes are a value");

public:
    zero_table() noexcept = default;
    explicit zero_table(size_t count, page_grain grain = page_grain::small)
        : memory_(count * sizeof(T), grain), count_(count)
    {}
    // A moved-from table is empty.
    zero_table(zero_table&& other) noexcept : memory_(std::move(other.memory_)), count_(std::exchange(other.count_, 0))
    {}
    zero_table& operator=(zero_table&& other) noexcept
    {
        memory_ = std::move(other.memory_);
        count_ = std::exchange(other.count_, 0);
        return *this;
    }

    // count zeros: in place (same address) when the size and the grain are
    // unchanged, else in a new block.
    void reset(size_t count, page_grain grain = page_grain::small)
    {
        if (count == count_ && (grain == memory_.grain() || count == 0)) {
            zero();
            return;
        }
        *this = zero_table(count, grain);
    }
    void zero() noexcept { memory_.zero(); }
    void populate() noexcept { memory_.populate(); }
    // Per unit of unit_count values, as zero_memory::touched_units.
    std::vector<uint8_t> touched_units(size_t unit_count) const
    {
        return memory_.touched_units(unit_count * sizeof(T));
    }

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
    friend bool operator==(const zero_table& a, const zero_table& b)
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    zero_memory memory_;
    size_t count_ = 0;
};
