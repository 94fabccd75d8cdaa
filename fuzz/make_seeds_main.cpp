// fuzz_make_seeds CORPUS_DIR SOUND_FIXTURES SH_PROGRAMS: writes each fuzz
// target's seeds into CORPUS_DIR/NAME/ from busy devices set up as the tests
// set them up, the Layer II fixtures and the SH test programs (see
// make_seeds.sh). Each seed is named by its content.
#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "blitter/ep1c12_state.h"
#include "board/nand_device.h"
#include "board/rtc9701_device.h"
#include "core/bus_word.h"
#include "core/sim_time.h"
#include "board/nvram_blob.h"
#include "board/rewind.h"
#include "board/save_state.h"
#include "fuzz/board_rig.h"
#include "fuzz/cpu_rig.h"
#include "fuzz/rom_catalog.h"
#include "platform/deflate_stream.h"
#include "sh3/sh3_core.h"
#include "sound/mpeg_audio.h"
#include "tests/blitter/device_fixture.h"
#include "tests/board/zip_writer.h"
#include "tests/sound/layer2_writer.h"
#include "tests/sound/ymz770_test_rom.h"

namespace fs = std::filesystem;

namespace {

// Root folder of every seed; main sets it from its first argument before it calls the seed
// writers, because seed() builds each path from it.
fs::path corpus;

// Writes one seed into the target's folder. The name comes from the content alone, so running the
// program again on equal bytes rewrites the same file instead of adding another. The files already
// in the folder are left in place.
void seed(const char* target, const std::vector<uint8_t>& bytes)
{
    const fs::path folder = corpus / target;
    // Makes the corpus folder too if it is absent, and accepts folders that exist. This overload
    // throws on an error, which nothing here catches, so the program ends there.
    fs::create_directories(folder);
    char name[32];
    // The CRC is padded to eight hex digits and the length follows in decimal, so a 540-byte seed
    // ends in "-540".
    std::snprintf(name, sizeof name, "seed-%08x-%zu", unsigned(crc32_update(0, bytes.data(), bytes.size())),
                  bytes.size());
    std::ofstream(folder / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Reads the whole file in binary. A file that does not open gives an empty vector, since the first
// iterator then equals the end iterator at once.
std::vector<uint8_t> read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void cpu_seeds()
{
    cpu_rig rig;
    // Taken before anything is changed, so this seed is the state right after the fixture's
    // set-up.
    state_stream reset;
    sh3_state_write(rig.core(), reset);
    seed("cpu_state", reset);
    sh3_core& cpu = rig.core();
    cpu.regs.r[4] = 0xDEADBEEF;
    sh4_set_irq_line(cpu, 2, 1);
    sh3_onchip_write_upper(cpu, 3000, 0x9876, 0xFFFF);  // IPRA
    sh3_onchip_write_upper(cpu, 2982, 500, 0xFFFFFFFF);
    sh3_onchip_write_upper(cpu, 2980, 0x100, 0xFF00);  // start TMU 0
    // The interrupt line, the priority and the timer have to be set by now: run() advances the
    // timers first and then executes instructions, and the second seed is the state that leaves
    // behind.
    rig.run(300);
    state_stream busy;
    sh3_state_write(cpu, busy);
    seed("cpu_state", busy);
}

void time_seeds()
{
    // Zero, a time with a large second part, and the never_time constant. Each gets a fresh
    // stream, so a seed holds exactly one time.
    for (const sim_time& t : {sim_time{0, 0}, sim_time{12, 345678901234567890}, never_time}) {
        state_stream out;
        state_put_time(out, t);
        seed("time_state", out);
    }
}

void nand_seeds()
{
    nand_device nand;
    nand_configure(&nand);
    nand_load_image(&nand, nullptr, 0);
    nand_reset(&nand);
    state_stream clean;
    nand_state_write(&nand, clean);
    seed("nand_state", clean);
    // The order matters: the command, four address bytes (the 3 among them picks the page), the
    // data, and last the 0x10 that ends the program operation. The state is written only after
    // that.
    nand_command(&nand, 0x80);  // program page 3
    for (uint8_t a : {0, 0, 3, 0})
        nand_address(&nand, a);
    for (int i = 0; i < 16; ++i)
        nand_write_data(&nand, uint8_t(i));
    nand_command(&nand, 0x10);
    nand.dirty_blocks[0] = 1;
    state_stream programmed;
    nand_state_write(&nand, programmed);
    seed("nand_state", programmed);
}

void rtc_seeds()
{
    rtc9701_device rtc;
    // Two seconds before midnight on a leap day, so the clock stands just short of a change of day
    // and month.
    rtc9701_set_time(&rtc, 2024, 2, 29, 5, 23, 59, 58);
    state_stream out;
    rtc9701_state_write(&rtc, out);
    seed("rtc_state", out);
}

// Copies RAM from address 0 up to the byte address `end`, high byte of each word first: 0x1234
// becomes 0x12, 0x34. Reading through bus_read16 keeps the result independent of how words lie
// inside the 64-bit elements. An `end` of 0 gives no bytes.
std::vector<uint8_t> words_as_bytes(const std::vector<uint64_t>& ram, uint32_t end)
{
    std::vector<uint8_t> bytes;
    for (uint32_t a = 0; a < end; a += 2) {
        const uint16_t w = bus_read16(ram.data(), a);
        bytes.push_back(uint8_t(w >> 8));
        bytes.push_back(uint8_t(w));
    }
    return bytes;
}

void blitter_seeds()
{
    blitter_rig rig(lists_inline());
    // Each list is written at address 0 over the one before and saved before it is started, so the
    // seed holds the list as written. The device keeps what all three runs did to it, and the
    // state seeds below are taken from that.
    for (uint32_t s = 1; s <= 3; ++s) {
        const uint32_t end = write_random_list(rig.ram, 0, s, 12);
        seed("blitter_lists", words_as_bytes(rig.ram, end));
        rig.start_list(0);
        rig.run_until(time_add(rig.sched.base_time, sim_time{1, 0}));
    }
    // Pairs the leading byte of a blitter_state seed with the tile form written after it. All
    // three seeds hold the same device and differ only in this byte and the form.
    const std::pair<uint8_t, ep1c12_tiles> forms[] = {
        {0, ep1c12_tiles::left_out}, {1, ep1c12_tiles::compressed}, {3, ep1c12_tiles::plain}};
    for (const auto& [selector, tiles] : forms) {
        state_stream out{selector};
        ep1c12_state_write(rig.dev, out, tiles);
        seed("blitter_state", out);
    }
    // The draw seed is 540 bytes: ten words as 20 bytes, high byte first, 8 bytes of clip, then
    // 512 bytes of pixels, four for each of the 16 by 8 given to draw_words.
    uint16_t words[10];
    draw_words(words, 0x1000, 10, 20, 100, 50, 16, 8);
    std::vector<uint8_t> draw;
    for (uint16_t w : words)
        draw.insert(draw.end(), {uint8_t(w >> 8), uint8_t(w)});
    draw.insert(draw.end(), {0, 0, 0x01, 0x3F, 0, 0, 0x00, 0xEF});  // clip 0-319, 0-239
    for (int i = 0; i < 16 * 8 * 4; ++i)
        draw.push_back(uint8_t(i * 7));
    seed("blitter_draw", draw);
    // Byte 1 is the low half of word 0 and byte 17 the low half of word 8. Both are replaced
    // whole, and the rest of the first draw seed is reused.
    draw[1] = 0x40;  // blend bit with a tint
    draw[17] = 0x40;
    seed("blitter_draw", draw);
}

void sound_seeds(const fs::path& fixtures)
{
    test_rom rom;
    for (int p = 0; p < 4; ++p)
        rom.add_phrase(p, {phrase_frame(36, uint32_t(10 + p)), phrase_frame(5 + p, uint32_t(20 + p))});
    rom.add_sequence(0, {0x40, 0, 0x41, 200, 0x43, 0x03, 0x0E, 0, 0x0F, 0});
    {
        test_chip chip(rom.image);  // as the ymz770_state target sets it up
        chip.reg(0x01, 200);
        chip.reg(0x81, 0x02);
        chip.render(2000);
        seed("ymz770_state", chip.state());
    }
    std::vector<uint8_t> played = {0xFF};
    played.insert(played.end(), rom.image.begin(), rom.image.end());
    seed("ymz770_rom", played);

    // The mpeg_frame target takes its header formats from the low five bits of the first byte, so
    // the format has to come before the frames.
    std::vector<uint8_t> chip_frames = {uint8_t(mpeg_audio::FORMAT_CHIP)};
    const std::vector<uint8_t> frames = frames_image({phrase_frame(36, 1), phrase_frame(7, 2)});
    chip_frames.insert(chip_frames.end(), frames.begin(), frames.end());
    seed("mpeg_frame", chip_frames);
    for (const char* name : {"s16_mono_8_noise.mp2", "s44_joint_256_burst.mp2", "s24_stereo_160_burst.mp2"}) {
        std::vector<uint8_t> stream = read_file(fixtures / name);
        // The min only ever cuts: a plain resize to 3000 would pad a shorter file with zeros.
        stream.resize(std::min<size_t>(stream.size(), 3000));  // a few frames
        // Inserted after the cut, so the stream keeps its 3000 bytes. The value 6 leaves bits 0x20
        // and 0x40 clear, which the target reads as most significant bit first and alignment 0.
        stream.insert(stream.begin(), uint8_t(2 | 4));         // both ISO header kinds
        seed("mpeg_frame", stream);
    }
}

// The board of the persistence targets with something in every list: a
// queued IRQ2 hold (a transient timer), a cache RAM page, a changed NAND
// block; the rewind content of a snapshot two frames after the base.
void persistence_seeds()
{
    board_state& b = fuzz_board();
    exec_queue_line_state(b.exec, 2, LINE_HOLD);
    b.cache_ram[3 * 8192] = 0x5A5A;
    state_stream state;
    state_save(b, state);
    seed("board_state", state);

    // The base must come before the two frames and the RAM write, so that the delta has these
    // changes to record.
    rewind_take_base(b);
    fuzz_run_frames(b, 2);
    b.ram[0x1000] = 0x1234;
    size_t length = 0;
    uint8_t* delta = rewind_make_delta(b, length);
    // The first four header bytes are the inflated length, low byte first: 00 10 00 00 means 4096.
    // The top byte is widened before its shift because 0x80 or more would not fit a signed int.
    std::vector<uint8_t> content(uint32_t(delta[0] | delta[1] << 8 | delta[2] << 16 | uint32_t(delta[3]) << 24));
    // Seeds the inflated content, not the compressed delta, so mutations reach the content
    // directly instead of mostly breaking the compression.
    zlib_inflate_exact(delta + REWIND_HEADER_BYTES, length - REWIND_HEADER_BYTES, content.data(), content.size());
    std::free(delta);
    seed("rewind_delta", content);

    std::vector<uint8_t> blob;
    nvram_build(b, blob);
    seed("nvram_blob", blob);
    // This writes the image directly and not through NAND commands, so the block is flagged as
    // changed by hand on the next line before the blob is built again.
    std::fill_n(b.nand.image.begin() + 5 * nand_block_size(b.nand), 2112, uint8_t(0x00));
    b.nand.dirty_blocks[5] = 1;
    nvram_build(b, blob);
    blob[4] = 0x12;
    seed("nvram_blob", blob);
}

// Byte i is (i + 1) * seed_value modulo 256: a value of 3 gives 3, 6, 9, and wraps to 2 at i = 85.
// Different odd values keep the ROM images distinct while each can be made again exactly.
std::vector<uint8_t> pattern(size_t size, uint32_t seed_value)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t((i + 1) * seed_value);
    return bytes;
}

// One file of the rom_folder target's input: name length, name, size, bytes.
void add_folder_file(std::vector<uint8_t>& folder, const std::string& name, const std::vector<uint8_t>& data)
{
    // The length takes one byte and its top bit marks the special records built in rom_seeds, so
    // names must stay under 128 characters. The size takes two bytes, high first, which limits
    // data to 65535 bytes.
    folder.push_back(uint8_t(name.size()));
    folder.insert(folder.end(), name.begin(), name.end());
    folder.insert(folder.end(), {uint8_t(data.size() >> 8), uint8_t(data.size())});
    folder.insert(folder.end(), data.begin(), data.end());
}

void rom_seeds()
{
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> alpha = {
        {"a_u4", pattern(FUZZ_ROM_PROGRAM_SIZE, 3)},
        {"a_u2", pattern(FUZZ_ROM_NAND_SIZE, 5)},
        {"a_u23", pattern(FUZZ_ROM_SOUND_SIZE, 7)}};
    // Beta shares alpha's a_u2 under the same name and with the same bytes; its other two files
    // are its own.
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> beta = {
        {"b_u4", fuzz_rom_beta_program()},
        {"a_u2", pattern(FUZZ_ROM_NAND_SIZE, 5)},
        {"b_u23", pattern(FUZZ_ROM_SOUND_SIZE / 2, 9)}};
    for (const auto* set : {&alpha, &beta}) {
        // The same members go in once stored and once deflated.
        for (bool deflate : {false, true}) {
            std::vector<zip_member> members;
            for (const auto& [name, data] : *set)
                members.push_back({name, data, deflate, {}, {}, {}});
            seed("rom_zip", make_zip(members));
        }
        std::vector<uint8_t> folder;
        for (const auto& [name, data] : *set)
            add_folder_file(folder, name, data);
        seed("rom_folder", folder);
    }
    // Alpha's set with its program file's name taken by each other kind of
    // thing: a folder, a FIFO, a broken link, a link loop, a huge sparse file.
    for (uint8_t kind = 0; kind < 5; ++kind) {
        const std::string taken = "a_u4";
        // Bit 0x80 marks the name as taken by something else. The rest keeps the ordinary layout,
        // with `kind` in place of the size and that many zero bytes as data: kind 3 gives 0x84,
        // "a_u4", 0, 3, 0, 0, 0.
        std::vector<uint8_t> folder = {uint8_t(0x80 | taken.size())};
        folder.insert(folder.end(), taken.begin(), taken.end());
        folder.insert(folder.end(), {0, kind});
        folder.insert(folder.end(), kind, 0);
        for (const auto& [name, data] : alpha)
            if (name != taken)
                add_folder_file(folder, name, data);
        seed("rom_folder", folder);
    }
    // The same name as a folder record of an archive.
    std::vector<zip_member> members = {{"set/a_u4/", {}, false, {}, {}, {}}};
    for (const auto& [name, data] : alpha)
        if (name != "a_u4")
            members.push_back({name, data, true, {}, {}, {}});
    seed("rom_zip", make_zip(members));
    // Alpha's set with a member that cannot be read: a method the zip reader
    // lacks, an encrypted one, damaged deflate data.
    const std::vector<std::function<void(zip_member&)>> unreadable = {
        [](zip_member& m) { m.stated_method = 9; },
        [](zip_member& m) { m.stated_flags = 1; },
        [](zip_member& m) { m.flip_byte = 0; },
    };
    for (const auto& change : unreadable) {
        // Built anew for each change, so an archive has one unreadable member, the program file at
        // the front, beside two good ones.
        std::vector<zip_member> set;
        for (const auto& [name, data] : alpha)
            set.push_back({name, data, true, {}, {}, {}});
        change(set.front());
        seed("rom_zip", make_zip(set));
    }
}

void sh3_seeds(const fs::path& programs)
{
    for (const char* name : {"calls.elf", "sieve.elf", "fpu.elf"})
        seed("sh3_elf", read_file(programs / name));

    // Registers, flags and budget, then short instruction sequences.
    const std::vector<std::vector<uint16_t>> codes = {
        {0xE105, 0x7201, 0x3128, 0x4108, 0x2119, 0x8BFB},  // MOV #5; ADD #1; SUB; SHLL2; AND; BF
        {0x6112, 0x2122, 0x7104, 0x4210, 0x8FFB, 0x0009},  // loads, stores, DT, BF/S
        {0x0018, 0x2004, 0x3304, 0x0019, 0x330D, 0x0128},  // SETT, MOV.B, DIV1, DIV0U, DMULS, MULU
        {0xC901, 0xCB80, 0x4024, 0x4025, 0x6003, 0x000B},  // AND, OR, ROTCL, ROTCR, MOV, RTS
    };
    for (size_t k = 0; k < codes.size(); ++k) {
        std::vector<uint8_t> input;
        for (int r = 0; r < 18; ++r) {
            // Unsigned arithmetic wraps, giving scattered but repeatable values: r = 0 and k = 0
            // give 0x030004B9, stored as 03 00 04 B9.
            const uint32_t v = uint32_t(0x01000193u * uint32_t(r + 1) * uint32_t(k + 3));
            input.insert(input.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
        }
        // After the 72 bytes of words come one byte of 0x10 to 0x13 and one of 40, 60, 80 or 100,
        // then the six opcodes, high byte first: 86 bytes in all.
        input.push_back(uint8_t(0x10 | k));
        input.push_back(uint8_t(40 + 20 * k));
        for (uint16_t op : codes[k])
            input.insert(input.end(), {uint8_t(op >> 8), uint8_t(op)});
        seed("sh3_native_diff", input);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: fuzz_make_seeds CORPUS_DIR SOUND_FIXTURES SH_PROGRAMS\n");
        return 2;
    }
    corpus = argv[1];
    cpu_seeds();
    time_seeds();
    nand_seeds();
    rtc_seeds();
    blitter_seeds();
    sound_seeds(argv[2]);
    rom_seeds();
    persistence_seeds();
    sh3_seeds(argv[3]);
    return 0;
}
