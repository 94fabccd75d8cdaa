// The synthetic program on the whole board, loaded from tormek.zip: the
// interpreter and the recompiler must agree frame by frame, and the
// program's pictures, inputs, sound and rewritten routine come out as it
// computes them. A failing back end leaves the board on the interpreter.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "board/board_frame.h"
#include "board/board_memory.h"
#include "board/game_adapters.h"
#include "board_fixture.h"
#include "platform/log.h"
#include "recompiler/recomp_native_backend.h"
#include "tests/support/failing_allocation.h"
#include "tests/support/sanitized_build.h"
#include "tests/temp_folder.h"

namespace {

constexpr int FRAMES = 600;
constexpr uint32_t TEST_INPUT = 0x00410111;  // P1 up + A, P2 up, coin 1, test switch

uint64_t whole_memory_hash(const board_state& b)
{
    uint64_t h = fnv_hash(FNV_BASIS, b.ram, BOARD_RAM_SIZE);
    return fnv_hash(h, b.cache_ram, BOARD_RAM_SIZE);
}

struct run_result {
    std::vector<uint64_t> hashes;
    uint64_t memory = 0;
    double native_share_late = 0;  // of the cycles after frame 60
};

std::unique_ptr<board_state> load_synthetic(bool recompiler)
{
    auto board = load_synthetic_board(recompiler);
    board->input = TEST_INPUT;
    return board;
}

uint32_t ram_long(uint32_t address) { return board_read32(nullptr, address); }

// 8 x 8 sprite pixel i as the picture shows it.
uint32_t sprite_pixel(uint32_t i)
{
    const uint32_t p = 0x8000 | ((i * 0x0843 + 0x1111) & 0x7FFF);
    return ((p << 9) & 0xF80000u) | ((p << 6) & 0xF800u) | ((p << 3) & 0xF8u);
}

void expect_sprite(const board_state& b, int x0, int y0)
{
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(b.frame[size_t(y0 + y) * 320 + size_t(x0 + x)], sprite_pixel(uint32_t(y * 8 + x)))
                << x0 << "," << y0 << " +" << x << "," << y;
}

run_result run_program(bool recompiler)
{
    run_result out;
    auto board = load_synthetic(recompiler);
    board_state& b = *board;
    EXPECT_EQ(b.recompiler_ready, recompiler) << b.recompiler_status;
    uint64_t native0 = 0, interp0 = 0;
    int64_t samples = 0;
    float peak = 0;
    for (int n = 1; n <= FRAMES; ++n) {
        board_run_frame(&b);
        samples += int64_t(b.samples.size());
        for (float v : b.samples)
            peak = std::max(peak, std::fabs(v));
        out.hashes.push_back(board_frame_hash(b));
        // The handler counts the vblanks the CPU has taken: all but this one.
        EXPECT_EQ(ram_long(0x0C002000), uint32_t(n - 1)) << n;
        if (n == 60) {
            native0 = b.cpu.native_cycles;
            interp0 = b.cpu.interp_cycles;
        }
        if (n % 50 == 0) {
            // Vblank n shows the list drawn in this frame, after the handler
            // counted n - 1.
            SCOPED_TRACE(n);
            const int c = n - 1;
            const int x1 = 16 + 4 * (c & 63), y1 = 32 + 2 * (c & 31), x2 = 300 - (c & 127), y2 = 100;
            if (std::abs(x1 - x2) >= 8 || std::abs(y1 - y2) >= 8)
                expect_sprite(b, x1, y1);
            expect_sprite(b, x2, y2);
            EXPECT_EQ(b.frame[0], 0u);
            EXPECT_EQ(b.frame[239 * 320 + 319], 0u);
        }
    }
    // Ports C, D, F, L as the program stored them.
    EXPECT_EQ(ram_long(0x0C003000), 0xFBEEFDFEu);
    // The rewritten routine returned each new immediate plus one.
    EXPECT_EQ(ram_long(0x0C003100), 0u);
    for (uint32_t k = 1; k <= uint32_t(FRAMES - 2) / 16; ++k)
        EXPECT_EQ(ram_long(0x0C003100 + 4 * k), k + 1) << k;
    EXPECT_EQ(samples, b.stream_total);
    EXPECT_GT(samples, 9 * 16000);
    EXPECT_GT(peak, 0.01f);  // the phrase is heard
    EXPECT_LE(peak, 1.0f);
    const uint64_t native = b.cpu.native_cycles - native0, interp = b.cpu.interp_cycles - interp0;
    out.native_share_late = native + interp ? double(native) / double(native + interp) : 0;
    out.memory = whole_memory_hash(b);
    return out;
}

TEST(SyntheticProgram, InterpreterAndRecompilerAgree)
{
    if (synthetic_set_zip().empty())
        GTEST_SKIP() << "no synthetic program (SH cross tools missing)";
    const run_result interpreted = run_program(false);
    const run_result native = run_program(true);
    ASSERT_EQ(interpreted.hashes.size(), native.hashes.size());
    for (size_t i = 0; i < interpreted.hashes.size(); ++i)
        ASSERT_EQ(interpreted.hashes[i], native.hashes[i]) << "frame " << i + 1;
    EXPECT_EQ(interpreted.memory, native.memory);
    EXPECT_GT(native.native_share_late, 0.9);
}

}  // namespace

