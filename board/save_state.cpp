#include "board/save_state.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <new>
#include <utility>
#include <vector>

#include "blitter/ep1c12_state.h"
#include "board/board_frame.h"
#include "board/board_state.h"
#include "core/state_fields.h"
#include "platform/deflate_stream.h"
#include "platform/scratch_buffer.h"

namespace {

constexpr char STATE_TAG[4] = {'R', 'Q', '7', 'K'};
constexpr int64_t BOARD_QUANTUM = ATTOSECONDS_PER_SECOND / 60;
constexpr int32_t TRANSIENT_PLACE = -1;
constexpr uint32_t CACHE_PAGES = BOARD_RAM_SIZE / STATE_CACHE_PAGE_BYTES;
constexpr uint32_t CACHE_PAGE_WORDS = STATE_CACHE_PAGE_BYTES / 8;

// How a payload holds main RAM: not at all (rewind), compressed (saved
// states), or beside it as a plain copy (snapshots, which never leave the
// process: copying 16 MB costs a fraction of compressing them and inflating
// them back). Video memory goes the same way, plain inside a snapshot.
enum class ram_form { left_out, compressed, beside };

ep1c12_tiles tiles_form(ram_form form)
{
    switch (form) {
    case ram_form::left_out: return ep1c12_tiles::left_out;
    case ram_form::compressed: return ep1c12_tiles::compressed;
    case ram_form::beside: break;
    }
    return ep1c12_tiles::plain;
}

bool fast_compress(const void* data, size_t size, uint8_t* out, size_t capacity, size_t* written)
{
    if (zlib_compress(data, size, out, capacity, written, deflate_level::fast))
        return true;
    if (errno == ENOMEM)
        throw std::bad_alloc();
    return false;
}

uint32_t read_le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void time_field(state_saver& io, const sim_time& t) { state_put_time(io.out, t); }
void time_field(state_loader& io, sim_time& t) { state_reader_time(io.in, t); }

// Section 2 before the quanta, and one quantum.
template <typename Io, typename Scheduler>
void scheduler_fields(Io& io, Scheduler& s)
{
    time_field(io, s.base_time);
    io(s.suspend_changes);
    io(s.min_quantum);
}

template <typename Io, typename Quantum>
void quantum_fields(Io& io, Quantum& q)
{
    io(q.requested);
    io(q.actual);
    time_field(io, q.expire);
}

// Section 3: the execution state and its 35 lines.
template <typename Io, typename Exec>
void exec_fields(Io& io, Exec& e)
{
    io(e.suspend);
    io(e.next_suspend);
    io(e.eat_cycles);
    io(e.next_eat_cycles);
    io(e.total_cycles);
    time_field(io, e.local_time);
    io(e.cycles_running);
    io(e.cycles_stolen);
    io(e.wait_trigger);
    for (auto& line : e.lines) {
        io(line.stored_vector);
        io(line.current_vector);
        io(line.state);
        io(line.queue_count);
        io(line.queue);
    }
}

// Section 5: one board timer.
template <typename Io, typename Timer>
void board_timer_fields(Io& io, Timer& t)
{
    io(t.enabled);
    io(t.param);
    time_field(io, t.period);
    time_field(io, t.start);
    time_field(io, t.expire);
}

// Section 6: a transient timer after its place of -1.
template <typename Io, typename Timer>
void transient_timer_fields(Io& io, Timer& t)
{
    io(t.id);
    io(t.param);
    time_field(io, t.start);
    time_field(io, t.expire);
    io(t.enabled);
}

// Section 14.
template <typename Io, typename Board>
void board_fields(Io& io, Board& b)
{
    io(b.input);
    io(b.dip);
    io(b.rtc_latch);
    io(b.rtc_data_in);
    io(b.rtc_clock);
    io(b.rtc_select);
    io(b.nvram_writes);
    io(b.sample_rate);
    io(b.sample_period);
    io(b.stream_second);
    io(b.stream_index);
    io(b.stream_total);
    time_field(io, b.vblank_start);
    time_field(io, b.vblank_end);
    io(b.frame_count);
}

int32_t place_of(const board_state& b, const sim_timer* timer)
{
    const auto at = std::find(b.timers.begin(), b.timers.end(), timer);
    return at == b.timers.end() ? TRANSIENT_PLACE : int32_t(at - b.timers.begin());
}

// Whether two times lie at most a second apart; the frame loop assumes a
// CPU's slice and the sound stream never span more.
bool within_a_second(const sim_time& a, const sim_time& b)
{
    const int64_t seconds = int64_t(a.seconds) - b.seconds;
    if (seconds < -2 || seconds > 2)
        return false;
    const int64_t d = seconds * ATTOSECONDS_PER_SECOND + (a.attoseconds - b.attoseconds);
    return d >= -ATTOSECONDS_PER_SECOND && d <= ATTOSECONDS_PER_SECOND;
}

bool write_main_ram(const board_state& b, state_stream& out, ram_form form, zero_table<uint64_t>* beside)
{
    if (form == ram_form::beside) {
        if (beside->size() != BOARD_RAM_WORDS)
            *beside = zero_table<uint64_t>(BOARD_RAM_WORDS, page_grain::huge);
        std::memcpy(beside->data(), b.ram, BOARD_RAM_SIZE);
        return true;
    }
    const scratch_buffer packed(zlib_compress_bound(BOARD_RAM_SIZE));
    size_t packed_size = 0;
    if (!state_compress(b.ram, BOARD_RAM_SIZE, packed.data(), packed.size(), &packed_size))
        return false;
    state_put_u32(out, uint32_t(packed_size));
    state_put_bytes(out, packed.data(), packed_size);
    return true;
}

uint64_t* cache_page(const board_state& b, uint32_t page) { return b.cache_ram + size_t(page) * CACHE_PAGE_WORDS; }

// Cache RAM is looked at in pieces of a small page each. A piece whose page
// was never touched since boot holds zeros and is neither read nor written
// with zeros: either would fault it in, one fault a piece, and the game
// uses little of cache RAM.
constexpr uint32_t CACHE_PIECE_BYTES = 4096;
constexpr uint32_t CACHE_PIECE_WORDS = CACHE_PIECE_BYTES / 8;
constexpr uint32_t CACHE_PIECES_A_PAGE = STATE_CACHE_PAGE_BYTES / CACHE_PIECE_BYTES;
constexpr uint8_t CACHE_ZERO_PIECE[CACHE_PIECE_BYTES] = {};

uint64_t* cache_piece(const board_state& b, size_t piece) { return b.cache_ram + piece * CACHE_PIECE_WORDS; }

bool piece_is_zero(const void* piece) { return std::memcmp(piece, CACHE_ZERO_PIECE, CACHE_PIECE_BYTES) == 0; }

// Per piece of cache RAM: whether it holds a non-zero byte, told by memcmp
// (a word-by-word scan costs the fuzzers' instrumented builds most of a save).
std::vector<uint8_t> used_cache_pieces(const board_state& b)
{
    std::vector<uint8_t> used = b.cache_words.touched_units(CACHE_PIECE_WORDS);
    for (size_t i = 0; i < used.size(); ++i)
        used[i] = used[i] && !piece_is_zero(cache_piece(b, i));
    return used;
}

void write_cache_ram(const board_state& b, state_stream& out)
{
    const std::vector<uint8_t> pieces = used_cache_pieces(b);
    std::vector<uint32_t> used;
    for (uint32_t page = 0; page < CACHE_PAGES; ++page) {
        const auto first = pieces.begin() + ptrdiff_t(page) * CACHE_PIECES_A_PAGE;
        if (std::find(first, first + CACHE_PIECES_A_PAGE, uint8_t(1)) != first + CACHE_PIECES_A_PAGE)
            used.push_back(page);
    }
    state_put_u32(out, uint32_t(used.size()));
    for (uint32_t page : used) {
        state_put_u32(out, page);
        for (size_t piece = size_t(page) * CACHE_PIECES_A_PAGE; piece < size_t(page + 1) * CACHE_PIECES_A_PAGE; ++piece)
            state_put_bytes(out, pieces[piece] ? static_cast<const void*>(cache_piece(b, piece)) : CACHE_ZERO_PIECE,
                            CACHE_PIECE_BYTES);
    }
}

// Rebuilds the two timer lists from section 6. Until commit() the timers it
// made are its own: a failed or thrown read frees them and puts every board
// timer back into the lists by its own expiry, so the lists stay walkable.
class active_list_builder {
public:
    explicit active_list_builder(board_state& b) : b_(b)
    {
        scheduler& s = b.scheduler;
        std::vector<sim_timer*> transients;
        for (sim_timer* list : {s.active, s.inactive})
            for (sim_timer* t = list; t; t = t->next)
                if (t->transient)
                    transients.push_back(t);
        for (sim_timer* t : transients)
            timer_free(t);
        s.active = s.inactive = nullptr;
        for (sim_timer* t : b.timers)
            t->next = t->prev = nullptr;
        named_.assign(b.timers.size(), 0);
    }
    ~active_list_builder()
    {
        if (committed_)
            return;
        for (sim_timer* t : made_)
            timer_free(t);
        for (sim_timer* t : b_.timers)
            scheduler_insert_timer(b_.scheduler, t);
    }
    active_list_builder(const active_list_builder&) = delete;
    active_list_builder& operator=(const active_list_builder&) = delete;

