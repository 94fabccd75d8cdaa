// Data transfer, arithmetic, logic, shift and branch instructions, one case
// table per family (pc = 0x1000 unless a case moves it).
#include "tests/sh3/sh3_case_table.h"

using R = reg;

// A row gives name, opcode, registers before, registers that change, cost, bus accesses and preset
// memory. Byte and word loads extend the sign, so 0x80 loads as 0xFFFFFF80. PC-relative loads
// count from pc + 4, and the long forms clear its low two bits first: at 0x1002 that is 0x1006,
// then 0x1004, plus 4 gives 0x1008. In the @(3,Rn) and @(5,GBR) rows the number is the raw field,
// scaled by access size, so 3 reaches 0x2003, 0x2006 or 0x200C. Pre-decrement and post-increment
// forms leave ea alone, which the 0xDEAD rows show.
TEST(Sh3Integer, DataTransfer)
{
    // clang-format off
    run_cases({
        {"MOV R3,R2", 0x6233, {{R::R3, 0x12345678}}, {{R::R2, 0x12345678}}},
        {"MOV #-2,R5", 0xE5FE, {}, {{R::R5, 0xFFFFFFFE}}},
        {"MOV.W @(4,PC),R1", 0x9102, {}, {{R::R1, 0xFFFF8001}, {R::EA, 0x1008}}, 1,
         {{'R', 2, 0x1008, 0x8001}}, {{0x1008, 2, 0x8001}}},
        {"MOV.L @(4,PC),R2 aligned", 0xD201, {}, {{R::R2, 0xCAFEF00D}, {R::EA, 0x1008}}, 1,
         {{'R', 4, 0x1008, 0xCAFEF00D}}, {{0x1008, 4, 0xCAFEF00D}}},
        {"MOV.L @(4,PC),R2 at 0x1002", 0xD201, {{R::PC, 0x1002}}, {{R::PC, 0x1004}, {R::R2, 0xCAFEF00D}, {R::EA, 0x1008}}, 1,
         {{'R', 4, 0x1008, 0xCAFEF00D}}, {{0x1008, 4, 0xCAFEF00D}}},
        {"MOVA @(4,PC),R0 at 0x1002", 0xC701, {{R::PC, 0x1002}}, {{R::PC, 0x1004}, {R::R0, 0x1008}, {R::EA, 0x1008}}},
        {"MOV.B R2,@R1", 0x2120, {{R::R1, 0x2000}, {R::R2, 0x123456AB}}, {{R::EA, 0x2000}}, 1, {{'W', 1, 0x2000, 0xAB}}},
        {"MOV.W R2,@R1", 0x2121, {{R::R1, 0x2000}, {R::R2, 0x123456AB}}, {{R::EA, 0x2000}}, 1, {{'W', 2, 0x2000, 0x56AB}}},
        {"MOV.L R2,@R1", 0x2122, {{R::R1, 0x2000}, {R::R2, 0x123456AB}}, {{R::EA, 0x2000}}, 1, {{'W', 4, 0x2000, 0x123456AB}}},
        {"MOV.B @R2,R1", 0x6120, {{R::R2, 0x2000}}, {{R::R1, 0xFFFFFF80}, {R::EA, 0x2000}}, 1, {{'R', 1, 0x2000, 0x80}}, {{0x2000, 1, 0x80}}},
        {"MOV.W @R2,R1", 0x6121, {{R::R2, 0x2000}}, {{R::R1, 0xFFFF8001}, {R::EA, 0x2000}}, 1, {{'R', 2, 0x2000, 0x8001}}, {{0x2000, 2, 0x8001}}},
        {"MOV.L @R2,R1", 0x6122, {{R::R2, 0x2000}}, {{R::R1, 0x80000001}, {R::EA, 0x2000}}, 1, {{'R', 4, 0x2000, 0x80000001}}, {{0x2000, 4, 0x80000001}}},
        {"MOV.B R5,@-R5 stores the old R5", 0x2554, {{R::R5, 0x2001}, {R::EA, 0xDEAD}}, {{R::R5, 0x2000}}, 1, {{'W', 1, 0x2000, 0x01}}},
        {"MOV.W R1,@-R2", 0x2215, {{R::R1, 0xABCD}, {R::R2, 0x2002}}, {{R::R2, 0x2000}}, 1, {{'W', 2, 0x2000, 0xABCD}}},
        {"MOV.L R5,@-R5", 0x2556, {{R::R5, 0x2004}}, {{R::R5, 0x2000}}, 1, {{'W', 4, 0x2000, 0x2004}}},
        {"MOV.B @R3+,R3 keeps the loaded byte", 0x6334, {{R::R3, 0x2000}}, {{R::R3, 0xFFFFFFF0}}, 1, {{'R', 1, 0x2000, 0xF0}}, {{0x2000, 1, 0xF0}}},
        {"MOV.W @R2+,R1", 0x6125, {{R::R2, 0x2000}}, {{R::R1, 0x1234}, {R::R2, 0x2002}}, 1, {{'R', 2, 0x2000, 0x1234}}, {{0x2000, 2, 0x1234}}},
        {"MOV.L @R2+,R1", 0x6126, {{R::R2, 0x2000}, {R::EA, 0xDEAD}}, {{R::R1, 0x11223344}, {R::R2, 0x2004}}, 1, {{'R', 4, 0x2000, 0x11223344}}, {{0x2000, 4, 0x11223344}}},
        {"MOV.B R2,@(R0,R1)", 0x0124, {{R::R0, 0x10}, {R::R1, 0x2000}, {R::R2, 0x77}}, {{R::EA, 0x2010}}, 1, {{'W', 1, 0x2010, 0x77}}},
        {"MOV.W R2,@(R0,R1)", 0x0125, {{R::R0, 0x10}, {R::R1, 0x2000}, {R::R2, 0x7788}}, {{R::EA, 0x2010}}, 1, {{'W', 2, 0x2010, 0x7788}}},
        {"MOV.L R2,@(R0,R1)", 0x0126, {{R::R0, 0x10}, {R::R1, 0x2000}, {R::R2, 0x7788}}, {{R::EA, 0x2010}}, 1, {{'W', 4, 0x2010, 0x7788}}},
        {"MOV.B @(R0,R2),R1", 0x012C, {{R::R0, 4}, {R::R2, 0x2000}}, {{R::R1, 0xFFFFFFFF}, {R::EA, 0x2004}}, 1, {{'R', 1, 0x2004, 0xFF}}, {{0x2004, 1, 0xFF}}},
        {"MOV.W @(R0,R2),R1", 0x012D, {{R::R0, 4}, {R::R2, 0x2000}}, {{R::R1, 0x7FFF}, {R::EA, 0x2004}}, 1, {{'R', 2, 0x2004, 0x7FFF}}, {{0x2004, 2, 0x7FFF}}},
        {"MOV.L @(R0,R2),R1", 0x012E, {{R::R0, 4}, {R::R2, 0x2000}}, {{R::R1, 5}, {R::EA, 0x2004}}, 1, {{'R', 4, 0x2004, 5}}, {{0x2004, 4, 5}}},
        {"MOV.B R0,@(3,R2)", 0x8023, {{R::R0, 0x1FF}, {R::R2, 0x2000}}, {{R::EA, 0x2003}}, 1, {{'W', 1, 0x2003, 0xFF}}},
        {"MOV.W R0,@(3,R2)", 0x8123, {{R::R0, 0x1FF}, {R::R2, 0x2000}}, {{R::EA, 0x2006}}, 1, {{'W', 2, 0x2006, 0x1FF}}},
        {"MOV.L R2,@(3,R1)", 0x1123, {{R::R1, 0x2000}, {R::R2, 9}}, {{R::EA, 0x200C}}, 1, {{'W', 4, 0x200C, 9}}},
        {"MOV.B @(3,R2),R0", 0x8423, {{R::R2, 0x2000}}, {{R::R0, 0xFFFFFF90}, {R::EA, 0x2003}}, 1, {{'R', 1, 0x2003, 0x90}}, {{0x2003, 1, 0x90}}},
        {"MOV.W @(3,R2),R0", 0x8523, {{R::R2, 0x2000}}, {{R::R0, 0xFFFF9000}, {R::EA, 0x2006}}, 1, {{'R', 2, 0x2006, 0x9000}}, {{0x2006, 2, 0x9000}}},
        {"MOV.L @(3,R2),R1", 0x5123, {{R::R2, 0x2000}}, {{R::R1, 0x9000}, {R::EA, 0x200C}}, 1, {{'R', 4, 0x200C, 0x9000}}, {{0x200C, 4, 0x9000}}},
        {"MOV.B R0,@(5,GBR)", 0xC005, {{R::GBR, 0x2000}, {R::R0, 0x12}}, {{R::EA, 0x2005}}, 1, {{'W', 1, 0x2005, 0x12}}},
        {"MOV.W R0,@(5,GBR)", 0xC105, {{R::GBR, 0x2000}, {R::R0, 0x12}}, {{R::EA, 0x200A}}, 1, {{'W', 2, 0x200A, 0x12}}},
        {"MOV.L R0,@(5,GBR)", 0xC205, {{R::GBR, 0x2000}, {R::R0, 0x12}}, {{R::EA, 0x2014}}, 1, {{'W', 4, 0x2014, 0x12}}},
        {"MOV.B @(5,GBR),R0", 0xC405, {{R::GBR, 0x2000}}, {{R::R0, 0xFFFFFF81}, {R::EA, 0x2005}}, 1, {{'R', 1, 0x2005, 0x81}}, {{0x2005, 1, 0x81}}},
        {"MOV.W @(5,GBR),R0", 0xC505, {{R::GBR, 0x2000}}, {{R::R0, 0xFFFF8100}, {R::EA, 0x200A}}, 1, {{'R', 2, 0x200A, 0x8100}}, {{0x200A, 2, 0x8100}}},
        {"MOV.L @(5,GBR),R0", 0xC605, {{R::GBR, 0x2000}}, {{R::R0, 0x8100}, {R::EA, 0x2014}}, 1, {{'R', 4, 0x2014, 0x8100}}, {{0x2014, 4, 0x8100}}},
        {"MOVCA.L R0,@R1", 0x01C3, {{R::R0, 0xABCDEF01}, {R::R1, 0x2000}}, {{R::EA, 0x2000}}, 1, {{'W', 4, 0x2000, 0xABCDEF01}}},
        {"MOVT R1", 0x0129, {{R::T, 1}}, {{R::R1, 1}}},
        {"SWAP.B R2,R1", 0x6128, {{R::R2, 0x11223344}}, {{R::R1, 0x11224433}}},
        {"SWAP.W R2,R1", 0x6129, {{R::R2, 0x11223344}}, {{R::R1, 0x33441122}}},
        {"XTRCT R2,R1", 0x212D, {{R::R1, 0x11223344}, {R::R2, 0x55667788}}, {{R::R1, 0x77881122}}},
        {"EXTU.B R2,R1", 0x612C, {{R::R2, 0xFFFFFF80}}, {{R::R1, 0x80}}},
        {"EXTU.W R2,R1", 0x612D, {{R::R2, 0xFFFFFF80}}, {{R::R1, 0xFF80}}},
        {"EXTS.B R2,R1", 0x612E, {{R::R2, 0x180}}, {{R::R1, 0xFFFFFF80}}},
        {"EXTS.W R2,R1", 0x612F, {{R::R2, 0x18000}}, {{R::R1, 0xFFFF8000}}},
    });
    // clang-format on
}

