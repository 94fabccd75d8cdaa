// System-control instructions: register transfers, banks, RTE, TRAPA,
// SLEEP, multiply-accumulate and PREF.
#include "tests/sh3/sh3_case_table.h"

using R = reg;

// A row holds the opcode, the registers before and after, then the cycle count, the bus accesses
// and the memory contents where they matter. In LDC.L @R1+,GBR, R1 = 0x2000 reads 0xCAFE into GBR
// and ends at 0x2004, while EA keeps the address used, 0x2000. The @-R1 stores work the other way:
// R1 = 0x2004 drops to 0x2000 before the write. Cycle counts differ by register: the loads take 3
// for GBR and VBR but 1 for SSR, SPC and DBR, and the stores take 2 for SR, GBR and VBR but 1 for
// the others.
TEST(Sh3System, RegisterTransfers)
{
    // clang-format off
    run_cases({
        {"LDC R1,GBR", 0x411E, {{R::R1, 0x1234}}, {{R::GBR, 0x1234}}},
        {"LDC R1,VBR", 0x412E, {{R::R1, 0x1234}}, {{R::VBR, 0x1234}}},
        {"LDC R1,SSR", 0x413E, {{R::R1, 0x1234}}, {{R::SSR, 0x1234}}},
        {"LDC R1,SPC", 0x414E, {{R::R1, 0x1234}}, {{R::SPC, 0x1234}}},
        {"LDC R1,DBR", 0x41FA, {{R::R1, 0x1234}}, {{R::DBR, 0x1234}}},
        {"LDC.L @R1+,GBR", 0x4117, {{R::R1, 0x2000}}, {{R::GBR, 0xCAFE}, {R::R1, 0x2004}, {R::EA, 0x2000}}, 3, {{'R', 4, 0x2000, 0xCAFE}}, {{0x2000, 4, 0xCAFE}}},
        {"LDC.L @R1+,VBR", 0x4127, {{R::R1, 0x2000}}, {{R::VBR, 0xCAFE}, {R::R1, 0x2004}, {R::EA, 0x2000}}, 3, {{'R', 4, 0x2000, 0xCAFE}}, {{0x2000, 4, 0xCAFE}}},
        {"LDC.L @R1+,SSR", 0x4137, {{R::R1, 0x2000}}, {{R::SSR, 0xCAFE}, {R::R1, 0x2004}, {R::EA, 0x2000}}, 1, {{'R', 4, 0x2000, 0xCAFE}}, {{0x2000, 4, 0xCAFE}}},
        {"LDC.L @R1+,SPC", 0x4147, {{R::R1, 0x2000}}, {{R::SPC, 0xCAFE}, {R::R1, 0x2004}, {R::EA, 0x2000}}, 1, {{'R', 4, 0x2000, 0xCAFE}}, {{0x2000, 4, 0xCAFE}}},
        {"LDC.L @R1+,DBR", 0x41F6, {{R::R1, 0x2000}}, {{R::DBR, 0xCAFE}, {R::R1, 0x2004}, {R::EA, 0x2000}}, 1, {{'R', 4, 0x2000, 0xCAFE}}, {{0x2000, 4, 0xCAFE}}},
        {"STC SR,R1", 0x0102, {{R::SR, 0x700000F1}}, {{R::R1, 0x700000F1}}},
        {"STC GBR,R1", 0x0112, {{R::GBR, 7}}, {{R::R1, 7}}},
        {"STC VBR,R1", 0x0122, {{R::VBR, 7}}, {{R::R1, 7}}},
        {"STC SSR,R1", 0x0132, {{R::SSR, 7}}, {{R::R1, 7}}},
        {"STC SPC,R1", 0x0142, {{R::SPC, 7}}, {{R::R1, 7}}},
        {"STC SGR,R1", 0x013A, {{R::SGR, 7}}, {{R::R1, 7}}},
        {"STC DBR,R1", 0x01FA, {{R::DBR, 7}}, {{R::R1, 7}}},
        {"STC.L SR,@-R1", 0x4103, {{R::R1, 0x2004}, {R::SR, 0x700000F0}}, {{R::R1, 0x2000}, {R::EA, 0x2000}}, 2, {{'W', 4, 0x2000, 0x700000F0}}},
        {"STC.L GBR,@-R1", 0x4113, {{R::R1, 0x2004}, {R::GBR, 9}}, {{R::R1, 0x2000}, {R::EA, 0x2000}}, 2, {{'W', 4, 0x2000, 9}}},
        {"STC.L VBR,@-R1", 0x4123, {{R::R1, 0x2004}, {R::VBR, 9}}, {{R::R1, 0x2000}, {R::EA, 0x2000}}, 2, {{'W', 4, 0x2000, 9}}},
        {"STC.L SSR,@-R1", 0x4133, {{R::R1, 0x2004}, {R::SSR, 9}}, {{R::R1, 0x2000}, {R::EA, 0x2000}}, 1, {{'W', 4, 0x2000, 9}}},
        {"STC.L SPC,@-R1", 0x4143, {{R::R1, 0x2004}, {R::SPC, 9}}, {{R::R1, 0x2000}, {R::EA, 0x2000}}, 1, {{'W', 4, 0x2000, 9}}},
        {"STC.L SGR,@-R1", 0x4132, {{R::R1, 0x2004}, {R::SGR, 9}}, {{R::R1, 0x2000}, {R::EA, 0x2000}}, 1, {{'W', 4, 0x2000, 9}}},
        {"STC.L DBR,@-R1", 0x41F2, {{R::R1, 0x2004}, {R::DBR, 9}}, {{R::R1, 0x2000}, {R::EA, 0x2000}}, 1, {{'W', 4, 0x2000, 9}}},
        {"LDS R1,MACH", 0x410A, {{R::R1, 5}}, {{R::MACH, 5}}},
        {"LDS R1,MACL", 0x411A, {{R::R1, 5}}, {{R::MACL, 5}}},
        {"LDS R1,PR", 0x412A, {{R::R1, 5}}, {{R::PR, 5}}},
        {"LDS.L @R1+,MACH", 0x4106, {{R::R1, 0x2000}}, {{R::MACH, 6}, {R::R1, 0x2004}, {R::EA, 0x2000}}, 1, {{'R', 4, 0x2000, 6}}, {{0x2000, 4, 6}}},
        {"LDS.L @R1+,MACL", 0x4116, {{R::R1, 0x2000}}, {{R::MACL, 6}, {R::R1, 0x2004}, {R::EA, 0x2000}}, 1, {{'R', 4, 0x2000, 6}}, {{0x2000, 4, 6}}},
        {"LDS.L @R1+,PR", 0x4126, {{R::R1, 0x2000}}, {{R::PR, 6}, {R::R1, 0x2004}, {R::EA, 0x2000}}, 1, {{'R', 4, 0x2000, 6}}, {{0x2000, 4, 6}}},
        {"STS MACH,R1", 0x010A, {{R::MACH, 3}}, {{R::R1, 3}}},
        {"STS MACL,R1", 0x011A, {{R::MACL, 3}}, {{R::R1, 3}}},
        {"STS PR,R1", 0x012A, {{R::PR, 3}}, {{R::R1, 3}}},
        {"STS.L MACH,@-R1", 0x4102, {{R::R1, 0x2004}, {R::MACH, 3}}, {{R::R1, 0x2000}, {R::EA, 0x2000}}, 1, {{'W', 4, 0x2000, 3}}},
        {"STS.L MACL,@-R1", 0x4112, {{R::R1, 0x2004}, {R::MACL, 3}}, {{R::R1, 0x2000}, {R::EA, 0x2000}}, 1, {{'W', 4, 0x2000, 3}}},
        {"STS.L PR,@-R1", 0x4122, {{R::R1, 0x2004}, {R::PR, 3}}, {{R::R1, 0x2000}, {R::EA, 0x2000}}, 1, {{'W', 4, 0x2000, 3}}},
        {"CLRMAC", 0x0028, {{R::MACH, 1}, {R::MACL, 2}}, {{R::MACH, 0}, {R::MACL, 0}}},
        {"CLRS", 0x0048, {{R::SR, 3}}, {{R::SR, 1}}},
        {"SETS", 0x0058, {}, {{R::S, 1}}},
        {"PREF outside the store-queue area", 0x0183, {{R::R1, 0x0C001000}}, {}},
        {"LDTLB", 0x0038, {}, {}},
    });
    // clang-format on
}