namespace {

// A back end that compiles the first `allowed` units and refuses the rest.
int compiles_allowed = 0;
void refusing_compile(recomp_job& job)
{
    if (compiles_allowed > 0) {
        --compiles_allowed;
        recomp_native_backend.compile(job);
        return;
    }
    job.error = "test back end refused the unit";
}
const recomp_backend refusing_backend = {recomp_native_backend.write_unit, refusing_compile};

class AdapterRun : public temp_folder_test {
protected:
    void SetUp() override
    {
        if (synthetic_set_zip().empty())
            GTEST_SKIP() << "no synthetic program (SH cross tools missing)";
        temp_folder_test::SetUp();
        log_path = at("log.txt");
        log_open(log_path.c_str());
        adapter_interpreter = false;
    }
    void TearDown() override
    {
        adapter_unload();
        board_recompiler_backend = &recomp_native_backend;
        adapter_interpreter = false;
        log_close();
        temp_folder_test::TearDown();
    }
    std::string log_text() const
    {
        std::ifstream in(log_path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static int count_of(const std::string& text, const std::string& part)
    {
        int n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }
    bool load()
    {
        char msg[512] = "";
        const bool ok = adapter_load_edition(0, synthetic_set_zip().c_str(), msg, sizeof msg);
        EXPECT_TRUE(ok) << msg;
        return ok;
    }
    // Runs frames through the slot; the per-frame hashes.
    std::vector<uint64_t> run_frames(int n)
    {
        std::vector<uint64_t> hashes;
        std::vector<int16_t> samples(2 * 4096);
        for (int i = 0; i < n; ++i) {
            int32_t count = -1;
            EXPECT_EQ(adapter_run_frame(samples.data(), &count, nullptr, 0), 0);
            for (int32_t s = 0; s < count; ++s)
                EXPECT_EQ(samples[2 * s], samples[2 * s + 1]);
            hashes.push_back(board_frame_hash(*adapter_board));
        }
        return hashes;
    }
    std::string log_path;
};

TEST_F(AdapterRun, LoadLogsHowTheBoardRuns)
{
    ASSERT_TRUE(load());
    EXPECT_EQ(count_of(log_text(), "SH-3 recompiler ready: code is translated as the game reaches it"), 1);
    char text[96];
    ASSERT_TRUE(adapter_gadget_native(text, sizeof text));
    EXPECT_EQ(std::string(text).rfind("SH-3 native ", 0), 0u) << text;
    EXPECT_EQ(adapter_rom_fingerprint(), adapter_board->roms.fingerprint);

    adapter_interpreter = true;
    ASSERT_TRUE(load());
    EXPECT_EQ(count_of(log_text(), "SH-3 on the interpreter (--interpreter)"), 1);
    EXPECT_EQ(adapter_board->recompiler, nullptr);
    ASSERT_TRUE(adapter_gadget_native(text, sizeof text));
    EXPECT_STREQ(text, "SH-3: interpreter");

    char msg[512] = "";
    EXPECT_FALSE(adapter_load_edition(0, "/nonexistent/tormek.zip", msg, sizeof msg));
    EXPECT_STRNE(msg, "");
    EXPECT_EQ(adapter_board, nullptr);
    EXPECT_FALSE(adapter_loaded);
    EXPECT_FALSE(adapter_gadget_version(text, sizeof text));
}

// A set that loads but whose images the system refuses a file descriptor is
// rejected with that cause, not as running out of memory.
TEST_F(AdapterRun, SetRefusedForWantOfDescriptorsNamesTheCause)
{
    RQ_SKIP_WITHOUT_DESCRIPTORS_WHEN_SANITIZED();
    synthetic_set_zip();  // its program read before the limit
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int lowest_free = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lowest_free, 0);
    close(lowest_free);
    // The archive can be opened and read; its first image takes that
    // descriptor back and holds it.
    rlimit capped = saved;
    capped.rlim_cur = rlim_t(lowest_free + 1);
    char msg[512] = "";
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &capped), 0);
    const bool loaded = adapter_load_edition(0, synthetic_set_zip().c_str(), msg, sizeof msg);
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_FALSE(loaded);
    EXPECT_STREQ(msg, "Too many open files");
    EXPECT_EQ(adapter_board, nullptr);
    EXPECT_TRUE(load()) << "with descriptors to spare";
}

