// Input movies: a recording replays to the same state, how playback ends,
// which file is the newest, refused files, and failed writes.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <zlib.h>

#include <algorithm>
#include <ctime>
#include <functional>

#include "persist_fixture.h"
#include "tests/bytes_read.h"

namespace {

class Movie : public persist_test {
protected:
    // The only movie in the folder.
    std::string only_movie() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(at("movies")))
            names.push_back(entry.path().string());
        EXPECT_EQ(names.size(), size_t(1));
        return names.empty() ? "" : names[0];
    }
    // Records 600 frames of changing input from frame 5 on; the state at their end.
    std::vector<uint8_t> record_600()
    {
        steps(5);
        movie_record_start();
        EXPECT_EQ(std::string(fe.movie_label).rfind("REC movie-test_a-", 0), 0u);
        for (uint32_t i = 0; i < 600; i++)
            step(i * 7 & 0x3F);
        const std::vector<uint8_t> end = game_state();
        movie_stop();
        EXPECT_EQ(toast(), "Recording saved");
        return end;
    }
    uint32_t start_state_length(const std::vector<uint8_t>& file) const
    {
        uint32_t n = 0;
        std::memcpy(&n, file.data() + 8, 4);
        return n;
    }
    std::string movie_name(const char* id, time_t when) const
    {
        char stamp[64];
        struct tm local;
        localtime_r(&when, &local);
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S.femv", &local);
        return std::string("movie-") + id + "-" + stamp;
    }
};

TEST_F(Movie, SixHundredFramesReplayToTheSameState)
{
    const std::vector<uint8_t> end = record_600();
    const std::string path = only_movie();
    const std::vector<uint8_t> file = read_bytes(path);
    ASSERT_GE(file.size(), 12u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 8), "FEMOVIE1");
    EXPECT_EQ(file.size(), 12 + size_t(start_state_length(file)) + 2400);

    for (int stray = 0; stray <= 3; stray++) {
        SCOPED_TRACE(stray);
        std::vector<uint8_t> with_stray = file;
        with_stray.insert(with_stray.end(), size_t(stray), 0xAB);
        write_bytes(path, with_stray);
        steps(17, 0x5);  // anywhere else
        movie_play_latest();
        EXPECT_TRUE(movie_playing());
        EXPECT_EQ(std::string(fe.movie_label), "PLAY " + std::filesystem::path(path).filename().string());
        steps(600, 0xFFFF);  // the bindings are not read while playing
        EXPECT_EQ(game_state(), end);
        EXPECT_TRUE(movie_playing());
        step(0xFFFF);  // frame 601 runs with word 0
        EXPECT_EQ(fe.input_word, 0u);
        EXPECT_EQ(test_adapter_state().input_word, 0u);
        EXPECT_FALSE(movie_playing());
        EXPECT_EQ(toast(), "Playback finished");
        EXPECT_TRUE(logged("movie playback finished"));
        EXPECT_EQ(std::string(fe.movie_label), "");
        step(0x9);
        EXPECT_EQ(fe.input_word, 0x9u);
    }
}

TEST_F(Movie, RecordingWhilePlayingStopsThePlaybackFirst)
{
    record_600();
    std::filesystem::rename(only_movie(), at("movies/movie-test_a-20000101-000000.femv"));  // frees this second's name
    movie_play_latest();
    ASSERT_TRUE(movie_playing());
    steps(3);
    movie_record_start();
    EXPECT_FALSE(movie_playing());
    EXPECT_TRUE(logged("Playback finished"));
    EXPECT_EQ(std::string(fe.movie_label).rfind("REC ", 0), 0u);
}

