// The dump option: the text of every generated unit written to a folder.
#include <filesystem>

#include "recompiler/recomp_prelude.h"
#include "tests/recompiler/native_fixture.h"
#include "tests/temp_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr uint16_t RTS = 0x000B, NOP = 0x0009;

class RecompDump : public temp_folder_test {
protected:
    void SetUp() override
    {
        temp_folder_test::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so without this
        // check the rest would run although root may not be set up.
        if (HasFatalFailure())
            return;
        folder = root;
        // Each step of 4 places RTS with NOP in its delay slot, so a multiple of 4 in this range
        // starts a complete routine.
        for (uint32_t a = 0; a < 0x100; a += 4) {
            machine.bus.poke(0x8C000000 + a, 2, RTS);
            machine.bus.poke(0x8C000002 + a, 2, NOP);
        }
        machine.rec.attach_memory(machine.desc());
    }
    void dump_into(const std::string& dump_folder)
    {
        machine.rec.options.recomp_dump = true;
        machine.rec.options.recomp_dump_folder = dump_folder;
    }
    void translate(uint32_t address)
    {
        std::string error;
        ASSERT_TRUE(machine.rec.translate_list({address}, error)) << error;
    }
    native_machine machine;
    fs::path folder;
};

TEST_F(RecompDump, EachUnitIsWrittenBeforeItIsCompiled)
{
    dump_into(folder);
    translate(0x8C000000);
    translate(0x8C000010);
    // The number counts installed modules plus units generated before.
    EXPECT_TRUE(fs::exists(folder / "module0.c"));
    // The first unit gets 0 + 0 = 0; the second follows one installed module and one generated
    // unit, so it gets 1 + 1 = 2 and 1 is skipped.
    EXPECT_FALSE(fs::exists(folder / "module1.c"));
    const std::string second = read_text(folder / "module2.c");
    EXPECT_EQ(second.rfind(recomp_prelude, 0), 0u);
    EXPECT_NE(second.find("&&L8C000010,\n"), std::string::npos);
    // c_text_bytes sums both units, so the difference is the length of the second.
    EXPECT_EQ(second.size(), machine.rec.c_text_bytes - read_text(folder / "module0.c").size());
}

TEST_F(RecompDump, MissingFolderIsSkippedSilently)
{
    dump_into(folder / "missing");
    translate(0x8C000000);
    EXPECT_EQ(machine.rec.installed_modules, 1u);
    EXPECT_FALSE(fs::exists(folder / "missing"));
}

TEST_F(RecompDump, EmptyValueMeansTheWorkingFolder)
{
    const fs::path before = fs::current_path();
    fs::current_path(folder);
    dump_into("");
    translate(0x8C000000);
    // Restored before the check, since the working folder belongs to the whole process.
    fs::current_path(before);
    EXPECT_TRUE(fs::exists(folder / "module0.c"));
}

}  // namespace