TEST_F(AdapterRun, CheckRomNeedsNoBoard)
{
    const adapter_set& set = adapter_editions();
    char msg[16] = "untouched";
    EXPECT_TRUE(set.adapters[0].check_rom(synthetic_set_zip().c_str(), msg, sizeof msg));
    EXPECT_STREQ(msg, "untouched");
    EXPECT_EQ(adapter_board, nullptr);
    // Ver 1.0 needs its own program file: the reason, cut to the buffer.
    EXPECT_FALSE(set.adapters[1].check_rom(synthetic_set_zip().c_str(), msg, sizeof msg));
    EXPECT_EQ(std::strlen(msg), sizeof msg - 1);
    EXPECT_FALSE(set.adapters[2].check_rom("/nonexistent/qemvo.zip", msg, sizeof msg));
    EXPECT_STRNE(msg, "untouched");
}

TEST_F(AdapterRun, RecompilerOffAtLoad)
{
    board_recompiler_backend = &refusing_backend;
    compiles_allowed = 0;
    ASSERT_TRUE(load());
    run_frames(5);
    const std::string log = log_text();
    EXPECT_EQ(count_of(log, "SH-3 recompiler off (test back end refused the unit); using the interpreter"), 1);
    EXPECT_EQ(count_of(log, "SH-3 recompiler stopped"), 0);
    EXPECT_EQ(adapter_board->cpu.lookup_hook, nullptr);
    EXPECT_TRUE(adapter_board->use_recompiler);  // the next boot tries again
}

TEST_F(AdapterRun, RecompilerStopsAfterAFrame)
{
    adapter_interpreter = true;
    ASSERT_TRUE(load());
    const std::vector<uint64_t> interpreted = run_frames(30);

    adapter_interpreter = false;
    board_recompiler_backend = &refusing_backend;
    compiles_allowed = 1;  // the boot's translation only
    ASSERT_TRUE(load());
    EXPECT_TRUE(adapter_board->recompiler_ready);
    // The first frame's batch is refused at its end however busy the machine is.
    adapter_board->recompiler->async_compile = 0;
    const std::vector<uint64_t> stopped = run_frames(30);
    EXPECT_EQ(stopped, interpreted);
    const std::string log = log_text();
    EXPECT_EQ(count_of(log, "SH-3 recompiler stopped (test back end refused the unit); continuing on the interpreter"),
              1);
    const board_state& b = *adapter_board;
    EXPECT_EQ(b.cpu.lookup_hook, nullptr);
    EXPECT_NE(b.code_map, nullptr);  // RAM writes still reach the recompiler
    EXPECT_FALSE(b.use_recompiler);
    char text[96];
    ASSERT_TRUE(adapter_gadget_native(text, sizeof text));
    EXPECT_STREQ(text, "SH-3: interpreter");

    // A reset keeps the interpreter; a new load reports again.
    adapter_reset();
    EXPECT_EQ(adapter_board->cpu.lookup_hook, nullptr);
    compiles_allowed = 1;
    ASSERT_TRUE(load());
    adapter_board->recompiler->async_compile = 0;
    run_frames(30);
    EXPECT_EQ(count_of(log_text(), "SH-3 recompiler stopped (test back end refused the unit)"), 2);
}

