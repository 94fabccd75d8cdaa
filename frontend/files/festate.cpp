#include "frontend/files/festate.h"

#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "frontend/base/frontend_state.h"
#include "frontend/base/little_endian.h"
#include "platform/deflate_stream.h"
#include "platform/file_read.h"
#include "platform/paths.h"

namespace {

constexpr char magic[8] = {'F', 'E', 'S', 'T', 'A', 'T', 'E', '1'};
constexpr uint32_t VERSION_WRITTEN = 2;
constexpr size_t THUMBNAIL_SIDE_MAX = 1024;

// Where the fields stand in each version: everything behind the game id
// moves with its size.
struct container_layout {
    size_t id_size;
    size_t fingerprint, save_time, frames, width, height, thumbnail;
};
constexpr container_layout layout_for(size_t id_size)
{
    const size_t version_text = 12 + id_size;
    const size_t fingerprint = version_text + 32;
    return {id_size,          fingerprint,      fingerprint + 4, fingerprint + 12,
            fingerprint + 16, fingerprint + 18, fingerprint + 20};
}
constexpr container_layout layout_v1 = layout_for(16);
constexpr container_layout layout_v2 = layout_for(32);
constexpr size_t SHORTEST_V1 = 88;  // no container of either version is shorter
constexpr size_t SHORTEST_V2 = layout_v2.thumbnail + 8;

bool known_version(uint32_t version) { return version == 1 || version == 2; }

uint16_t rgb565(uint32_t pixel)
{
    return uint16_t(((pixel >> 19) & 0x1F) << 11 | ((pixel >> 10) & 0x3F) << 5 | ((pixel >> 3) & 0x1F));
}

// The name of the set's edition with this id, else the id itself.
const char* edition_name_for(const char* id)
{
    if (fe.set)
        for (int32_t i = 0; i < fe.set->count; i++)
            if (std::strcmp(fe.set->adapters[i].id, id) == 0)
                return fe.set->adapters[i].name;
    return id;
}

// The stored id (text up to its first NUL or the field's end) names the
// working adapter: its id whole, or cut as a writer of this field stores it.
bool same_game(const char* stored, size_t field_size)
{
    const char* id = fe.adapter->id ? fe.adapter->id : "";
    const size_t stored_length = std::strlen(stored);
    const size_t id_length = std::strlen(id);
    if (stored_length == id_length && std::memcmp(stored, id, id_length) == 0)
        return true;
    return id_length >= field_size && stored_length == field_size - 1 && std::memcmp(stored, id, stored_length) == 0;
}

void make_thumbnail_texture(slot_info* slot, const uint8_t* pixels, int32_t w, int32_t h)
{
    if (slot->thumbnail)
        SDL_DestroyTexture(slot->thumbnail);
    slot->thumbnail = SDL_CreateTexture(fe.renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STATIC, w, h);
    // The words are little-endian, as the host's are.
    if (slot->thumbnail)
        SDL_UpdateTexture(slot->thumbnail, nullptr, pixels, 2 * w);
}

// The payload's first bytes that the board's check is given when the
// container is judged from its head: the check judges the block's header.
constexpr size_t PAYLOAD_HEAD_SIZE = 4096;

bool fail_with(char* error, size_t error_size, const char* reason)
{
    std::snprintf(error, error_size, "%s", reason);
    return false;
}

// What the fixed fields say of a container, once they are found sound.
struct container_fields {
    const container_layout* at;
    uint64_t width, height;
    uint64_t thumbnail_end;  // where N stands
};

// Every check of the fixed fields but the checksum, on a container of length
// bytes whose first min(length, FESTATE_HEAD_SIZE) bytes are at data: the
// length, magic, version, game, ROM revision and thumbnail size. *by_length,
// when given, is set for a refusal of a length at odds with the fields
// (shorter than version 2's fixed fields, or no room for N behind the
// thumbnail).
bool check_fields(const uint8_t* data, uint64_t length, container_fields* f, char* error, size_t error_size,
                  bool* by_length = nullptr)
{
    if (length < SHORTEST_V1)
        return fail_with(error, error_size, "file is truncated");
    if (std::memcmp(data, magic, sizeof magic) != 0)
        return fail_with(error, error_size, "not a save state");
    const uint32_t version = get_le32(data + 8);
    if (!known_version(version)) {
        std::snprintf(error, error_size, "unsupported container version %u", unsigned(version));
        return false;
    }
    if (version == 2 && length < SHORTEST_V2) {
        if (by_length)
            *by_length = true;
        return fail_with(error, error_size, "file is truncated");
    }
    const container_layout& at = version == 1 ? layout_v1 : layout_v2;

    char stored_id[33] = "";
    std::memcpy(stored_id, data + 12, at.id_size);
    if (!same_game(stored_id, at.id_size)) {
        std::snprintf(error, error_size, "state belongs to another game or version (%s)", edition_name_for(stored_id));
        return false;
    }
    const game_adapter* a = fe.adapter;
    if (a->rom_fingerprint && a->rom_fingerprint() != get_le32(data + at.fingerprint))
        return fail_with(error, error_size, "state was made with a different ROM revision");

    // Lengths in 64 bits: a forged N near 2^32 must not wrap.
    const uint64_t w = get_le16(data + at.width), h = get_le16(data + at.height);
    const uint64_t thumbnail_end = at.thumbnail + 2 * w * h;
    if (w < 1 || h < 1 || w > THUMBNAIL_SIDE_MAX || h > THUMBNAIL_SIDE_MAX)
        return fail_with(error, error_size, "file is damaged (thumbnail)");
    if (length - 4 < thumbnail_end + 4) {
        if (by_length)
            *by_length = true;
        return fail_with(error, error_size, "file is damaged (thumbnail)");
    }
    *f = {&at, w, h, thumbnail_end};
    return true;
}

void fill_slot(slot_info* slot, const uint8_t* data, const container_fields& f)
{
    slot->saved_time = int64_t(get_le64(data + f.at->save_time));
    slot->frames = get_le32(data + f.at->frames);
    slot->thumb_width = int32_t(f.width);
    slot->thumb_height = int32_t(f.height);
}

// The payload length N that the container's length must agree with.
bool size_matches(const container_fields& f, uint64_t n, uint64_t length, char* error, size_t error_size)
{
    return length == f.thumbnail_end + 4 + n + 4 || fail_with(error, error_size, "file is damaged (size mismatch)");
}

// count bytes of the file at offset; false with the reason when they are not all there.
bool read_at(FILE* file, uint64_t offset, uint8_t* out, size_t count, char* error, size_t error_size)
{
    errno = 0;
    if (offset > uint64_t(INT64_MAX) || fseeko(file, off_t(offset), SEEK_SET) != 0) {
        std::snprintf(error, error_size, "cannot read the file: %s", std::strerror(errno ? errno : EIO));
        return false;
    }
    if (count == 0 || std::fread(out, 1, count, file) == count)
        return true;
    if (std::ferror(file)) {
        std::snprintf(error, error_size, "cannot read the file: %s", std::strerror(errno ? errno : EIO));
        return false;
    }
    // It shrank since its size was taken: cut short, as a read of it whole finds it.
    return fail_with(error, error_size, "file is damaged (checksum mismatch)");
}

// Whether the open file's first bytes are the magic.
bool begins_with_magic(FILE* file)
{
    char head[sizeof magic] = {};
    return std::fread(head, 1, sizeof head, file) == sizeof head && std::memcmp(head, magic, sizeof magic) == 0;
}

// Whether the rest of the open file, from where it stands, is size bytes
// that end with the CRC-32 of those before them. Read in blocks: a state may
// be large.
bool checksum_holds(FILE* file, uint64_t size)
{
    if (size < 4)
        return false;
    uint32_t crc = 0;
    uint8_t block[1 << 16];
    for (uint64_t left = size - 4; left > 0;) {
        const size_t part = left < sizeof block ? size_t(left) : sizeof block;
        if (std::fread(block, 1, part, file) != part)
            return false;
        crc = crc32_update(crc, block, part);
        left -= part;
    }
    uint8_t stored[4];
    return std::fread(stored, 1, sizeof stored, file) == sizeof stored && get_le32(stored) == crc;
}

// A container of length bytes at offset in the open file is refused for a
// length at odds with its fields: festate_read checks the checksum before
// that, and a file cut short or grown fails it, so the checksum's reason
// replaces the length's unless the checksum holds. Reads the file in blocks;
// only a file being refused is read whole.
void checksum_reason_first(FILE* file, uint64_t offset, uint64_t length, char* error, size_t error_size)
{
    if (offset <= uint64_t(INT64_MAX) && fseeko(file, off_t(offset), SEEK_SET) == 0 && !checksum_holds(file, length))
        fail_with(error, error_size, "file is damaged (checksum mismatch)");
}

// What the open file, read from its start, holds (festate_file_kind);
// *known tells whether its version is one this build knows, *truncated for
// a torn one whether festate_read calls it truncated (shorter than either
// version's fixed fields, or its checksum holds but it is shorter than a
// version 2 container's) rather than damaged.
state_file_kind judge_container(FILE* file, bool* known, bool* truncated)
{
    uint64_t size = 0;
    uint8_t head[12];
    *truncated = false;
    if (!begins_with_magic(file))
        return state_file_kind::other;
    if (!open_file_size(file, &size))
        return state_file_kind::torn;
    if (size < SHORTEST_V1) {
        *truncated = true;
        return state_file_kind::torn;
    }
    if (std::fread(head + 8, 1, 4, file) != 4)
        return state_file_kind::torn;
    const uint32_t version = get_le32(head + 8);
    *known = known_version(version);
    if (!*known)
        return state_file_kind::state;
    if (std::fseek(file, 0, SEEK_SET) != 0 || !checksum_holds(file, size))
        return state_file_kind::torn;
    *truncated = version == 2 && size < SHORTEST_V2;
    return *truncated ? state_file_kind::torn : state_file_kind::state;
}

}  // namespace

