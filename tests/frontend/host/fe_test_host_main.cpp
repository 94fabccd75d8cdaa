// fe_test_host: the frontend hosting the test game, for runs from outside
// (the command line as users give it, a real display, signals). With
// FE_TEST_CALLS set, the adapter's call log is written to that file at exit,
// one call a line; with FE_TEST_FAIL_AT=N, run_frame fails at frame N. With
// FE_TEST_EVENTS set, that file gets a line as each happens: the game's
// state after every save_state ("save_state STATE") and around every
// successful load_state ("load_state BEFORE -> AFTER"), and every new input
// word ("set_inputs 0xN"); and the main loop's passes begun are counted in
// the file FE_TEST_EVENTS.passes, so that a test knows when the frontend has
// taken in what it sent. With FE_TEST_DISK_REAL_TIME set, SDL's disk audio
// driver keeps real time (disk_audio_keep_real_time); FE_TEST_AUDIO_RATE=HZ
// asks the device for that frequency, and FE_TEST_QUEUE_LEVELS=PATH writes
// the audio queue's level at every pass to that file at exit, and
// FE_TEST_DEVICE_SLEEPS=PATH the device thread's sleeps in real-time mode.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "frontend/base/game_adapter.h"
#include "frontend/host/host_seams.h"
#include "platform/standard_streams.h"
#include "tests/frontend/host/disk_audio.h"
#include "tests/frontend/test_adapter.h"

namespace {

FILE* events = nullptr;
int passes_file = -1;
uint64_t passes = 0;
game_adapter original;  // the slots every edition shares

std::string state_text()
{
    const test_game_state& s = test_adapter_state();
    char text[160];
    std::snprintf(text, sizeof text, "edition %d frame %u input 0x%X samples %llu nvram %u", s.edition,
                  unsigned(s.frame), unsigned(s.input_word), static_cast<unsigned long long>(s.sample_clock),
                  unsigned(s.nvram_counter));
    return text;
}

void event_line(const std::string& line)
{
    std::fprintf(events, "%s\n", line.c_str());
    std::fflush(events);
}

uint8_t* save_state_seen(size_t* length)
{
    uint8_t* block = original.save_state(length);
    event_line("save_state " + state_text());
    return block;
}

bool load_state_seen(const uint8_t* data, size_t length, char* msg, size_t msg_size)
{
    const std::string before = state_text();
    const bool ok = original.load_state(data, length, msg, msg_size);
    if (ok)
        event_line("load_state " + before + " -> " + state_text());
    return ok;
}

void set_inputs_seen(uint32_t word)
{
    const uint32_t previous = test_adapter_state().input_word;
    original.set_inputs(word);
    if (word != previous) {
        char line[32];
        std::snprintf(line, sizeof line, "set_inputs 0x%X", unsigned(word));
        event_line(line);
    }
}

void count_pass()
{
    const std::string text = std::to_string(++passes);  // never shorter than the last
    if (pwrite(passes_file, text.data(), text.size(), 0) < 0)
        std::perror("passes");
}

void watch_events(const char* path)
{
    events = std::fopen(path, "w");
    passes_file = open((std::string(path) + ".passes").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!events || passes_file < 0)
        return;
    game_adapter* editions = test_adapter_editions();
    original = editions[0];
    for (int i = 0; i < test_adapter_set()->count; i++) {
        editions[i].save_state = save_state_seen;
        editions[i].load_state = load_state_seen;
        editions[i].set_inputs = set_inputs_seen;
    }
    fe_seams.pass_hook = count_pass;
}

}  // namespace

int main(int argc, char** argv)
{
    // As the program's own entry does: a write into the socket of an X
    // server that has just ended must fail with EPIPE, not end the process
    // before the display loss is seen.
    standard_streams_settle();
    test_adapter_config config;
    if (const char* frame = getenv("FE_TEST_FAIL_AT"))
        config.fail_at_frame = atoi(frame);
    test_adapter_configure(config);
    if (const char* path = getenv("FE_TEST_EVENTS"))
        watch_events(path);
    if (getenv("FE_TEST_DISK_REAL_TIME"))
        disk_audio_keep_real_time();
    if (const char* hz = getenv("FE_TEST_AUDIO_RATE"))
        disk_audio_ask_frequency(atoi(hz));
    const char* levels_path = getenv("FE_TEST_QUEUE_LEVELS");
    if (levels_path)
        disk_audio_watch_queue();
    const int code = run_frontend_editions(test_adapter_set(), argc, argv);
    if (levels_path && !disk_audio_write_levels(levels_path, disk_audio_queue_levels()))
        std::perror(levels_path);
    const char* sleeps_path = getenv("FE_TEST_DEVICE_SLEEPS");
    if (sleeps_path && !disk_audio_write_sleeps(sleeps_path, disk_audio_device_sleeps()))
        std::perror(sleeps_path);
    if (const char* path = getenv("FE_TEST_CALLS")) {
        if (FILE* f = fopen(path, "w")) {
            for (const std::string& call : test_adapter_calls())
                fprintf(f, "%s\n", call.c_str());
            fclose(f);
        }
    }
    return code;
}
