#include "frontend/files/input_movie.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "frontend/files/festate.h"
#include "frontend/base/frontend_state.h"
#include "frontend/base/little_endian.h"
#include "frontend/host/data_folder.h"
#include "frontend/ui/menu_system.h"
#include "platform/log.h"

namespace {

constexpr char magic[8] = {'F', 'E', 'M', 'O', 'V', 'I', 'E', '1'};
// Names one second's recordings may take: the bare one and "_02" to "_99".
constexpr int MOVIE_NAME_COPIES_MAX = 99;

// A movie's end is told by a lasting toast: the step that ended it may
// give a notice of its own at once.
void tell_failed_write(int cause)
{
    ui_toast_lasting("Recording failed: cannot write %s: %s", message_path(fe.movie_path),
                     std::strerror(cause ? cause : EIO));
}

// Ends a recording whose file could not be written: what reached the file
// stays a valid movie up to its last whole word. A file that did not get
// its whole start state is no movie and is removed.
void recording_failed(bool started)
{
    const int cause = errno;
    std::fclose(fe.movie_file);
    fe.movie_file = nullptr;
    fe.movie_label[0] = 0;
    if (!started)
        std::remove(fe.movie_path);
    tell_failed_write(cause);
}

bool write_all(const void* data, size_t length) { return std::fwrite(data, 1, length, fe.movie_file) == length; }

// Frames between flushes of a recording: about a second of the game.
uint32_t flush_interval()
{
    const double rate = fe.adapter->frame_rate;
    return rate >= 1 && rate < 1000 ? uint32_t(std::lround(rate)) : 60;
}

}  // namespace

const char* movie_check(const uint8_t* data, size_t length, uint32_t* state_length)
{
    if (length < MOVIE_HEADER_SIZE || std::memcmp(data, magic, sizeof magic) != 0)
        return "Movie file is not valid";
    const uint32_t n = get_le32(data + 8);
    if (uint64_t(length) < uint64_t(n) + MOVIE_HEADER_SIZE)
        return "Movie file is truncated";
    *state_length = n;
    return nullptr;
}

void movie_stop()
{
    if (fe.movie_file) {
        errno = 0;
        const bool flushed = std::fflush(fe.movie_file) == 0;
        const int cause = errno;
        const bool closed = std::fclose(fe.movie_file) == 0;
        fe.movie_file = nullptr;
        if (flushed && closed)
            ui_toast_lasting("Recording saved");
        else
            tell_failed_write(flushed ? errno : cause);
    }
    if (fe.movie_input) {
        std::fclose(fe.movie_input);
        fe.movie_input = nullptr;
        ui_toast_lasting("Playback finished");
        log_printf("movie playback finished");
    }
    fe.movie_label[0] = 0;
}

bool movie_playing() { return fe.movie_input != nullptr; }

bool movie_active() { return fe.movie_input || fe.movie_file; }

void movie_record_start()
{
    movie_stop();
    if (!fe.movies_dir[0]) {
        ui_toast("Cannot record: %s", NO_DATA_FOLDER);
        return;
    }
    size_t n = 0;
    uint8_t* start = festate_write(&n);
    if (!start || n > UINT32_MAX) {
        std::free(start);
        ui_toast("Cannot start recording");
        return;
    }
    char stamp[64] = "";
    const time_t now = std::time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const char* id = fe.adapter->id ? fe.adapter->id : "";
    char name[128];
    // Created exclusively: a recording never replaces another, nor anything
    // else at its name. When the second's name is taken (a second recording
    // in the same second), a number behind the stamp makes a free one; "_02"
    // to "_99" sort behind the bare name and in their order, so the newest
    // recording keeps the greatest name. A path cut short would name another
    // file.
    for (int copy = 1; copy <= MOVIE_NAME_COPIES_MAX; ++copy) {
        if (copy == 1)
            std::snprintf(name, sizeof name, "movie-%s-%s.femv", id, stamp);
        else
            std::snprintf(name, sizeof name, "movie-%s-%s_%02d.femv", id, stamp, copy);
        errno = ENAMETOOLONG;
        fe.movie_file = path_join(fe.movie_path, sizeof fe.movie_path, fe.movies_dir, name)
                            ? fopen_utf8(fe.movie_path, "wbx")
                            : nullptr;
        if (fe.movie_file || errno != EEXIST)
            break;
    }
    if (!fe.movie_file) {
        const int cause = errno;
        std::free(start);
        ui_toast("Cannot write %s: %s", message_path(fe.movie_path), std::strerror(cause));
        return;
    }
    uint8_t header[MOVIE_HEADER_SIZE];
    std::memcpy(header, magic, sizeof magic);
    put_le32(header + 8, uint32_t(n));
    errno = 0;
    // Flushed at once, so that a disk too full for the start state is known now.
    const bool written = write_all(header, sizeof header) && write_all(start, n) && std::fflush(fe.movie_file) == 0;
    std::free(start);
    if (!written) {
        recording_failed(false);
        return;
    }
    fe.movie_frames = 0;
    std::snprintf(fe.movie_label, sizeof fe.movie_label, "REC %.*s", int(sizeof fe.movie_label) - 5, name);
    ui_toast("Recording inputs to %s", name);
}

bool movie_next_word(uint32_t* word)
{
    if (!fe.movie_input)
        return false;
    // Read as played, through the stream's buffer: a movie of any length
    // costs a few kB at a time. A short read is the end (or a read error,
    // which ends it the same way).
    uint8_t bytes[4];
    if (std::fread(bytes, 1, sizeof bytes, fe.movie_input) != sizeof bytes) {
        movie_stop();
        return false;
    }
    *word = get_le32(bytes);
    return true;
}

void movie_record_word(uint32_t word)
{
    if (!fe.movie_file)
        return;
    uint8_t bytes[4];
    put_le32(bytes, word);
    errno = 0;
    bool written = write_all(bytes, sizeof bytes);
    if (written && ++fe.movie_frames % flush_interval() == 0)
        written = std::fflush(fe.movie_file) == 0;
    if (!written)
        recording_failed(true);
}
