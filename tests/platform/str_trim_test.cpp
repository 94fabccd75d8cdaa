/*
 * Runs in-place trimming over a table of texts, blank-only and empty ones included.
 */
#include "platform/str_trim.h"

#include <string>

#include <gtest/gtest.h>

TEST(StrTrim, RemovesBlanksAroundTheText)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"\t key = value \r\n", "key = value"},
        {"   ", ""},
        {"", ""},
        {"a b", "a b"},
        {"\r\nx", "\r\nx"},  // line ends are only trimmed at the end
    };
    for (const auto& c : cases) {
        std::string text = c.in;
        str_trim(text.data());
        // Compared as C strings, since str_trim cannot update the std::string's own length.
        EXPECT_STREQ(text.c_str(), c.out) << '"' << c.in << '"';
    }
}
