#include "rom_set_fixture.h"
#include "tests/ordinary_user.h"
#include "tests/support/failing_allocation.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include <zip.h>

namespace fs = std::filesystem;

namespace {

std::vector<zip_member> members_of(const std::map<std::string, bytes>& set, bool deflate)
{
    std::vector<zip_member> members;
    for (const auto& [name, data] : set)
        members.push_back({name, data, deflate, {}, {}, {}});
    return members;
}

zip_member& member(std::vector<zip_member>& members, const std::string& name)
{
    for (zip_member& m : members)
        if (m.name == name)
            return m;
    throw std::runtime_error("no member " + name);
}

// Damaged archives never crash or over-allocate: either the archive does not
// open, or its directory passes and the load fails on the damaged file.
TEST_F(RomSet, DamagedArchivesAreRefused)
{
    const bytes good = make_zip(members_of(content[0], true));
    bytes lying_directory = good;
    // The end record places the directory beyond the end of the file.
    lying_directory[lying_directory.size() - 6] = 0xF0;

    struct damage {
        std::string name;
        int edition;
        std::function<void(std::vector<zip_member>&)> change;
        std::string verify_message;  // empty: verification passes
        std::string load_message;
    };
    const std::vector<damage> cases = {
        {"short-data", 0,
         [&](auto& m) {
             member(m, "alpha_u2").data.resize(NAND_SIZE - 16);
             member(m, "alpha_u2").stated_size = NAND_SIZE;
             member(m, "alpha_u2").stated_crc = crc_of(content[0]["alpha_u2"]);
         },
         "", "cannot read alpha_u2: shorter than its stated size"},
        {"long-data", 0,
         [&](auto& m) {
             member(m, "u23").data.resize(SOUND_SIZE / 2 + 16);
             member(m, "u23").stated_size = SOUND_SIZE / 2;
             member(m, "u23").stated_crc = crc_of(content[0]["u23"]);
         },
         "", "cannot read u23: longer than its stated size"},
        {"corrupt-stored", 0,
         [&](auto& m) {
             member(m, "alpha_u4").deflate = false;
             member(m, "alpha_u4").flip_byte = 100;
         },
         "", "cannot read alpha_u4: wrong CRC"},
        {"corrupt-deflated", 0, [&](auto& m) { member(m, "alpha_u4").flip_byte = 40; }, "",
         "cannot read alpha_u4: wrong CRC"},
        // A stored member's data of another size than its headers say.
        {"short-stored", 0,
         [&](auto& m) {
             member(m, "alpha_u4").deflate = false;
             member(m, "alpha_u4").data.resize(PROGRAM_SIZE - 16);
             member(m, "alpha_u4").stated_size = PROGRAM_SIZE;
             member(m, "alpha_u4").stated_crc = crc_of(content[0]["alpha_u4"]);
         },
         "", "cannot read alpha_u4: shorter than its stated size"},
        {"long-stored", 0,
         [&](auto& m) {
             member(m, "u24").deflate = false;
             member(m, "u24").data.resize(SOUND_SIZE / 2 + 16);
             member(m, "u24").stated_size = SOUND_SIZE / 2;
             member(m, "u24").stated_crc = crc_of(content[0]["u24"]);
         },
         "", "cannot read u24: longer than its stated size"},
        // The checksum is unknown to the table, so only the directory's own
        // CRC-32 shows the damage.
        {"corrupt-unknown-crc", 2,
         [&](auto& m) {
             member(m, "u2").deflate = false;
             member(m, "u2").flip_byte = 7;
         },
         "", "cannot read u2: wrong CRC"},
        {"zip64-size", 0, [&](auto& m) { member(m, "alpha_u2").stated_size = (uint64_t(1) << 32) + NAND_SIZE; },
         "Alpha (Tavu set 'alpha'): alpha_u2: too large (" + std::to_string((uint64_t(1) << 32) + NAND_SIZE)
             + " bytes)",
         ""},
    };
    for (const damage& c : cases) {
        std::vector<zip_member> members = members_of(content[c.edition], true);
        c.change(members);
        const std::string path = at(c.name + ".zip");
        write_file(path, make_zip(members));

        std::string message;
        const bool verified = verify_rom_set(catalog, c.edition, path.c_str(), message, nullptr);
        EXPECT_EQ(verified, c.verify_message.empty()) << c.name;
        if (!verified) {
            EXPECT_EQ(message, c.verify_message) << c.name;
            continue;
        }
        rom_images images;
        EXPECT_FALSE(load_rom_set(catalog, c.edition, path.c_str(), images, message)) << c.name;
        EXPECT_EQ(message, c.load_message) << c.name;
        EXPECT_TRUE(images.program.empty() && images.nand.empty() && images.sound.empty()) << c.name;
    }

    const struct {
        std::string name;
        bytes data;
    } unreadable[] = {
        {"truncated", bytes(good.begin(), good.begin() + good.size() / 2)},
        {"tail-only", bytes(good.end() - 30, good.end())},
        {"lying-directory", lying_directory},
        {"noise", pattern_bytes(42, 5000)},
    };
    for (const auto& c : unreadable) {
        const std::string path = at(c.name + ".zip");
        write_file(path, c.data);
        std::string message;
        EXPECT_FALSE(verify_rom_set(catalog, 0, path.c_str(), message, nullptr)) << c.name;
        EXPECT_EQ(message, "not a zip archive or damaged: " + path) << c.name;
    }
}

// A member that cannot be read is named with the cause: a method the zip
// reader lacks or an encryption, when the directory is read, and damage
// when the member is, the load stopping at the first such member.
TEST_F(RomSet, UnreadableMembersAreNamedWithTheirCause)
{
    const auto method = [](uint16_t id) { return [id](zip_member& m) { m.stated_method = id; }; };
    // WinZip AES: method 99 standing for the real one in an extra field.
    bytes aes_extra = {0x01, 0x99, 7, 0, 2, 0, 'A', 'E', 3, 8, 0};
    const std::string prefix = "Alpha (Tavu set 'alpha'): ";
    struct unreadable {
        std::string name;
        std::vector<std::pair<std::string, std::function<void(zip_member&)>>> changes;
        std::string message;
    };
    std::vector<unreadable> cases = {
        {"deflate64", {{"alpha_u4", method(9)}}, prefix + "alpha_u4: compression method not supported (Deflate64)"},
        {"zipcrypto",
         {{"alpha_u4", [](zip_member& m) { m.stated_flags = 1; }}},
         prefix + "alpha_u4: encrypted (not supported)"},
        {"aes",
         {{"alpha_u4",
           [&](zip_member& m) {
               m.stated_method = 99;
               m.stated_flags = 1;
               m.stated_extra = aes_extra;
           }}},
         prefix + "alpha_u4: encrypted (not supported)"},
        {"damaged-deflate", {{"u23", [](zip_member& m) { m.flip_byte = 0; }}}, "cannot read u23: damaged data"},
        {"damaged-nand", {{"alpha_u2", [](zip_member& m) { m.flip_byte = 0; }}}, "cannot read alpha_u2: damaged data"},
        {"cut-deflate",
         {{"u23",
           [](zip_member& m) {
               m.stated_size = m.data.size();
               m.stated_crc = crc_of(m.data);
               m.data = zip_detail::raw_deflate(m.data);
               m.data.resize(m.data.size() / 2);
               m.stated_method = 8;
           }}},
         "cannot read u23: damaged data"},
        {"several",
         {{"alpha_u4", method(9)},
          {"u23", [](zip_member& m) { m.flip_byte = 0; }},
          {"u24",
           [](zip_member& m) {
               m.deflate = false;
               m.flip_byte = 5;
           }}},
         // Refused on reading the directory, so the damage is never reached.
         prefix + "alpha_u4: compression method not supported (Deflate64)"},
        {"damaged-and-wrong",
         {{"u23", [](zip_member& m) { m.flip_byte = 0; }},
          {"u24",
           [](zip_member& m) {
               m.deflate = false;
               m.flip_byte = 5;
           }}},
         // The load stops at the first file it cannot read.
         "cannot read u23: damaged data"},
    };
    // LZMA is refused only where the zip reader lacks it.
    if (!zip_compression_method_supported(ZIP_CM_LZMA, 0))
        cases.push_back({"lzma",
                         {{"alpha_u4", method(ZIP_CM_LZMA)}},
                         prefix + "alpha_u4: compression method not supported (LZMA)"});
    for (const unreadable& c : cases) {
        std::vector<zip_member> members = members_of(content[0], true);
        for (const auto& [name, change] : c.changes)
            change(member(members, name));
        const std::string path = at(c.name + ".zip");
        write_file(path, make_zip(members));
        std::string message;
        rom_images images;
        EXPECT_FALSE(load_rom_set(catalog, 0, path.c_str(), images, message)) << c.name;
        EXPECT_EQ(message, c.message) << c.name;
    }

    // A member the zip reader decodes itself: whole it loads, damaged it is
    // named so, and so is one whose stream ends before the size its headers
    // state (the reader finds the checksum wrong first).
    if (!zip_compression_method_supported(ZIP_CM_BZIP2, 1))
        GTEST_SKIP() << "the zip reader lacks bzip2";
    const std::string bzip2 = at("bzip2.zip");
    const auto write_bzip2 = [&](const std::map<std::string, bytes>& set) {
        zip_t* writing = zip_open(bzip2.c_str(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
        ASSERT_NE(writing, nullptr);
        for (const auto& [name, data] : set) {
            const zip_int64_t index =
                zip_file_add(writing, name.c_str(), zip_source_buffer(writing, data.data(), data.size(), 0), 0);
            ASSERT_GE(index, 0);
            ASSERT_EQ(zip_set_file_compression(writing, zip_uint64_t(index), ZIP_CM_BZIP2, 0), 0);
        }
        ASSERT_EQ(zip_close(writing), 0);
    };
    const auto read_archive = [&] {
        std::ifstream in(bzip2, std::ios::binary);
        return bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    write_bzip2(content[0]);
    std::string message;
    rom_images images;
    ASSERT_TRUE(load_rom_set(catalog, 0, bzip2.c_str(), images, message)) << message;
    EXPECT_EQ(images.sound, [&] {
        bytes sound = content[0]["u23"];
        sound.insert(sound.end(), content[0]["u24"].begin(), content[0]["u24"].end());
        for (size_t i = 0; i + 1 < sound.size(); i += 2)
            std::swap(sound[i], sound[i + 1]);
        return sound;
    }());

    bytes archive = read_archive();
    // Each member's stream starts "BZh"; the first is alpha_u2's, the first name in order.
    const std::string magic = "BZh";
    const auto stream = std::search(archive.begin(), archive.end(), magic.begin(), magic.end());
    ASSERT_NE(stream, archive.end());
    stream[200] ^= 0xFF;
    write_file(bzip2, archive);
    EXPECT_FALSE(load_rom_set(catalog, 0, bzip2.c_str(), images, message));
    EXPECT_EQ(message, "cannot read alpha_u2: damaged data");

    // u23 cut by 16 bytes, its headers stating the whole file's size and CRC-32.
    std::map<std::string, bytes> cut = content[0];
    cut["u23"].resize(cut["u23"].size() - 16);
    write_bzip2(cut);
    archive = read_archive();
    const auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++)
            archive.at(at + i) = uint8_t(v >> 8 * i);
    };
    const std::string name = "u23";
    int restated = 0;
    for (size_t at = 0; at + 46 + name.size() <= archive.size(); at++) {
        const bool local = std::memcmp(&archive[at], "PK\3\4", 4) == 0;
        const bool central = std::memcmp(&archive[at], "PK\1\2", 4) == 0;
        const size_t name_at = at + (local ? 30 : 46), length_at = at + (local ? 26 : 28);
        if ((local || central) && archive[length_at] == name.size() && archive[length_at + 1] == 0
            && std::equal(name.begin(), name.end(), archive.begin() + long(name_at))) {
            put32(at + (local ? 14 : 16), crc_of(content[0]["u23"]));
            put32(at + (local ? 22 : 24), uint32_t(content[0]["u23"].size()));
            restated++;
        }
    }
    ASSERT_EQ(restated, 2) << "the local header and the directory's record";
    write_file(bzip2, archive);
    ASSERT_TRUE(verify_rom_set(catalog, 0, bzip2.c_str(), message, nullptr)) << message;
    EXPECT_FALSE(load_rom_set(catalog, 0, bzip2.c_str(), images, message));
    EXPECT_EQ(message, "cannot read u23: shorter than its stated size");
}

TEST_F(RomSet, SpecialAndHugeFilesAreNamedForWhatTheyAre)
{
    // In a folder, each under a needed name in place of the file: never
    // blocked on or read, and named with why it cannot be taken.
    const std::string dir = write_folder("alpha", content[0]);
    const std::string u4 = dir + "/alpha_u4";
    const auto replace = [&](const std::string& name) {
        fs::remove_all(dir + "/" + name);
        return dir + "/" + name;
    };
    const struct {
        const char* what;
        std::function<void()> make;
        std::string told;
    } members[] = {
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(replace("alpha_u4").c_str(), 0600), 0); }, "alpha_u4: not a regular file"},
        {"a folder", [&] { fs::create_directory(replace("alpha_u4")); }, "alpha_u4: not a regular file"},
        {"a device", [&] { fs::create_symlink("/dev/zero", replace("alpha_u4")); }, "alpha_u4: not a regular file"},
        {"a link loop", [&] { fs::create_symlink("alpha_u4", replace("alpha_u4")); },
         "alpha_u4: Too many levels of symbolic links"},
        {"a broken link", [&] { fs::create_symlink("nowhere", replace("alpha_u4")); }, "alpha_u4: broken link"},
        {"a sparse file of 100 GiB",
         [&] {
             std::ofstream(replace("alpha_u4")).close();
             fs::resize_file(u4, uint64_t(100) << 30);
         },
         "alpha_u4: too large (107374182400 bytes)"},
        {"another letter case",
         [&] {
             fs::remove(u4);
             ASSERT_EQ(mkfifo(replace("ALPHA_U4").c_str(), 0600), 0);
         },
         "ALPHA_U4: not a regular file"},
    };
    for (const auto& m : members) {
        SCOPED_TRACE(m.what);
        m.make();
        std::string message;
        EXPECT_FALSE(verify_rom_set(catalog, 0, dir.c_str(), message, nullptr));
        EXPECT_EQ(message, "Alpha (Tavu set 'alpha'): " + m.told);
        rom_images images;
        EXPECT_FALSE(load_rom_set(catalog, 0, dir.c_str(), images, message));
        fs::remove_all(u4);
        fs::remove_all(dir + "/ALPHA_U4");
        write_file(u4, content[0]["alpha_u4"]);
    }

    // Beside files missing and of the wrong size, which keep their lists.
    fs::remove(replace("u24"));
    write_file(dir + "/u23", bytes(10));
    ASSERT_EQ(mkfifo(replace("alpha_u4").c_str(), 0600), 0);
    fs::create_directory(replace("alpha_u2"));
    std::string message;
    EXPECT_FALSE(verify_rom_set(catalog, 0, dir.c_str(), message, nullptr));
    EXPECT_EQ(message, "Alpha (Tavu set 'alpha'): missing u24; wrong size or CRC: u23; alpha_u4: not a regular file; "
                       "alpha_u2: not a regular file");

    // In an archive: a folder record under a needed name, and a member far
    // larger than any file of the set.
    std::vector<zip_member> zipped = members_of(content[0], true);
    zip_member& folder_record = member(zipped, "alpha_u4");
    folder_record.name = "set/alpha_u4/";
    folder_record.data.clear();
    member(zipped, "u23").stated_size = uint64_t(100) << 30;
    const std::string zip_path = at("alpha.zip");
    write_file(zip_path, make_zip(zipped));
    EXPECT_FALSE(verify_rom_set(catalog, 0, zip_path.c_str(), message, nullptr));
    EXPECT_EQ(message, "Alpha (Tavu set 'alpha'): alpha_u4: not a regular file; u23: too large (107374182400 bytes)");

    // As the set itself: a FIFO, a device and an archive over 512 MiB.
    const std::string fifo = at("set.zip");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string huge = at("huge.zip");
    write_file(huge, make_zip(members_of(content[0], true)));
    fs::resize_file(huge, 600u << 20);
    const std::pair<std::string, const char*> sets[] = {
        {fifo, "not a regular file"}, {"/dev/zero", "not a regular file"}, {huge, "larger than 512 MiB"}};
    for (const auto& [path, reason] : sets) {
        EXPECT_FALSE(verify_rom_set(catalog, 0, path.c_str(), message, nullptr));
        EXPECT_EQ(message, "cannot open " + path + ": " + reason);
    }
}