// With S set, MAC.W saturates within MACL: 0x7FFFFFF0 + 4 * 8 passes the 32-bit limit and sticks
// at 0x7FFFFFFF. With S clear it adds to all 64 bits, so MACL 0xFFFFFFFF + 1 carries into MACH.
// MAC.L with S set saturates at 48 bits: the limits are 0xFFFF8000:00000000 and
// 0x00007FFF:FFFFFFFF, and bits of MACH above bit 15 are left out of the sum, so 0x12340001 counts
// as 1. When both operands name one register, it advances twice and the second read sees the
// advanced address.
TEST(Sh3System, MultiplyAccumulate)
{
    // clang-format off
    run_cases({
        {"MAC.W saturates MACL", 0x412F, {{R::R1, 0x2000}, {R::R2, 0x2010}, {R::S, 1}, {R::MACL, 0x7FFFFFF0}, {R::MACH, 0x55}},
         {{R::R1, 0x2002}, {R::R2, 0x2012}, {R::MACL, 0x7FFFFFFF}}, 3,
         {{'R', 2, 0x2000, 4}, {'R', 2, 0x2010, 8}}, {{0x2000, 2, 4}, {0x2010, 2, 8}}},
        {"MAC.W saturates negative", 0x412F, {{R::R1, 0x2000}, {R::R2, 0x2010}, {R::S, 1}, {R::MACL, 0x80000010}},
         {{R::R1, 0x2002}, {R::R2, 0x2012}, {R::MACL, 0x80000000}}, 3,
         {{'R', 2, 0x2000, 0xFFFC}, {'R', 2, 0x2010, 8}}, {{0x2000, 2, 0xFFFC}, {0x2010, 2, 8}}},
        {"MAC.W 64-bit carry", 0x412F, {{R::R1, 0x2000}, {R::R2, 0x2010}, {R::MACL, 0xFFFFFFFF}},
         {{R::R1, 0x2002}, {R::R2, 0x2012}, {R::MACH, 1}, {R::MACL, 0}}, 3,
         {{'R', 2, 0x2000, 1}, {'R', 2, 0x2010, 1}}, {{0x2000, 2, 1}, {0x2010, 2, 1}}},
        {"MAC.W negative product sign-extends", 0x412F, {{R::R1, 0x2000}, {R::R2, 0x2010}},
         {{R::R1, 0x2002}, {R::R2, 0x2012}, {R::MACH, 0xFFFFFFFF}, {R::MACL, 0xFFFFFFFF}}, 3,
         {{'R', 2, 0x2000, 0xFFFF}, {'R', 2, 0x2010, 1}}, {{0x2000, 2, 0xFFFF}, {0x2010, 2, 1}}},
        {"MAC.W m = n reads successive words", 0x411F, {{R::R1, 0x2000}},
         {{R::R1, 0x2004}, {R::MACL, 6}}, 3,
         {{'R', 2, 0x2000, 2}, {'R', 2, 0x2002, 3}}, {{0x2000, 2, 2}, {0x2002, 2, 3}}},
        {"MAC.L 64-bit", 0x012F, {{R::R1, 0x2000}, {R::R2, 0x2010}, {R::MACH, 1}},
         {{R::R1, 0x2004}, {R::R2, 0x2014}, {R::MACH, 1}, {R::MACL, 0xFFFFFFFE}}, 3,
         {{'R', 4, 0x2000, 0x7FFFFFFF}, {'R', 4, 0x2010, 2}}, {{0x2000, 4, 0x7FFFFFFF}, {0x2010, 4, 2}}},
        {"MAC.L S=1 negative limit plus zero stays", 0x012F, {{R::R1, 0x2000}, {R::R2, 0x2010}, {R::S, 1}, {R::MACH, 0xFFFF8000}},
         {{R::R1, 0x2004}, {R::R2, 0x2014}}, 3,
         {{'R', 4, 0x2000, 0}, {'R', 4, 0x2010, 5}}, {{0x2010, 4, 5}}},
        {"MAC.L S=1 below the negative limit", 0x012F, {{R::R1, 0x2000}, {R::R2, 0x2010}, {R::S, 1}, {R::MACH, 0xFFFF8000}},
         {{R::R1, 0x2004}, {R::R2, 0x2014}, {R::MACH, 0xFFFF8000}, {R::MACL, 0}}, 3,
         {{'R', 4, 0x2000, 0xFFFFFFFF}, {'R', 4, 0x2010, 1}}, {{0x2000, 4, 0xFFFFFFFF}, {0x2010, 4, 1}}},
        {"MAC.L S=1 above the positive limit", 0x012F, {{R::R1, 0x2000}, {R::R2, 0x2010}, {R::S, 1}, {R::MACH, 0x7FFF}, {R::MACL, 0xFFFFFFFF}},
         {{R::R1, 0x2004}, {R::R2, 0x2014}}, 3,
         {{'R', 4, 0x2000, 1}, {'R', 4, 0x2010, 1}}, {{0x2000, 4, 1}, {0x2010, 4, 1}}},
        {"MAC.L S=1 in-range negative", 0x012F, {{R::R1, 0x2000}, {R::R2, 0x2010}, {R::S, 1}},
         {{R::R1, 0x2004}, {R::R2, 0x2014}, {R::MACH, 0xFFFFFFFF}, {R::MACL, 0xFFFFFFFF}}, 3,
         {{'R', 4, 0x2000, 0xFFFFFFFF}, {'R', 4, 0x2010, 1}}, {{0x2000, 4, 0xFFFFFFFF}, {0x2010, 4, 1}}},
        {"MAC.L S=1 ignores MACH above bit 15", 0x012F, {{R::R1, 0x2000}, {R::R2, 0x2010}, {R::S, 1}, {R::MACH, 0x12340001}},
         {{R::R1, 0x2004}, {R::R2, 0x2014}, {R::MACH, 1}}, 3,
         {{'R', 4, 0x2000, 0}, {'R', 4, 0x2010, 0}}},
    });
    // clang-format on
}

