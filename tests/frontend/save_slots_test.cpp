// Save-state slots: files and backups, notices, loads that succeed and that
// leave the game alone, the index with its thumbnails, and saves killed
// midway.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <zlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "persist_fixture.h"
#include "software_renderer.h"
#include "platform/file_read.h"
#include "tests/bytes_read.h"
#include "tests/no_free_descriptors.h"

namespace {

class SaveSlots : public persist_test {
protected:
    void corrupt(int32_t slot)
    {
        std::vector<uint8_t> bytes = read_bytes(slot_file(slot));
        bytes[bytes.size() / 2] ^= 1;
        write_bytes(slot_file(slot), bytes);
    }
    // A container whose payload the board's check refuses.
    void write_refused(int32_t slot)
    {
        auto check = fe.working_adapter.check_state;
        steps(1);
        fe.working_adapter.save_state = [](size_t* length) {
            *length = 3;
            return static_cast<uint8_t*>(std::calloc(1, 3));
        };
        slot_save(slot);
        fe.working_adapter = fe.set->adapters[0];
        fe.working_adapter.check_state = check;
    }
};

TEST_F(SaveSlots, SavingOverASlotKeepsThePreviousFileAsBackup)
{
    steps(5);
    slot_save(3);
    EXPECT_EQ(toast(), "Saved to slot 3");
    EXPECT_FALSE(std::filesystem::exists(slot_file(3) + ".bak"));
    EXPECT_EQ(std::filesystem::path(slot_file(3)).filename(), "slot03.fest");
    const std::vector<uint8_t> first = read_bytes(slot_file(3));
    struct stat first_file {};
    ASSERT_EQ(stat(slot_file(3).c_str(), &first_file), 0);
    steps(5);
    slot_save(3);
    EXPECT_EQ(read_bytes(slot_file(3) + ".bak"), first);
    EXPECT_NE(read_bytes(slot_file(3)), first);
    struct stat backup {};
    ASSERT_EQ(stat((slot_file(3) + ".bak").c_str(), &backup), 0);
    EXPECT_EQ(backup.st_ino, first_file.st_ino) << "the old file by its new name, not a copy";
    EXPECT_EQ(fe.slot_index_stale, 1);

    fe.toast_text[0] = 0;
    slot_save(0);
    EXPECT_EQ(toast(), "");
    EXPECT_TRUE(logged("autosaved to " + slot_file(0)));
    EXPECT_EQ(std::filesystem::path(slot_file(0)).filename(), "autosave.fest");
}

// A state this build would not load (another build's, game's, ROM
// revision's or container version's, or a damaged one) is the player's all
// the same: a save over it keeps it as the backup.
TEST_F(SaveSlots, SaveOverAStateThisBuildRefusesKeepsItAsTheBackup)
{
    steps(2);
    slot_save(4);
    const std::vector<uint8_t> good = read_bytes(slot_file(4));
    // The container with the bytes at offset replaced, its checksum made right again.
    const auto changed = [&good](size_t offset, const std::string& bytes) {
        std::vector<uint8_t> out = good;
        std::memcpy(out.data() + offset, bytes.data(), bytes.size());
        const uint32_t crc = uint32_t(crc32(0, out.data(), uInt(out.size() - 4)));
        std::memcpy(out.data() + out.size() - 4, &crc, 4);
        return out;
    };
    const std::vector<uint8_t> damaged = good;
    const std::vector<uint8_t> torn(good.begin(), good.begin() + 30);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        bool kept;  // else the backup stays as it was
    } cases[] = {
        {"another game", changed(12, std::string("other_game\0", 11)), true},
        {"another ROM revision", changed(76, "\x01\x02\x03\x04"), true},
        {"another container version", changed(8, std::string("\x03\0\0\0", 4)), true},
        {"another container version, damaged", changed(8, std::string("\x03\0\0\0", 4)), true},
        // Torn: the magic, a version this build knows, the checksum failing.
        {"damaged", damaged, false},
        {"cut short", torn, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = c.bytes;
        if (std::string(c.name).find("damaged") != std::string::npos)
            bytes[bytes.size() / 2] ^= 1;
        const std::vector<uint8_t> backup = read_bytes(slot_file(4) + ".bak");
        write_bytes(slot_file(4), bytes);
        slot_save(4);
        EXPECT_EQ(toast(), "Saved to slot 4");
        EXPECT_EQ(read_bytes(slot_file(4) + ".bak"), c.kept ? bytes : backup);
    }
    // One that the board's check refuses (another build's payload).
    write_refused(4);
    const std::vector<uint8_t> refused = read_bytes(slot_file(4));
    slot_index_refresh();
    ASSERT_EQ(fe.slots[4].usable, 0);
    steps(1);
    slot_save(4);
    EXPECT_EQ(read_bytes(slot_file(4) + ".bak"), refused);
}

TEST_F(SaveSlots, UnwritableSlotIsToldAndTheOldFileStays)
{
    steps(2);
    slot_save(5);
    const std::vector<uint8_t> old = read_bytes(slot_file(5));
    steps(2);
    {
        no_free_descriptors cannot_open;
        slot_save(5);
    }
    EXPECT_EQ(toast(), "Save failed: " + slot_file(5) + ": Too many open files");
    EXPECT_EQ(read_bytes(slot_file(5)), old);

    // A folder at the slot's name: the cause is told.
    std::filesystem::remove(slot_file(6));
    std::filesystem::create_directories(slot_file(6) + "/inside");
    slot_save(6);
    EXPECT_EQ(toast(), "Save failed: " + slot_file(6) + ": Is a directory");

    // A folder at the backup's name: the save is made and its notice says
    // so; the log says that the file it replaced could not be kept.
    slot_save(7);
    std::filesystem::create_directories(slot_file(7) + ".bak/inside");
    steps(2);
    slot_save(7);
    EXPECT_EQ(toast(), "Saved to slot 7");
    EXPECT_TRUE(logged("state backup failed: " + slot_file(7) + ".bak: Is a directory"));
    EXPECT_TRUE(std::filesystem::is_directory(slot_file(7) + ".bak/inside"));
}

// A game that runs out of memory is told so: a save by the notice of a state
// that could not be serialized, whatever errno the adapter left, a load by
// the adapter's reason in the box, whichever slot it is.
TEST_F(SaveSlots, ShortMemoryIsTold)
{
    steps(2);
    slot_save(3);
    slot_save(0);
    const std::vector<uint8_t> running = game_state();
    struct save_case {
        uint8_t* (*save_state)(size_t*);
        const char* notice;
    } const saves[] = {
        {[](size_t*) -> uint8_t* {
             errno = ENOMEM;
             return nullptr;
         },
         "Save failed: could not serialize the game state"},
        {[](size_t*) -> uint8_t* { return nullptr; }, "Save failed: could not serialize the game state"},
    };
    for (const save_case& c : saves) {
        SCOPED_TRACE(c.notice);
        fe.working_adapter.save_state = c.save_state;
        errno = ENOMEM;
        slot_save(3);
        EXPECT_EQ(toast(), c.notice);
    }
    fe.working_adapter.save_state = fe.set->adapters[0].save_state;
    fe.working_adapter.load_state = [](const uint8_t*, size_t, char* msg, size_t size) {
        std::snprintf(msg, size, "not enough memory to load the state");
        return false;
    };
    const std::pair<int32_t, const char*> loads[] = {
        {3, "Slot 3 could not be loaded:\nnot enough memory to load the state\n\nThe running game was not changed."},
        {0, "The autosave file could not be loaded:\nnot enough memory to load the state\n\n"
            "The running game was not changed."},
    };
    for (const auto& [slot, text] : loads) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(slot_load(slot), 0);
        EXPECT_EQ(std::string(fe.box_text), text);
        EXPECT_EQ(game_state(), running);
    }
}

