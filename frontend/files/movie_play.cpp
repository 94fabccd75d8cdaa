#include "frontend/files/movie_play.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/base/frontend_state.h"
#include "frontend/files/festate.h"
#include "frontend/files/input_movie.h"
#include "frontend/files/rewind_ring.h"
#include "frontend/audio/audio_output.h"
#include "frontend/settings/input_bindings.h"
#include "frontend/ui/menu_system.h"
#include "platform/file_read.h"
#include "platform/log.h"
#include "platform/dir_listing.h"
#include "platform/paths.h"

namespace {

constexpr char extension[] = ".femv";
constexpr size_t PLAY_ERROR_CAPACITY = 200;

// A movie of the current game: "movie-<id>-" and ".femv" behind it, not a folder.
bool is_movie_of_game(const dir_entry& entry, const char* prefix)
{
    const char* dot = std::strrchr(entry.name, '.');
    return !entry.is_dir && dot && std::strcmp(dot, extension) == 0
           && std::strncmp(entry.name, prefix, std::strlen(prefix)) == 0;
}

int newest_first(const void* a, const void* b)
{
    return std::strcmp(static_cast<const dir_entry*>(b)->name, static_cast<const dir_entry*>(a)->name);
}

// The game's movies in the movies folder, newest (greatest name) first; the
// count, with the malloc'd listing in *out (none when the count is 0 or less).
int game_movies(dir_entry** out)
{
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "movie-%s-", fe.adapter->id ? fe.adapter->id : "");
    dir_entry* entries = nullptr;
    // An empty folder would list the working folder, which is not ours.
    const int count = fe.movies_dir[0] ? list_dir(fe.movies_dir, &entries) : -1;
    int kept = 0;
    for (int i = 0; i < count; i++)
        if (is_movie_of_game(entries[i], prefix))
            entries[kept++] = entries[i];
    if (kept == 0) {
        std::free(entries);
        return 0;
    }
    std::qsort(entries, size_t(kept), sizeof(dir_entry), newest_first);
    *out = entries;
    return kept;
}

// One movie file checked up to its start state, which is read; the input
// words behind it are read as they are played.
struct checked_movie {
    FILE* file = nullptr;              // open at the first input word; null when refused
    uint8_t* state = nullptr;          // the start state, malloc'd
    const uint8_t* payload = nullptr;  // its payload inside state
    size_t payload_length = 0;
    char refusal[PLAY_ERROR_CAPACITY] = "";
    bool refused_by_state = false;  // festate_read's refusal: told by the message box

    void release()
    {
        if (file)
            std::fclose(file);
        std::free(state);
        file = nullptr;
        state = nullptr;
    }
};

const char* cannot_read(checked_movie& m, const char* reason)
{
    std::snprintf(m.refusal, sizeof m.refusal, "Movie file cannot be read: %s", reason);
    return m.refusal;
}

// Opens the movie and checks it from its head: the magic, a start state
// that fits the file and a container, and that state's own head (game,
// edition, ROM revision, sizes). Only then is the start state read; the
// rest of the file is not. The notice, or null with m.file open behind
// the start state.
const char* open_refusal(const char* path, checked_movie& m)
{
    m.file = fopen_read_regular(path);
    if (!m.file) {
        uint64_t size = 0;
        char reason[FILE_REFUSAL_CAPACITY] = "";
        if (check_file_within(path, UINT64_MAX, &size, reason, sizeof reason))
            std::snprintf(reason, sizeof reason, "%s", std::strerror(errno ? errno : EIO));
        return cannot_read(m, reason);
    }
    uint8_t head[MOVIE_HEADER_SIZE] = {};
    uint64_t size = 0;
    const size_t got = open_file_size(m.file, &size) ? std::fread(head, 1, sizeof head, m.file) : 0;
    uint32_t n = 0;
    // movie_check reads only the head, given the whole length.
    const char* refusal = movie_check(head, got < sizeof head ? got : size_t(size), &n);
    if (!refusal && n > festate_size_max())
        refusal = "Movie file is not valid";
    if (refusal)
        return refusal;
    if (!festate_file_head(m.file, MOVIE_HEADER_SIZE, n, nullptr, m.refusal, sizeof m.refusal)) {
        m.refused_by_state = true;
        return m.refusal;
    }
    m.state = static_cast<uint8_t*>(std::malloc(n ? n : 1));
    if (!m.state)
        return cannot_read(m, std::strerror(ENOMEM));
    errno = 0;
    if (std::fseek(m.file, long(MOVIE_HEADER_SIZE), SEEK_SET) != 0 || std::fread(m.state, 1, n, m.file) != n)
        return cannot_read(m, (std::ferror(m.file) || errno) ? std::strerror(errno ? errno : EIO)
                                                             : "it changed while it was read");
    m.payload = festate_read(m.state, n, nullptr, &m.payload_length, m.refusal, sizeof m.refusal);
    if (!m.payload) {
        m.refused_by_state = true;
        return m.refusal;
    }
    return nullptr;
}

bool check_movie(const char* path, checked_movie& m)
{
    m = checked_movie{};
    const char* refusal = open_refusal(path, m);
    if (!refusal)
        return true;
    if (refusal != m.refusal)
        std::snprintf(m.refusal, sizeof m.refusal, "%s", refusal);
    m.release();
    return false;
}

}  // namespace

void movie_play_latest()
{
    movie_stop();
    dir_entry* movies = nullptr;
    const int count = game_movies(&movies);
    if (count <= 0) {
        ui_toast("No recorded movies yet");
        return;
    }
    // Newest first; files that do not check are passed over for older ones.
    checked_movie newest, m;
    char path[PATH_CAPACITY] = "";
    int index = 0;
    for (; index < count; index++) {
        if (!path_join(path, sizeof path, fe.movies_dir, movies[index].name))
            continue;
        checked_movie& tried = index == 0 ? newest : m;
        if (check_movie(path, tried))
            break;
        log_printf("movie %s passed over: %s", message_path(path), tried.refusal);
    }
    std::free(movies);
    checked_movie& found = index == 0 ? newest : m;
    if (index == count) {
        if (newest.refused_by_state)
            ui_error_box("Cannot play movie", "%s", newest.refusal);
        else
            ui_toast("%s", newest.refusal);
        return;
    }
    char error[PLAY_ERROR_CAPACITY] = "";
    const bool loaded = fe.adapter->load_state(found.payload, found.payload_length, error, sizeof error);
    std::free(found.state);
    found.state = nullptr;
    if (!loaded) {
        found.release();
        ui_error_box("Cannot play movie", "%s", error);
        return;
    }
    if (fe.adapter->rewind_snapshot)
        rewind_ring_reset();
    fe.movie_input = found.file;
    fe.running = 1;
    fe_input_clear();
    audio_clear();
    std::snprintf(fe.movie_label, sizeof fe.movie_label, "PLAY %s", path_basename(path));
    if (index > 0)
        ui_toast("Playing %s: %d newer movie%s did not check", message_path(path_basename(path)), index,
                 index == 1 ? "" : "s");
}
