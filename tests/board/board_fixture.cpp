#include "board_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/bus_word.h"
#include "ymz770_test_rom.h"
#include "zip_writer.h"

namespace {

constexpr size_t program_size = 0x400000, nand_size = 0x8400000, sound_size = 0x800000;

std::string data_dir()
{
    const char* dir = std::getenv("RQ_TEST_DATA");
    return dir ? dir : ".";
}

// The set stores its program and sound files with the bytes of each 16-bit
// word exchanged.
bytes swapped(const uint8_t* data, size_t size)
{
    bytes out(data, data + size);
    for (size_t i = 0; i + 1 < size; i += 2)
        std::swap(out[i], out[i + 1]);
    return out;
}

}  // namespace

const std::vector<uint8_t>& synthetic_program()
{
    static const std::vector<uint8_t> program = [] {
        std::ifstream in(data_dir() + "/synthetic_program.bin", std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }();
    return program;
}

const std::vector<uint8_t>& synthetic_sound_rom()
{
    static const std::vector<uint8_t> rom = [] {
        test_rom r;
        std::vector<layer2_frame> frames;
        for (uint32_t k = 0; k < 24; ++k)
            frames.push_back(phrase_frame(12, 100 + k));
        r.add_phrase(0, frames);
        r.image.resize(sound_size, 0);
        return r.image;
    }();
    return rom;
}

const std::string& synthetic_set_zip()
{
    static const std::string path = []() -> std::string {
        if (synthetic_program().empty())
            return "";
        const std::string target = data_dir() + "/tormek.zip";
        if (std::filesystem::exists(target))
            return target;
        std::vector<uint8_t> program = synthetic_program();
        program.resize(program_size, 0);
        bytes nand(nand_size, 0xFF);
        for (size_t i = 0; i < 2112; ++i)
            nand[i] = uint8_t(i * 13);
        const std::vector<uint8_t>& sound = synthetic_sound_rom();
        const bytes zip = make_zip({{"tormek_u4", swapped(program.data(), program_size), true, {}, {}, {}},
                                    {"tormek_u2", nand, true, {}, {}, {}},
                                    {"u23", swapped(sound.data(), sound_size / 2), true, {}, {}, {}},
                                    {"u24", swapped(sound.data() + sound_size / 2, sound_size / 2), true, {}, {}, {}}});
        // Parallel test processes may build it at once: each renames its own copy into place.
        const std::string temp = target + "." + std::to_string(getpid());
        std::ofstream(temp, std::ios::binary).write(reinterpret_cast<const char*>(zip.data()), std::streamsize(zip.size()));
        std::filesystem::rename(temp, target);
        return target;
    }();
    return path;
}

std::vector<uint8_t> pattern_program()
{
    std::vector<uint8_t> program(program_size);
    for (size_t i = 0; i < program_size; ++i)
        program[i] = uint8_t(i * 7 + (i >> 8));
    const uint8_t stack[4] = {0x0C, 0xFF, 0xFF, 0x00};
    std::copy(stack, stack + 4, program.begin() + 4);
    return program;
}

void set_test_date(board_state& board)
{
    board.fixed_date = 1;
    board.fixed_year = 2024;
    board.fixed_month = 5;
    board.fixed_day = 17;
    board.fixed_hour = 12;
    board.fixed_minute = 34;
    board.fixed_second = 56;
}

std::vector<uint64_t> bus_words(const std::vector<uint8_t>& bytes)
{
    std::vector<uint64_t> words((bytes.size() + 7) / 8, 0);
    for (size_t i = 0; i < bytes.size(); ++i)
        bus_write8(words.data(), uint32_t(i), bytes[i]);
    return words;
}

std::unique_ptr<board_state> make_test_board(const std::vector<uint8_t>& program, bool recompiler)
{
    auto board = std::make_unique<board_state>();
    board_construct(board.get());
    set_test_date(*board);
    board->use_recompiler = recompiler;
    std::vector<uint8_t> padded = program;
    padded.resize(program_size, 0);
    board->roms.edition = 0;
    board->roms.program = bus_words(padded);
    board->roms.sound = synthetic_sound_rom();
    board_boot(board.get(), nullptr, 0, nullptr, 0);
    return board;
}