namespace {

// Gives the live registers and both stored banks values that can be told apart, so a test can see
// where each one went after a switch. It assumes bank 0 is current: r[0..7] then holds the real
// bank 0, and m_rbnk[0] is overwritten when the CPU leaves that bank.
void fill_banks(S_& s)
{
    for (int i = 0; i < 8; i++) {
        s.r[i] = 0x100 + i;
        s.m_rbnk[0][i] = 0xB000 + i;  // stale copy of bank 0 (current)
        s.m_rbnk[1][i] = 0xB100 + i;
    }
}

}  // namespace

TEST(Sh3System, LdcSrMasksAndSwitchesBanks)
{
    sh3_test_cpu t;
    fill_banks(t.s());
    // R8 is outside the banked R0-R7, so the source operand isn't moved by the switch that its own
    // value causes.
    t.s().r[8] = 0xFFFFFFFF;
    EXPECT_EQ(t.step(0x480E), 1);  // LDC R8,SR
    // Of the 32 ones written, only the bits in 0x700083F3 stick. RB is among them, so the live
    // registers go to m_rbnk[0] and bank 1 becomes live.
    EXPECT_EQ(t.s().sr, 0x700083F3u);
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(t.s().r[i], 0xB100u + i);
        EXPECT_EQ(t.s().m_rbnk[0][i], 0x100u + i);
    }
    // An SR write that keeps RB moves nothing.
    t.s().pc = sh3_test_cpu::CODE;
    // RB (bit 29) stays set while the other bits go to 0. R0 must still hold bank 1's value, so
    // the swap follows a change of RB and not each write to SR.
    t.s().r[8] = 0x20000000;
    t.step(0x480E);
    EXPECT_EQ(t.s().r[0], 0xB100u);
    EXPECT_EQ(t.s().sr, 0x20000000u);
}