// Data accesses pass addresses at or above 0xE0000000 unchanged and mask
// the area bits off all others.
TEST(Sh3Integer, DataAddressesMaskTheAreaBits)
{
    // clang-format off
    run_cases({
        {"P2 address masked", 0x6122, {{R::R2, 0xAC002000}}, {{R::R1, 0}, {R::EA, 0xAC002000}}, 1, {{'R', 4, 0x0C002000, 0}}},
        {"0xE0000010 unchanged", 0x6122, {{R::R2, 0xE0000010}}, {{R::R1, 0}, {R::EA, 0xE0000010}}, 1, {{'R', 4, 0xE0000010, 0}}},
        {"0xDFFFFFFC masked", 0x2122, {{R::R1, 0xDFFFFFFC}}, {{R::EA, 0xDFFFFFFC}}, 1, {{'W', 4, 0x1FFFFFFC, 0}}},
    });
    // clang-format on
}

// Rn is the left operand: CMP/HS with R1 = 1 and R2 = 0xFFFFFFFF is false unsigned, while CMP/GE
// sees 1 >= -1 and is true. Many rows that expect T clear start with it set, so an instruction
// that forgets to write T fails. ADDC must catch a carry from either of its two additions:
// 0xFFFFFFFF + 2 carries in the first, 0xFFFFFFFF + 0 + T in the second. ADDV and SUBV report
// signed overflow instead. CMP/STR needs one equal byte in the same position, so 0x12345678
// against 0x21436587, with each digit pair reversed, finds none.
TEST(Sh3Integer, ArithmeticAndCompare)
{
    // The word multiplies use only the low halves: 0x1FFFF counts as -1 for MULS.W and as 0xFFFF
    // for MULU.W. MUL.L keeps the low 32 bits of 0x100020001 and leaves MACH. DIV1 shifts R1 left,
    // then subtracts R2 if the old Q equals M and adds it otherwise; the new Q is the bit shifted
    // out XOR the borrow or carry, and T is Q == M. For 0x80000000 and 1 the shift gives 0 with
    // bit 1 out, the subtraction borrows, so Q = 0 and T = 1. In the adding row, 0x80000000 +
    // 0xC0000000 carries and leaves 0x40000000 with Q = 1.
    run_cases({
        {"ADD R2,R1", 0x312C, {{R::R1, 5}, {R::R2, 0xFFFFFFFF}}, {{R::R1, 4}}},
        {"ADD #-1,R1", 0x71FF, {{R::R1, 1}}, {{R::R1, 0}}},
        {"ADDC carry in and out", 0x312E, {{R::R1, 0xFFFFFFFF}, {R::R2, 0}, {R::T, 1}}, {{R::R1, 0}, {R::T, 1}}},
        {"ADDC carry of the first addition", 0x312E, {{R::R1, 0xFFFFFFFF}, {R::R2, 2}}, {{R::R1, 1}, {R::T, 1}}},
        {"ADDC no carry", 0x312E, {{R::R1, 1}, {R::R2, 1}, {R::T, 1}}, {{R::R1, 3}, {R::T, 0}}},
        {"ADDV overflow", 0x312F, {{R::R1, 0x7FFFFFFF}, {R::R2, 1}}, {{R::R1, 0x80000000}, {R::T, 1}}},
        {"ADDV opposite signs",
         0x312F,
         {{R::R1, 0x7FFFFFFF}, {R::R2, 0x80000000}, {R::T, 1}},
         {{R::R1, 0xFFFFFFFF}, {R::T, 0}}},
        {"SUB R2,R1", 0x3128, {{R::R1, 5}, {R::R2, 7}}, {{R::R1, 0xFFFFFFFE}}},
        {"SUBC borrow of T", 0x312A, {{R::R1, 0}, {R::R2, 0}, {R::T, 1}}, {{R::R1, 0xFFFFFFFF}, {R::T, 1}}},
        {"SUBC no borrow", 0x312A, {{R::R1, 5}, {R::R2, 2}, {R::T, 1}}, {{R::R1, 2}, {R::T, 0}}},
        {"SUBV overflow", 0x312B, {{R::R1, 0x80000000}, {R::R2, 1}}, {{R::R1, 0x7FFFFFFF}, {R::T, 1}}},
        {"SUBV none", 0x312B, {{R::R1, 0x80000000}, {R::R2, 0xFFFFFFFF}, {R::T, 1}}, {{R::R1, 0x80000001}, {R::T, 0}}},
        {"NEG R2,R1", 0x612B, {{R::R2, 1}}, {{R::R1, 0xFFFFFFFF}}},
        {"NEGC zero, T clear", 0x612A, {{R::R2, 0}}, {{R::R1, 0}, {R::T, 0}}},
        {"NEGC zero, T set", 0x612A, {{R::R2, 0}, {R::T, 1}}, {{R::R1, 0xFFFFFFFF}, {R::T, 1}}},
        {"NEGC one", 0x612A, {{R::R2, 1}}, {{R::R1, 0xFFFFFFFF}, {R::T, 1}}},
        {"DT to zero", 0x4110, {{R::R1, 1}}, {{R::R1, 0}, {R::T, 1}}},
        {"DT wraps", 0x4110, {{R::R1, 0}, {R::T, 1}}, {{R::R1, 0xFFFFFFFF}, {R::T, 0}}},
        {"CMP/EQ", 0x3120, {{R::R1, 7}, {R::R2, 7}}, {{R::T, 1}}},
        {"CMP/EQ #-1,R0", 0x88FF, {{R::R0, 0xFFFFFFFF}}, {{R::T, 1}}},
        {"CMP/HS unsigned", 0x3122, {{R::R1, 1}, {R::R2, 0xFFFFFFFF}, {R::T, 1}}, {{R::T, 0}}},
        {"CMP/HS equal", 0x3122, {{R::R1, 3}, {R::R2, 3}}, {{R::T, 1}}},
        {"CMP/GE signed", 0x3123, {{R::R1, 1}, {R::R2, 0xFFFFFFFF}}, {{R::T, 1}}},
        {"CMP/HI equal", 0x3126, {{R::R1, 3}, {R::R2, 3}, {R::T, 1}}, {{R::T, 0}}},
        {"CMP/HI", 0x3126, {{R::R1, 0x80000000}, {R::R2, 3}}, {{R::T, 1}}},
        {"CMP/GT signed", 0x3127, {{R::R1, 0x80000000}, {R::R2, 3}, {R::T, 1}}, {{R::T, 0}}},
        {"CMP/PZ zero", 0x4111, {{R::R1, 0}}, {{R::T, 1}}},
        {"CMP/PZ negative", 0x4111, {{R::R1, 0x80000000}, {R::T, 1}}, {{R::T, 0}}},
        {"CMP/PL zero", 0x4115, {{R::R1, 0}, {R::T, 1}}, {{R::T, 0}}},
        {"CMP/PL", 0x4115, {{R::R1, 1}}, {{R::T, 1}}},
        {"CMP/STR top bytes match", 0x212C, {{R::R1, 0x12345678}, {R::R2, 0x12FF0000}}, {{R::T, 1}}},
        {"CMP/STR no byte matches", 0x212C, {{R::R1, 0x12345678}, {R::R2, 0x21436587}, {R::T, 1}}, {{R::T, 0}}},
        {"CMP/STR low byte matches", 0x212C, {{R::R1, 0x12345678}, {R::R2, 0xFFFFFF78}}, {{R::T, 1}}},
        {"MUL.L keeps MACH", 0x0127, {{R::R1, 0x10001}, {R::R2, 0x10001}, {R::MACH, 0xAAAA}}, {{R::MACL, 0x20001}}, 2},
        {"MULS.W", 0x212F, {{R::R1, 0x1FFFF}, {R::R2, 2}}, {{R::MACL, 0xFFFFFFFE}}},
        {"MULU.W", 0x212E, {{R::R1, 0x1FFFF}, {R::R2, 0xFFFF}}, {{R::MACL, 0xFFFE0001}}},
        {"DMULS.L", 0x312D, {{R::R1, 0xFFFFFFFF}, {R::R2, 1}}, {{R::MACH, 0xFFFFFFFF}, {R::MACL, 0xFFFFFFFF}}, 2},
        {"DMULU.L", 0x3125, {{R::R1, 0xFFFFFFFF}, {R::R2, 1}}, {{R::MACH, 0}, {R::MACL, 0xFFFFFFFF}}, 2},
        {"DMULU.L large", 0x3125, {{R::R1, 0xFFFFFFFF}, {R::R2, 0xFFFFFFFF}}, {{R::MACH, 0xFFFFFFFE}, {R::MACL, 1}}, 2},
        {"DIV0U", 0x0019, {{R::SR, 0x301}}, {{R::SR, 0}}},
        {"DIV0S", 0x2127, {{R::R1, 0x80000000}, {R::R2, 0}}, {{R::Q, 1}, {R::M, 0}, {R::T, 1}}},
        {"DIV0S equal signs",
         0x2127,
         {{R::R1, 0x80000000}, {R::R2, 0x80000000}, {R::T, 1}},
         {{R::Q, 1}, {R::M, 1}, {R::T, 0}}},
        {"DIV1 after DIV0U", 0x3124, {{R::R1, 0x80000000}, {R::R2, 1}}, {{R::R1, 0xFFFFFFFF}, {R::Q, 0}, {R::T, 1}}},
        {"DIV1 adding (Q != M)",
         0x3124,
         {{R::R1, 0x40000000}, {R::R2, 0xC0000000}, {R::Q, 1}},
         {{R::R1, 0x40000000}, {R::Q, 1}, {R::T, 0}}},
    });
}

