#include "frontend/files/movie_play.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/base/frontend_state.h"
#include "frontend/files/festate.h"
#include "frontend/files/input_movie.h"
#include "frontend/files/rewind_ring.h"
#include "frontend/host/audio_output.h"
#include "frontend/settings/input_bindings.h"
#include "frontend/ui/menu_system.h"
#include "platform/file_read.h"
#include "platform/log.h"
#include "platform/platform_files.h"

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

// One movie file read and checked up to its start state.
struct checked_movie {
    uint8_t* data = nullptr;  // the whole file, malloc'd; null when refused
    size_t length = 0;
    uint32_t state_length = 0;
    const uint8_t* payload = nullptr;  // the start state's payload inside data
    size_t payload_length = 0;
    char refusal[PLAY_ERROR_CAPACITY] = "";
    bool refused_by_state = false;  // festate_read's refusal: told by the message box
};

// The movie's head, read before the file is: a file that cannot be a movie
// (no regular file, no magic, a start state longer than the file or than any
// container) is refused without reading it whole. The notice, or null.
const char* head_refusal(const char* path, checked_movie& m)
{
    FILE* file = fopen_read_regular(path);
    if (!file) {
        uint64_t size = 0;
        char reason[FILE_REFUSAL_CAPACITY] = "";
        if (check_file_within(path, UINT64_MAX, &size, reason, sizeof reason))
            std::snprintf(reason, sizeof reason, "%s", std::strerror(errno ? errno : EIO));
        std::snprintf(m.refusal, sizeof m.refusal, "Movie file cannot be read: %s", reason);
        return m.refusal;
    }
    uint8_t head[MOVIE_HEADER_SIZE] = {};
    uint64_t size = 0;
    const size_t got = open_file_size(file, &size) ? std::fread(head, 1, sizeof head, file) : 0;
    std::fclose(file);
    uint32_t n = 0;
    // movie_check reads only the head, given the whole length.
    const char* refusal = movie_check(head, got < sizeof head ? got : size_t(size), &n);
    return refusal ? refusal : n > festate_size_max() ? "Movie file is not valid" : nullptr;
}

bool check_movie(const char* path, checked_movie& m)
{
    const char* refusal = head_refusal(path, m);
    char reason[FILE_REFUSAL_CAPACITY] = "";
    if (!refusal) {
        // The input words run to the end of the file: no bound but the reader's own.
        m.data = reinterpret_cast<uint8_t*>(read_file_within(path, UINT64_MAX, &m.length, reason, sizeof reason));
        if (!m.data) {
            std::snprintf(m.refusal, sizeof m.refusal, "Movie file cannot be read: %s", reason);
            refusal = m.refusal;
        }
    }
    if (!refusal)
        refusal = movie_check(m.data, m.length, &m.state_length);
    if (!refusal) {
        m.payload = festate_read(m.data + MOVIE_HEADER_SIZE, m.state_length, nullptr, &m.payload_length, m.refusal,
                                 sizeof m.refusal);
        if (m.payload)
            return true;
        m.refused_by_state = true;
    } else if (refusal != m.refusal) {
        std::snprintf(m.refusal, sizeof m.refusal, "%s", refusal);
    }
    std::free(m.data);
    m.data = nullptr;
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
    if (!fe.adapter->load_state(found.payload, found.payload_length, error, sizeof error)) {
        std::free(found.data);
        ui_error_box("Cannot play movie", "%s", error);
        return;
    }
    if (fe.adapter->rewind_snapshot)
        rewind_ring_reset();
    fe.movie_data = found.data;
    fe.movie_size = found.length;
    fe.movie_pos = MOVIE_HEADER_SIZE + found.state_length;
    fe.running = 1;
    fe_input_clear();
    audio_clear();
    std::snprintf(fe.movie_label, sizeof fe.movie_label, "PLAY %s", path_basename(path));
    if (index > 0)
        ui_toast("Playing %s: %d newer movie%s did not check", message_path(path_basename(path)), index,
                 index == 1 ? "" : "s");
}
