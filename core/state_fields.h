// One field list for both directions of a save-state section. A section
// lists its fields once, in a function template
//     template <typename Io, typename Device> void device_fields(Io& io, Device& d)
// that the writer calls with a state_saver (Device then const) and the
// reader with a state_loader. A field goes out in its own type: integers
// and enums little-endian in their width, doubles as their IEEE pattern,
// arrays element by element. What the reader checks in the values it took
// back stays in the reader, after the list.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "core/state_stream.h"

namespace state_fields_detail {

template <typename T>
inline constexpr bool is_plain_field = std::is_integral_v<T> && !std::is_same_v<T, bool>;

// An array whose bytes in memory are its bytes on the wire: integers and
// doubles, little-endian in memory. It goes out and comes back in one copy
// (element by element, the large tables of a save cost most of its time).
template <typename T>
inline constexpr bool is_wire_array =
    std::is_array_v<T>&& std::endian::native == std::endian::little
    && (is_plain_field<std::remove_all_extents_t<T>> || std::is_same_v<std::remove_all_extents_t<T>, double>);

template <size_t Bytes>
struct wire_word;
template <>
struct wire_word<1> {
    using type = uint8_t;
};
template <>
struct wire_word<2> {
    using type = uint16_t;
};
template <>
struct wire_word<4> {
    using type = uint32_t;
};
template <>
struct wire_word<8> {
    using type = uint64_t;
};

}  // namespace state_fields_detail

struct state_saver {
    state_stream& out;

    template <typename T>
    void operator()(const T& v)
    {
        using namespace state_fields_detail;
        if constexpr (is_wire_array<T>) {
            state_put_bytes(out, &v, sizeof v);
        } else if constexpr (std::is_array_v<T>) {
            for (const auto& e : v)
                (*this)(e);
        } else if constexpr (std::is_enum_v<T>) {
            (*this)(std::underlying_type_t<T>(v));
        } else if constexpr (std::is_same_v<T, double>) {
            state_put_f64(out, v);
        } else {
            static_assert(is_plain_field<T>, "a field of this type needs as<> or flag<>");
            using word = typename wire_word<sizeof(T)>::type;
            if constexpr (sizeof(T) == 1)
                state_put_u8(out, word(v));
            else if constexpr (sizeof(T) == 2)
                state_put_u16(out, word(v));
            else if constexpr (sizeof(T) == 4)
                state_put_u32(out, word(v));
            else
                state_put_u64(out, word(v));
        }
    }
    // A field saved in a wider or other integer type (a byte in a word).
    template <typename Wire, typename T>
    void as(const T& v)
    {
        (*this)(Wire(v));
    }
    // A flag saved as 0 or 1 in a Wire; read back as "not 0".
    template <typename Wire, typename T>
    void flag(const T& v)
    {
        (*this)(Wire(v ? 1 : 0));
    }
    // An integer array that the reader takes whole or, when it does not
    // fit, not at all (every element zero).
    template <typename T>
    void block(const T& v)
    {
        (*this)(v);
    }
    void bytes(const void* data, size_t n) { state_put_bytes(out, data, n); }
    // Exactly n bytes of a buffer: cut, or padded with zeros.
    void bytes(const std::vector<uint8_t>& buffer, size_t n)
    {
        const size_t kept = std::min(buffer.size(), n);
        state_put_bytes(out, buffer.data(), kept);
        out.resize(out.size() + (n - kept));
    }
    // A value the reader must find equal to its own (a build-time format).
    template <typename T>
    void expect(const T& v)
    {
        (*this)(v);
    }
    // A value saved for the record and not read back (a constant table).
    template <typename T>
    void unread(const T& v)
    {
        (*this)(v);
    }
    // n zero bytes where an absent part stands.
    void zeros(size_t n) { out.resize(out.size() + n); }
    // A piece of n bytes (see state_loader::piece); the check is the reader's.
    template <typename Fields, typename Valid>
    void piece(uint64_t, Fields&& fields, Valid&&)
    {
        fields(*this);
    }
};

struct state_loader {
    state_reader& in;
    bool mismatch = false;  // an expect() found another value

    template <typename T>
    void operator()(T& v)
    {
        using namespace state_fields_detail;
        if constexpr (is_wire_array<T>) {
            // As element by element: the whole elements that remain are
            // read, the rest become zero and the reader fails.
            constexpr size_t element = sizeof(std::remove_all_extents_t<T>);
            const uint64_t left = in.failed || in.pos > in.size ? 0 : in.size - in.pos;
            const size_t taken = size_t(std::min<uint64_t>(left / element * element, sizeof v));
            auto* bytes = reinterpret_cast<uint8_t*>(&v);
            state_reader_bytes(in, bytes, taken);
            if (taken < sizeof v) {
                std::memset(bytes + taken, 0, sizeof v - taken);
                in.failed = 1;
            }
        } else if constexpr (std::is_array_v<T>) {
            for (auto& e : v)
                (*this)(e);
        } else if constexpr (std::is_enum_v<T>) {
            std::underlying_type_t<T> u{};
            (*this)(u);
            v = T(u);
        } else if constexpr (std::is_same_v<T, double>) {
            state_reader_f64(in, v);
        } else {
            static_assert(is_plain_field<T>, "a field of this type needs as<> or flag<>");
            typename wire_word<sizeof(T)>::type w = 0;
            if constexpr (sizeof(T) == 1)
                state_reader_u8(in, w);
            else if constexpr (sizeof(T) == 2)
                state_reader_u16(in, w);
            else if constexpr (sizeof(T) == 4)
                state_reader_u32(in, w);
            else
                state_reader_u64(in, w);
            v = T(w);
        }
    }
    template <typename Wire, typename T>
    void as(T& v)
    {
        Wire w{};
        (*this)(w);
        v = T(w);
    }
    template <typename Wire, typename T>
    void flag(T& v)
    {
        Wire w{};
        (*this)(w);
        v = w != 0;
    }
    template <typename T>
    void block(T& v)
    {
        static_assert(std::is_array_v<T> && state_fields_detail::is_plain_field<std::remove_all_extents_t<T>>);
        state_reader whole = state_reader_sub(in, sizeof(T));
        state_loader part{whole};
        part(v);
    }
    void bytes(void* data, size_t n) { state_reader_bytes(in, data, n); }
    void bytes(std::vector<uint8_t>& buffer, size_t n)
    {
        buffer.resize(n);
        state_reader_bytes(in, buffer.data(), n);
    }
    template <typename T>
    void expect(const T& v)
    {
        T found{};
        (*this)(found);
        if (!(found == v))
            mismatch = true;
    }
    template <typename T>
    void unread(const T&)
    {
        T skipped{};
        (*this)(skipped);
    }
    void zeros(size_t n) { state_reader_sub(in, n); }
    // Reads the fields from the next n bytes, taken whole (see
    // state_reader_sub). When an expect() differs or valid() says the
    // device could not run from the values, the read fails and the fields
    // are read again as zeros.
    template <typename Fields, typename Valid>
    void piece(uint64_t n, Fields&& fields, Valid&& valid)
    {
        state_reader whole = state_reader_sub(in, n);
        state_loader part{whole};
        fields(part);
        if (!part.mismatch && valid())
            return;
        in.failed = 1;
        state_reader none{nullptr, 0, 0, 1};
        state_loader zeros{none};
        fields(zeros);
    }
};