uint64_t festate_size_max()
{
    const uint64_t payload_max = fe.adapter->state_size_max ? fe.adapter->state_size_max : UINT32_MAX;
    return layout_v2.thumbnail + 2 * THUMBNAIL_SIDE_MAX * THUMBNAIL_SIDE_MAX + 4 + payload_max + 4;
}

char* festate_file_read(const char* path, size_t* length, char* reason, size_t reason_size)
{
    uint64_t size = 0;
    if (!check_file_within(path, festate_size_max(), &size, reason, reason_size))
        return nullptr;
    // A file long enough to be judged by its magic is, before it is read whole.
    if (size >= SHORTEST_V1) {
        FILE* file = fopen_read_regular(path);
        const bool marked = file && begins_with_magic(file);
        if (file)
            std::fclose(file);
        if (file && !marked) {
            std::snprintf(reason, reason_size, "not a save state");
            errno = EILSEQ;
            return nullptr;
        }
    }
    return read_file_within(path, festate_size_max(), length, reason, reason_size);
}

state_file_kind festate_file_kind(const char* path, char* reason, size_t reason_size)
{
    if (path_itself_is_non_regular(path)) {
        std::snprintf(reason, reason_size, "not a regular file");
        return state_file_kind::other;
    }
    errno = 0;
    FILE* file = fopen_read_regular(path);
    if (!file) {
        const int cause = errno ? errno : ENODEV;
        std::snprintf(reason, reason_size, "%s", std::strerror(cause));
        return cause == ENOENT ? state_file_kind::none : state_file_kind::other;
    }
    bool known = false, truncated = false;
    const state_file_kind kind = judge_container(file, &known, &truncated);
    std::fclose(file);
    if (kind == state_file_kind::other)
        std::snprintf(reason, reason_size, "not a save state");
    else if (kind == state_file_kind::torn)
        std::snprintf(reason, reason_size, "%s",
                      truncated ? "file is truncated" : "file is damaged (checksum mismatch)");
    return kind;
}

