/*
 * Takes the board record from construction through ROM loading, set-up and boot to release.
 * board_load_roms has to fill the ROM images before board_boot, which lays out memory, has
 * board_setup rebuild the scheduler, timers and devices, then applies the saved NAND blocks and
 * the clock's date, resets the chips and translates the program. The order in which timers are
 * added is also their save-state order. The CPU and DIP callbacks at the end ignore their user
 * argument and act on board_current, so that pointer must name the board being run.
 */
#include "board/board_state.h"

#include <cstring>
#include <ctime>

#include "board/board_frame.h"
#include "board/board_memory.h"
#include "platform/scratch_buffer.h"
#include "recompiler/recomp_native_backend.h"
#include "sh3/sh3_execute.h"

board_state* board_current = nullptr;
const recomp_backend* board_recompiler_backend = &recomp_native_backend;

namespace {

constexpr sim_time sound_period{0, 20000000000000000LL};  // 20 ms
constexpr int64_t BOARD_QUANTUM = 16666666666666666LL;    // 1/60 s
constexpr int32_t VBLANK_LINE = 240;
constexpr uint32_t RTC_TICK_DIVIDER = 0x8000;  // once a second

// Built byte by byte, so the list needs no alignment and the host's byte order doesn't matter:
// bytes 01 02 00 00 give 0x201, or 513.
uint32_t read_le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The push fixes the timer's place in the save-state order, so moving a call to this function
// changes the layout of saved states.
sim_timer* add_timer(board_state& b, timer_callback callback, void* user, int32_t id)
{
    sim_timer* timer = timer_alloc(b.scheduler, callback, user, id);
    b.timers.push_back(timer);
    return timer;
}

// The memset also wipes whatever pointers the chip holds, which is why board_setup frees the
// decoders first. The hook then points into the record itself, so it stays valid only while the
// record keeps its address; the deleted copy operations help to hold that.
void zero_sound_chip(board_state& b)
{
    std::memset(&b.sound, 0, sizeof b.sound);
    b.sound.hook = &b.sound.stream_hook;
    b.sound.rate = BOARD_SAMPLE_RATE;
}

// Blocks that an NVRAM file restores over the image the ROM set holds. The
// list ends at the counted entries, at a block index out of range, or at an
// entry cut short, which is dropped: a partial block would persist as a
// wiped one.
void apply_nand_changes(nand_device& nand, const uint8_t* list, uint64_t len)
{
    if (!list || len < 4)
        return;
    const uint32_t count = read_le32(list);
    const uint64_t block_bytes = nand_block_size(nand);
    const uint32_t blocks = nand.page_count >> nand.block_shift;
    uint64_t pos = 4;
    for (uint32_t i = 0; i < count; ++i) {
        // pos never passes len, because it advances only by amounts already checked, so this
        // unsigned subtraction can't wrap.
        if (len - pos < 4)
            return;
        const uint32_t block = read_le32(list + pos);
        if (block >= blocks)
            return;
        pos += 4;
        if (len - pos < block_bytes)
            return;
        // The offset is computed in 64 bits, since block_bytes is a uint64_t. If a block is listed
        // twice, the later entry wins.
        std::memcpy(nand.image.data() + block * block_bytes, list + pos, block_bytes);
        // Marked as changed so that board_nand_changes writes the block out again; otherwise the
        // next saved list would lose it.
        nand.dirty_blocks[block] = 1;
        pos += block_bytes;
    }
}

void put_le32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

void set_clock_date(board_state& b)
{
    std::tm date{};
    // std::tm counts years from 1900 and months from 0, so both are shifted here and shifted back
    // in the call below: month 1 is stored as 0 and handed to the clock as 1.
    if (b.fixed_date) {
        date.tm_year = b.fixed_year - 1900;
        date.tm_mon = b.fixed_month - 1;
        date.tm_mday = b.fixed_day;
        date.tm_hour = b.fixed_hour;
        date.tm_min = b.fixed_minute;
        date.tm_sec = b.fixed_second;
        date.tm_isdst = -1;
        // mktime works out the weekday but may also normalise the other fields, so it runs on a
        // copy and only the weekday is taken. The clock gets weekdays from 1, Sunday being 1.
        std::tm copy = date;
        std::mktime(&copy);
        date.tm_wday = copy.tm_wday;
    } else {
        const std::time_t now = std::time(nullptr);
        localtime_r(&now, &date);
    }
    rtc9701_set_time(&b.rtc, date.tm_year + 1900, date.tm_mon + 1, date.tm_mday, date.tm_wday + 1, date.tm_hour,
                     date.tm_min, date.tm_sec);
}

// Clears the CPU's hook and the code map before anything else, so that a disabled or failed
// translation leaves neither in use. It needs b.ram, the idle offset and the program image in
// place, hence its position at the end of board_boot.
void attach_recompiler(board_state& b)
{
    b.cpu.lookup_hook = nullptr;
    b.code_map = nullptr;
    if (!b.use_recompiler)
        return;
    if (!b.recompiler_ready) {
        // A recompiler left from an earlier boot or a failed translation is used again; the back
        // end and options are given only when it is created.
        if (!b.recompiler) {
            b.recompiler = new sh3_recompiler();
            b.recompiler->backend = board_recompiler_backend;
            b.recompiler->options = b.options;
        }
        b.recompiler_status.clear();
    }
    // The last value is the idle location as a full address: offset 0x2310 becomes 0x0C002310.
    b.recompiler->attach_memory(
        {b.roms.program.data(), BOARD_ROM_SIZE, b.ram, BOARD_RAM_BASE, BOARD_RAM_SIZE, BOARD_RAM_BASE + b.idle_offset});
    b.recompiler_ready = b.recompiler->translate_list({BOARD_RESET_PC}, b.recompiler_status);
    if (b.recompiler_ready) {
        b.cpu.lookup_hook = recomp_native_lookup;
        b.cpu.lookup_context = b.recompiler;
        b.code_map = b.recompiler->codemap.data();  // attach_memory replaced the map
    } else if (b.recompiler_status.empty()) {
        b.recompiler_status = "translation failed";
    }
}

}  // namespace

