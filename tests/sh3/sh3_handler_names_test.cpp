/*
 * Pins the handler enum and its name table together by checking sample positions and then the sort
 * order of the whole table.
 */
#include "sh3/sh3_handler_names.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(Sh3HandlerNames, FixedPositionsMatchTheEnum)
{
    struct row {
        sh3_handler id;
        int index;
        const char* name;
    };
    const row rows[] = {
        {sh3_handler::ADD, 0, "ADD"},         {sh3_handler::ILLEGAL, 68, "ILLEGAL"}, {sh3_handler::FSSCA, 63, "FSSCA"},
        {sh3_handler::TODO, 199, "TODO"},     {sh3_handler::TRAPA, 200, "TRAPA"},    {sh3_handler::XTRCT, 207, "XTRCT"},
        {sh3_handler::dbreak, 208, "dbreak"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(static_cast<int>(r.id), r.index) << r.name;
        EXPECT_STREQ(sh3_handler_name(r.id), r.name);
    }
}

TEST(Sh3HandlerNames, StrictlyAscendingInByteOrder)
{
    // Strictly less also rules out duplicate names. Lower-case letters sort after upper-case ones
    // in byte order, so dbreak follows XTRCT.
    for (int i = 1; i < SH3_HANDLER_COUNT; i++)
        EXPECT_LT(std::strcmp(sh3_handler_names[i - 1], sh3_handler_names[i]), 0) << i;
}
