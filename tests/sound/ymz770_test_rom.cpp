/*
 * Builds a sound ROM image in memory and runs a chip on it. Data is appended behind the zeroed
 * 0x800 bytes the image starts with, and its offset then goes into a big-endian table entry. A
 * test_chip takes over the finished image, binds and resets the device, and then takes register
 * writes and renders.
 */
#include "ymz770_test_rom.h"

uint32_t test_rom::append(const std::vector<uint8_t>& bytes)
{
    // Padding comes before the offset is taken: at size 0x805, three zeros make it 0x808.
    while (image.size() % 4)
        image.push_back(0);
    const uint32_t offset = uint32_t(image.size());
    image.insert(image.end(), bytes.begin(), bytes.end());
    return offset;
}

void test_rom::set_phrase(int number, uint32_t offset, uint8_t flags)
{
    uint8_t* e = &image[ymz770_phrase_table + 4 * number];
    // Only the low four bits of flags survive; the offset keeps 24 bits, so 0x012345 is stored as
    // 01 23 45.
    e[0] = uint8_t(flags << 4);
    e[1] = uint8_t(offset >> 16);
    e[2] = uint8_t(offset >> 8);
    e[3] = uint8_t(offset);
}

void test_rom::set_sequence(int number, uint32_t offset)
{
    // Byte 0 of the entry keeps its old value.
    uint8_t* e = &image[ymz770_sequence_table + 4 * number];
    e[1] = uint8_t(offset >> 16);
    e[2] = uint8_t(offset >> 8);
    e[3] = uint8_t(offset);
}

uint32_t test_rom::add_phrase(int number, const std::vector<layer2_frame>& frames)
{
    const uint32_t offset = append(frames_image(frames));
    set_phrase(number, offset);
    return offset;
}

uint32_t test_rom::add_sequence(int number, const std::vector<uint8_t>& pairs)
{
    const uint32_t offset = append(pairs);
    set_sequence(number, offset);
    return offset;
}

layer2_frame phrase_frame(int blocks, uint32_t seed)
{
    layer2_frame f;
    f.lsf = true;
    f.rate_field = 2;
    // Seven blocks give chip_b 2 and chip_v 1.
    f.chip_b = blocks / 3;
    f.chip_v = blocks % 3;
    f.table = 4;
    f.seed = seed;
    return f;
}

test_chip::test_chip(std::vector<uint8_t> image) : rom(std::move(image))
{
    ymz770_device& c = *dev;
    // Clears every field, so the hook and rate must be set afterwards.
    c = ymz770_device{};
    c.hook = &c.stream_hook;
    c.rate = 16000;
    c.stream_hook.user = this;
    c.stream_hook.callback = [](void* user) { ++static_cast<test_chip*>(user)->hook_calls; };
    ymz770_bind_rom(c, rom.data(), rom.size());
    ymz770_reset(c);
}

// The body runs before dev and rom are destroyed.
test_chip::~test_chip() { ymz770_free_decoders(*dev); }

void test_chip::reg(uint8_t index, uint8_t data)
{
    ymz770_write(*dev, 0, index);
    ymz770_write(*dev, 1, data);
}

std::vector<float> test_chip::render(int n, std::vector<float>* first)
{
    std::vector<float> a(size_t(n), 0.0f);
    std::vector<float> b(size_t(n), 0.0f);
    ymz770_update(*dev, a.data(), b.data(), n);
    if (first)
        *first = std::move(a);
    return b;
}

state_stream test_chip::state() const
{
    state_stream out;
    ymz770_state_write(*dev, out);
    return out;
}