// Immediates are zero-extended: AND #0x0F clears the upper 24 bits, and TST #0x80 on 0xFFFFFF7F
// finds no common bit, which a sign-extended 0xFFFFFF80 would. The byte forms work at R0 + GBR,
// here 0x2010, and the access list fixes the order as one read and then one write; TST.B must not
// write at all. TAS.B takes T from the byte as it was read, then writes it back with bit 7 set,
// even when that bit was already set. Costs differ within a family: OR with an immediate is pinned
// at 3, OR.B at 1.
TEST(Sh3Integer, LogicAndTest)
{
    // clang-format off
    run_cases({
        {"AND", 0x2129, {{R::R1, 0xFF00FF00}, {R::R2, 0x0FF00FF0}}, {{R::R1, 0x0F000F00}}},
        {"OR", 0x212B, {{R::R1, 0xFF00FF00}, {R::R2, 0x0FF00FF0}}, {{R::R1, 0xFFF0FFF0}}},
        {"XOR", 0x212A, {{R::R1, 0xFF00FF00}, {R::R2, 0x0FF00FF0}}, {{R::R1, 0xF0F0F0F0}}},
        {"NOT", 0x6127, {{R::R2, 0x0F0F0F0F}}, {{R::R1, 0xF0F0F0F0}}},
        {"TST zero", 0x2128, {{R::R1, 0xF0}, {R::R2, 0x0F}}, {{R::T, 1}}},
        {"TST non-zero", 0x2128, {{R::R1, 0xF0}, {R::R2, 0x10}, {R::T, 1}}, {{R::T, 0}}},
        {"AND #0x0F,R0", 0xC90F, {{R::R0, 0xFFFFFFFF}}, {{R::R0, 0x0F}}},
        {"XOR #0xFF,R0", 0xCAFF, {{R::R0, 0x12345678}}, {{R::R0, 0x12345687}}},
        {"OR #0x0F,R0 costs 3", 0xCB0F, {{R::R0, 0x12345670}}, {{R::R0, 0x1234567F}}, 3},
        {"TST #0x80,R0", 0xC880, {{R::R0, 0xFFFFFF7F}}, {{R::T, 1}}},
        {"AND.B #0x0F,@(R0,GBR)", 0xCD0F, {{R::GBR, 0x2000}, {R::R0, 0x10}}, {{R::EA, 0x2010}}, 3,
         {{'R', 1, 0x2010, 0xF3}, {'W', 1, 0x2010, 0x03}}, {{0x2010, 1, 0xF3}}},
        {"XOR.B #0xFF,@(R0,GBR)", 0xCEFF, {{R::GBR, 0x2000}, {R::R0, 0x10}}, {{R::EA, 0x2010}}, 3,
         {{'R', 1, 0x2010, 0xF3}, {'W', 1, 0x2010, 0x0C}}, {{0x2010, 1, 0xF3}}},
        {"OR.B #0x0C,@(R0,GBR) costs 1", 0xCF0C, {{R::GBR, 0x2000}, {R::R0, 0x10}}, {{R::EA, 0x2010}}, 1,
         {{'R', 1, 0x2010, 0xF3}, {'W', 1, 0x2010, 0xFF}}, {{0x2010, 1, 0xF3}}},
        {"TST.B #0x0C,@(R0,GBR)", 0xCC0C, {{R::GBR, 0x2000}, {R::R0, 0x10}}, {{R::EA, 0x2010}, {R::T, 1}}, 3,
         {{'R', 1, 0x2010, 0xF3}}, {{0x2010, 1, 0xF3}}},
        {"TAS.B zero", 0x411B, {{R::R1, 0x2000}}, {{R::EA, 0x2000}, {R::T, 1}}, 4, {{'R', 1, 0x2000, 0}, {'W', 1, 0x2000, 0x80}}},
        {"TAS.B 0x80", 0x411B, {{R::R1, 0x2000}, {R::T, 1}}, {{R::EA, 0x2000}, {R::T, 0}}, 4,
         {{'R', 1, 0x2000, 0x80}, {'W', 1, 0x2000, 0x80}}, {{0x2000, 1, 0x80}}},
    });
    // clang-format on
}