board_state::~board_state() { board_destroy(this); }

void board_construct(board_state* board)
{
    board_state& b = *board;
    scheduler_init(b.scheduler);
    sh3_init(b.cpu);
    b.exec = execute_state{};
    b.exec.suspend = SUSPEND_RESET;
    b.rtc = rtc9701_device{};
    b.nand = nand_device{};
    zero_sound_chip(b);
    ep1c12_init(b.blitter);
    b.options = run_options_from_environment();
    board_current = board;
}

// Releases what the record owns, with users stopped before the things they use. The blitter's
// worker ends before main RAM goes, as the blitter holds a pointer into it, and the CPU's hook and
// the code map are dropped before the recompiler they refer to is deleted.
void board_destroy(board_state* board)
{
    board_state& b = *board;
    // Destroying a board that isn't the current one must not disconnect the one that is.
    if (board_current == board)
        board_current = nullptr;
    ep1c12_stop_worker(b.blitter);
    scheduler_release_timers(b.scheduler);
    b.timers = {};
    b.ram_words = {};
    b.cache_words = {};
    b.ram = b.cache_ram = nullptr;
    ep1c12_init(b.blitter);
    ymz770_free_decoders(b.sound);
    b.nand = nand_device{};
    scheduler_init(b.scheduler);
    b.roms = rom_images{};
    b.recompiler_status = {};
    b.cpu.lookup_hook = nullptr;
    b.code_map = nullptr;
    delete b.recompiler;
    b.recompiler = nullptr;
    b.recompiler_ready = 0;
    b.frame = {};
    b.samples = {};
    b.rewind_ram_base = {};
    b.rewind_vram_base = {};
    b.rewind_base_valid = 0;
}

// The recompiler was given the address of the old program image and holds code translated from it,
// so it goes before the images are replaced. The next board_boot makes a new one.
bool board_load_roms(board_state* board, int32_t edition, const char* path, std::string& message)
{
    board_state& b = *board;
    b.cpu.lookup_hook = nullptr;
    b.code_map = nullptr;
    delete b.recompiler;
    b.recompiler = nullptr;
    b.recompiler_ready = 0;
    return load_rom_set(edition, path, b.roms, message);
}