TEST_F(AdapterRun, QueueFillsThenEmptiesOnResetNvramLoadAndLoad)
{
    struct empty_case {
        const char* what;
        bool (*empties)();
    };
    const empty_case cases[] = {
        {"reset",
         [] {
             adapter_reset();
             return true;
         }},
        {"nvram_load",
         [] {
             std::vector<uint8_t> blob(4 * 1048576);
             blob.resize(adapter_nvram_save(blob.data(), blob.size()));
             return !blob.empty() && adapter_nvram_load(blob.data(), blob.size());
         }},
        {"load_rom",
         [] {
             char msg[512] = "";
             return adapter_load_edition(0, synthetic_set_zip().c_str(), msg, sizeof msg);
         }},
    };
    for (const empty_case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(load());
        std::vector<int16_t> samples(2 * 4096);
        int32_t total = 0;
        int first_frame = 0;
        for (int i = 1; i <= 20; ++i) {
            int32_t count = 0;
            adapter_run_frame(samples.data(), &count, nullptr, 0);
            if (count && !first_frame) {
                first_frame = i;
                EXPECT_EQ(adapter_audio_queue.size(), 500u);
            }
            total += count;
        }
        EXPECT_GT(first_frame, 1);
        EXPECT_TRUE(adapter_audio.started);
        EXPECT_GT(total, 0);
        ASSERT_FALSE(adapter_audio_queue.empty());
        ASSERT_TRUE(c.empties());
        EXPECT_TRUE(adapter_audio_queue.empty());
        EXPECT_FALSE(adapter_audio.started);
        EXPECT_EQ(adapter_audio.fraction, 0.0);
        EXPECT_EQ(adapter_board->frame_count, 0u);
    }
}

}  // namespace

namespace {

// Running out of memory never leaves a slot: load_rom fails without a
// board, a reset that runs out drops the board and the next frame stops.
TEST_F(AdapterRun, OutOfMemory)
{
    for (int64_t nth : {0, 1, 2, 5, 20, 100}) {
        SCOPED_TRACE(nth);
        char msg[512] = "";
        bool loaded;
        {
            failing_allocation fail(nth);
            loaded = adapter_load_edition(0, synthetic_set_zip().c_str(), msg, sizeof msg);
        }
        if (!loaded) {
            EXPECT_EQ(adapter_board, nullptr);
            EXPECT_STRNE(msg, "");
        }
    }
    int dropped = 0;
    for (int64_t nth : {0, 3, 10, 40}) {
        SCOPED_TRACE(nth);
        ASSERT_TRUE(load());
        {
            failing_allocation fail(nth);
            adapter_reset();
        }
        if (!adapter_board) {
            ++dropped;
            EXPECT_FALSE(adapter_loaded);
            EXPECT_NE(log_text().find("out of memory"), std::string::npos);
            char msg[300] = "";
            int32_t count = 5;
            std::vector<int16_t> samples(2 * 4096);
            EXPECT_EQ(adapter_run_frame(samples.data(), &count, msg, sizeof msg), 1);
            EXPECT_EQ(count, 0);
        } else {
            run_frames(2);
        }
    }
    EXPECT_GT(dropped, 0);
}

}  // namespace
