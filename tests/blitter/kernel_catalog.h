// Every one of the 520 draw kernels with its reference description, so that
// tests can run a kernel and its reference on the same arguments.
#pragma once

#include <string>
#include <vector>

#include "blit_reference.h"
#include "blitter/blit_kernel.h"

struct kernel_case {
    std::string name;
    ref_draw shape;  // kind, tint flag, flip_x, transparency and modes
    blit_copy_fn copy = nullptr;
    blit_kernel_fn kernel = nullptr;

    // Runs the kernel with the geometry, alphas and tint of args.
    void run(pixel_bitmap& dst, const clip_rect& clip, const uint32_t* src, const ref_draw& args) const;
    // args with this kernel's kind, flips, transparency and modes.
    ref_draw reference(const ref_draw& args) const;
};

const std::vector<kernel_case>& all_kernels();
