// Builds zip archives in memory for tests, with the means to make their
// directories lie.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <zlib.h>

using bytes = std::vector<uint8_t>;

// One file to pack. The constructor covers the fields up to flip_byte; stated_method, stated_flags
// and stated_extra have to be set on the object afterwards.
struct zip_member {
    zip_member(std::string name, bytes data, bool deflate, std::optional<uint64_t> stated_size = {},
               std::optional<uint32_t> stated_crc = {}, std::optional<size_t> flip_byte = {})
        : name(std::move(name)), data(std::move(data)), deflate(deflate), stated_size(stated_size),
          stated_crc(stated_crc), flip_byte(flip_byte)
    {}

    std::string name;
    bytes data;
    bool deflate = false;
    // What the headers claim instead of the data's own size and CRC-32; a
    // size above 32 bits is written in zip64 form.
    std::optional<uint64_t> stated_size;
    std::optional<uint32_t> stated_crc;
    std::optional<size_t> flip_byte;  // payload byte inverted after the CRC is taken
    // What the headers claim instead of the member's method (the data is
    // then stored as it is), its flags and extra field.
    std::optional<uint16_t> stated_method;
    uint16_t stated_flags = 0;
    bytes stated_extra;
};

// The CRC starts from 0, which is also the result for an empty member.
inline uint32_t crc_of(const bytes& data) { return uint32_t(crc32_z(0, data.data(), data.size())); }

namespace zip_detail {

// Zip fields are little-endian. Bits above the low 16 are dropped: 0x12345 is written as 45 23.
inline void put16(bytes& v, uint32_t x)
{
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
inline void put32(bytes& v, uint32_t x)
{
    put16(v, x & 0xFFFF);
    put16(v, x >> 16);
}
inline void put64(bytes& v, uint64_t x)
{
    put32(v, uint32_t(x));
    put32(v, uint32_t(x >> 32));
}

// The negative window bits give a bare deflate stream without zlib's header and checksum, which is
// the form zip method 8 holds.
inline bytes raw_deflate(const bytes& in)
{
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // With room for deflateBound's worst case, a single Z_FINISH call can complete the stream; the
    // buffer is then cut to the bytes produced.
    bytes out(deflateBound(&z, uLong(in.size())));
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = uInt(in.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

}  // namespace zip_detail

// Each member's local header and payload go straight to the output while its directory entry
// collects in a second buffer. The directory can only be appended after the last member, followed
// by the end record that says where it starts.
inline bytes make_zip(const std::vector<zip_member>& members)
{
    using namespace zip_detail;
    bytes out, directory;
    for (const zip_member& m : members) {
        // A stated method turns compression off, so stating 8 labels plain bytes as deflated.
        bytes payload = m.deflate && !m.stated_method ? raw_deflate(m.data) : m.data;
        const uint32_t crc = m.stated_crc.value_or(crc_of(m.data));
        // The index counts bytes of the payload as stored, so in a deflated member it hits the
        // compressed stream. An index past the end makes at() throw.
        if (m.flip_byte)
            payload.at(*m.flip_byte) ^= 0xFF;
        const uint64_t size = m.stated_size.value_or(m.data.size());
        const bool zip64 = size > 0xFFFFFFFFu;
        bytes extra;
        // The zip64 extra field has id 1 and 16 bytes of content, the two 64-bit sizes. The 32-bit
        // size fields are then all ones, which sends a reader here.
        if (zip64) {
            put16(extra, 0x0001);
            put16(extra, 16);
            put64(extra, size);
            put64(extra, payload.size());
        }
        extra.insert(extra.end(), m.stated_extra.begin(), m.stated_extra.end());
        const uint32_t size32 = zip64 ? 0xFFFFFFFFu : uint32_t(size);
        const uint32_t packed32 = zip64 ? 0xFFFFFFFFu : uint32_t(payload.size());
        // Taken before the local header is appended, so it is the header's own position, which the
        // directory entry needs.
        const uint32_t offset = uint32_t(out.size());
        const uint32_t version = zip64 ? 45 : 20;
        const uint32_t method = m.stated_method.value_or(m.deflate ? 8 : 0);

        put32(out, 0x04034b50);
        put16(out, version);
        put16(out, m.stated_flags);
        put16(out, method);
        // A zero time and a fixed date, 1 January 1980 in DOS form, keep the archive the same for
        // the same members.
        put16(out, 0);
        put16(out, 0x21);
        put32(out, crc);
        put32(out, packed32);
        put32(out, size32);
        put16(out, uint32_t(m.name.size()));
        put16(out, uint32_t(extra.size()));
        out.insert(out.end(), m.name.begin(), m.name.end());
        out.insert(out.end(), extra.begin(), extra.end());
        out.insert(out.end(), payload.begin(), payload.end());

        put32(directory, 0x02014b50);
        put16(directory, version);
        put16(directory, version);
        put16(directory, m.stated_flags);
        put16(directory, method);
        put16(directory, 0);
        put16(directory, 0x21);
        put32(directory, crc);
        put32(directory, packed32);
        put32(directory, size32);
        put16(directory, uint32_t(m.name.size()));
        put16(directory, uint32_t(extra.size()));
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, offset);
        directory.insert(directory.end(), m.name.begin(), m.name.end());
        directory.insert(directory.end(), extra.begin(), extra.end());
    }
    const uint32_t directory_offset = uint32_t(out.size());
    out.insert(out.end(), directory.begin(), directory.end());
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, uint32_t(members.size()));
    put16(out, uint32_t(members.size()));
    put32(out, uint32_t(directory.size()));
    put32(out, directory_offset);
    put16(out, 0);
    return out;
}
