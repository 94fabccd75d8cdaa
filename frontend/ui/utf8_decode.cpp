/*
 * Decodes one UTF-8 character per call, the lead byte setting how many continuation bytes must
 * follow.
 */
#include "frontend/ui/utf8_decode.h"

uint32_t utf8_next(const char** text)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(*text);
    const unsigned lead = *p++;
    int more;
    uint32_t code_point;
    if (lead < 0x80) {
        *text = reinterpret_cast<const char*>(p);
        return lead;
    }
    if (lead < 0xC0) {
        *text = reinterpret_cast<const char*>(p);
        return UTF8_UNDECODABLE;
    }
    if (lead < 0xE0)
        more = 1, code_point = lead & 0x1F;
    else if (lead < 0xF0)
        more = 2, code_point = lead & 0x0F;
    else
        more = 3, code_point = lead & 0x07;
    for (; more > 0; --more, ++p) {
        // The terminating zero fails this test too, so a sequence cut off by the end of the text
        // is not read past it.
        if ((*p & 0xC0) != 0x80) {
            *text = reinterpret_cast<const char*>(p);
            return UTF8_UNDECODABLE;
        }
        // Each byte adds six bits: C3 A9 gives 3 << 6 | 0x29, which is 0xE9.
        code_point = code_point << 6 | (*p & 0x3F);
    }
    *text = reinterpret_cast<const char*>(p);
    return code_point;
}