TEST(Sh3System, BankedRegisterTransfersReachTheOtherBank)
{
    sh3_test_cpu t;
    t.s().r[0] = 0x1111;
    // Setting RB makes bank 1 live, so R0_BANK now names bank 0, where the switch has just put
    // 0x1111. The rest of the test depends on RB staying set: its Rn_BANK accesses are looked up
    // in m_rbnk[0].
    t.s().r[8] = SH3_SR_RB;
    t.load_code(sh3_test_cpu::CODE, {0x480E, 0x0382});  // LDC R8,SR; STC R0_BANK,R3
    t.run_slice(2);
    EXPECT_EQ(t.s().r[3], 0x1111u);

    t.s().pc = sh3_test_cpu::CODE;
    t.s().r[9] = 0x2222;
    t.step(0x49AE);  // LDC R9,R2_BANK
    EXPECT_EQ(t.s().m_rbnk[0][2], 0x2222u);

    t.s().pc = sh3_test_cpu::CODE;
    // R9 drops from 0x2004 to 0x2000 before the store, which writes the 0x2222 loaded into R2_BANK
    // above. The LDC.L that follows starts from this 0x2000 and brings R9 back to 0x2004.
    t.s().r[9] = 0x2004;
    EXPECT_EQ(t.step(0x49A3), 2);  // STC.L R2_BANK,@-R9
    EXPECT_EQ(t.log, (std::vector<sh3_bus_access>{{'W', 4, 0x2000, 0x2222}}));

    t.s().pc = sh3_test_cpu::CODE;
    t.poke(0x2000, 4, 0x3333);
    EXPECT_EQ(t.step(0x49B7), 1);  // LDC.L @R9+,R3_BANK
    EXPECT_EQ(t.s().m_rbnk[0][3], 0x3333u);
    EXPECT_EQ(t.s().r[9], 0x2004u);
}