    bool add_board_timer(int32_t place)
    {
        if (size_t(place) >= b_.timers.size() || named_[size_t(place)])
            return false;
        named_[size_t(place)] = 1;
        entries_.push_back(b_.timers[size_t(place)]);
        return true;
    }

    bool add_transient(state_reader& r)
    {
        made_.reserve(made_.size() + 1);
        entries_.reserve(entries_.size() + 1);
        auto* t = new sim_timer{};
        made_.push_back(t);
        state_loader io{r};
        transient_timer_fields(io, *t);
        t->scheduler = &b_.scheduler;
        t->period = never_time;
        t->transient = 1;
        t->callback = state_input_line_timer;
        t->user = &b_.exec;
        entries_.push_back(t);
        return t->id == STATE_INPUT_LINE_TIMER_ID && exec_line_index_valid(t->param);
    }

    // The checks that keep the frame loop sound: expiry order from the base
    // time on, vblank due within a frame, the CPU timers on their channels.
    bool runnable() const
    {
        const sim_time base = b_.scheduler.base_time;
        sim_time last = base;
        for (const sim_timer* t : entries_) {
            if (t->expire < last)
                return false;
            last = t->expire;
            const bool cpu_channel = t->id >= SH3_TIMER_ID_TMU0 && t->id < SH3_TIMER_ID_REFRESH && !t->transient;
            const int32_t channel = t->id < SH3_TIMER_ID_DMA0 ? t->id - SH3_TIMER_ID_TMU0 : t->id - SH3_TIMER_ID_DMA0;
            if (cpu_channel && t->param != channel)
                return false;
        }
        const sim_timer* vblank = b_.vblank_timer;
        const bool vblank_active = std::find(entries_.begin(), entries_.end(), vblank) != entries_.end();
        return vblank_active && vblank->enabled && vblank->expire <= time_add(base, sim_time{0, b_.frame_period});
    }