// Rebuilds everything that hangs on the scheduler, reading the ROM images already in the record.
// It neither allocates main RAM nor resets the chips; board_boot does both around it.
void board_setup(board_state* board, const uint8_t* eeprom, uint64_t eeprom_len)
{
    board_state& b = *board;
    board_current = board;
    // No callback of an old timer may run after this: free them all.
    ep1c12_stop_worker(b.blitter);
    scheduler_release_timers(b.scheduler);
    scheduler_init(b.scheduler);
    b.timers.clear();

    b.sound_timer = add_timer(b, board_sound_timer, board, BOARD_TIMER_SOUND);
    // The first firing comes after 20 ms and then one every 20 ms, a span of 320 samples at 16000
    // a second.
    timer_adjust(b.sound_timer, sound_period, 0, sound_period);

    b.exec = execute_state{};
    b.exec.suspend = SUSPEND_RESET;
    exec_register(b.exec, b.scheduler, "maincpu", BOARD_CPU_CLOCK);
    // The executor works on the CPU's own cycle counter through this pointer, so the two share one
    // count.
    b.exec.icount_ptr = &b.cpu.regs.icount;
    b.exec.run = board_cpu_run;
    b.exec.set_line = board_cpu_set_input_line;
    b.exec.reset = board_cpu_reset;
    b.exec.sleep_timer = add_timer(b, board_cpu_trigger_timer, board, BOARD_TIMER_CPU_TRIGGER);

    sh3_init(b.cpu);
    b.cpu.exec = &b.exec;
    b.cpu.callbacks = board_bus_table;
    b.cpu.ports = board_port_table;
    constexpr int32_t mode_pins[9] = {0, 0, 0, 0, 0, 1, 0, 1, 0};
    std::memcpy(b.cpu.mode_pins, mode_pins, sizeof mode_pins);
    b.cpu.input_clock = int32_t(BOARD_CPU_CLOCK);
    sh3_start(b.cpu, BOARD_CPU_CLOCK);
    // Save-state order is by id: timer unit 100-102, DMA 103-106, refresh, calendar.
    for (int slot : {SH3_TIMER_TMU0, SH3_TIMER_TMU0 + 1, SH3_TIMER_TMU0 + 2, SH3_TIMER_DMA0, SH3_TIMER_DMA0 + 1,
                     SH3_TIMER_DMA0 + 2, SH3_TIMER_DMA0 + 3, SH3_TIMER_REFRESH, SH3_TIMER_CALENDAR})
        b.timers.push_back(b.cpu.timers[slot]);

    b.rtc = rtc9701_device{};
    rtc9701_start(&b.rtc, add_timer(b, board_rtc_tick_timer, board, BOARD_TIMER_RTC_TICK), RTC_TICK_DIVIDER);
    rtc9701_load_eeprom(&b.rtc, eeprom, eeprom_len);

    b.nand = nand_device{};
    nand_configure(&b.nand);
    // nand_configure has to come first, since the expected image size is asked of the configured
    // device. An image of exactly that size is attached; one of another size goes through
    // nand_load_image.
    if (b.roms.nand.size() == nand_image_size(b.nand))
        nand_attach_image(&b.nand, b.roms.nand);
    else
        nand_load_image(&b.nand, b.roms.nand.data(), b.roms.nand.size());

    b.frame_period = BOARD_FRAME_PERIOD;
    b.line_period = BOARD_LINE_PERIOD;
    b.pixel_period = BOARD_PIXEL_PERIOD;
    b.vblank_period = 0;
    b.vblank_timer = add_timer(b, board_vblank, board, BOARD_TIMER_VBLANK);
    b.null_timer = add_timer(b, board_null_timer, board, BOARD_TIMER_NULL);
    b.scanline0_timer = add_timer(b, board_scanline0_timer, board, BOARD_TIMER_SCANLINE0);
    b.vblank_start = sim_time{};
    const sim_time now = scheduler_now(b.scheduler);
    timer_adjust(b.vblank_timer, board_beam_delay(&b, now, VBLANK_LINE, 0), 0, never_time);
    timer_adjust(b.scanline0_timer, board_beam_delay(&b, now, 0, 0), 0, never_time);
    b.vblank_start = b.vblank_end = sim_time{};

    ymz770_free_decoders(b.sound);
    zero_sound_chip(b);
    // Set after zero_sound_chip, which would wipe it; the chip's hook pointer already leads here.
    b.sound.stream_hook = {board_sound_prewrite, board};
    ymz770_bind_rom(b.sound, b.roms.sound.data(), b.roms.sound.size());
    b.sample_rate = BOARD_SAMPLE_RATE;
    b.sample_period = BOARD_SAMPLE_PERIOD;
    b.stream_second = 0;
    b.stream_index = 0;
    b.stream_total = 0;

    ep1c12_init(b.blitter);
    b.blitter.dip_read = board_dip_read;
    b.blitter.dip_read_user = board;
    b.blitter.ram_size = BOARD_RAM_SIZE;
    // The size is a power of two, so the mask 0xFFFFFF folds an address into the 16 MB.
    b.blitter.ram_mask = BOARD_RAM_SIZE - 1;
    ep1c12_start(b.blitter, b.scheduler, b.options);
    b.blitter.vram->memory.populate();  // a used board's load writes across all of it
    b.timers.push_back(b.blitter.busy_timer);

    scheduler_rebuild_cpu_list(b.scheduler);
    scheduler_add_quantum(b.scheduler, BOARD_QUANTUM, never_time);
}

