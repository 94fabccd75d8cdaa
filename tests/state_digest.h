// Golden checks of save-state sections: a section's length and a 64-bit
// FNV-1a digest of its bytes, compared with values recorded when the layout
// was fixed. Any change to a section's bytes changes the digest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>

struct state_digest {
    uint64_t size = 0;
    uint64_t fnv1a = 0;

    friend bool operator==(const state_digest&, const state_digest&) = default;
    friend std::ostream& operator<<(std::ostream& os, const state_digest& d)
    {
        const auto flags = os.flags();
        os << "{" << std::dec << d.size << ", 0x" << std::hex << d.fnv1a << "ull}";
        os.flags(flags);
        return os;
    }
};

inline state_digest digest_of(const uint8_t* bytes, size_t n)
{
    uint64_t h = 0xCBF29CE484222325ull;
    for (size_t i = 0; i < n; ++i)
        h = (h ^ bytes[i]) * 0x100000001B3ull;
    return {n, h};
}

template <typename Bytes>
state_digest digest_of(const Bytes& bytes)
{
    return digest_of(bytes.data(), bytes.size());
}
