/*
 * Builds one list of kernels in which each entry pairs a function pointer with the shape that
 * describes its effect. A test passes the same arguments to run(), which calls the function, and
 * to reference(), which turns them into a description for the reference renderer. The plain copies
 * and tints come first, followed by the blend table in its own order.
 */
#include "kernel_catalog.h"

void kernel_case::run(pixel_bitmap& dst, const clip_rect& clip, const uint32_t* src, const ref_draw& a) const
{
    // Flip-x, transparency and modes are built into the function, so they are not passed. Without
    // a copy, kernel must be set.
    if (copy)
        copy(&dst, &clip, src, a.src_x, a.src_y, a.dst_x, a.dst_y, a.width, a.height, a.flip_y);
    else
        kernel(&dst, &clip, src, a.src_x, a.src_y, a.dst_x, a.dst_y, a.width, a.height, a.flip_y, a.src_alpha,
               a.dst_alpha, a.tint);
}

// Position, size, flip_y, alphas and tint stay as the caller gave them; whatever is fixed in the
// kernel comes from shape.
ref_draw kernel_case::reference(const ref_draw& a) const
{
    ref_draw r = a;
    r.kind = shape.kind;
    r.tinted = shape.tinted;
    r.flip_x = shape.flip_x;
    r.transparent = shape.transparent;
    r.src_mode = shape.src_mode;
    r.dst_mode = shape.dst_mode;
    return r;
}

const std::vector<kernel_case>& all_kernels()
{
    // Built on the first call and not changed afterwards, so pointers to its elements stay valid.
    static const std::vector<kernel_case> kernels = [] {
        std::vector<kernel_case> list;
        auto copy = [&](const char* name, ref_kind kind, bool flip_x, bool transparent, blit_copy_fn c,
                        blit_kernel_fn k) {
            kernel_case kc;
            kc.name = name;
            kc.shape.kind = kind;
            kc.shape.flip_x = flip_x;
            kc.shape.transparent = transparent;
            kc.copy = c;
            kc.kernel = k;
            list.push_back(kc);
        };
        copy("blit_copy_transparent", ref_kind::copy, false, true, blit_copy_transparent, nullptr);
        copy("blit_copy_transparent_flip_x", ref_kind::copy, true, true, blit_copy_transparent_flip_x, nullptr);
        copy("blit_copy_opaque", ref_kind::copy, false, false, blit_copy_opaque, nullptr);
        copy("blit_copy_opaque_flip_x", ref_kind::copy, true, false, blit_copy_opaque_flip_x, nullptr);
        copy("blit_tint_transparent", ref_kind::tint_copy, false, true, nullptr, blit_tint_transparent);
        copy("blit_tint_transparent_flip_x", ref_kind::tint_copy, true, true, nullptr, blit_tint_transparent_flip_x);
        copy("blit_tint_opaque", ref_kind::tint_copy, false, false, nullptr, blit_tint_opaque);
        copy("blit_tint_opaque_flip_x", ref_kind::tint_copy, true, false, nullptr, blit_tint_opaque_flip_x);
        // Eight entries precede these, so table entry n is element 8 + n; the bounds test picks
        // kernels by that offset.
        for (int entry = 0; entry < BLIT_KERNEL_COUNT; ++entry) {
            kernel_case kc;
            kc.name = "entry " + std::to_string(entry) + " " + blit_kernel_name(entry);
            kc.shape = reference_for_entry(entry);
            kc.kernel = blit_kernel_table[size_t(entry)];
            list.push_back(kc);
        }
        return list;
    }();
    return kernels;
}
