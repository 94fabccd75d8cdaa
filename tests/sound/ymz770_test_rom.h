// Test helper: a small synthetic YMZ770 sound ROM (phrase table, sequence
// table, Layer II frames in the chip's header form, sequences) and a chip
// bound to it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "layer2_writer.h"
#include "sound/ymz770.h"

struct test_rom {
    std::vector<uint8_t> image = std::vector<uint8_t>(0x800, 0);

    // Appends bytes at the next 4-byte boundary; returns their offset.
    uint32_t append(const std::vector<uint8_t>& bytes);
    void set_phrase(int number, uint32_t offset, uint8_t flags = 0);
    void set_sequence(int number, uint32_t offset);
    // A phrase of chip frames (mono, 16 kHz unless the frame says otherwise).
    uint32_t add_phrase(int number, const std::vector<layer2_frame>& frames);
    uint32_t add_sequence(int number, const std::vector<uint8_t>& pairs);
};

// A mono 16 kHz chip frame of `blocks` blocks with seeded content.
layer2_frame phrase_frame(int blocks, uint32_t seed);

// A chip bound to a ROM and reset, with a hook that counts its calls.
struct test_chip {
    std::unique_ptr<ymz770_device> dev = std::make_unique<ymz770_device>();
    std::vector<uint8_t> rom;
    int hook_calls = 0;

    explicit test_chip(std::vector<uint8_t> image);
    ~test_chip();
    test_chip(const test_chip&) = delete;
    test_chip& operator=(const test_chip&) = delete;

    ymz770_device& chip() { return *dev; }
    void reg(uint8_t index, uint8_t data);  // through the window
    // Renders n samples; returns the second output (and first in *first).
    std::vector<float> render(int n, std::vector<float>* first = nullptr);
    state_stream state() const;
};