    void commit()
    {
        scheduler& s = b_.scheduler;
        for (size_t i = 0; i < b_.timers.size(); ++i) {
            if (named_[i])
                continue;
            sim_timer* t = b_.timers[i];
            t->in_active_list = 0;
            t->next = s.inactive;
            if (s.inactive)
                s.inactive->prev = t;
            s.inactive = t;
        }
        sim_timer* prev = nullptr;
        for (sim_timer* t : entries_) {
            t->in_active_list = 1;
            t->prev = prev;
            if (prev)
                prev->next = t;
            else
                s.active = t;
            prev = t;
        }
        committed_ = true;
    }

private:
    board_state& b_;
    std::vector<uint8_t> named_;
    std::vector<sim_timer*> entries_;
    std::vector<sim_timer*> made_;
    bool committed_ = false;
};

// Sections 5 and 6. Board timers keep the period set-up gave them.
bool read_timers(board_state& b, state_reader& r)
{
    uint32_t count = 0;
    state_reader_u32(r, count);
    if (r.failed || count != b.timers.size())
        return false;
    std::vector<sim_time> periods;
    for (const sim_timer* t : b.timers)
        periods.push_back(t->period);
    state_loader io{r};
    for (sim_timer* t : b.timers)
        board_timer_fields(io, *t);
    bool periods_kept = true;
    for (size_t i = 0; i < b.timers.size(); ++i) {
        periods_kept = periods_kept && b.timers[i]->period == periods[i];
        b.timers[i]->period = periods[i];  // the reference for the backup's read too
    }
    if (!periods_kept)
        return false;

    active_list_builder list(b);
    uint32_t active = 0;
    state_reader_u32(r, active);
    if (r.failed || active > STATE_MAX_ACTIVE_TIMERS)
        return false;
    for (uint32_t i = 0; i < active && !r.failed; ++i) {
        int32_t place = 0;
        state_reader_i32(r, place);
        if (r.failed)
            break;
        if (!(place >= 0 ? list.add_board_timer(place) : list.add_transient(r)))
            return false;
    }
    if (r.failed || !list.runnable())
        return false;
    list.commit();
    return true;
}

// Blocks the running game changed go back to the ROM set's contents; the
// state's own dirty blocks follow in its NAND section.
void restore_rom_nand_blocks(board_state& b)
{
    nand_device& nand = b.nand;
    const uint64_t block_bytes = nand_block_size(nand);
    for (size_t block = 0; block < nand.dirty_blocks.size(); ++block) {
        if (!nand.dirty_blocks[block])
            continue;
        if ((block + 1) * block_bytes <= b.roms.nand.size())
            nand_revert_block(&nand, uint32_t(block));
        nand.dirty_blocks[block] = 0;
    }
}

bool read_main_ram(board_state& b, state_reader& r, ram_form form, const zero_table<uint64_t>* beside)
{
    if (form == ram_form::beside) {
        std::memcpy(b.ram, beside->data(), BOARD_RAM_SIZE);
        return true;
    }
    uint32_t packed_size = 0;
    state_reader_u32(r, packed_size);
    if (r.failed || packed_size > r.size - r.pos)
        return false;
    if (!zlib_inflate_exact(r.data + r.pos, packed_size, b.ram, BOARD_RAM_SIZE)) {
        if (errno == ENOMEM)
            throw std::bad_alloc();
        return false;
    }
    r.pos += packed_size;
    return true;
}

void read_cache_ram(board_state& b, state_reader& r)
{
    // Used pieces are cleared in place: giving them back to the system would
    // make the next state write fault them in again.
    const std::vector<uint8_t> pieces = used_cache_pieces(b);
    for (size_t i = 0; i < pieces.size(); ++i)
        if (pieces[i])
            std::memset(cache_piece(b, i), 0, CACHE_PIECE_BYTES);
    std::vector<uint8_t> copied(pieces.size(), 0);
    uint32_t count = 0;
    state_reader_u32(r, count);
    for (uint32_t i = 0; i < count && !r.failed; ++i) {
        uint32_t page = 0;
        state_reader_u32(r, page);
        if (page >= CACHE_PAGES) {
            r.failed = 1;
            break;
        }
        if (r.size - r.pos < STATE_CACHE_PAGE_BYTES) {
            // A short page sets the flag and stays zero.
            state_reader_bytes(r, cache_page(b, page), STATE_CACHE_PAGE_BYTES);
            break;
        }
        // Cache RAM is zero but for the pieces copied here: a piece of zeros
        // is copied only over one of them (a page stored twice).
        for (uint32_t k = 0; k < CACHE_PIECES_A_PAGE; ++k, r.pos += CACHE_PIECE_BYTES) {
            const size_t piece = size_t(page) * CACHE_PIECES_A_PAGE + k;
            const bool zero = piece_is_zero(r.data + r.pos);
            if (!zero || copied[piece])
                std::memcpy(cache_piece(b, piece), r.data + r.pos, CACHE_PIECE_BYTES);
            copied[piece] = !zero;
        }
    }
}

bool board_fields_runnable(const board_state& b)
{
    if (b.sample_rate != BOARD_SAMPLE_RATE || b.sample_period != BOARD_SAMPLE_PERIOD
        || b.stream_index >= BOARD_SAMPLE_RATE)
        return false;
    const sim_time stream{b.stream_second, int64_t(b.stream_index) * b.sample_period};
    return within_a_second(stream, b.scheduler.base_time) && within_a_second(b.exec.local_time, b.scheduler.base_time);
}

bool read_sections(board_state& b, state_reader& r, ram_form form, const zero_table<uint64_t>* beside,
                   bool& reached_ram)
{
    const bool partial = form == ram_form::left_out;
    state_reader_sub(r, STATE_HEADER_SIZE);

    scheduler& s = b.scheduler;
    state_loader io{r};
    scheduler_fields(io, s);
    uint32_t quanta = 0;
    state_reader_u32(r, quanta);
    if (r.failed || quanta == 0 || quanta > STATE_MAX_QUANTA)
        return false;
    s.quanta.resize(quanta);
    for (quantum_entry& q : s.quanta)
        quantum_fields(io, q);
    if (r.failed || !scheduler_quanta_valid(s)
        || std::any_of(s.quanta.begin(), s.quanta.end(),
                       [](const quantum_entry& q) { return q.requested != BOARD_QUANTUM; }))
        return false;

    exec_fields(io, b.exec);
    if (!exec_lines_valid(b.exec)) {
        r.failed = 1;
        for (exec_line& line : b.exec.lines)
            if (line.queue_count < 0 || line.queue_count > EXEC_LINE_QUEUE_SIZE)
                line.queue_count = 0;
    }
    uint32_t sleep_counter = 0;
    state_reader_u32(r, sleep_counter);
    exec_sleep_counter_set(int32_t(sleep_counter & 0xFF));

    if (!read_timers(b, r))
        return false;

    sh3_state_read(b.cpu, r);
    rtc9701_state_read(&b.rtc, r);
    restore_rom_nand_blocks(b);
    nand_state_read(&b.nand, r);
    ymz770_state_read(b.sound, r);
    ep1c12_state_read(b.blitter, r, tiles_form(form));

    if (!partial) {
        if (r.failed)
            return false;
        reached_ram = true;
        if (!read_main_ram(b, r, form, beside))
            return false;
    }
    read_cache_ram(b, r);
    board_fields(io, b);
    if (!board_fields_runnable(b))
        r.failed = 1;

    s.cpu_list = nullptr;
    scheduler_rebuild_cpu_list(s);
    s.executing = nullptr;
    s.firing_timer = nullptr;
    if (r.failed)
        return false;
    return partial || r.pos == r.size;
}

// The most bytes a full payload takes with the given number of NAND blocks
// changed, blitter section and main RAM (compressed, or beside it): every
// section at its bound, cache RAM with all its pages.
uint64_t payload_bound(uint64_t nand_blocks, uint64_t blitter, ram_form form)
{
    const uint64_t main_ram = form == ram_form::compressed ? 4 + zlib_compress_bound(BOARD_RAM_SIZE) : 0;
    const uint64_t cache_ram = 4 + uint64_t(CACHE_PAGES) * (4 + STATE_CACHE_PAGE_BYTES);
    const uint64_t nand = nand_blocks * (4 + STATE_NAND_BLOCK_BYTES);
    return STATE_HEADER_SIZE + STATE_SMALL_RECORDS_MAX + STATE_MAX_QUANTA * sizeof(quantum_entry)
           + STATE_MAX_ACTIVE_TIMERS * STATE_TRANSIENT_ENTRY_BYTES + SH3_STATE_SIZE + YMZ770_STATE_SIZE + nand + blitter
           + main_ram + cache_ram;
}

// The bound for what the board holds now: its changed NAND blocks and the
// video tiles it may have written, not the most any board could hold.
uint64_t payload_room(const board_state& b, ram_form form)
{
    const std::vector<uint8_t>& dirty = b.nand.dirty_blocks;
    const uint64_t changed = dirty.size() - size_t(std::count(dirty.begin(), dirty.end(), uint8_t(0)));
    return payload_bound(changed, ep1c12_state_room(b.blitter, tiles_form(form)), form);
}

bool write_sections(board_state& b, state_stream& stream, ram_form form, zero_table<uint64_t>* beside = nullptr)
{
    const bool partial = form == ram_form::left_out;
    if (!partial) {
        // Room for what the board holds, taken at once and touched only
        // where written: the stream never grows by copying itself, and its
        // address space follows the board's contents, not the largest payload.
        stream.reserve(stream.size() + payload_room(b, form));
        advise_huge_pages(stream.data() + stream.size(), stream.capacity() - stream.size());
    }
    state_put_bytes(stream, STATE_TAG, sizeof STATE_TAG);
    state_put_u32(stream, STATE_VERSION);
    state_put_u32(stream, STATE_BUILD_TAG);
    state_put_u32(stream, uint32_t(b.roms.edition));
    state_put_u32(stream, b.roms.fingerprint);

    state_saver io{stream};
    scheduler_fields(io, std::as_const(b.scheduler));
    state_put_u32(stream, uint32_t(b.scheduler.quanta.size()));
    for (const quantum_entry& q : b.scheduler.quanta)
        quantum_fields(io, q);
    exec_fields(io, std::as_const(b.exec));
    state_put_u32(stream, uint32_t(exec_sleep_counter_get()));

    state_put_u32(stream, uint32_t(b.timers.size()));
    for (const sim_timer* t : b.timers)
        board_timer_fields(io, *t);
    uint32_t active = 0;
    for (const sim_timer* t = b.scheduler.active; t; t = t->next)
        ++active;
    state_put_u32(stream, active);
    for (const sim_timer* t = b.scheduler.active; t; t = t->next) {
        const int32_t place = place_of(b, t);
        state_put_i32(stream, place);
        if (place == TRANSIENT_PLACE)
            transient_timer_fields(io, *t);
    }

    sh3_state_write(b.cpu, stream);
    rtc9701_state_write(&b.rtc, stream);
    nand_state_write(&b.nand, stream);
    ymz770_state_write(b.sound, stream);
    if (!ep1c12_state_write(b.blitter, stream, tiles_form(form)))
        return false;
    if (!partial && !write_main_ram(b, stream, form, beside))
        return false;
    write_cache_ram(b, stream);
    board_fields(io, std::as_const(b));
    return true;
}

// Full reads revalidate the translations once RAM was reached, whatever the
// result.
bool read_payload(board_state& b, state_reader& reader, ram_form form, const zero_table<uint64_t>* beside = nullptr)
{
    bool reached_ram = false;
    struct revalidate_on_exit {
        board_state& b;
        const bool& reached;
        ~revalidate_on_exit()
        {
            if (reached && b.recompiler)
                b.recompiler->revalidate_modules();
        }
    } revalidate{b, reached_ram};
    return read_sections(b, reader, form, beside, reached_ram);
}

}  // namespace

