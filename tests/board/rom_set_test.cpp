/*
 * Tests how a ROM set, given as a folder or a zip, is verified, identified and loaded, and checks
 * the built-in edition table and the folder-part helper on their own. The fixture tests share a
 * small catalog with matching file contents: they write a set to disk, then pass its path to the
 * functions under test. Successful loads go through expect_loaded, which rebuilds the regions from
 * the table and compares them with the images. Failures are matched against the whole message, so
 * any rewording shows here. Some tests edit the fixture's tables or contents, and must do so
 * before the call that reads them.
 */
#include "rom_set_fixture.h"

#include <sys/stat.h>

#include "core/bus_word.h"

namespace fs = std::filesystem;

namespace {

// The loaded images hold the edition's files where its table puts them.
void expect_loaded(const rom_images& images, const edition_catalog& catalog, int edition,
                   const std::map<std::string, bytes>& set)
{
    const edition_info& info = catalog.editions[edition];
    EXPECT_EQ(images.edition, edition);
    std::vector<bytes> regions;
    // Regions start as 0xFF because bytes that no file covers are expected to read so in the
    // images.
    for (uint32_t size : catalog.region_size)
        regions.emplace_back(size, 0xFF);
    // The file list has no count; an entry with a null name ends it.
    for (const rom_file_entry* f = info.files; f->name; ++f) {
        const bytes& data = set.at(f->name);
        // With swap16 each byte pair trades places: file bytes 0 and 1 land at offset + 1 and
        // offset + 0. Such a file needs an even size, or its last byte would be written one past
        // its end.
        for (size_t i = 0; i < data.size(); ++i)
            regions[f->region][f->offset + (f->swap16 ? i ^ 1 : i)] = data[i];
    }
    // The program image is held as 64-bit words, hence the division by 8. The size is asserted
    // first so that the loop below cannot read past the image.
    ASSERT_EQ(images.program.size(), regions[0].size() / 8);
    for (uint32_t i = 0; i < regions[0].size(); ++i)
        ASSERT_EQ(bus_read8(images.program.data(), i), regions[0][i]) << i;
    // The four-iterator form of std::equal also fails on different lengths, so no separate size
    // check is needed.
    EXPECT_TRUE(std::equal(images.nand.begin(), images.nand.end(), regions[1].begin(), regions[1].end()));
    EXPECT_TRUE(images.sound == regions[2]);
    // The fingerprint is the CRC-32 of the edition's first listed file as it is on disk, before
    // any byte swap.
    EXPECT_EQ(images.fingerprint, crc_of(set.at(info.files[0].name)));
}

TEST(BuiltinEditions, TableHoldsTheThreeSets)
{
    const edition_catalog& table = builtin_editions();
    // Asserted rather than expected, since the loop below looks up indexes 0 to 2 and dereferences
    // the results.
    ASSERT_EQ(table.count, 3);
    EXPECT_EQ(table.region_size[rom_region_program], 0x400000u);
    EXPECT_EQ(table.region_size[rom_region_nand], 0x8400000u);
    EXPECT_EQ(table.region_size[rom_region_sound], 0x800000u);
    const struct {
        const char* id;
        const char* title;
        const char* long_title;
        const char* archive;
        // An index into the same table: tormek10's 0 points at tormek, and -1 stands for no
        // parent.
        int32_t parent;
    } expected[] = {
        {"tormek", "Velantrosque Ver 1.5", "Korvastrel Velantrosque Ver 1.5 (MASTER VER 1.5)", "tormek.zip", -1},
        {"tormek10", "Velantrosque Ver 1.0", "Korvastrel Velantrosque Ver 1.0 (MASTER VER)", "tormek10.zip", 0},
        {"qemvo", "Velantrosque Vask Ormine", "Korvastrel Velantrosque Vask Ormine (VASK ORMINE)", "qemvo.zip", -1},
    };
    for (int e = 0; e < 3; ++e) {
        const edition_info& info = *edition_by_index(e);
        EXPECT_EQ(info.index, e);
        EXPECT_STREQ(info.id, expected[e].id);
        EXPECT_STREQ(info.set_name, expected[e].id);
        EXPECT_STREQ(info.title, expected[e].title);
        EXPECT_STREQ(info.long_title, expected[e].long_title);
        EXPECT_STREQ(info.archive, expected[e].archive);
        EXPECT_EQ(info.parent, expected[e].parent);
        EXPECT_EQ(info.idle_offset, 0x2310u);
        EXPECT_EQ(info.idle_pc, 0x0C1D1346u);
        // Compares addresses: the lookup by id must return the table's own entry, not an equal
        // copy.
        EXPECT_EQ(edition_by_id(expected[e].id), &info);

        // Every file inside its region; the files cover each region exactly.
        std::vector<std::vector<int>> cover;
        // One counter for each MiB of a region, so the 0x8400000-byte NAND region gets 132.
        for (uint32_t size : table.region_size)
            cover.emplace_back(size / 0x100000, 0);
        int count = 0;
        for (const rom_file_entry* f = info.files; f->name; ++f, ++count) {
            // The sum is taken in 64 bits so that a large offset cannot wrap round and pass. It is
            // asserted because the counters below are indexed by it.
            ASSERT_LE(uint64_t(f->offset) + f->size, table.region_size[f->region]) << f->name;
            EXPECT_EQ(f->offset % 0x100000, 0u);
            EXPECT_EQ(f->size % 0x100000, 0u);
            EXPECT_FALSE(f->crc_known) << f->name;
            for (uint32_t mb = f->offset / 0x100000; mb < (f->offset + f->size) / 0x100000; ++mb)
                ++cover[f->region][mb];
        }
        EXPECT_EQ(count, 4);
        // A counter left at 0 is a gap between files, and 2 or more is an overlap.
        for (const auto& region : cover)
            for (int times : region)
                EXPECT_EQ(times, 1) << info.id;
    }
    EXPECT_STREQ(edition_by_index(0)->files[0].name, "tormek_u4");
    EXPECT_STREQ(edition_by_index(1)->files[1].name, "tormek10_u2");
    EXPECT_STREQ(edition_by_index(2)->files[0].name, "u4");
    // Ids are matched with their letter case, and a null id gives null instead of a crash.
    EXPECT_EQ(edition_by_id("Tormek"), nullptr);
    EXPECT_EQ(edition_by_id(nullptr), nullptr);
}

TEST(RomParentDir, TakesTheFolderPart)
{
    // A file directly under the root gives an empty string, not "/", so adding "/" and a name
    // yields a usable path in all three cases.
    EXPECT_EQ(rom_parent_dir("roms/tormek10.zip"), "roms");
    EXPECT_EQ(rom_parent_dir("/tormek10.zip"), "");
    EXPECT_EQ(rom_parent_dir("tormek10.zip"), ".");
}

TEST_F(RomSet, LoadsFromAFolderAndFromAZip)
{
    // Names in other letter case, u24 renamed (found by size and CRC-32).
    std::map<std::string, bytes> folder_set = content[0];
    // extract takes the entry out of the map, so the file is left under its new name only.
    folder_set["ALPHA_U4"] = folder_set.extract("alpha_u4").mapped();
    folder_set["renamed.bin"] = folder_set.extract("u24").mapped();
    const std::string folder = write_folder("alpha", folder_set);

    // Out of order, in a sub-folder, stored and deflated members.
    const bytes& d = content[0]["u24"];
    // Member names are expected to match whatever their folder part, letter case or separator,
    // "\\" included, and the empty folder record "set/" must be passed over.
    std::vector<zip_member> members = {
        {"set/Renamed.BIN", d, true, {}, {}, {}},
        {"set/U23", content[0]["u23"], false, {}, {}, {}},
        {"set/", {}, false, {}, {}, {}},
        {"set\\Alpha_U2", content[0]["alpha_u2"], true, {}, {}, {}},
        {"alpha_u4", content[0]["alpha_u4"], true, {}, {}, {}},
    };
    const std::string zip = at("alpha.zip");
    write_file(zip, make_zip(members));

    for (const std::string& path : {folder, zip}) {
        // The message starts with a marker to show that success leaves it alone, while detected
        // starts non-null to show that success resets it to null.
        std::string message = "untouched";
        const edition_info* detected = &editions[2];
        EXPECT_TRUE(verify_rom_set(catalog, 0, path.c_str(), message, &detected)) << message;
        EXPECT_EQ(message, "untouched");
        EXPECT_EQ(detected, nullptr);
        EXPECT_EQ(detect_edition(catalog, path.c_str()), &editions[0]);

        rom_images images;
        ASSERT_TRUE(load_rom_set(catalog, 0, path.c_str(), images, message)) << message;
        EXPECT_EQ(message, "untouched");
        // Compared with the set under its table names, as expect_loaded looks files up by those,
        // not by the renamed keys.
        expect_loaded(images, catalog, 0, content[0]);
    }
}

TEST_F(RomSet, ProgramWordsHoldTheSwappedBytes)
{
    bytes program(PROGRAM_SIZE, 0);
    for (int i = 0; i < 8; ++i)
        program[i] = uint8_t(0x10 + i);
    content[0]["alpha_u4"] = program;
    // The table's checksum has to follow the new content, or the file would be refused as having a
    // wrong CRC.
    files[0][0].crc32 = crc_of(program);
    const std::string path = write_folder("alpha", content[0]);
    rom_images images;
    std::string message;
    ASSERT_TRUE(load_rom_set(catalog, 0, path.c_str(), images, message)) << message;
    // The lowest address fills the top byte of the word: file bytes 10 11 12 13 are swapped to 11
    // 10 13 12 and read 0x11101312 from the top.
    EXPECT_EQ(images.program[0], 0x1110131215141716u);  // bytes 1, 0, 3, 2, 5, 4, 7, 6
    EXPECT_EQ(images.fingerprint, crc_of(program));
}

TEST_F(RomSet, FilesOutsideTheirRegionAreNotCopied)
{
    const std::string path = write_folder("alpha", content[0]);
    // Only the table changes, after the files are written: u24 fills half the sound region, so
    // from this offset it would end 2 bytes past it.
    files[0][3].offset = SOUND_SIZE / 2 + 2;  // would run past the sound region
    rom_images images;
    std::string message;
    EXPECT_FALSE(load_rom_set(catalog, 0, path.c_str(), images, message));
    EXPECT_EQ(message, "cannot read u24");
    // A failed load leaves no partial data behind, even though u23, listed before u24, fits its
    // place.
    EXPECT_TRUE(images.sound.empty());
    EXPECT_EQ(images.fingerprint, 0u);
}

TEST_F(RomSet, FailuresAreWordedExactly)
{
    std::map<std::string, bytes> short_program = content[0];
    short_program.erase("alpha_u2");
    short_program["alpha_u4"].resize(PROGRAM_SIZE - 2);
    std::map<std::string, bytes> other_sound = content[0];
    // Flipping one bit keeps the size, so only the CRC-32 can give the file away.
    other_sound["u23"][5] ^= 1;
    // Copied after short_program is damaged, so it carries the missing and the short file as well
    // as the changed u23.
    std::map<std::string, bytes> every_fault = short_program;
    every_fault["u23"][5] ^= 1;
    // Alpha's files without the sound pair make up no whole edition, so the Gamma case expects no
    // hint.
    std::map<std::string, bytes> no_sound = content[0];
    no_sound.erase("u23");
    no_sound.erase("u24");
    write_folder("empty", {});
    write_file(at("not-a-zip.zip"), bytes(100, 'z'));
    write_file(at("zero.zip"), {});

    // Beta shares u23 and u24 with Alpha, which is why its case lists only two files as missing.
    const struct {
        int edition;
        std::string path;
        std::string message;
    } cases[] = {
        {0, write_folder("short", short_program), "Alpha (Tavu set 'alpha'): missing alpha_u2; wrong size or CRC: alpha_u4"},
        {0, write_folder("other", other_sound), "Alpha (Tavu set 'alpha'): wrong size or CRC: u23"},
        {0, write_zip("other.zip", other_sound), "Alpha (Tavu set 'alpha'): wrong size or CRC: u23"},
        {0, write_zip("every-fault.zip", every_fault),
         "Alpha (Tavu set 'alpha'): missing alpha_u2; wrong size or CRC: alpha_u4, u23"},
        {0, at("empty"), "Alpha (Tavu set 'alpha'): missing alpha_u4, alpha_u2, u23, u24"},
        {1, write_folder("alpha-files", content[0]),
         "Beta (Tavu set 'beta'): missing beta_u4, beta_u2 - this looks like the set for Alpha"},
        {2, write_zip("no-sound.zip", no_sound), "Gamma (Tavu set 'gamma'): missing u4, u2, u23, u24"},
        // Only a file that cannot be read is one that cannot be opened.
        {0, at("missing.zip"), "cannot open " + at("missing.zip") + ": No such file or directory"},
        {0, at("empty/x.zip"), "cannot open " + at("empty/x.zip") + ": No such file or directory"},
        {0, at("not-a-zip.zip"), "not a zip archive or damaged: " + at("not-a-zip.zip")},
        {0, at("zero.zip"), "not a zip archive or damaged: " + at("zero.zip")},
        {0, "", "cannot open "},
    };
    for (const auto& c : cases) {
        std::string message;
        EXPECT_FALSE(verify_rom_set(catalog, c.edition, c.path.c_str(), message, nullptr)) << c.path;
        // Without the detection the hint is left out.
        const std::string plain = c.message.substr(0, c.message.find(" - this looks"));
        // For a case without a hint, find returns npos and substr keeps the whole text, so plain
        // equals the full message.
        EXPECT_EQ(message, plain);
        const edition_info* detected = nullptr;
        // The same string is passed again with its old text in it, so each failure must replace
        // the message, not add to it.
        EXPECT_FALSE(verify_rom_set(catalog, c.edition, c.path.c_str(), message, &detected));
        EXPECT_EQ(message, c.message);

        rom_images images;
        // No edition has index 9, so a write to the field by a failed load would show.
        images.edition = 9;
        EXPECT_FALSE(load_rom_set(catalog, c.edition, c.path.c_str(), images, message));
        EXPECT_EQ(message, plain);
        EXPECT_EQ(images.edition, 9);  // untouched
    }
    std::string message;
    EXPECT_FALSE(verify_rom_set(catalog, 0, nullptr, message, nullptr));
    EXPECT_EQ(message, "cannot open (none)");
}

TEST_F(RomSet, BorrowsMissingFilesFromTheParentSetBeside)
{
    std::map<std::string, bytes> own = content[1];
    own.erase("u23");
    own.erase("u24");
    // Placed in a sub-folder so that the parent set is looked for beside it, as sets/alpha.zip or
    // sets/alpha.
    const std::string path = write_folder("sets/beta", own);

    std::string message;
    EXPECT_FALSE(verify_rom_set(catalog, 1, path.c_str(), message, nullptr));
    EXPECT_EQ(message, "Beta (Tavu set 'beta'): missing u23, u24");

    for (bool as_zip : {true, false}) {
        // Both forms are removed so that each round can borrow from one of them only.
        fs::remove_all(at("sets/alpha.zip"));
        fs::remove_all(at("sets/alpha"));
        if (as_zip)
            write_zip("sets/alpha.zip", content[0]);
        else
            write_folder("sets/alpha", content[0]);
        rom_images images;
        EXPECT_TRUE(load_rom_set(catalog, 1, path.c_str(), images, message)) << message;
        expect_loaded(images, catalog, 1, content[1]);
    }

    // The parent's zip holds a u23 of other content, which is passed over,
    // and lacks u24, which the parent's folder lends.
    std::map<std::string, bytes> wrong = content[0];
    wrong["u23"][0] ^= 1;
    wrong.erase("u24");
    write_zip("sets/alpha.zip", wrong);
    std::map<std::string, bytes> folder_sound = {{"u24", content[0]["u24"]}};
    // The last round left a complete folder here, whose good u23 would hide the one being tested.
    // A borrowed file that does not match counts as missing, not as wrong.
    fs::remove_all(at("sets/alpha"));
    write_folder("sets/alpha", folder_sound);
    EXPECT_FALSE(verify_rom_set(catalog, 1, path.c_str(), message, nullptr));
    EXPECT_EQ(message, "Beta (Tavu set 'beta'): missing u23");
}

TEST_F(RomSet, TheParentSetIsNotOpenedTwice)
{
    const std::string zip = write_zip("alpha.zip", content[0]);
    // The path given is itself one of the two places searched for the parent, once spelled with
    // "/./", so it must be recognised and not listed again.
    for (const std::string& path : {zip, root + "/./alpha.zip", root + "/alpha"}) {
        const rom_source_list list = build_rom_source_list(catalog, editions[1], path.c_str());
        EXPECT_EQ(list.size(), 2u) << path;
    }
    // The set itself, the parent's zip and the parent's folder make three; this test writes only
    // alpha.zip, so sources are listed without having to exist.
    EXPECT_EQ(build_rom_source_list(catalog, editions[1], at("beta").c_str()).size(), 3u);
    EXPECT_EQ(build_rom_source_list(catalog, editions[0], zip.c_str()).size(), 1u);
}

TEST_F(RomSet, UnknownChecksumsGoByNameAndSize)
{
    // A renamed file is not looked for by content; a file of the right name
    // and size is taken whatever its content.
    std::map<std::string, bytes> renamed = content[2];
    renamed["sound.bin"] = renamed.extract("u24").mapped();
    std::string message;
    EXPECT_FALSE(verify_rom_set(catalog, 2, write_folder("renamed", renamed).c_str(), message, nullptr));
    EXPECT_EQ(message, "Gamma (Tavu set 'gamma'): missing u24");

    std::map<std::string, bytes> other = content[2];
    other["u23"] = pattern_bytes(99, SOUND_SIZE / 2);
    // Two bytes too many make u2 the only fault; the replaced u23 keeps its size and must not be
    // reported.
    other["u2"].resize(NAND_SIZE / 2 + 2);
    const std::string path = write_folder("other", other);
    EXPECT_FALSE(verify_rom_set(catalog, 2, path.c_str(), message, nullptr));
    EXPECT_EQ(message, "Gamma (Tavu set 'gamma'): wrong size or CRC: u2");

    // Cutting the two added bytes restores u2, and the folder written again below replaces the
    // long one.
    other["u2"].resize(NAND_SIZE / 2);
    for (const std::string& p : {write_folder("other", other), write_zip("other.zip", other)}) {
        rom_images images;
        ASSERT_TRUE(load_rom_set(catalog, 2, p.c_str(), images, message)) << message;
        expect_loaded(images, catalog, 2, other);  // the NAND region's second half stays 0xFF
    }
}

}  // namespace