TEST(Sh3System, LdcLoadSrIncrementsTheNewBanksRegister)
{
    sh3_test_cpu t;
    fill_banks(t.s());
    t.s().r[2] = 0x2000;
    t.s().m_rbnk[1][2] = 0x5000;
    // The load address comes from the old bank's R2, but the increment happens after SR has
    // switched banks. It therefore lands on bank 1's R2, 0x5000 + 4 = 0x5004, and the old R2 is
    // saved unchanged as 0x2000. The value read, 0xFFFF0000, is masked to 0x70000000 as in LDC.
    t.poke(0x2000, 4, SH3_SR_RB | 0xFFFF0000);
    EXPECT_EQ(t.step(0x4207), 3);  // LDC.L @R2+,SR
    EXPECT_EQ(t.s().sr, 0x70000000u);
    EXPECT_EQ(t.s().r[2], 0x5004u);
    EXPECT_EQ(t.s().m_rbnk[0][2], 0x2000u);
    EXPECT_EQ(t.s().ea, 0x2000u);
}

TEST(Sh3System, RteRestoresSrWholeAndRunsItsSlot)
{
    sh3_test_cpu t;
    fill_banks(t.s());
    // RTE copies SSR into SR without the mask that LDC applies, so all 32 ones survive. The slot
    // instruction stores SR into R9 to prove that the restored value is already in place when the
    // slot runs. R9 is unbanked, so the switch to bank 1 doesn't hide the result.
    t.s().m_ssr = 0xFFFFFFFF;
    t.s().m_spc = 0x3000;
    t.load_code(sh3_test_cpu::CODE, {0x002B, 0x0902});  // RTE; STC SR,R9 (slot)
    EXPECT_EQ(t.run_slice(3), 3);
    EXPECT_EQ(t.s().sr, 0xFFFFFFFFu);
    EXPECT_EQ(t.s().r[9], 0xFFFFFFFFu);
    EXPECT_EQ(t.s().pc, 0x3000u);
    EXPECT_EQ(t.s().ea, 0x3000u);
    EXPECT_EQ(t.s().r[0], 0xB100u);
}

TEST(Sh3System, TrapaEntersTheVectorAndCostsEight)
{
    sh3_test_cpu t;
    fill_banks(t.s());
    t.s().vbr = 0x4000;
    t.s().r[15] = 0x8000;
    t.s().sr = 0x000000F1;
    EXPECT_EQ(t.step(0xC320), 8);            // TRAPA #0x20
    // TRA holds the immediate times 4: 0x20 * 4 = 0x80. The index is the word offset from
    // 0xFFFFD000, so 3060 stands for 0xFFFFFFD0.
    EXPECT_EQ(t.cpu().upper[3060], 0x80u);   // TRA
    EXPECT_EQ(t.cpu().upper[3061], 0x160u);  // EXPEVT
    // SPC points past the TRAPA, so an RTE goes on with the next instruction. SGR keeps R15.
    EXPECT_EQ(t.s().m_spc, 0x1002u);
    EXPECT_EQ(t.s().m_ssr, 0xF1u);
    EXPECT_EQ(t.s().m_sgr, 0x8000u);
    // Entry sets bits 30, 29 and 28 (MD, RB and BL) on top of the old 0xF1. RB is why the
    // registers swap banks here. The handler address is VBR + 0x100.
    EXPECT_EQ(t.s().sr, 0x700000F1u);
    EXPECT_EQ(t.s().pc, 0x4100u);
    EXPECT_EQ(t.s().r[0], 0xB100u);
    EXPECT_EQ(t.s().m_rbnk[0][0], 0x100u);
    EXPECT_EQ(t.s().m_delay, 0u);
}