// A file the user may not read is named so; root is never refused one, so
// the check runs as an ordinary user.
TEST_F(RomSet, AnUnreadableFileIsNamedSo)
{
    const std::string dir = write_folder("alpha", content[0]);
    fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read
                              | fs::perms::others_exec);
    fs::permissions(dir + "/alpha_u4", fs::perms::none);
    const std::optional<std::string> message = as_ordinary_user([&] {
        std::string told;
        verify_rom_set(catalog, 0, dir.c_str(), told, nullptr);
        return told;
    });
    if (!message)
        GTEST_SKIP() << "no ordinary user to run as";
    EXPECT_EQ(*message, "Alpha (Tavu set 'alpha'): alpha_u4: Permission denied");
}

}  // namespace

// Running out of memory at any allocation or mapping of a load, zip or
// folder, reaches the caller as std::bad_alloc; it is never reported as a
// file that cannot be opened or read.
TEST_F(RomSet, RunningOutOfMemoryIsNotBlamedOnTheFiles)
{
    if (!failing_allocation::covers_malloc)
        GTEST_SKIP() << "the sanitizer keeps malloc";
    const std::string sets[] = {write_zip("alpha.zip", content[0]), write_folder("alpha", content[0])};
    struct kind_case {
        failing_allocation::counted counted;
        int64_t at_least;  // allocations a load makes of the kind
    };
    for (const kind_case kind : {kind_case{failing_allocation::everything, 11}, {failing_allocation::mappings, 2}})
        for (const std::string& path : sets) {
            int64_t nth = 0;
            for (;; ++nth) {
                bool loaded = false, threw = false;
                std::string message;
                rom_images images;
                {
                    failing_allocation fail(nth, kind.counted);
                    try {
                        loaded = load_rom_set(catalog, 0, path.c_str(), images, message);
                    } catch (const std::bad_alloc&) {
                        threw = true;
                    }
                    if (!fail.fired())
                        break;
                }
                EXPECT_TRUE(threw || loaded) << path << ", allocation " << nth << ": " << message;
            }
            EXPECT_GE(nth, kind.at_least) << path;
        }
}