bool festate_file_whole(const char* path)
{
    FILE* file = fopen_read_regular(path);
    bool known = false, truncated = false;
    const bool whole = file && judge_container(file, &known, &truncated) == state_file_kind::state && known;
    if (file)
        std::fclose(file);
    return whole;
}

uint8_t* festate_write(size_t* length)
{
    const game_adapter* a = fe.adapter;
    const size_t w = size_t(a->width > 0 ? a->width : 0) / 2, h = size_t(a->height > 0 ? a->height : 0) / 2;
    errno = EINVAL;
    if (w < 1 || h < 1 || w > THUMBNAIL_SIDE_MAX || h > THUMBNAIL_SIDE_MAX || !a->save_state)
        return nullptr;
    size_t n = 0;
    errno = 0;  // the adapter's cause, if it tells one
    uint8_t* payload = a->save_state(&n);
    if (!payload)
        return nullptr;
    const size_t thumbnail_end = layout_v2.thumbnail + 2 * w * h;
    if (n > UINT32_MAX) {
        std::free(payload);
        errno = EFBIG;
        return nullptr;
    }
    // The container is laid around the payload in its own block, grown in
    // place and the payload moved up behind the head: a copy into fresh
    // memory would fault on every page of a large state.
    const size_t total = thumbnail_end + 4 + n + 4;
    uint8_t* out = static_cast<uint8_t*>(std::realloc(payload, total));
    if (!out) {
        std::free(payload);
        errno = ENOMEM;
        return nullptr;
    }
    std::memmove(out + thumbnail_end + 4, out, n);
    std::memset(out, 0, thumbnail_end);
    std::memcpy(out, magic, sizeof magic);
    put_le32(out + 8, VERSION_WRITTEN);
    std::snprintf(reinterpret_cast<char*>(out + 12), 32, "%s", a->id ? a->id : "");
    std::snprintf(reinterpret_cast<char*>(out + 44), 32, "%s", a->version ? a->version : "");
    put_le32(out + layout_v2.fingerprint, a->rom_fingerprint ? a->rom_fingerprint() : 0);
    put_le64(out + layout_v2.save_time, uint64_t(int64_t(std::time(nullptr))));
    put_le32(out + layout_v2.frames, uint32_t(fe.frames_played));
    put_le16(out + layout_v2.width, uint16_t(w));
    put_le16(out + layout_v2.height, uint16_t(h));
    if (fe.frame_xrgb) {
        uint8_t* p = out + layout_v2.thumbnail;
        for (size_t y = 0; y < h; y++)
            for (size_t x = 0; x < w; x++, p += 2)
                put_le16(p, rgb565(fe.frame_xrgb[2 * y * size_t(a->width) + 2 * x]));
    }
    put_le32(out + thumbnail_end, uint32_t(n));
    put_le32(out + total - 4, crc32_update(0, out, total - 4));
    *length = total;
    return out;
}