// The one-bit shifts and rotates move the bit that falls out into T. For SHAL this is the old top
// bit and not an overflow flag: 0x40000000 becomes 0x80000000 with T = 0. ROTCL and ROTCR rotate
// through T as a 33rd bit, so the old T enters at the other end: 1 with T set becomes 3 on the
// left rotate and 0x80000000 on the right one. Shifts by 2, 8 and 16 leave T alone, which the rows
// for SHLL2 and SHLR2 check by starting with it set.
TEST(Sh3Integer, ShiftsAndRotates)
{
    // For SHAD and SHLD the sign of R2 picks the direction. A positive count uses its low five
    // bits, so 32 acts as 0 and R1 stays as it was. A negative count shifts right by 32 minus the
    // low five bits: 0xFFFFFFFC has 28 there and shifts by 4, giving 0xF8000000 for SHAD and
    // 0x08000000 for SHLD. With 0xFFFFFFE0 those bits are 0 and the shift is a full 32, which C++
    // does not define for a 32-bit value, so it needs its own case: SHAD fills with the sign and
    // SHLD clears.
    run_cases({
        {"SHLL", 0x4100, {{R::R1, 0x80000001}}, {{R::R1, 2}, {R::T, 1}}},
        {"SHAL", 0x4120, {{R::R1, 0x40000000}, {R::T, 1}}, {{R::R1, 0x80000000}, {R::T, 0}}},
        {"SHLR", 0x4101, {{R::R1, 0x80000001}}, {{R::R1, 0x40000000}, {R::T, 1}}},
        {"SHAR", 0x4121, {{R::R1, 0x80000001}}, {{R::R1, 0xC0000000}, {R::T, 1}}},
        {"ROTL", 0x4104, {{R::R1, 0x80000001}}, {{R::R1, 3}, {R::T, 1}}},
        {"ROTR", 0x4105, {{R::R1, 0x80000001}}, {{R::R1, 0xC0000000}, {R::T, 1}}},
        {"ROTCL", 0x4124, {{R::R1, 0x80000000}}, {{R::R1, 0}, {R::T, 1}}},
        {"ROTCL T in", 0x4124, {{R::R1, 1}, {R::T, 1}}, {{R::R1, 3}, {R::T, 0}}},
        {"ROTCR", 0x4125, {{R::R1, 1}, {R::T, 1}}, {{R::R1, 0x80000000}, {R::T, 1}}},
        {"SHLL2 keeps T", 0x4108, {{R::R1, 0xC0000001}, {R::T, 1}}, {{R::R1, 4}}},
        {"SHLL8", 0x4118, {{R::R1, 0x12345678}}, {{R::R1, 0x34567800}}},
        {"SHLL16", 0x4128, {{R::R1, 0x12345678}}, {{R::R1, 0x56780000}}},
        {"SHLR2", 0x4109, {{R::R1, 0x80000003}, {R::T, 1}}, {{R::R1, 0x20000000}}},
        {"SHLR8", 0x4119, {{R::R1, 0x12345678}}, {{R::R1, 0x00123456}}},
        {"SHLR16", 0x4129, {{R::R1, 0x12345678}}, {{R::R1, 0x00001234}}},
        {"SHAD left", 0x412C, {{R::R1, 1}, {R::R2, 4}}, {{R::R1, 0x10}}},
        {"SHAD right", 0x412C, {{R::R1, 0x80000000}, {R::R2, 0xFFFFFFFC}}, {{R::R1, 0xF8000000}}},
        {"SHAD negative count field 0 fills with the sign",
         0x412C,
         {{R::R1, 0x80000000}, {R::R2, 0xFFFFFFE0}},
         {{R::R1, 0xFFFFFFFF}}},
        {"SHAD by 32 is by 0", 0x412C, {{R::R1, 0x80000001}, {R::R2, 32}}, {}},
        {"SHLD right", 0x412D, {{R::R1, 0x80000000}, {R::R2, 0xFFFFFFFC}}, {{R::R1, 0x08000000}}},
        {"SHLD negative count field 0 clears", 0x412D, {{R::R1, 0x80000000}, {R::R2, 0xFFFFFFE0}}, {{R::R1, 0}}},
        {"SHLD left by 31", 0x412D, {{R::R1, 3}, {R::R2, 31}}, {{R::R1, 0x80000000}}},
        {"CLRT", 0x0008, {{R::SR, 0x3F3}}, {{R::SR, 0x3F2}}},
        {"SETT", 0x0018, {}, {{R::T, 1}}},
        {"NOP", 0x0009, {{R::R1, 5}}, {}},
    });
}

