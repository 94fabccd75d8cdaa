#include "frontend/files/movie_play.h"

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

// The greatest name of the game's movies in the movies folder into out; false when there is none.
bool newest_movie(char* out, size_t size)
{
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "movie-%s-", fe.adapter->id ? fe.adapter->id : "");
    dir_entry* entries = nullptr;
    const int count = list_dir(fe.movies_dir, &entries);
    const char* best = nullptr;
    for (int i = 0; i < count; i++)
        if (is_movie_of_game(entries[i], prefix) && (!best || std::strcmp(entries[i].name, best) > 0))
            best = entries[i].name;
    const bool found = best && path_join(out, size, fe.movies_dir, best);
    std::free(entries);
    return found;
}

}  // namespace

void movie_play_latest()
{
    movie_stop();
    char path[PATH_CAPACITY];
    if (!newest_movie(path, sizeof path)) {
        ui_toast("No recorded movies yet");
        return;
    }
    size_t length = 0;
    uint8_t* data = reinterpret_cast<uint8_t*>(read_whole_file(path, &length));
    uint32_t n = 0;
    const char* refusal = data ? movie_check(data, length, &n) : "Movie file is not valid";
    if (refusal) {
        std::free(data);
        ui_toast("%s", refusal);
        return;
    }
    char error[PLAY_ERROR_CAPACITY] = "";
    size_t payload_length = 0;
    const uint8_t* payload = festate_read(data + MOVIE_HEADER_SIZE, n, nullptr, &payload_length, error, sizeof error);
    if (!payload || !fe.adapter->load_state(payload, payload_length, error, sizeof error)) {
        std::free(data);
        ui_error_box("Cannot play movie", "%s", error);
        return;
    }
    if (fe.adapter->rewind_snapshot)
        rewind_ring_reset();
    fe.movie_data = data;
    fe.movie_size = length;
    fe.movie_pos = MOVIE_HEADER_SIZE + n;
    fe.running = 1;
    fe_input_clear();
    audio_clear();
    std::snprintf(fe.movie_label, sizeof fe.movie_label, "PLAY %s", path_basename(path));
}
