/*
 * Builds booted boards for the tests and boils their state down to a hash. Both makers follow one
 * order: construct the board, set the date and the recompiler choice, fill in the ROMs, then boot,
 * because the boot works from what was set before it. One takes a program from memory and makes
 * the other ROMs itself, the other loads a zip. Test programs come from a folder named by an
 * environment variable.
 */
#include "board_fixture.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "core/bus_word.h"

namespace {

constexpr size_t PROGRAM_SIZE = 0x400000;

std::string data_dir()
{
    // getenv gives null when the variable is not set, and the current folder is used then.
    const char* dir = std::getenv("RQ_TEST_DATA");
    return dir ? dir : ".";
}

}  // namespace

std::vector<uint8_t> board_test_program(const std::string& name)
{
    std::ifstream in(data_dir() + "/" + name + ".bin", std::ios::binary);
    // A file that cannot be opened yields no characters, so the result is an empty vector and no
    // error; callers test for empty.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

const std::vector<uint8_t>& synthetic_program()
{
    // The file is read on the first call and kept for the life of the process, including an empty
    // result.
    static const std::vector<uint8_t> program = board_test_program("synthetic_program");
    return program;
}

const std::string& synthetic_set_zip()
{
    // The path depends on the program being there; the zip itself is not looked at here.
    static const std::string path = synthetic_program().empty() ? "" : data_dir() + "/tormek.zip";
    return path;
}

std::vector<uint8_t> pattern_program()
{
    std::vector<uint8_t> program(PROGRAM_SIZE);
    // Neighbours differ by 7 and the next 256-byte page is one higher, so a wrong offset shows:
    // offset 8 holds 0x38 and offset 264 holds 0x39.
    for (size_t i = 0; i < PROGRAM_SIZE; ++i)
        program[i] = uint8_t(i * 7 + (i >> 8));
    // High byte first, this is the long 0x0CFFFF00 that the reset loads into r15.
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
    // The size is rounded up to whole 8-byte words, so 9 bytes make 2 words and the unused tail
    // stays 0.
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
    // Shorter programs are filled with zeros, and longer ones would be cut at 4 MB.
    padded.resize(PROGRAM_SIZE, 0);
    board->roms.edition = 0;
    board->roms.program = bus_words(padded);
    board->roms.sound = synthetic_sound_rom();
    // This device serves only to give nand_make_image its sizes; with no data passed in, the image
    // comes out erased.
    nand_device geometry;
    nand_configure(&geometry);
    board->roms.nand = nand_make_image(geometry, nullptr, 0);
    board_boot(board.get(), nullptr, 0, nullptr, 0);
    return board;
}

std::unique_ptr<board_state> load_synthetic_board(bool recompiler)
{
    auto board = std::make_unique<board_state>();
    board_construct(board.get());
    set_test_date(*board);
    board->use_recompiler = recompiler;
    std::string message;
    if (!board_load_roms(board.get(), 0, synthetic_set_zip().c_str(), message)) {
        // ADD_FAILURE records the failure without leaving the caller, so a caller has to check for
        // null before using the board.
        ADD_FAILURE() << message;
        return nullptr;
    }
    board_boot(board.get(), nullptr, 0, nullptr, 0);
    return board;
}

uint64_t fnv_hash(uint64_t h, const void* data, size_t n)
{
    const auto* p = static_cast<const uint8_t*>(data);
    // This is FNV-1a: xor the byte, then multiply by the prime. The hash so far is passed in, so
    // ranges can be chained, and a length of 0 returns it unchanged.
    for (size_t i = 0; i < n; ++i)
        h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

uint64_t board_frame_hash(const board_state& b)
{
    uint64_t h = FNV_BASIS;
    h = fnv_hash(h, b.cpu.state, sizeof(S_));
    h = fnv_hash(h, b.ram, 0x20000);                   // data and the command list
    // ram points to 8-byte words, so byte offsets are shifted right by 3: 0x1D1000 becomes word
    // 0x3A200. The lengths stay in bytes.
    h = fnv_hash(h, b.ram + (0x1D1000 >> 3), 0x1000);  // the RAM routines
    h = fnv_hash(h, b.ram + (0xFFF000 >> 3), 0x1000);  // the stack
    h = fnv_hash(h, b.cache_ram, 0x1000);
    h = fnv_hash(h, b.frame.data(), b.frame.size() * 4);
    h = fnv_hash(h, b.samples.data(), b.samples.size() * 4);
    return h;
}
