// Lenient UTF-8 decoding for drawing text: every byte sequence gives a code
// point or UTF8_UNDECODABLE, and no byte is ever skipped unseen.
#pragma once

#include <cstdint>

inline constexpr uint32_t UTF8_UNDECODABLE = 0xFFFFFFFFu;

// Decodes the code point at *text (which must not be at the terminating zero)
// and moves *text past it. A continuation byte met as a lead byte gives
// UTF8_UNDECODABLE for that one byte; a sequence cut short by a byte that is
// not a continuation gives UTF8_UNDECODABLE for the bytes before it, and
// decoding resumes at that byte. Over-long forms are accepted.
uint32_t utf8_next(const char** text);

// True for the inner bytes of a character (10xxxxxx). Text is shortened only
// where the next byte is not one, so no character is split.
inline bool utf8_is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
