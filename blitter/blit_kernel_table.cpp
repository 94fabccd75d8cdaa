// The 512 blended draw kernels, all instances of one template over tint,
// flip-x, transparency and the source and destination blend modes.
//
// Source term S_c by source mode, destination term D_c by destination mode
// (s_c, d_c the channels, after the tint for the source; sa, da the alphas):
//   mode  S_c             D_c
//   0     mul[sa][s_c]    mul[da][d_c]
//   1     mul[s_c][s_c]   mul[s_c][d_c]
//   2     mul[d_c][s_c]   mul[d_c][d_c]
//   3     s_c             d_c
//   4     inv[sa][s_c]    inv[da][d_c]
//   5     inv[s_c][s_c]   inv[s_c][d_c]
//   6     inv[d_c][s_c]   inv[d_c][d_c]
// out_c = add[S_c][D_c]. Destination mode 2 takes the red channel's source
// term for all three channels.
#include <utility>

#include "blitter/blend_tables.h"
#include "blitter/blit_frame.h"
#include "blitter/blit_kernel.h"

namespace {

constexpr const uint8_t* add_table = blend_add_table.data();
constexpr const uint8_t* mul_table = blend_mul_table.data();
constexpr const uint8_t* inv_table = blend_inv_table.data();

template <int Mode>
uint32_t source_term(uint32_t s, uint32_t d, const uint8_t* alpha_row)
{
    if constexpr (Mode == 0 || Mode == 4)
        return alpha_row[s];
    else if constexpr (Mode == 1)
        return mul_table[s * 64 + s];
    else if constexpr (Mode == 2)
        return mul_table[d * 64 + s];
    else if constexpr (Mode == 3)
        return s;
    else if constexpr (Mode == 5)
        return inv_table[s * 64 + s];
    else
        return inv_table[d * 64 + s];
}

template <int Mode>
uint32_t destination_term(uint32_t s, uint32_t d, const uint8_t* alpha_row)
{
    if constexpr (Mode == 0 || Mode == 4)
        return alpha_row[d];
    else if constexpr (Mode == 1)
        return mul_table[s * 64 + d];
    else if constexpr (Mode == 2)
        return mul_table[d * 64 + d];
    else if constexpr (Mode == 3)
        return d;
    else if constexpr (Mode == 5)
        return inv_table[s * 64 + d];
    else
        return inv_table[d * 64 + d];
}

// Row of the alpha-scaled table that modes 0 and 4 read.
constexpr const uint8_t* alpha_row(int mode, uint32_t alpha)
{
    return (mode == 4 ? inv_table : mul_table) + (alpha & 31) * 64;
}

// Source modes other than 2 and 6 depend on the (tinted) source channel
// alone, so each draw tabulates its source term, tint folded in and already
// scaled to its row of the add table: one lookup a channel.
template <int S>
constexpr bool source_term_reads_destination = S == 2 || S == 6;
template <int D>
constexpr bool destination_term_reads_source = D == 1 || D == 5;

template <bool Tint, bool Transparent, int S, int D>
struct blend_pixel {
    static constexpr bool tabulated = !source_term_reads_destination<S>;
    static constexpr bool needs_tinted_source = !tabulated || destination_term_reads_source<D>;

    blit_tint_lut lut;        // tinted source channels
    uint16_t add_row[3][32];  // tabulated: 32 x source term, per channel (red, green, blue)
    const uint8_t* src_alpha_row;
    const uint8_t* dst_alpha_row;

    void tabulate()
    {
        const uint8_t* tinted[3] = {lut.red, lut.green, lut.blue};
        for (int c = 0; c < 3; ++c)
            for (uint32_t v = 0; v < 32; ++v) {
                const uint32_t ts = Tint ? tinted[c][v] : v;
                add_row[c][v] = uint16_t(source_term<S>(ts, 0, src_alpha_row) * 32);
            }
    }