// A step that ends a movie and gives a notice of its own (F9 while
// recording) shows that notice first and the movie's end after it; a plain
// notice still replaces another at once, with nothing behind it.
TEST_F(Movie, AMoviesEndIsToldAfterTheNoticeOfTheStepThatEndedIt)
{
    static uint64_t clock_us;
    clock_us = 1'000'000;
    fe_seams.counter = [] { return clock_us; };
    fe_seams.counter_frequency = [] { return uint64_t(1'000'000); };
    record_600();
    std::filesystem::rename(only_movie(), at("movies/movie-test_a-20000101-000000.femv"));  // frees this second's name
    slot_save(3);
    ASSERT_EQ(toast(), "Saved to slot 3");
    enum class movie { none, recording, playing };
    struct case_ {
        const char* what;
        movie before;
        std::function<void()> step;
        const char* notice;  // the step's own, as far as it is known
        const char* after;   // the movie's end, shown next ("" none)
    } const cases[] = {
        {"a slot load while recording", movie::recording, [] { slot_load(3); }, "Loaded slot 3", "Recording saved"},
        {"the autosave while playing", movie::playing, [] { slot_load(0); }, "No autosave yet", ""},
        {"a slot load while playing", movie::playing, [] { slot_load(3); }, "Loaded slot 3", "Playback finished"},
        {"a recording started while playing", movie::playing, [] { movie_record_start(); }, "Recording inputs to ",
         "Playback finished"},
        {"a slot load with no movie", movie::none, [] { slot_load(3); }, "Loaded slot 3", ""},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.before == movie::recording)
            movie_record_start();
        if (c.before == movie::playing)
            movie_play_latest();
        ASSERT_EQ(movie_active(), c.before != movie::none);
        ui_toast("Slot 3");  // a notice of before, which the step replaces
        clock_us += 100'000;
        c.step();
        EXPECT_EQ(toast().rfind(c.notice, 0), 0u) << toast();
        clock_us += 1'900'000;  // the step's notice has not had its time yet
        ui_toast_advance();
        EXPECT_EQ(toast().rfind(c.notice, 0), 0u) << toast();
        clock_us += 100'001;
        ui_toast_advance();
        if (*c.after) {
            EXPECT_EQ(toast(), c.after);
            EXPECT_LE(clock_us + 1'999'999, fe.toast_until) << "shown for its two seconds";
        } else {
            EXPECT_LT(fe.toast_until, clock_us) << toast() << ": nothing follows";
        }
        clock_us += 2'000'001;
        ui_toast_advance();
        EXPECT_LT(fe.toast_until, clock_us) << toast() << ": nothing follows";
        movie_stop();
        clock_us += 2'000'001;
        ui_toast_advance();
        for (const auto& entry : std::filesystem::directory_iterator(at("movies")))
            if (entry.path().filename() != "movie-test_a-20000101-000000.femv")
                std::filesystem::remove(entry.path());
    }
}

TEST_F(Movie, TheGreatestNameOfTheGameWins)
{
    const std::vector<uint8_t> valid = [&] {
        record_600();
        const std::string path = only_movie();
        std::vector<uint8_t> bytes = read_bytes(path);
        std::filesystem::remove(path);
        return bytes;
    }();
    const char* garbage = "FEMOVIE1 not a movie";
    write_text(at("movies/movie-test_a-20260101-000000.femv"), garbage);
    write_bytes(at("movies/movie-test_a-20260102-000000.femv"), valid);
    std::filesystem::create_directory(at("movies/movie-test_a-20270101-000000.femv"));
    write_text(at("movies/movie-test_b-20280101-000000.femv"), garbage);
    write_text(at("movies/movie-test_a-20290101-000000.FEMV"), garbage);
    write_text(at("movies/movie-test_a-20290101-000000.femv.bak"), garbage);
    write_text(at("movies/movie-test_ab-20290101-000000.femv"), garbage);
    movie_play_latest();
    EXPECT_EQ(std::string(fe.movie_label), "PLAY movie-test_a-20260102-000000.femv");
}

// Newer files that do not check are passed over for the newest good one,
// and the toast names it.
TEST_F(Movie, NewestGoodMovieIsPlayedPastDamagedOnes)
{
    record_600();
    const std::string good = at("movies/movie-test_a-20260101-000000.femv");
    std::filesystem::rename(only_movie(), good);
    std::vector<uint8_t> damaged = read_bytes(good);
    damaged[MOVIE_HEADER_SIZE + 40] ^= 0xFF;  // inside the start state: its checksum fails
    const std::string cut = at("movies/movie-test_a-20260102-000000.femv");
    const std::string flipped = at("movies/movie-test_a-20260103-000000.femv");
    write_bytes(cut, std::vector<uint8_t>(damaged.begin(), damaged.begin() + 100));
    write_bytes(flipped, damaged);
    movie_play_latest();
    ASSERT_TRUE(movie_playing());
    EXPECT_EQ(std::string(fe.movie_label), "PLAY movie-test_a-20260101-000000.femv");
    EXPECT_EQ(toast(), "Playing movie-test_a-20260101-000000.femv: 2 newer movies did not check");
    EXPECT_TRUE(logged("movie " + cut + " passed over: Movie file is truncated"));
    bool flipped_logged = false;
    for (const std::string& m : log_messages())
        flipped_logged |= m.rfind("movie " + flipped + " passed over: ", 0) == 0;
    EXPECT_TRUE(flipped_logged);
}