// Whatever stands at a slot's name, the index shows it unusable with why, a
// load says why, and a save takes it as the backup only when its head names
// it a state (a larger one than this build takes may be another build's).
TEST_F(SaveSlots, OddFilesAreUnusableWithTheirReasonAndOnlyAStateBecomesTheBackup)
{
    steps(2);
    slot_save(1);
    steps(2);
    slot_save(1);  // slot01.fest.bak is now a good backup
    std::vector<uint8_t> good_backup = read_bytes(slot_file(1) + ".bak");
    ASSERT_FALSE(good_backup.empty());
    for (const odd_case& c : odd_cases) {
        SCOPED_TRACE(c.name);
        place_odd_file(c.kind, slot_file(1), festate_size_max());
        if (c.kind == odd_file::oversized)
            good_backup = read_bytes(slot_file(1));
        slot_index_refresh();
        EXPECT_EQ(fe.slots[1].exists, 1);
        EXPECT_EQ(fe.slots[1].usable, 0);
        EXPECT_NE(std::string(fe.slots[1].message), "");
        if (c.reason) {
            EXPECT_EQ(std::string(fe.slots[1].message).rfind(c.reason, 0), 0u) << fe.slots[1].message;
        }

        fe.toast_text[0] = 0;
        fe.box_text[0] = 0;
        EXPECT_EQ(slot_load(1), 0);
        EXPECT_EQ(toast(), "");
        EXPECT_EQ(std::string(fe.box_text).rfind("Slot 1 could not be loaded:\n" + std::string(fe.slots[1].message), 0),
                  0u)
            << fe.box_text;

        slot_save(1);
        EXPECT_EQ(read_bytes(slot_file(1) + ".bak"), good_backup);
        if (c.kind == odd_file::folder)
            EXPECT_EQ(toast(), "Save failed: " + slot_file(1) + ": Is a directory");
        else
            EXPECT_EQ(toast(), "Saved to slot 1");
    }
}