// Plain BT and BF have no delay slot, so a taken one changes PC at once. The other branches put
// the target in DELAY and let PC step on to the slot instruction; the target takes effect after
// it. For this reason the calls save 0x1004 in PR, the address behind the slot, and not 0x1002. A
// branch that is not taken expects an empty change list, and BT proves with 0xDEAD that ea is not
// touched in that case. BRAF leaves ea alone as well, even though it branches, while BRA, JMP and
// RTS set it to the target.
TEST(Sh3Integer, Branches)
{
    // Displacements are signed, count in units of two bytes and start from pc + 4. 0x8902 reaches
    // 0x1004 + 4 = 0x1008, and 0x8BFE goes back 4 to 0x1000, which is the branch itself. The
    // 12-bit field 0x800 is the most negative one: 0x1004 - 0x1000 = 0x0004. BRAF and BSRF add the
    // whole register to 0x1004 without scaling, so 0xFFFFFF00 leads to 0x0F04. A taken BT or BF
    // costs 3, the delayed forms cost 2 and a branch not taken costs 1; JMP is pinned at 1, JSR
    // and RTS at 2.
    run_cases({
        {"BT taken", 0x8902, {{R::T, 1}}, {{R::PC, 0x1008}, {R::EA, 0x1008}}, 3},
        {"BT not taken", 0x8902, {{R::EA, 0xDEAD}}, {}, 1},
        {"BF taken backwards", 0x8BFE, {}, {{R::PC, 0x1000}, {R::EA, 0x1000}}, 3},
        {"BF not taken", 0x8BFE, {{R::T, 1}}, {}, 1},
        {"BT/S taken", 0x8D02, {{R::T, 1}}, {{R::DELAY, 0x1008}, {R::EA, 0x1008}}, 2},
        {"BT/S not taken", 0x8D02, {}, {}, 1},
        {"BF/S taken", 0x8F02, {}, {{R::DELAY, 0x1008}, {R::EA, 0x1008}}, 2},
        {"BF/S not taken", 0x8F02, {{R::T, 1}}, {}, 1},
        {"BRA -4096", 0xA800, {}, {{R::DELAY, 0x0004}, {R::EA, 0x0004}}, 2},
        {"BRA 0", 0xA000, {}, {{R::DELAY, 0x1004}, {R::EA, 0x1004}}, 2},
        {"BSR", 0xB010, {}, {{R::PR, 0x1004}, {R::DELAY, 0x1024}, {R::EA, 0x1024}}, 2},
        {"BRAF keeps ea", 0x0123, {{R::R1, 0x100}, {R::EA, 0xDEAD}}, {{R::DELAY, 0x1104}}, 2},
        {"BSRF", 0x0103, {{R::R1, 0xFFFFFF00}}, {{R::DELAY, 0x0F04}, {R::PR, 0x1004}}, 2},
        {"JMP", 0x412B, {{R::R1, 0x3000}}, {{R::DELAY, 0x3000}, {R::EA, 0x3000}}, 1},
        {"JSR", 0x410B, {{R::R1, 0x3000}}, {{R::DELAY, 0x3000}, {R::EA, 0x3000}, {R::PR, 0x1004}}, 2},
        {"RTS", 0x000B, {{R::PR, 0x3000}}, {{R::DELAY, 0x3000}, {R::EA, 0x3000}}, 2},
    });
}
