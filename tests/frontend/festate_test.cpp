// The FESTATE1 container against a byte builder of its own: the writer's
// layout, both versions read, every refusal by its case, and mutations.
#include <zlib.h>

#include <cstring>
#include <ctime>
#include <random>

#include "persist_fixture.h"

namespace {

// A container laid out field by field from the format's table.
struct container_fields {
    // The defaults describe a version 2 file, but fingerprint and payload still have to be filled
    // in, which valid() does.
    uint32_t version = 2;
    std::string id = "test_a";
    std::string version_text = "9.9.9";
    uint32_t fingerprint = 0;
    int64_t save_time = 1700000000;
    uint32_t frames = 77;
    // Written as they stand, without a check against the thumbnail: 2 x 1 goes with two pixels, so
    // a test that changes one side has to change the other too.
    uint16_t width = 2, height = 1;
    std::vector<uint16_t> thumbnail = {0x1234, 0xABCD};
    std::vector<uint8_t> payload;
};

// Writes the low bytes first, whatever the host's byte order: 0x1234 in 2 bytes becomes 34 12.
// Higher bytes that do not fit are dropped, and 8 is the largest count the shift allows.
void append(std::vector<uint8_t>& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; i++)
        out.push_back(uint8_t(value >> (8 * i)));
}
// Fills a field of fixed width: "test_a" in 16 bytes is six characters and ten zeros. Text as long
// as the field or longer is cut and gets no terminator.
void append_text(std::vector<uint8_t>& out, const std::string& text, size_t field)
{
    for (size_t i = 0; i < field; i++)
        out.push_back(i < text.size() ? uint8_t(text[i]) : 0);
}
// Covers everything already in the vector, so it has to be the last thing appended. The sum is
// computed as an argument, before its own four bytes are added.
void append_crc(std::vector<uint8_t>& out) { append(out, crc32(0, out.data(), uInt(out.size())), 4); }

// In version 2 the magic is at 0, the version at 8, the id at 12, the version text at 44, the
// fingerprint at 76, the time at 80, the frames at 88, width and height at 92 and 94, and the
// thumbnail at 96. Then come the payload's length N, the payload and the CRC. The tests below use
// these offsets as plain numbers.
std::vector<uint8_t> build(const container_fields& f)
{
    std::vector<uint8_t> out = {'F', 'E', 'S', 'T', 'A', 'T', 'E', '1'};
    // The narrower id of version 1 moves every later field 16 bytes forward, so its thumbnail
    // starts at 80 instead of 96.
    const size_t id_field = f.version == 1 ? 16 : 32;
    append(out, f.version, 4);
    append_text(out, f.id, id_field);
    append_text(out, f.version_text, 32);
    append(out, f.fingerprint, 4);
    append(out, uint64_t(f.save_time), 8);
    append(out, f.frames, 4);
    append(out, f.width, 2);
    append(out, f.height, 2);
    for (uint16_t p : f.thumbnail)
        append(out, p, 2);
    append(out, f.payload.size(), 4);
    out.insert(out.end(), f.payload.begin(), f.payload.end());
    append_crc(out);
    return out;
}

class Festate : public persist_test {
protected:
    // Takes the fingerprint and the payload from the running test adapter, so the reader accepts
    // the result. Tests change one thing from here, which leaves one cause for a refusal.
    container_fields valid() const
    {
        container_fields f;
        f.fingerprint = test_adapter_fingerprint("test_a");
        f.payload = game_state();
        return f;
    }
    // festate_read's refusal text, or "" when it returned the payload.
    std::string refusal(const std::vector<uint8_t>& bytes, slot_info* slot = nullptr)
    {
        char error[200] = "";
        size_t n = 0;
        const uint8_t* payload = festate_read(bytes.data(), bytes.size(), slot, &n, error, sizeof error);
        if (!payload)
            return error;
        // The payload is not a copy: it points into the caller's bytes, must lie wholly inside
        // them, and lasts only as long as they do.
        EXPECT_GE(payload, bytes.data());
        EXPECT_LE(payload + n, bytes.data() + bytes.size());
        return "";
    }
    // festate_file_head's refusal text on the same bytes as an open file, or "".
    std::string head_refusal(const std::vector<uint8_t>& bytes)
    {
        // The stream is opened for reading only, so nothing is written through the pointer and the
        // const_cast does no harm. If opening fails, the text returned matches no expected reason
        // and the comparison fails.
        FILE* file = fmemopen(const_cast<uint8_t*>(bytes.data()), bytes.size(), "rb");
        if (!file)
            return "(no file)";
        char error[200] = "";
        const bool usable = festate_file_head(file, 0, bytes.size(), nullptr, error, sizeof error);
        std::fclose(file);
        return usable ? "" : error;
    }
};

