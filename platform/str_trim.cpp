/*
 * Shifts the text over its leading blanks, then cuts its tail; blanks alone leave an empty string.
 */
#include "platform/str_trim.h"

#include <cstring>

void str_trim(char* text)
{
    const size_t lead = std::strspn(text, " \t");
    if (lead > 0)
        std::memmove(text, text + lead, std::strlen(text + lead) + 1);
    size_t len = std::strlen(text);
    while (len > 0 && std::strchr(" \t\r\n", text[len - 1]))
        text[--len] = '\0';
}