TEST_F(Movie, RefusedFilesLeaveNoMovieActive)
{
    movie_play_latest();
    EXPECT_EQ(toast(), "No recorded movies yet");
    std::filesystem::remove_all(at("movies"));
    movie_play_latest();
    EXPECT_EQ(toast(), "No recorded movies yet");
    std::filesystem::create_directory(at("movies"));

    steps(3);
    const std::vector<uint8_t> running = game_state();
    const std::string path = at("movies/movie-test_a-20260101-000000.femv");
    struct case_ {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* notice;
    } const cases[] = {
        {"11 bytes", {'F', 'E', 'M', 'O', 'V', 'I', 'E', '1', 0, 0, 0}, "Movie file is not valid"},
        {"another magic", {'F', 'E', 'M', 'O', 'V', 'I', 'E', '2', 0, 0, 0, 0}, "Movie file is not valid"},
        {"N = 0xFFFFFFF8",
         {'F', 'E', 'M', 'O', 'V', 'I', 'E', '1', 0xF8, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4},
         "Movie file is truncated"},
        {"N past the end", {'F', 'E', 'M', 'O', 'V', 'I', 'E', '1', 5, 0, 0, 0, 1, 2, 3, 4}, "Movie file is truncated"},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.what);
        write_bytes(path, c.bytes);
        movie_play_latest();
        EXPECT_EQ(toast(), c.notice);
        EXPECT_FALSE(movie_active());
    }
    // Judged by the head before the file is read: a sparse file too large to
    // be read whole is refused as no movie, and so is a start state longer
    // than any container.
    const uint64_t state_max = festate_size_max();
    const struct {
        const char* what;
        std::vector<uint8_t> head;
        uint64_t length;
        const char* notice;
    } heads[] = {
        {"3 GiB without magic", {'x'}, 3ull << 30, "Movie file is not valid"},
        {"a start state past any container",
         {'F', 'E', 'M', 'O', 'V', 'I', 'E', '1', uint8_t(state_max + 1), uint8_t((state_max + 1) >> 8),
          uint8_t((state_max + 1) >> 16), uint8_t((state_max + 1) >> 24)},
         state_max + 64,
         "Movie file is not valid"},
    };
    for (const auto& c : heads) {
        SCOPED_TRACE(c.what);
        write_bytes(path, c.head);
        ASSERT_EQ(truncate(path.c_str(), off_t(c.length)), 0);
        movie_play_latest();
        EXPECT_EQ(toast(), c.notice);
        EXPECT_FALSE(movie_active());
    }
    // A start state festate_read refuses: the message box, the game unchanged.
    write_bytes(path, {'F', 'E', 'M', 'O', 'V', 'I', 'E', '1', 4, 0, 0, 0, 1, 2, 3, 4});
    movie_play_latest();
    EXPECT_EQ(std::string(fe.box_title), "Cannot play movie");
    EXPECT_EQ(std::string(fe.box_text), "file is truncated");
    EXPECT_FALSE(movie_active());
    EXPECT_EQ(game_state(), running);
}

// A movie is judged from its head and its start state's head: another
// edition's is passed over after a few kB, however large; a real movie of
// 2,000,000,000 bytes starts without being read whole, its words read as
// they are played.
TEST_F(Movie, LargeMoviesAreNotReadWhole)
{
    record_600();
    const std::vector<uint8_t> recorded = read_bytes(only_movie());
    std::filesystem::remove(only_movie());
    std::vector<uint8_t> foreign = recorded;
    const uint32_t n = start_state_length(recorded);
    std::memcpy(foreign.data() + MOVIE_HEADER_SIZE + 12, "test_b", 6);  // the start state's game id
    const uLong crc = crc32(0, foreign.data() + MOVIE_HEADER_SIZE, uInt(n - 4));
    for (int i = 0; i < 4; i++)
        foreign[MOVIE_HEADER_SIZE + n - 4 + i] = uint8_t(crc >> (8 * i));
    const uint64_t huge = 2000000000;
    const std::string real = at("movies/movie-test_a-20260101-000000.femv");
    write_bytes(real, recorded);
    ASSERT_EQ(truncate(real.c_str(), off_t(huge)), 0);  // input 0 for the frames behind the recording
    std::vector<std::string> foreign_paths;
    for (int day = 2; day <= 6; day++) {
        foreign_paths.push_back(at("movies/movie-test_a-2026010" + std::to_string(day) + "-000000.femv"));
        write_bytes(foreign_paths.back(), foreign);
        ASSERT_EQ(truncate(foreign_paths.back().c_str(), off_t(huge)), 0);
    }

    const uint64_t before = bytes_read_so_far();
    movie_play_latest();
    ASSERT_TRUE(movie_playing());
    EXPECT_EQ(std::string(fe.movie_label), "PLAY movie-test_a-20260101-000000.femv");
    EXPECT_EQ(toast(), "Playing movie-test_a-20260101-000000.femv: 5 newer movies did not check");
    for (const std::string& path : foreign_paths)
        EXPECT_TRUE(
            logged("movie " + path + " passed over: state belongs to another game or version (Test Edition B)"));
    for (uint32_t i = 0; i < 700; i++)
        step(0);
    EXPECT_TRUE(movie_playing());
    EXPECT_LT(bytes_read_so_far() - before, uint64_t(64) << 20);
    movie_stop();
    for (const std::string& path : foreign_paths)
        std::filesystem::remove(path);
    std::filesystem::remove(real);
}