state_compress_fn state_compress = fast_compress;

bool state_check_header(const board_state& board, const uint8_t* data, uint64_t length)
{
    if (!data || length < STATE_HEADER_SIZE)
        return false;
    return std::memcmp(data, STATE_TAG, sizeof STATE_TAG) == 0 && read_le32(data + 4) == STATE_VERSION
           && read_le32(data + 8) == STATE_BUILD_TAG && read_le32(data + 12) == uint32_t(board.roms.edition)
           && read_le32(data + 16) == board.roms.fingerprint;
}

bool state_write(board_state& board, state_stream& stream, bool partial)
{
    return write_sections(board, stream, partial ? ram_form::left_out : ram_form::compressed);
}

uint64_t state_payload_max()
{
    return payload_bound(STATE_NAND_BLOCKS_MAX, ep1c12_state_full_max(), ram_form::compressed);
}

bool state_save(board_state& board, state_stream& out)
{
    out.clear();
    return state_write(board, out, false);
}

bool state_take_snapshot(board_state& board, state_snapshot& snapshot)
{
    snapshot.payload.clear();
    return write_sections(board, snapshot.payload, ram_form::beside, &snapshot.ram);
}

bool state_read(board_state& board, state_reader& reader, bool partial)
{
    return read_payload(board, reader, partial ? ram_form::left_out : ram_form::compressed);
}

bool state_load(board_state& board, const uint8_t* data, uint64_t length)
{
    board_state& b = board;
    if (!state_check_header(b, data, length))
        return false;
    // A backup that does not fit in memory throws with the board untouched.
    state_snapshot& backup = b.state_backup;
    if (!state_take_snapshot(b, backup))
        return false;
    b.rewind_base_valid = 0;  // RAM and video memory are replaced from here on
    std::exception_ptr out_of_memory;
    try {
        state_reader reader = state_reader_over(data, length);
        if (read_payload(b, reader, ram_form::compressed)) {
            if (b.render_enabled)
                board_render_screen(&b);
            return true;
        }
    } catch (const std::bad_alloc&) {
        out_of_memory = std::current_exception();
    }
    // The frame was not drawn over: it stays the one shown before.
    try {
        state_reader again = state_reader_over(backup.payload.data(), backup.payload.size());
        read_payload(b, again, ram_form::beside, &backup.ram);
    } catch (const std::bad_alloc&) {
    }
    if (out_of_memory)
        std::rethrow_exception(out_of_memory);
    return false;
}

void state_input_line_timer(void* user, int32_t param)
{
    exec_apply_input_events(*static_cast<execute_state*>(user), param);
}