    // 32 x the source term of one channel.
    uint32_t source_row(int c, uint32_t s_c, uint32_t ts_c, uint32_t d_c) const
    {
        if constexpr (tabulated)
            return add_row[c][s_c];
        else
            return source_term<S>(ts_c, d_c, src_alpha_row) * 32;
    }

    uint32_t operator()(uint32_t s, uint32_t d) const
    {
        const uint32_t sr = pixel_red(s), sg = pixel_green(s), sb = pixel_blue(s);
        uint32_t tr = sr, tg = sg, tb = sb;
        if constexpr (Tint && needs_tinted_source) {
            tr = lut.red[sr];
            tg = lut.green[sg];
            tb = lut.blue[sb];
        }
        const uint32_t dr = pixel_red(d), dg = pixel_green(d), db = pixel_blue(d);
        uint32_t r, g, b;
        if constexpr (D == 2) {
            const uint32_t row = source_row(0, sr, tr, dr);
            r = add_table[row + mul_table[dr * 64 + dr]];
            g = add_table[row + mul_table[dg * 64 + dg]];
            b = add_table[row + mul_table[db * 64 + db]];
        } else {
            r = add_table[source_row(0, sr, tr, dr) + destination_term<D>(tr, dr, dst_alpha_row)];
            g = add_table[source_row(1, sg, tg, dg) + destination_term<D>(tg, dg, dst_alpha_row)];
            b = add_table[source_row(2, sb, tb, db) + destination_term<D>(tb, db, dst_alpha_row)];
        }
        return pixel_from_channels(r, g, b) | (Transparent ? PIXEL_OPAQUE : (s & PIXEL_OPAQUE));
    }
};

template <bool Tint, bool FlipX, bool Transparent, int S, int D>
void blit_kernel(pixel_bitmap* dst, const clip_rect* clip, const uint32_t* src, uint32_t src_x, uint32_t src_y,
                 int32_t dst_x, int32_t dst_y, uint32_t width, uint32_t height, uint8_t flip_y, uint8_t src_alpha,
                 uint8_t dst_alpha, const uint8_t* tint)
{
    using pixel_step = blend_pixel<Tint, Transparent, S, D>;
    pixel_step pixel;
    if constexpr (Tint)
        pixel.lut = blit_make_tint_lut(tint);
    pixel.src_alpha_row = alpha_row(S, src_alpha);
    pixel.dst_alpha_row = alpha_row(D, dst_alpha);
    if constexpr (pixel_step::tabulated)
        pixel.tabulate();
    blit_frame<FlipX>(
        dst, clip, src, src_x, src_y, dst_x, dst_y, width, height, flip_y,
        [&pixel](uint32_t* d, const uint32_t* s, int32_t n) { blit_pixel_row<FlipX, Transparent>(d, s, n, pixel); });
}

constexpr int effective_mode(int mode) { return mode == 7 ? 3 : mode; }

template <int Entry>
constexpr blit_kernel_fn kernel_for_entry()
{
    return &blit_kernel<(Entry & 256) != 0, (Entry & 128) == 0, (Entry & 64) != 0, effective_mode(Entry & 7),
                        effective_mode((Entry >> 3) & 7)>;
}

template <int... Entries>
constexpr std::array<blit_kernel_fn, BLIT_KERNEL_COUNT> make_table(std::integer_sequence<int, Entries...>)
{
    return {kernel_for_entry<Entries>()...};
}

}  // namespace

constexpr std::array<blit_kernel_fn, BLIT_KERNEL_COUNT> blit_kernel_table =
    make_table(std::make_integer_sequence<int, BLIT_KERNEL_COUNT>{});

std::string blit_kernel_name(int entry)
{
    entry &= BLIT_KERNEL_COUNT - 1;
    std::string name = "blit_kernel_";
    if (entry & 256)
        name += "tint_";
    name += (entry & 64) ? "transparent" : "opaque";
    if (!(entry & 128))
        name += "_flip_x";
    name += "_s" + std::to_string(effective_mode(entry & 7));
    name += "_d" + std::to_string(effective_mode((entry >> 3) & 7));
    return name;
}
