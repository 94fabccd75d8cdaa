// A slot save killed part way, and what comes after it: a restored file, a
// clock that runs behind, more saves, a delete; the next start and every
// later save or delete of the slot finish it by what its files are, never by
// their times. Run with hard links, without them (as vfat refuses them) and
// on exFAT.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <memory>

#include "frontend/screens/game_screens.h"
#include "persist_fixture.h"
#include "tests/exfat_image.h"

namespace {

// While set, hard links are refused as a file system without them refuses
// them.
std::atomic<bool> links_refused{false};
// The links and renames counted from 1; at the one numbered kill_at the
// process is killed before it is made. 0: none.
std::atomic<int> name_steps{0};
std::atomic<int> kill_at{0};

void count_step()
{
    if (++name_steps == kill_at)
        raise(SIGKILL);
}

}  // namespace

// Take the place of the C library's link and rename in this program; they do
// as those do until a test arms them.
extern "C" int link(const char* from, const char* to)
{
    count_step();
    if (links_refused) {
        errno = EPERM;
        return -1;
    }
    return int(syscall(SYS_linkat, AT_FDCWD, from, AT_FDCWD, to, 0));
}

extern "C" int rename(const char* from, const char* to)
{
    count_step();
    return int(syscall(SYS_renameat, AT_FDCWD, from, AT_FDCWD, to));
}

namespace {

namespace fs = std::filesystem;

class KilledSlotSave : public persist_test {
protected:
    void TearDown() override
    {
        links_refused = false;
        kill_at = 0;
        persist_test::TearDown();
    }
    // Saves the slot in a child process that is killed before its link or
    // rename numbered step.
    void killed_save(int32_t slot, int step)
    {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            name_steps = 0;
            kill_at = step;
            slot_save(slot);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the save ended before step " << step;
    }
    // The payload of the state file at the path; empty when there is none
    // that loads.
    std::vector<uint8_t> state_in(const std::string& path) const
    {
        const std::vector<uint8_t> file = read_bytes(path);
        size_t n = 0;
        char error[200] = "";
        const uint8_t* payload = festate_read(file.data(), file.size(), nullptr, &n, error, sizeof error);
        return payload ? std::vector<uint8_t>(payload, payload + n) : std::vector<uint8_t>{};
    }
    // Every file of the slots' folder given the modification time.
    static void set_times(const std::string& folder, time_t when)
    {
        const timespec times[2] = {{when, 0}, {when, 0}};
        for (const auto& entry : fs::directory_iterator(folder))
            ASSERT_EQ(utimensat(AT_FDCWD, entry.path().c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << entry.path();
    }
};

TEST_F(KilledSlotSave, FinishedByWhatItsFilesAreNeverByTheirTimes)
{
    // The program's starts and the player's actions; the states saved are
    // numbered from 1 in the order they were made.
    enum class then { start, save, remove };
    enum class times { first_state_restored, clock_behind };
    using enum then;
    using enum times;
    const struct {
        const char* what;
        int32_t slot;
        int saves_before;  // states 1 to saves_before saved before the killed save
        times files;
        bool new_file_in_place;  // killed after the new state took the name, else after the link
        std::vector<then> after;
        int file_after, backup_after;  // 0: none
    } cases[] = {
        // (a) The autosave restored with its old time, a save over it killed
        // after the new state took the name.
        {"(a) over a restored state", 0, 3, first_state_restored, true, {start}, 4, 1},
        // (b) Killed after its link; the next session, its clock an hour
        // behind, saves twice.
        {"(b) then a new session's saves", 1, 2, clock_behind, false, {start, save, save, start}, 5, 4},
        {"(b) then a running instance's saves", 1, 2, clock_behind, false, {save, save, start}, 5, 4},
        // (c) Killed after its link; the next session deletes the slot.
        {"(c) then a new session's delete", 1, 2, clock_behind, false, {start, remove, start}, 0, 1},
        {"(c) then a running instance's delete", 1, 2, clock_behind, false, {remove, start}, 0, 1},
    };
    const struct {
        const char* what;
        bool links_refused, on_exfat;
    } modes[] = {{"hard links", false, false}, {"no hard links", true, false}, {"exFAT", false, true}};
    std::string exfat_refusal;
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.what);
        std::unique_ptr<exfat_image> disk;
        if (mode.on_exfat) {
            fs::remove_all(at("states"));
            fs::create_directories(at("states"));
            disk = std::make_unique<exfat_image>(at("exfat.img"), at("states"), 64 << 20);
            if (!disk->mounted()) {
                exfat_refusal = disk->refusal();
                continue;
            }
        }
        const bool no_links = mode.links_refused || mode.on_exfat;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            const std::string file = slot_file(c.slot), backup = file + ".bak";
            const std::string folder = fs::path(file).parent_path().string();
            for (const auto& entry : fs::directory_iterator(folder))
                fs::remove_all(entry.path());
            links_refused = mode.links_refused;
            std::vector<std::vector<uint8_t>> states(1);  // states[n]: state n
            std::vector<uint8_t> archived;                // the first state's file, copied away
            const auto save_slot = [&] {
                steps(2);
                slot_save(c.slot);
                states.push_back(game_state());
                if (archived.empty())
                    archived = read_bytes(file);
            };
            for (int n = 0; n < c.saves_before; n++)
                save_slot();
            const time_t now = time(nullptr);
            if (c.files == first_state_restored) {
                // As cp -p of the archive's copy: the first state, its file's time years back.
                write_bytes(file, archived);
                const timespec years_ago[2] = {{now - 3 * 365 * 86400, 0}, {now - 3 * 365 * 86400, 0}};
                ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), years_ago, 0), 0);
            }
            steps(2);
            states.push_back(game_state());  // the killed save's
            // Link and rename steps of a save over a state: with hard links
            // link, rename the new file in, rename the link to the .bak;
            // without, the refused link and three renames.
            killed_save(c.slot, c.new_file_in_place ? (no_links ? 4 : 3) : 2);
            if (c.files == clock_behind)
                set_times(folder, now + 3600);  // an hour ahead of the clock of the sessions after
            for (const then step : c.after) {
                if (step == start)
                    slot_files_finish_interrupted_saves();
                else if (step == save)
                    save_slot();
                else
                    confirm_run(CONFIRM_DELETE_SLOT, c.slot);
            }
            links_refused = false;
            // Which state the file holds: its number, 0 for no file, -1 for another one.
            const auto state_number = [&](const std::string& path) {
                if (!fs::exists(path))
                    return 0;
                const auto found = std::find(states.begin() + 1, states.end(), state_in(path));
                return found == states.end() ? -1 : int(found - states.begin());
            };
            EXPECT_EQ(state_number(file), c.file_after) << "the slot's file";
            EXPECT_EQ(state_number(backup), c.backup_after) << "its .bak";
            EXPECT_TRUE(temporary_files().empty());
        }
    }
    if (!exfat_refusal.empty())
        GTEST_SKIP() << "exFAT not tried: " << exfat_refusal;
}

}  // namespace
