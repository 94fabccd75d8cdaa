// NVRAM files: when they are written and left alone, the restore at load,
// refused files kept aside, failed writes retried.
#include <sys/stat.h>

#include "persist_fixture.h"
#include "tests/no_free_descriptors.h"

namespace {

class NvramFiles : public persist_test {
protected:
    std::string nvram_file(const char* id = "test_a") const
    {
        char name[64];
        std::snprintf(name, sizeof name, "%s-%08X.nv", id, test_adapter_fingerprint(id));
        return at(std::string("nvram/") + name);
    }
    struct file_identity {
        ino_t inode;
        timespec modified;
        bool operator==(const file_identity& o) const
        {
            return inode == o.inode && modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
        }
    };
    file_identity identity(const std::string& path) const
    {
        struct stat s {};
        EXPECT_EQ(stat(path.c_str(), &s), 0);
        return {s.st_ino, s.st_mtim};
    }
    void block_writes(const std::string& path) const
    {
        std::filesystem::remove(path);
        std::filesystem::create_directories(path + "/x");  // the new file cannot take its name
    }
};

TEST_F(NvramFiles, FirstWrittenAtFrame120ThenOnlyWhenChanged)
{
    steps(119);
    EXPECT_FALSE(std::filesystem::exists(nvram_file()));
    test_adapter_clear_calls();
    step();
    ASSERT_TRUE(std::filesystem::exists(nvram_file()));
    EXPECT_EQ(read_text(nvram_file()), std::string("TNVR\0\0\0\0", 8));
    const std::vector<std::string>& calls = test_adapter_calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "nvram_save 138416648"), calls.end());

    const file_identity first = identity(nvram_file());
    steps(240);
    EXPECT_EQ(identity(nvram_file()), first);
    test_adapter_touch_nvram();
    steps(120);
    EXPECT_EQ(read_text(nvram_file()), std::string("TNVR\1\0\0\0", 8));

    // The next load of the ROM takes it back.
    configure({});
    EXPECT_EQ(test_adapter_state().nvram_counter, 1u);
    EXPECT_TRUE(logged("NVRAM restored from " + nvram_file()));
}

TEST_F(NvramFiles, LoadingAnotherRomWritesTheOldGamesFileFirst)
{
    steps(120);
    test_adapter_touch_nvram();
    steps(10);
    ASSERT_EQ(rom_load(at("test_a.rom").c_str()), 1);
    EXPECT_EQ(read_text(nvram_file()), std::string("TNVR\1\0\0\0", 8));
    EXPECT_EQ(test_adapter_state().nvram_counter, 1u);  // and the new load took it back
}

TEST_F(NvramFiles, MissingFolderIsMadeAndAnAdapterWithoutNvramMakesNone)
{
    steps(120);
    std::filesystem::remove_all(at("nvram"));
    test_adapter_touch_nvram();
    steps(120);
    EXPECT_TRUE(std::filesystem::exists(nvram_file()));

    std::filesystem::remove_all(at("nvram"));
    fe.working_adapter.nvram_save = nullptr;
    steps(240);
    nvram_file_save();
    EXPECT_FALSE(std::filesystem::exists(at("nvram")));
}

TEST_F(NvramFiles, RefusedFileIsKeptAsideBeforeItIsReplaced)
{
    std::filesystem::create_directories(at("nvram"));
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        const std::string refused = "TNVR" + std::string(96, char('a' + round));
        write_text(nvram_file(), refused);
        configure({});
        EXPECT_TRUE(logged("NVRAM file " + nvram_file() + " ignored (unexpected size 100)"));
        EXPECT_EQ(read_text(nvram_file()), refused);
        steps(120);
        EXPECT_EQ(read_text(nvram_file() + ".rejected"), refused);
        EXPECT_TRUE(logged("NVRAM file " + nvram_file() + " kept as " + nvram_file() + ".rejected"));
        EXPECT_EQ(read_text(nvram_file()).size(), 8u);
    }
}