TEST_F(Festate, WriterLaysOutVersion2WithHalfSizeThumbnail)
{
    steps(3);
    fe.adapter->get_frame_xrgb8888(fe.frame_xrgb);
    // The value is 2^32 + 7, so the stored field has to be 7, as set in the expected fields below.
    fe.frames_played = 0x100000007ull;  // the low 32 bits are stored
    const int64_t before = std::time(nullptr);
    size_t length = 0;
    uint8_t* block = festate_write(&length);
    ASSERT_NE(block, nullptr);
    const std::vector<uint8_t> written(block, block + length);
    // The caller owns the block festate_write returns and frees it; the test works on the copy.
    std::free(block);

    container_fields f = valid();
    f.frames = 7;
    f.width = 160;
    f.height = 120;
    f.thumbnail.clear();
    for (int y = 0; y < 120; y++)
        for (int x = 0; x < 160; x++) {
            // The thumbnail takes every second pixel of every second row without averaging: its
            // pixel (159, 119) is the frame's (318, 238).
            const uint32_t p = test_adapter_pixel(3, 2 * x, 2 * y);
            // Keeps the top 5, 6 and 5 bits of red, green and blue: 0xFF0000 gives 31 << 11, which
            // is 0xF800.
            f.thumbnail.push_back(uint16_t((p >> 19 & 31) << 11 | (p >> 10 & 63) << 5 | (p >> 3 & 31)));
        }
    // 104 is the 96 bytes of fixed fields plus 4 for N and 4 for the CRC; the thumbnail adds
    // 38400.
    ASSERT_EQ(written.size(), size_t(104 + 2 * 160 * 120 + f.payload.size()));
    // The time of writing cannot be known beforehand, so it is taken from the block to let the
    // whole files be compared. The two range checks are what tests the time itself.
    std::memcpy(&f.save_time, written.data() + 80, 8);
    EXPECT_GE(f.save_time, before);
    EXPECT_LE(f.save_time, std::time(nullptr));
    EXPECT_EQ(written, build(f));
    // The corner markers at their places and in RGB565.
    auto thumb = [&](int x, int y) {
        return uint16_t(written[96 + 2 * (y * 160 + x)] | written[97 + 2 * (y * 160 + x)] << 8);
    };
    EXPECT_EQ(thumb(0, 0), 0xF800);
    EXPECT_EQ(thumb(159, 0), 0x07E0);
    EXPECT_EQ(thumb(0, 119), 0x001F);
    EXPECT_EQ(thumb(159, 119), 0xFFFF);
}

TEST_F(Festate, BothVersionsReadAndFillTheSlotEntry)
{
    // The same fields are laid out with either id width, so the reader has to move its offsets by
    // 16 bytes for version 1 to find the time, the frames and the payload.
    for (uint32_t version : {1u, 2u}) {
        SCOPED_TRACE(version);
        container_fields f = valid();
        f.version = version;
        const std::vector<uint8_t> bytes = build(f);
        slot_info slot{};
        char error[200] = "";
        size_t n = 0;
        const uint8_t* payload = festate_read(bytes.data(), bytes.size(), &slot, &n, error, sizeof error);
        ASSERT_NE(payload, nullptr) << error;
        EXPECT_EQ(std::vector<uint8_t>(payload, payload + n), f.payload);
        EXPECT_EQ(slot.saved_time, f.save_time);
        EXPECT_EQ(slot.frames, 77u);
        EXPECT_EQ(slot.thumb_width, 2);
        EXPECT_EQ(slot.thumb_height, 1);
    }
}