const uint8_t* festate_read(const uint8_t* data, size_t length, slot_info* slot, size_t* payload_length, char* error,
                            size_t error_size)
{
    if (length < SHORTEST_V1) {
        fail_with(error, error_size, "file is truncated");
        return nullptr;
    }
    if (std::memcmp(data, magic, sizeof magic) != 0) {
        fail_with(error, error_size, "not a save state");
        return nullptr;
    }
    if (get_le32(data + length - 4) != crc32_update(0, data, length - 4)) {
        fail_with(error, error_size, "file is damaged (checksum mismatch)");
        return nullptr;
    }
    container_fields f;
    if (!check_fields(data, length, &f, error, error_size))
        return nullptr;
    if (slot)
        fill_slot(slot, data, f);
    const uint64_t n = get_le32(data + f.thumbnail_end);
    if (!size_matches(f, n, length, error, error_size))
        return nullptr;
    if (slot && fe.renderer)
        make_thumbnail_texture(slot, data + f.at->thumbnail, int32_t(f.width), int32_t(f.height));
    const uint8_t* payload = data + f.thumbnail_end + 4;
    const game_adapter* a = fe.adapter;
    if (a->check_state && !a->check_state(payload, size_t(n), error, error_size))
        return nullptr;
    *payload_length = size_t(n);
    return payload;
}

bool festate_file_head(FILE* file, uint64_t offset, uint64_t length, slot_info* slot, char* error, size_t error_size)
{
    uint8_t head[FESTATE_HEAD_SIZE] = {};
    container_fields f;
    bool by_length = false;
    if (!read_at(file, offset, head, length < sizeof head ? size_t(length) : sizeof head, error, error_size))
        return false;
    if (!check_fields(head, length, &f, error, error_size, &by_length)) {
        if (by_length)
            checksum_reason_first(file, offset, length, error, error_size);
        return false;
    }
    if (slot)
        fill_slot(slot, head, f);
    // The thumbnail when it is shown, N and the payload's head: at most 2 MiB and a few kB.
    const uint64_t from = slot && fe.renderer ? f.at->thumbnail : f.thumbnail_end;
    const uint64_t n_at = f.thumbnail_end - from;
    const uint64_t available = length - 4 - from;  // the payload and N, never the CRC
    const uint64_t want = n_at + 4 + PAYLOAD_HEAD_SIZE < available ? n_at + 4 + PAYLOAD_HEAD_SIZE : available;
    uint8_t* block = static_cast<uint8_t*>(std::malloc(size_t(want)));
    if (!block)
        return fail_with(error, error_size, std::strerror(ENOMEM));
    bool usable = read_at(file, offset + from, block, size_t(want), error, error_size);
    const uint64_t n = usable ? get_le32(block + n_at) : 0;
    if (usable && !size_matches(f, n, length, error, error_size)) {
        checksum_reason_first(file, offset, length, error, error_size);
        usable = false;
    }
    if (usable && slot && fe.renderer)
        make_thumbnail_texture(slot, block, int32_t(f.width), int32_t(f.height));
    const game_adapter* a = fe.adapter;
    const size_t head_length = size_t(want - n_at - 4);
    if (usable && a->check_state && !a->check_state(block + n_at + 4, head_length, error, error_size))
        usable = false;
    std::free(block);
    return usable;
}

int festate_file_check(const char* path, slot_info* slot, char* reason, size_t reason_size)
{
    uint64_t size = 0;
    if (!check_file_within(path, festate_size_max(), &size, reason, reason_size))
        return errno == ENOENT ? -1 : 0;
    FILE* file = fopen_read_regular(path);
    if (!file) {
        const int cause = errno ? errno : ENODEV;
        std::snprintf(reason, reason_size, "%s", std::strerror(cause));
        return cause == ENOENT ? -1 : 0;
    }
    // Judged by the open file's size: the path may have been replaced since the check.
    const bool sized = open_file_size(file, &size) && size <= festate_size_max();
    if (!sized)
        std::snprintf(reason, reason_size, "it changed while it was read");
    const bool usable = sized && festate_file_head(file, 0, size, slot, reason, reason_size);
    std::fclose(file);
    return usable ? 1 : 0;
}