// Serves for a first start and for a restart alike. Memory comes first, then board_setup, and only
// then the NAND changes and the date, because board_setup replaces both the NAND and the clock
// device and would discard them.
void board_boot(board_state* board, const uint8_t* eeprom, uint64_t eeprom_len, const uint8_t* nand_list,
                uint64_t nand_len)
{
    board_state& b = *board;
    // Zeroed in place: the recompiler and the blitter keep their pointers.
    // Main RAM, which a state load fills whole, in huge pages brought in now
    // (with video memory, board_setup), so that the session's first load
    // takes no memory new to the system in the frame it stops; likewise what
    // every load works in: the copy of main RAM it keeps as its backup, made
    // once, and room for the tiles it inflates (up to half of video memory).
    // Cache RAM, which the game uses a little of, in small pages as touched.
    b.ram_words.reset(BOARD_RAM_WORDS, page_grain::huge);
    b.ram_words.populate();
    if (b.state_backup.ram.size() != BOARD_RAM_WORDS) {
        b.state_backup.ram.reset(BOARD_RAM_WORDS, page_grain::huge);
        b.state_backup.ram.populate();
        scratch_buffer_keep_spare(EP1C12_VRAM_BYTES / 2);
    }
    b.cache_words.reset(BOARD_RAM_WORDS);
    b.ram = b.ram_words.data();
    b.cache_ram = b.cache_words.data();
    b.frame_count = 0;
    b.nvram_writes = 0;
    b.rtc_latch = 0;
    b.rtc_data_in = b.rtc_clock = 0;
    b.rtc_select = 1;
    const edition_info& edition = *edition_by_index(b.roms.edition);
    b.idle_offset = edition.idle_offset;
    b.idle_pc = edition.idle_pc;
    b.frame.assign(size_t(BOARD_SCREEN_WIDTH) * BOARD_SCREEN_HEIGHT, 0);
    // Boot replaces video memory and the dirty maps the rewind base follows.
    b.rewind_base_valid = 0;

    // This counter is not part of the board record, so replacing b.exec doesn't clear it.
    exec_sleep_counter_set(0);
    board_setup(board, eeprom, eeprom_len);
    apply_nand_changes(b.nand, nand_list, nand_len);
    set_clock_date(b);

    exec_prepare_reset(b.exec);
    sh3_reset(b.cpu);
    exec_clear_line_vectors(b.exec);
    rtc9701_reset(&b.rtc);
    nand_reset(&b.nand);
    ymz770_reset(b.sound);
    ep1c12_reset(b.blitter);
    // board_setup initialises the blitter anew, so the pointer is given again on each boot, and
    // the second reset runs with it in place. RAM is kept as 64-bit bus words with the lowest
    // address in the top bits, so on a little-endian host a word's first halfword is at index 3 of
    // its four.
    b.blitter.main_ram = reinterpret_cast<const uint16_t*>(b.ram);
    ep1c12_reset(b.blitter);

    attach_recompiler(b);
}

// Writes the format that apply_nand_changes reads. With no changed block the result is just a zero
// count of four bytes; two changed blocks take 4 + 2 x (4 + block size) bytes.
void board_nand_changes(const board_state& board, std::vector<uint8_t>& out)
{
    const nand_device& nand = board.nand;
    const uint64_t block_bytes = nand_block_size(nand);
    uint32_t count = 0;
    // The count leads the list, so it is summed beforehand; this relies on the flags being exactly
    // 0 or 1.
    for (uint8_t dirty : nand.dirty_blocks)
        count += dirty;
    out.clear();
    put_le32(out, count);
    for (uint32_t block = 0; block < nand.dirty_blocks.size(); ++block) {
        if (!nand.dirty_blocks[block])
            continue;
        put_le32(out, block);
        const uint8_t* bytes = nand.image.data() + block * block_bytes;
        out.insert(out.end(), bytes, bytes + block_bytes);
    }
}

void board_cpu_run(void*) { sh3_execute(board_current->cpu); }

void board_cpu_set_input_line(void*, int32_t line, int32_t state) { sh4_set_irq_line(board_current->cpu, line, state); }

void board_cpu_reset(void*) { sh3_reset(board_current->cpu); }

uint8_t board_dip_read(void*) { return board_current->dip; }