TEST_F(SaveSlots, LoadingReturnsToTheSavedMomentWithItsNotice)
{
    fe.settings.rewind = 1;
    rewind_ring_reset();
    steps(6, 0x3);
    step(0);  // the load releases every input: saved with none held
    const std::vector<uint8_t> saved = game_state();
    slot_save(2);
    slot_save(0);
    steps(10, 0x1);
    ASSERT_GT(fe.rewind.count, 0);
    fe.running = 0;
    test_adapter_clear_calls();
    EXPECT_EQ(slot_load(2), 1);
    EXPECT_EQ(toast(), "Loaded slot 2");
    EXPECT_EQ(game_state(), saved);
    EXPECT_EQ(fe.running, 1);
    EXPECT_EQ(fe.input_latch, 1);
    EXPECT_EQ(fe.rewind.count, 0);
    const std::vector<std::string>& calls = test_adapter_calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "rewind_reset"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "get_frame_xrgb8888"), calls.end());
    EXPECT_NE(fe.edition_last_played[0], 0);
    steps(3);
    EXPECT_EQ(slot_load(0), 1);
    EXPECT_EQ(toast(), "Continued from autosave");
    EXPECT_EQ(game_state(), saved);
}

TEST_F(SaveSlots, FailedLoadLeavesTheGameAsItWas)
{
    steps(4);
    slot_save(4);
    slot_save(0);
    corrupt(4);
    corrupt(0);
    write_refused(6);
    steps(3);
    const std::vector<uint8_t> running = game_state();
    struct case_ {
        int32_t slot;
        const char* text;
    } const cases[] = {
        {4, "Slot 4 could not be loaded:\nfile is damaged (checksum mismatch)\n\nThe running game was not changed."},
        {0, "The autosave file could not be loaded:\nfile is damaged (checksum mismatch)\n\n"
            "The running game was not changed."},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.slot);
        EXPECT_EQ(slot_load(c.slot), 0);
        EXPECT_EQ(std::string(fe.box_title), "Cannot load state");
        EXPECT_EQ(std::string(fe.box_text), c.text);
        EXPECT_EQ(game_state(), running);
    }
    // load_state's own refusal when no check came first.
    fe.working_adapter.check_state = nullptr;
    EXPECT_EQ(slot_load(6), 0);
    EXPECT_EQ(std::string(fe.box_text), "Slot 6 could not be loaded:\nThe state file is damaged or does not match "
                                        "this version.\n\nThe running game was not changed.");
    EXPECT_EQ(game_state(), running);
    // A missing file is an empty slot.
    EXPECT_EQ(slot_load(3), 0);
    EXPECT_EQ(toast(), "Slot 3 is empty");
    std::filesystem::remove(slot_file(0));
    EXPECT_EQ(slot_load(0), 0);
    EXPECT_EQ(toast(), "No autosave yet");
    EXPECT_EQ(game_state(), running);
}

