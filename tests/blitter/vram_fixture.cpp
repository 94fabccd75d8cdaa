/*
 * Keeps one large bitmap for the kernel tests and limits filling, saving, restoring and clearing
 * to its four corners. Two walkers read the same row and column spans: one visits single pixels,
 * the other hands out whole row pieces. Saving and restoring share the second, so a saved vector
 * goes back in the order it was taken.
 */
#include "vram_fixture.h"

#include <algorithm>

namespace {

// Half-open: end is one past the last row or column.
struct span {
    int32_t first;
    int32_t end;
};
constexpr span work_rows[] = {{0, 48}, {4080, 4096}};
constexpr span work_cols[] = {{0, 96}, {8128, 8192}};

template <typename Visit>
void for_work_area(Visit&& visit)
{
    for (const span& rows : work_rows)
        for (int32_t y = rows.first; y < rows.end; ++y)
            for (const span& cols : work_cols)
                for (int32_t x = cols.first; x < cols.end; ++x)
                    visit(x, y);
}

// Calls copy(row span start, pixels) for every row span of the work area.
template <typename Copy>
void for_work_spans(const pixel_bitmap& vram, Copy&& copy)
{
    for (const span& rows : work_rows)
        for (int32_t y = rows.first; y < rows.end; ++y)
            for (const span& cols : work_cols)
                copy(vram.pixels + size_t(y) * size_t(vram.pitch) + size_t(cols.first), size_t(cols.end - cols.first));
}

}  // namespace

pixel_bitmap& shared_vram()
{
    static pixel_bitmap vram(8192, 4096);
    return vram;
}

std::vector<uint32_t> save_work_area(const pixel_bitmap& vram)
{
    std::vector<uint32_t> saved;
    // 48 + 16 rows of 96 + 64 columns.
    saved.reserve(64 * 160);
    for_work_spans(vram, [&](const uint32_t* p, size_t n) { saved.insert(saved.end(), p, p + n); });
    return saved;
}

// Needs a full vector from save_work_area, since its length is not checked.
void restore_work_area(pixel_bitmap& vram, const std::vector<uint32_t>& saved)
{
    const uint32_t* from = saved.data();
    for_work_spans(vram, [&](uint32_t* p, size_t n) {
        std::copy(from, from + n, p);
        from += n;
    });
}

void fill_work_area(pixel_bitmap& vram, std::mt19937& rng)
{
    for_work_area([&](int32_t x, int32_t y) {
        // The flag comes from a second random number, so it does not depend on the word's other
        // bits.
        uint32_t word = rng();
        vram_at(vram, x, y) = (rng() & 1) ? word | PIXEL_OPAQUE : word & ~PIXEL_OPAQUE;
    });
}

void clear_work_area(pixel_bitmap& vram, uint32_t value)
{
    for_work_area([&](int32_t x, int32_t y) { vram_at(vram, x, y) = value; });
}