TEST_F(Festate, EveryRefusalHasItsOwnReason)
{
    // Builds the file after the change, so its checksum is right and the refusal comes from the
    // changed field.
    auto with = [&](auto change) {
        container_fields f = valid();
        change(f);
        return build(f);
    };
    // Replaces the last four bytes by a fresh CRC of the rest, which lets bytes edited after
    // build() get past the checksum to the later checks.
    auto recrc = [](std::vector<uint8_t> bytes) {
        bytes.resize(bytes.size() - 4);
        append_crc(bytes);
        return bytes;
    };
    std::vector<uint8_t> good = build(valid());
    std::vector<uint8_t> flipped = good;
    // The payload starts at 96 + 4 + 4 = 104, so this byte lies behind the fields and only the
    // checksum can tell that it changed.
    flipped[120] ^= 0x10;
    std::vector<uint8_t> appended = good;
    appended.push_back(0);
    std::vector<uint8_t> bad_magic = good;
    // The checksum is left wrong here too, so the expected reason shows that the magic is checked
    // first.
    bad_magic[7] = '2';
    // N close to 2^32: wraps a 32-bit sum of the lengths.
    std::vector<uint8_t> huge_n = good;
    // The 2 x 1 thumbnail takes 4 bytes, so N follows at 100. It becomes 0xFFFFFFF0; with the
    // other 108 bytes that is 2^32 + 92, which 32 bits would hold as 92, less than the file's
    // size.
    const size_t n_at = 96 + 4;
    huge_n[n_at] = 0xF0, huge_n[n_at + 1] = huge_n[n_at + 2] = huge_n[n_at + 3] = 0xFF;
    std::vector<uint8_t> short_of_n = with([](container_fields& f) { f.payload.clear(); });
    short_of_n.resize(96 + 4 + 2);  // the thumbnail, then two bytes where N would need four
    append_crc(short_of_n);

    // The reason is compared as a whole, so a row also fixes which check speaks first. A known
    // foreign id is shown by its edition's name, an unknown one as stored, and "test_ab" must not
    // pass as "test_a" by its beginning. The 1025 rows carry all their pixels, so it is the size
    // itself that is refused.
    struct case_ {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string reason;
        // clang-format off
    } const cases[] = {
        {"87 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 87), "file is truncated"},
        {"bad magic", bad_magic, "not a save state"},
        {"flipped byte", flipped, "file is damaged (checksum mismatch)"},
        {"appended byte", appended, "file is damaged (checksum mismatch)"},
        {"version 3", with([](container_fields& f) { f.version = 3; }), "unsupported container version 3"},
        {"another edition", with([](container_fields& f) { f.id = "test_b"; }),
         "state belongs to another game or version (Test Edition B)"},
        {"unknown id", with([](container_fields& f) { f.id = "elsewhere"; }),
         "state belongs to another game or version (elsewhere)"},
        {"id with more behind it", with([](container_fields& f) { f.id = "test_ab"; }),
         "state belongs to another game or version (test_ab)"},
        {"another fingerprint", with([](container_fields& f) { f.fingerprint ^= 2; }),
         "state was made with a different ROM revision"},
        {"W 0", with([](container_fields& f) { f.width = 0; f.thumbnail.clear(); }), "file is damaged (thumbnail)"},
        {"H 0", with([](container_fields& f) { f.height = 0; f.thumbnail.clear(); }), "file is damaged (thumbnail)"},
        {"W 1025", with([](container_fields& f) { f.width = 1025; f.thumbnail.assign(1025, 0); }),
         "file is damaged (thumbnail)"},
        {"H 1025", with([](container_fields& f) { f.width = 1; f.height = 1025; f.thumbnail.assign(1025, 0); }),
         "file is damaged (thumbnail)"},
        {"no room for N", short_of_n, "file is damaged (thumbnail)"},
        {"CRC recomputed after appending", recrc([&] { auto b = good; b.insert(b.end() - 4, 9); return b; }()),
         "file is damaged (size mismatch)"},
        {"N near 2^32", recrc(huge_n), "file is damaged (size mismatch)"},
        {"payload check_state refuses", with([](container_fields& f) { f.payload.assign(8, 1); }),
         "This state belongs to another version, ROM revision or build of the runtime."},
    };
    // clang-format on
    for (const case_& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(refusal(c.bytes), c.reason);
        // The head alone tells every refusal but a changed byte's, which needs
        // every byte; a file of a length at odds with its fields it reads to
        // tell its checksum first.
        const bool changed_byte = c.reason == "file is damaged (checksum mismatch)" && c.bytes.size() == good.size();
        // Only the flipped byte keeps the good length and gets past the head; the appended row is
        // one byte longer, and there the head has to report the checksum too.
        EXPECT_EQ(head_refusal(c.bytes), changed_byte ? "" : c.reason);
    }
    // The unchanged bytes must pass both ways; otherwise the refusals above might not come from
    // the changes.
    EXPECT_EQ(refusal(good), "");
    EXPECT_EQ(head_refusal(good), "");
}

TEST_F(Festate, Version2ShorterThanItsFixedFieldsIsTruncated)
{
    // 88 bytes is the least a version 1 file needs (80 + 4 + 4), and version 2 needs 104. The
    // correct CRC matters: at these lengths a wrong one is reported as a checksum mismatch, as the
    // next test expects for 98 and 102 bytes.
    for (size_t length = 88; length <= 103; length++) {
        SCOPED_TRACE(length);
        std::vector<uint8_t> bytes = {'F', 'E', 'S', 'T', 'A', 'T', 'E', '1', 2, 0, 0, 0};
        bytes.resize(length - 4, 0);
        append_crc(bytes);
        EXPECT_EQ(refusal(bytes), "file is truncated");
    }
}

// A file cut short is told as the reader's checks come: shorter than either
// version's fixed fields it is truncated, longer its checksum fails; so by
// the reader, by the kind a save judges a slot's file by and by the head
// the slot list reads, also when the file shrank after its size was taken.
// At its whole length a changed byte is a checksum mismatch.
TEST_F(Festate, FileCutShortIsToldAsTheReaderFindsIt)
{
    const auto kind_reason = [&](const std::vector<uint8_t>& bytes) {
        write_bytes(at("state.fest"), bytes);
        char reason[200] = "";
        // Whatever the reason text, a cut or changed file must be of the kind torn.
        EXPECT_EQ(festate_file_kind(at("state.fest").c_str(), reason, sizeof reason), state_file_kind::torn);
        return std::string(reason);
    };
    // festate_file_head on a file that holds fewer bytes than the size taken.
    const auto shrunk_head_reason = [&](const std::vector<uint8_t>& bytes, size_t taken_size) {
        write_bytes(at("shrunk.fest"), bytes);
        FILE* file = std::fopen(at("shrunk.fest").c_str(), "rb");
        if (!file)
            return std::string("(no file)");
        char error[200] = "";
        // The size passed in is larger than the file, as if it had been measured before the file
        // shrank, so a read inside that size can still come up short.
        const bool usable = festate_file_head(file, 0, taken_size, nullptr, error, sizeof error);
        std::fclose(file);
        return usable ? std::string() : std::string(error);
    };
    const std::string truncated = "file is truncated", damaged = "file is damaged (checksum mismatch)";
    for (const uint32_t version : {1u, 2u}) {
        SCOPED_TRACE(version);
        container_fields fields = valid();
        fields.version = version;
        const std::vector<uint8_t> good = build(fields);
        const size_t thumbnail = version == 1 ? 80 : 96;  // then 4 bytes of it, N, the payload and the CRC
        // Version 1's thumbnail and N end before 88 bytes.
        const bool v1 = version == 1;
        // Below 88 bytes a file is truncated, from there on its checksum is wrong. Cuts at
        // thumbnail + 2 and + 6 are 82 and 86 bytes in version 1 but 98 and 102 in version 2,
        // hence the different reasons. For the payload cut, thumbnail + 8 is where the payload
        // starts and good.size() - thumbnail - 12 is its length, so half of it remains.
        const struct {
            const char* where;
            size_t length;
            std::string reason;
        } cuts[] = {
            {"in the fixed fields", 87, truncated},
            {"in the thumbnail", thumbnail + 2, v1 ? truncated : damaged},
            {"in N", thumbnail + 4 + 2, v1 ? truncated : damaged},
            {"in the payload", thumbnail + 8 + (good.size() - thumbnail - 12) / 2, damaged},
            {"in the checksum", good.size() - 1, damaged},
        };
        for (const auto& cut : cuts) {
            SCOPED_TRACE(cut.where);
            const std::vector<uint8_t> bytes(good.begin(), good.begin() + ptrdiff_t(cut.length));
            EXPECT_EQ(refusal(bytes), cut.reason);
            EXPECT_EQ(kind_reason(bytes), cut.reason);
            EXPECT_EQ(head_refusal(bytes), cut.reason);
        }
        // Cut in N after its whole size was taken: the head finds it short.
        const std::vector<uint8_t> shrunk(good.begin(), good.begin() + ptrdiff_t(thumbnail + 4 + 2));
        EXPECT_EQ(shrunk_head_reason(shrunk, good.size()), damaged);
        std::vector<uint8_t> changed = good;
        // The length stays whole, so only the checksum can tell. The head is not asked, since it
        // does not find a changed byte in a file of full length.
        changed[good.size() / 2] ^= 1;
        EXPECT_EQ(refusal(changed), damaged);
        EXPECT_EQ(kind_reason(changed), damaged);
    }
}

TEST_F(Festate, LongIdIsComparedAsTheWriterStoresIt)
{
    // Static, because the adapter keeps only the pointer and may be used after this function has
    // returned.
    static char long_id[] = "an_edition_id_of_forty_characters_long__";
    fe.working_adapter.id = long_id;
    fe.working_adapter.check_state = nullptr;
    size_t length = 0;
    uint8_t* block = festate_write(&length);
    ASSERT_NE(block, nullptr);
    const std::vector<uint8_t> bytes(block, block + length);
    std::free(block);
    // The id sits at offset 12 in 32 bytes, so 31 of its 40 characters and a terminator fit. The
    // reader has to cut the adapter's id the same way, or it would refuse the file just written.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 12)), std::string(long_id, 31));
    EXPECT_EQ(refusal(bytes), "");
    // The slot folder keeps the whole fingerprint behind the cut id.
    const std::string folder = std::filesystem::path(slot_file(1)).parent_path().filename().string();
    char expected[40];
    // 22 characters of the id, a hyphen and eight hex digits make a name of 31 characters.
    std::snprintf(expected, sizeof expected, "%.22s-%08X", long_id, test_adapter_fingerprint("test_a"));
    EXPECT_EQ(folder, expected);
}

TEST_F(Festate, WithoutFingerprintSlotIsZeroAndUnchecked)
{
    // An adapter may have no fingerprint function. The writer then stores zeros at 76 to 79, the
    // reader accepts any stored value, and the slot folder's name ends in eight zeros.
    fe.working_adapter.rom_fingerprint = nullptr;
    size_t length = 0;
    uint8_t* block = festate_write(&length);
    ASSERT_NE(block, nullptr);
    std::vector<uint8_t> bytes(block, block + length);
    std::free(block);
    EXPECT_EQ(bytes[76] | bytes[77] | bytes[78] | bytes[79], 0);
    container_fields f = valid();
    f.fingerprint = 0x12345678;
    EXPECT_EQ(refusal(build(f)), "");
    EXPECT_EQ(std::filesystem::path(slot_file(0)).parent_path().filename().string(), "test_a-00000000");
}

TEST_F(Festate, ThumbnailTheReaderWouldRefuseFailsTheSave)
{
    // Halved, these widths give 0 and 1025, both of which the reader refuses in the table above.
    // The writer must fail instead, and slot_save must then leave no file behind.
    for (int width : {1, 2050}) {
        SCOPED_TRACE(width);
        fe.working_adapter.width = width;
        size_t length = 0;
        EXPECT_EQ(festate_write(&length), nullptr);
        slot_save(1);
        EXPECT_EQ(toast(), "Save failed: could not serialize the game state");
    }
    EXPECT_FALSE(std::filesystem::exists(slot_file(1)));
}

TEST_F(Festate, MutationsNeverReadOutsideTheData)
{
    const std::vector<uint8_t> good = build(valid());
    // A fixed seed gives the same edits on every run, so a failing round can be repeated.
    std::mt19937 random(25);
    for (int round = 0; round < 3000; round++) {
        std::vector<uint8_t> bytes = good;
        const int edits = 1 + int(random() % 4);
        for (int e = 0; e < edits; e++) {
            // An edit overwrites a byte, sets a new length between 0 and 7 more than the present
            // one, with zeros for added bytes, or inserts a byte.
            switch (random() % 3) {
            case 0: bytes[random() % bytes.size()] = uint8_t(random()); break;
            case 1: bytes.resize(random() % (bytes.size() + 8)); break;
            default: bytes.insert(bytes.begin() + long(random() % bytes.size()), uint8_t(random())); break;
            }
            // The next edit takes a remainder by the size, which must not be zero.
            if (bytes.empty())
                bytes.push_back(0);
        }
        if (random() % 2 && bytes.size() >= 8) {  // past the checksum, to reach the later checks
            bytes.resize(bytes.size() - 4);
            append_crc(bytes);
        }
        // An allocation of exactly the data's size lets a sanitizer notice a read of even one byte
        // too many. Either outcome of the read is fine here, but a payload it returns must still
        // lie inside the bytes.
        std::vector<uint8_t> exact(bytes);  // no slack behind the data for the sanitizers
        exact.shrink_to_fit();
        slot_info slot{};
        (void)refusal(exact, &slot);
    }
}

}  // namespace