// A slot whose file is missing is empty though its backup is there (the
// start-up puts back every save a kill cut short, so only a hand removes
// the file): the index shows no file, a load gives the empty slot's notice
// and changes nothing, and the backup is neither read nor moved.
TEST_F(SaveSlots, SlotWhoseFileIsMissingIsEmptyWhileItsBackupStays)
{
    for (const int32_t slot : {2, 0}) {
        SCOPED_TRACE(slot);
        steps(2);
        slot_save(slot);
        steps(3);
        slot_save(slot);
        const std::vector<uint8_t> backup = read_bytes(slot_file(slot) + ".bak");
        std::filesystem::remove(slot_file(slot));
        slot_index_refresh();
        EXPECT_EQ(fe.slots[slot].exists, 0);
        EXPECT_EQ(fe.slots[slot].usable, 0);
        steps(1);
        const std::vector<uint8_t> before = game_state();
        test_adapter_clear_calls();
        fe.box_text[0] = 0;
        EXPECT_EQ(slot_load(slot), 0);
        EXPECT_EQ(toast(), slot > 0 ? "Slot 2 is empty" : "No autosave yet");
        EXPECT_STREQ(fe.box_text, "");
        const std::vector<std::string>& calls = test_adapter_calls();
        EXPECT_EQ(std::find(calls.begin(), calls.end(), "load_state"), calls.end());
        EXPECT_EQ(game_state(), before);
        EXPECT_EQ(read_bytes(slot_file(slot) + ".bak"), backup);
        EXPECT_FALSE(std::filesystem::exists(slot_file(slot)));
    }
}

TEST_F(SaveSlots, LoadStopsAMovieThatWouldNoLongerReplay)
{
    slot_save(1);
    movie_record_start();
    ASSERT_TRUE(movie_active());
    steps(2);
    EXPECT_EQ(slot_load(1), 1);
    EXPECT_FALSE(movie_active());
    EXPECT_TRUE(logged("Recording saved"));
    EXPECT_EQ(std::string(fe.movie_label), "");
}

TEST_F(SaveSlots, IndexTellsWhatEachSlotHolds)
{
    software_canvas canvas;
    ASSERT_TRUE(canvas.open(64, 64));
    fe.renderer = canvas.renderer;
    steps(9);
    fe.frames_played = 9;
    slot_save(1);
    write_text(slot_file(2), "garbage");
    write_refused(3);
    slot_save(5);
    std::filesystem::resize_file(slot_file(5), std::filesystem::file_size(slot_file(5)) / 2);
    fe.slot_index_stale = 1;
    slot_index_refresh();
    EXPECT_EQ(fe.slot_index_stale, 0);
    const slot_info& one = fe.slots[1];
    EXPECT_EQ(one.exists, 1);
    EXPECT_EQ(one.usable, 1);
    EXPECT_EQ(std::string(one.message), "");
    EXPECT_EQ(one.frames, 9u);
    EXPECT_EQ(one.thumb_width, 160);
    EXPECT_EQ(one.thumb_height, 120);
    EXPECT_NE(one.thumbnail, nullptr);
    EXPECT_EQ(fe.slots[2].exists, 1);
    EXPECT_EQ(fe.slots[2].usable, 0);
    EXPECT_EQ(std::string(fe.slots[2].message), "file is truncated");
    const slot_info& three = fe.slots[3];
    EXPECT_EQ(three.exists, 1);
    EXPECT_EQ(three.usable, 0);
    EXPECT_EQ(std::string(three.message),
              "This state belongs to another version, ROM revision or build of the runtime.");
    const slot_info& cut = fe.slots[5];  // cut short: the load's own reason
    EXPECT_EQ(cut.exists, 1);
    EXPECT_EQ(cut.usable, 0);
    EXPECT_EQ(std::string(cut.message), "file is damaged (checksum mismatch)");
    for (int32_t empty : {0, 4, 10}) {
        EXPECT_EQ(fe.slots[empty].exists, 0);
        EXPECT_EQ(fe.slots[empty].thumbnail, nullptr);
    }
    std::filesystem::remove(slot_file(1));
    slot_index_refresh();
    EXPECT_EQ(fe.slots[1].exists, 0);
    EXPECT_EQ(fe.slots[1].thumbnail, nullptr);
    slot_info_clear();
    fe.renderer = nullptr;
    canvas.close();
}

