#include "frontend/files/festate.h"

#include <SDL.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "frontend/base/frontend_state.h"
#include "frontend/base/little_endian.h"
#include "platform/file_read.h"
#include "platform/platform_files.h"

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

uint32_t crc_of(const uint8_t* data, size_t length)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    while (length > 0) {  // zlib takes at most 4 GiB a call
        const uInt part = length > 0x40000000u ? 0x40000000u : uInt(length);
        crc = crc32(crc, data, part);
        data += part;
        length -= part;
    }
    return uint32_t(crc);
}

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
        char head[sizeof magic] = {};
        FILE* file = fopen_read_regular(path);
        const bool marked = file && std::fread(head, 1, sizeof head, file) == sizeof head
                            && std::memcmp(head, magic, sizeof magic) == 0;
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

uint8_t* festate_write(size_t* length)
{
    const game_adapter* a = fe.adapter;
    const size_t w = size_t(a->width > 0 ? a->width : 0) / 2, h = size_t(a->height > 0 ? a->height : 0) / 2;
    if (w < 1 || h < 1 || w > THUMBNAIL_SIDE_MAX || h > THUMBNAIL_SIDE_MAX || !a->save_state)
        return nullptr;
    size_t n = 0;
    uint8_t* payload = a->save_state(&n);
    if (!payload)
        return nullptr;
    const size_t thumbnail_end = layout_v2.thumbnail + 2 * w * h;
    if (n > UINT32_MAX) {
        std::free(payload);
        return nullptr;
    }
    const size_t total = thumbnail_end + 4 + n + 4;
    uint8_t* out = static_cast<uint8_t*>(std::calloc(1, total));
    if (!out) {
        std::free(payload);
        return nullptr;
    }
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
    if (n)
        std::memcpy(out + thumbnail_end + 4, payload, n);
    std::free(payload);
    put_le32(out + total - 4, crc_of(out, total - 4));
    *length = total;
    return out;
}

const uint8_t* festate_read(const uint8_t* data, size_t length, slot_info* slot, size_t* payload_length, char* error,
                            size_t error_size)
{
    auto fail = [&](const char* reason) -> const uint8_t* {
        std::snprintf(error, error_size, "%s", reason);
        return nullptr;
    };
    if (length < SHORTEST_V1)
        return fail("file is truncated");
    if (std::memcmp(data, magic, sizeof magic) != 0)
        return fail("not a save state");
    if (get_le32(data + length - 4) != crc_of(data, length - 4))
        return fail("file is damaged (checksum mismatch)");
    const uint32_t version = get_le32(data + 8);
    if (version != 1 && version != 2) {
        std::snprintf(error, error_size, "unsupported container version %u", unsigned(version));
        return nullptr;
    }
    if (version == 2 && length < SHORTEST_V2)
        return fail("file is truncated");
    const container_layout& at = version == 1 ? layout_v1 : layout_v2;

    char stored_id[33] = "";
    std::memcpy(stored_id, data + 12, at.id_size);
    if (!same_game(stored_id, at.id_size)) {
        std::snprintf(error, error_size, "state belongs to another game or version (%s)", edition_name_for(stored_id));
        return nullptr;
    }
    const game_adapter* a = fe.adapter;
    if (a->rom_fingerprint && a->rom_fingerprint() != get_le32(data + at.fingerprint))
        return fail("state was made with a different ROM revision");

    // Lengths in 64 bits: a forged N near 2^32 must not wrap.
    const uint64_t w = get_le16(data + at.width), h = get_le16(data + at.height);
    const uint64_t thumbnail_end = at.thumbnail + 2 * w * h;
    if (w < 1 || h < 1 || w > THUMBNAIL_SIDE_MAX || h > THUMBNAIL_SIDE_MAX || uint64_t(length) - 4 < thumbnail_end + 4)
        return fail("file is damaged (thumbnail)");
    if (slot) {
        slot->saved_time = int64_t(get_le64(data + at.save_time));
        slot->frames = get_le32(data + at.frames);
        slot->thumb_width = int32_t(w);
        slot->thumb_height = int32_t(h);
    }
    const uint64_t n = get_le32(data + thumbnail_end);
    if (uint64_t(length) != thumbnail_end + 4 + n + 4)
        return fail("file is damaged (size mismatch)");
    if (slot && fe.renderer)
        make_thumbnail_texture(slot, data + at.thumbnail, int32_t(w), int32_t(h));
    const uint8_t* payload = data + thumbnail_end + 4;
    if (a->check_state && !a->check_state(payload, size_t(n), error, error_size))
        return nullptr;
    *payload_length = size_t(n);
    return payload;
}