TEST(Sh3System, SleepSpinsUntilAnInterrupt)
{
    sh3_test_cpu t;
    t.s().icount = 0;
    EXPECT_EQ(t.step(0x001B), 3);
    // A slice ends only after a whole instruction: three passes use 9 of the 10 cycles, so a
    // fourth runs and the total is 12. The pc stays on the SLEEP throughout.
    EXPECT_EQ(t.run_slice(10), 12);  // four more passes of 3 cycles
    EXPECT_EQ(t.s().pc, sh3_test_cpu::CODE);
    EXPECT_EQ(t.s().sleep_mode, 1);
}

TEST(Sh3System, SleepFallsThroughAfterTheHandlersRte)
{
    sh3_test_cpu t;
    t.s().vbr = 0x4000;
    // The handler at 0x4600 is VBR + 0x600, the interrupt entry. SETT leaves a visible mark in T
    // once SLEEP lets go, and the branch to itself holds the CPU there if it runs on.
    t.load_code(sh3_test_cpu::CODE, {0x001B, 0x0018, 0xAFFE, 0x0009});  // SLEEP; SETT; BRA self; NOP
    t.load_code(0x4600, {0x002B, 0x0009});                              // RTE; NOP
    t.run_slice(3);
    EXPECT_EQ(t.s().sleep_mode, 1);
    t.exec().lines[2].state = LINE_HOLD;  // released by the acknowledge
    sh4_set_irq_line(t.cpu(), 2, 1);
    t.run_slice(3 + 2 + 1 + 3 + 1);  // SLEEP, RTE, NOP, SLEEP falling through, SETT
    // The interrupt saves the address of the SLEEP itself, not of the instruction after it. RTE
    // therefore runs SLEEP again, and this second pass has to fall through and reset sleep_mode to
    // 0, or the program would never reach SETT.
    EXPECT_EQ(t.s().m_spc, sh3_test_cpu::CODE);
    EXPECT_EQ(t.s().sleep_mode, 0);
    EXPECT_EQ(t.get(R::T), 1u);
    EXPECT_EQ(t.s().pc, sh3_test_cpu::CODE + 4);
}

TEST(Sh3System, LoweringImaskTakesThePendingInterruptAfterThatInstruction)
{
    sh3_test_cpu t;
    t.s().vbr = 0x4000;
    // The interrupt mask is in bits 7-4 of SR: 0xF0 is level 15 and blocks IRQ2's level 7, so the
    // request is held and m_test_irq stays 0. Writing 0x60 lowers the mask to 6, and since 7 > 6
    // the interrupt is taken as soon as the LDC is done, with SPC on the instruction after it.
    t.s().sr = 0xF0;
    sh4_set_irq_line(t.cpu(), 2, 1);  // IRQ2, level 7
    EXPECT_EQ(t.s().m_test_irq, 0u);
    t.s().r[8] = 0x60;
    t.step(0x480E);  // LDC R8,SR
    EXPECT_EQ(t.s().pc, 0x4600u);
    EXPECT_EQ(t.s().m_spc, 0x1002u);
    EXPECT_EQ(t.cpu().lower[0], 0x640u);  // INTEVT2 of IRQ2
}

using Sh3SystemDeathTest = ::testing::Test;

TEST(Sh3SystemDeathTest, PrefetchIntoTheStoreQueueAreaIsFatal)
{
    sh3_test_cpu t;
    // This is the opcode that does nothing in the transfer table for 0x0C001000; only the address
    // in R1 makes it fatal. The plain string is a pattern searched for in the error output, so
    // text around it is allowed.
    t.s().r[1] = 0xE0000000;
    EXPECT_DEATH(t.step(0x0183), "core: fatal error: m_cpu_type != CPU_TYPE_SH4 but access internal regs");
}