// A recording whose second's name is taken (the second recording in one
// second) takes a free name behind it, never replacing a file; the newest
// recording keeps the greatest name.
TEST_F(Movie, ARecordingInATakenSecondGetsAFreeName)
{
    const time_t now = std::time(nullptr);
    std::vector<std::string> taken;
    for (time_t t = now - 1; t <= now + 60; t++) {  // a minute of a loaded machine
        const std::string bare = movie_name("test_a", t);
        const std::string stem = bare.substr(0, bare.size() - std::strlen(".femv"));
        taken.push_back(at("movies/" + bare));
        write_text(taken.back(), "first");
        taken.push_back(at("movies/" + stem + "_02.femv"));  // also the first number
        std::filesystem::create_directory(taken.back());
    }
    movie_record_start();
    ASSERT_TRUE(movie_active()) << toast();
    std::string made;
    for (const auto& entry : std::filesystem::directory_iterator(at("movies")))
        if (std::find(taken.begin(), taken.end(), entry.path().string()) == taken.end())
            made = entry.path().filename().string();
    EXPECT_EQ(toast(), "Recording inputs to " + made);
    EXPECT_EQ(std::string(fe.movie_label), "REC " + made);
    const std::string suffix = "_03.femv";
    ASSERT_GT(made.size(), suffix.size());
    EXPECT_EQ(made.substr(made.size() - suffix.size()), suffix);
    const std::string bare = made.substr(0, made.size() - suffix.size()) + ".femv";
    EXPECT_NE(std::find(taken.begin(), taken.end(), at("movies/" + bare)), taken.end()) << made;
    EXPECT_GT(made, bare) << "sorts behind the second's own name";
    EXPECT_GT(made, bare.substr(0, bare.size() - 5) + "_02.femv");
    movie_stop();
    for (const std::string& path : taken) {
        if (std::filesystem::is_regular_file(path))
            EXPECT_EQ(read_text(path), "first");
        else
            EXPECT_TRUE(std::filesystem::is_empty(path)) << path;
    }
}

// A disk too full for the start state: no file is left, and the toast says why.
TEST_F(Movie, RecordingThatCannotWriteItsStartLeavesNoFile)
{
    size_t state_length = 0;
    std::free(festate_write(&state_length));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlim_t limit = 12 + state_length / 2;
        const rlimit size{limit, limit};
        setrlimit(RLIMIT_FSIZE, &size);
        movie_record_start();
        _exit(movie_active() ? 3 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(std::filesystem::is_empty(at("movies")));
    const std::string why = ": File too large";
    bool told = false;
    for (const std::string& m : log_messages())
        told |= m.rfind("Recording failed: cannot write " + at("movies/movie-test_a-"), 0) == 0 && m.size() > why.size()
                && m.compare(m.size() - why.size(), why.size(), why) == 0;
    EXPECT_TRUE(told);
}

TEST_F(Movie, WriteErrorEndsTheRecordingAndKeepsItsValidPart)
{
    size_t state_length = 0;
    std::free(festate_write(&state_length));
    const rlim_t limit = 12 + state_length + 400;  // room for 100 words
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit size{limit, limit};
        setrlimit(RLIMIT_FSIZE, &size);
        movie_record_start();
        steps(300);
        const bool ended = !movie_active();
        movie_stop();
        _exit(ended ? 0 : 3);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string path = only_movie();
    EXPECT_TRUE(logged("Recording failed: cannot write " + path + ": File too large"));
    EXPECT_FALSE(logged("Recording saved"));
    EXPECT_LE(std::filesystem::file_size(path), limit);
    // What reached the file plays.
    movie_play_latest();
    EXPECT_TRUE(movie_playing());
}

}  // namespace