// The index is read from the files' heads: files as large as a container
// may be cost no more than a few kB each, and a slot whose checksum fails is
// listed by its head and refused by the load, which reads it whole. A save
// over a file that is no state judges it by its head as well.
TEST_F(SaveSlots, IndexReadsOnlyTheHeadsOfTheFiles)
{
    steps(3);
    slot_save(1);
    slot_save(2);
    corrupt(2);
    for (int32_t slot : {0, 3, 4, 5, 6, 7, 8, 9, 10}) {
        write_text(slot_file(slot), "FESTATE1");
        ASSERT_EQ(truncate(slot_file(slot).c_str(), off_t(festate_size_max())), 0);
    }
    const uint64_t before = bytes_read_so_far();
    slot_index_refresh();
    EXPECT_LT(bytes_read_so_far() - before, festate_size_max());  // all eleven, less than one file
    EXPECT_EQ(fe.slots[1].usable, 1);
    EXPECT_EQ(fe.slots[2].usable, 1) << fe.slots[2].message;
    for (int32_t slot : {0, 3, 10}) {
        EXPECT_EQ(fe.slots[slot].exists, 1);
        EXPECT_EQ(fe.slots[slot].usable, 0);
        EXPECT_EQ(std::string(fe.slots[slot].message), "unsupported container version 0");
    }
    EXPECT_EQ(slot_load(2), 0);
    EXPECT_EQ(std::string(fe.box_text),
              "Slot 2 could not be loaded:\nfile is damaged (checksum mismatch)\n\nThe running game was not changed.");
    // Saving over such a file keeps it as the backup (its head names it a
    // state of some version) without reading it whole.
    struct stat old_file {};
    ASSERT_EQ(stat(slot_file(3).c_str(), &old_file), 0);
    const uint64_t before_save = bytes_read_so_far();
    slot_save(3);
    EXPECT_EQ(toast(), "Saved to slot 3");
    EXPECT_LT(bytes_read_so_far() - before_save, festate_size_max());
    struct stat backup {};
    ASSERT_EQ(stat((slot_file(3) + ".bak").c_str(), &backup), 0);
    EXPECT_EQ(backup.st_ino, old_file.st_ino);
    for (int32_t slot = 0; slot < SLOT_COUNT; slot++)
        std::filesystem::remove(slot_file(slot));
}

TEST_F(SaveSlots, SaveKilledAtAnyMomentLeavesALoadableSlot)
{
    steps(1);
    slot_save(7);
    std::mt19937 random(7);
    const std::vector<uint8_t> first = game_state();
    int rounds_saved = 0;
    for (int round = 0; round < 12; round++) {
        // Killed a seeded moment after its first save ended, inside one of the next.
        const useconds_t moment = useconds_t(random() % 3000);
        SCOPED_TRACE(moment);
        int saved[2];
        ASSERT_EQ(pipe(saved), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;) {
                step();
                slot_save(7);
                const char done = 1;
                (void)!write(saved[1], &done, 1);
            }
        }
        char done = 0;
        ASSERT_EQ(read(saved[0], &done, 1), 1);
        usleep(moment);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        close(saved[0]);
        close(saved[1]);
        size_t length = 0;
        char* data = read_whole_file(slot_file(7).c_str(), &length);
        ASSERT_NE(data, nullptr);
        char error[200] = "";
        size_t n = 0;
        const uint8_t* payload =
            festate_read(reinterpret_cast<const uint8_t*>(data), length, nullptr, &n, error, sizeof error);
        EXPECT_NE(payload, nullptr) << error;
        if (payload) {
            EXPECT_TRUE(fe.adapter->load_state(payload, n, error, sizeof error)) << error;
            rounds_saved += std::vector<uint8_t>(payload, payload + n) != first;
        }
        std::free(data);
    }
    EXPECT_EQ(rounds_saved, 12);  // every child's saves reached the slot
}

}  // namespace