// A file that is no regular file or too large for any NVRAM block is refused
// before it is read, one without the magic is named as no NVRAM file; each
// is kept aside, when it is a file, before the game's own NVRAM is saved.
TEST_F(NvramFiles, OddFilesAreRefusedWithTheirReason)
{
    std::filesystem::create_directories(at("nvram"));
    for (const odd_case& c : odd_cases) {
        SCOPED_TRACE(c.name);
        place_odd_file(c.kind, nvram_file(), ADAPTER_NVRAM_CAPACITY);
        std::filesystem::remove(nvram_file() + ".rejected");
        log_open(at("frontend.log").c_str());
        test_adapter_clear_calls();
        configure({});
        if (c.reason) {
            EXPECT_TRUE(logged_starting("NVRAM file " + nvram_file() + " not restored: " + c.reason));
            const std::vector<std::string>& calls = test_adapter_calls();
            EXPECT_EQ(std::find_if(calls.begin(), calls.end(),
                                   [](const std::string& call) { return call.rfind("nvram_load", 0) == 0; }),
                      calls.end());
        } else {
            EXPECT_TRUE(logged("NVRAM file " + nvram_file() + " ignored: not an NVRAM file"));
        }
        if (c.kind != odd_file::folder) {
            steps(120);
            EXPECT_TRUE(std::filesystem::is_symlink(nvram_file() + ".rejected")
                        || std::filesystem::exists(nvram_file() + ".rejected"));
            EXPECT_EQ(read_text(nvram_file()).size(), 8u);
        }
    }
}

// A good file that could not be read or taken for a passing cause (no free
// descriptor, memory) is told and left as it is: it is neither kept aside nor
// written over that run, whatever the game does to its NVRAM, and the next
// load takes it.
TEST_F(NvramFiles, FileNotTakenForAPassingCauseIsToldAndLeftAsItIs)
{
    std::filesystem::create_directories(at("nvram"));
    const std::string good("TNVR\5\0\0\0", 8);
    const struct {
        const char* name;
        bool out_of_memory;
        const char* reason;
    } cases[] = {
        {"no free descriptor", false, "Too many open files"},
        {"board out of memory", true, "out of memory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_text(nvram_file(), good);
        test_adapter_config config;
        config.nvram_load_out_of_memory = c.out_of_memory;
        configure(config);
        if (!c.out_of_memory) {
            no_free_descriptors cannot_open;
            nvram_file_restore();
        }
        const file_identity before = identity(nvram_file());
        EXPECT_TRUE(logged("NVRAM file " + nvram_file() + " not restored: " + c.reason));
        EXPECT_STREQ(fe.toast_text, (std::string("NVRAM not saved this run: ") + path_basename(nvram_file().c_str())
                                     + " could not be read: " + c.reason)
                                        .c_str());
        test_adapter_touch_nvram();
        steps(240);
        nvram_file_save();
        EXPECT_EQ(identity(nvram_file()), before);
        EXPECT_EQ(read_text(nvram_file()), good);
        EXPECT_FALSE(std::filesystem::exists(nvram_file() + ".rejected"));
    }
    configure({});
    EXPECT_TRUE(logged("NVRAM restored from " + nvram_file()));
}

// A failing write is logged each time and told once for each cause in a row.
TEST_F(NvramFiles, FailedWritesAreToldOncePerCause)
{
    auto toasts = [&] {
        int n = 0;
        for (const std::string& m : log_messages())
            n += m.rfind("NVRAM not saved: ", 0) == 0;
        return n;
    };
    block_writes(nvram_file());
    for (int i = 0; i < 2; i++) {
        test_adapter_touch_nvram();
        steps(120);
    }
    EXPECT_STREQ(fe.toast_text, "NVRAM not saved: Is a directory");
    EXPECT_EQ(toasts(), 1);
    std::filesystem::remove_all(at("nvram"));
    write_text(at("nvram"), "a file where the folder belongs");
    steps(120);
    EXPECT_STREQ(fe.toast_text, "NVRAM not saved: Not a directory");
    EXPECT_EQ(toasts(), 2);
    std::filesystem::remove(at("nvram"));
    steps(120);
    EXPECT_TRUE(std::filesystem::exists(nvram_file()));
    block_writes(nvram_file());
    test_adapter_touch_nvram();
    steps(120);
    EXPECT_EQ(toasts(), 3) << "a cause is told again after a good write";
    int failures = 0;
    for (const std::string& m : log_messages())
        failures += m == "NVRAM save failed: " + nvram_file();
    EXPECT_EQ(failures, 4);
}

TEST_F(NvramFiles, FailedWriteIsRetriedAtTheNextOccasion)
{
    steps(120);
    test_adapter_touch_nvram();
    {
        no_free_descriptors cannot_open;
        steps(120);
    }
    EXPECT_TRUE(logged("NVRAM save failed: " + nvram_file()));
    EXPECT_EQ(read_text(nvram_file()), std::string("TNVR\0\0\0\0", 8));
    // The board took the failed save for done; the file is written all the same.
    steps(120);
    EXPECT_EQ(read_text(nvram_file()), std::string("TNVR\1\0\0\0", 8));
}

}  // namespace
