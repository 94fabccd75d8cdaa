// The C text of every templated instruction. Each text performs exactly the
// interpreter handler of the same name, with the same extra cycle charges,
// so that a slice gives the same result native or interpreted. Style: the
// text starts and ends with a newline, working variables are static and
// assigned in a separate statement (no block declares an automatic
// variable), and only prelude types and macros are used.
#include "recompiler/recomp_templates.h"

#include <iterator>

namespace {

// clang-format off
#define T0(handler, text) {sh3_handler::handler, 0, 0, {nullptr, nullptr, nullptr}, text}
// One parameter, filled with a raw field that the text itself must extend. A signed field goes
// through SEXT: in BF a d of 0xFE means -2, so the target is S->pc - 4 + 2. An unsigned one, as i
// in ANDI or d in MOVBLG, is used as it stands. BF and BT set S->pc at once, while branches with a
// delay slot set S->m_delay, in step with the classes of recomp_classify_branch. SHAD and SHLD
// treat a negative count with zero low bits apart, because (~0 & 0x1F) + 1 is 32, a shift that C
// leaves undefined.
#define T1(handler, a, text) {sh3_handler::handler, 0, 1, {a, nullptr, nullptr}, text}
// Two parameters, in the order the decode table stores them: 0x321C decodes to 1 and 2, so ADD
// becomes S->r[2] += S->r[1]. m and n can name the same register, so a text that needs an old
// value after writing Rn saves it first, as ADDC does with old and NEGC with temp. The
// post-increment loads skip the increment when the numbers are equal, so that the loaded value
// stands. ADDC finds its carry by wrap-around: old 0xFFFFFFFF plus 1 gives sum 0, which is below
// old, so T becomes 1.
#define T2(handler, a, b, text) {sh3_handler::handler, 0, 2, {a, b, nullptr}, text}
// Used by MOVLL4 and MOVLS4, with m, d, n in the order of operand_form::m_d_n. The values 1, 3, 2
// make MOVLL4 load S->r[2] from S->r[1] + 12, and make MOVLS4 store S->r[1] at S->r[2] + 12. d
// counts 32-bit words and is not sign-extended, so the offsets run from 0 to 60. Three is also the
// size of operand in recomp_decode_entry, so a fourth parameter would need both widened. Swapped
// names would still give valid C but use the wrong register, and the checks at the end do not
// compare names.
#define T3(handler, a, b, c, text) {sh3_handler::handler, 0, 3, {a, b, c}, text}
// A row without C text: the 1 and the null text set it apart from a T row, so code that expands
// the table has to test for it before using the text. NOP is not such a row, as its text is a bare
// newline that does nothing. The handlers here take no operands; operand_forms leaves them out and
// they decode with count 0. The row is still needed, because the handler number is the row index
// and a gap would shift the later rows. Changing X0 to T0 means matching the interpreter handler
// exactly, cycle charges included.
#define X0(handler) {sh3_handler::handler, 1, 0, {nullptr, nullptr, nullptr}, nullptr}
// A row without C text whose operand is the whole opcode, or the 8-bit i for TRAPA. The operand
// for 0x430E is thus 0x430E itself, not register number 3. To give such a handler a text with "m"
// or "n", move it to the matching list in operand_forms as well; left in the opcode list, @m@
// would be filled with 0x430E and the text would index S->r far past its registers. The T1 rows
// that keep "opcode" avoid this by having no placeholder: SHAD, SHLD and MOVCAL take their
// registers through REG_M and REG_N.
#define X1(handler, a) {sh3_handler::handler, 1, 1, {a, nullptr, nullptr}, nullptr}
// clang-format on

// T = the 0-or-1 value of a comparison, the other SR bits kept; no branch.
#define SET_T(value) " S->sr = (S->sr & ~SH_T) | (" value ");\n"

}  // namespace

// clang-format off
constexpr recomp_template recomp_template_table[] = {
    T2(ADD, "m", "n", "\n S->r[@n@] += S->r[@m@];\n"),
    T2(ADDC, "m", "n",
       "\n static uint32_t old; old = S->r[@n@];\n"
       " static uint32_t sum; sum = old + S->r[@m@];\n"
       " S->r[@n@] = sum + (S->sr & SH_T);\n" SET_T("(sum < old) | (S->r[@n@] < sum)")),
    T2(ADDI, "i", "n", "\n S->r[@n@] += SEXT(@i@, 8);\n"),
    T2(ADDV, "m", "n",
       "\n static uint32_t a; a = S->r[@n@];\n"
       " static uint32_t b; b = S->r[@m@];\n"
       " S->r[@n@] = a + b;\n" SET_T("(~(a ^ b) & (a ^ S->r[@n@])) >> 31")),
    T2(AND, "m", "n", "\n S->r[@n@] &= S->r[@m@];\n"),
    T1(ANDI, "i", "\n S->r[0] &= @i@;\n"),
    T1(ANDM, "i",
       "\n S->ea = S->gbr + S->r[0];\n"
       " WB(S->ea, @i@ & RB(S->ea));\n"
       " S->icount -= 2;\n"),
    T1(BF, "d",
       "\n if ((S->sr & SH_T) == 0)\n {\n S->pc = S->ea = S->pc + SEXT(@d@, 8) * 2 + 2;\n S->icount -= 2;\n }\n"),
    T1(BFS, "d",
       "\n if ((S->sr & SH_T) == 0)\n {\n S->m_delay = S->ea = S->pc + SEXT(@d@, 8) * 2 + 2;\n S->icount--;\n }\n"),
    T1(BRA, "d",
       "\n static int32_t disp; disp = SEXT(@d@, 12);\n\n\n"
       " S->m_delay = S->ea = S->pc + disp * 2 + 2;\n S->icount--;\n"),
    T1(BRAF, "m", "\n S->m_delay = S->pc + S->r[@m@] + 2;\n S->icount--;\n"),
    T1(BSR, "d", "\n S->pr = S->pc + 2;\n S->m_delay = S->ea = S->pc + SEXT(@d@, 12) * 2 + 2;\n S->icount--;\n"),
    T1(BSRF, "m", "\n S->pr = S->pc + 2;\n S->m_delay = S->pc + S->r[@m@] + 2;\n S->icount--;\n"),
    T1(BT, "d",
       "\n if ((S->sr & SH_T) != 0)\n {\n static int32_t disp; disp = SEXT(@d@, 8);\n"
       " S->pc = S->ea = S->pc + disp * 2 + 2;\n S->icount -= 2;\n }\n"),
    T1(BTS, "d",
       "\n if ((S->sr & SH_T) != 0)\n {\n static int32_t disp; disp = SEXT(@d@, 8);\n"
       " S->m_delay = S->ea = S->pc + disp * 2 + 2;\n S->icount--;\n }\n"),
    T0(CLRMAC, "\n S->mach = S->macl = 0;\n"),
    T1(CLRS, "opcode", "\n S->sr &= ~SH_S;\n"),
    T0(CLRT, "\n S->sr &= ~SH_T;\n"),
    T2(CMPEQ, "m", "n", "\n" SET_T("S->r[@n@] == S->r[@m@]")),
    T2(CMPGE, "m", "n", "\n" SET_T("(int32_t)S->r[@n@] >= (int32_t)S->r[@m@]")),
    T2(CMPGT, "m", "n", "\n" SET_T("(int32_t)S->r[@n@] > (int32_t)S->r[@m@]")),
    T2(CMPHI, "m", "n", "\n" SET_T("S->r[@n@] > S->r[@m@]")),
    T2(CMPHS, "m", "n", "\n" SET_T("S->r[@n@] >= S->r[@m@]")),
    T1(CMPIM, "i", "\n" SET_T("S->r[0] == (uint32_t)SEXT(@i@, 8)")),
    T1(CMPPL, "n", "\n" SET_T("(int32_t)S->r[@n@] > 0")),
    T1(CMPPZ, "n", "\n" SET_T("(int32_t)S->r[@n@] >= 0")),
    // A byte of temp is zero exactly when the borrow test below sets its top bit.
    T2(CMPSTR, "m", "n",
       "\n static uint32_t temp; temp = S->r[@n@] ^ S->r[@m@];\n"
       SET_T("((temp - 0x01010101) & ~temp & 0x80808080) != 0")),
    // Q = Rn's sign (bit 31 to bit 8), M = Rm's (bit 31 to bit 9), T = Q ^ M.
    T2(DIV0S, "m", "n",
       "\n S->sr = (S->sr & ~(SH_M | SH_Q | SH_T)) | ((S->r[@n@] >> 23) & SH_Q) | ((S->r[@m@] >> 22) & SH_M)"
       " | ((S->r[@n@] ^ S->r[@m@]) >> 31);\n"),
    T0(DIV0U, "\n S->sr &= ~(SH_M | SH_Q | SH_T);\n"),
    T2(DIV1, "m", "n",
       "\n static uint32_t old_q; old_q = S->sr & SH_Q;\n if (0x80000000 & S->r[@n@])\n S->sr |= SH_Q;\n"
       " else\n S->sr &= ~SH_Q;\n\n S->r[@n@] = (S->r[@n@] << 1) | (S->sr & SH_T);\n\n if (!old_q)\n {\n"
       " if (!(S->sr & SH_M))\n {\n static uint32_t tmp; tmp = S->r[@n@];\n S->r[@n@] -= S->r[@m@];\n"
       " if (!(S->sr & SH_Q))\n if (S->r[@n@] > tmp)\n S->sr |= SH_Q;\n else\n S->sr &= ~SH_Q;\n else\n"
       " if (S->r[@n@] > tmp)\n S->sr &= ~SH_Q;\n else\n S->sr |= SH_Q;\n }\n else\n {\n"
       " static uint32_t tmp; tmp = S->r[@n@];\n S->r[@n@] += S->r[@m@];\n if (!(S->sr & SH_Q))\n {\n"
       " if (S->r[@n@] < tmp)\n S->sr &= ~SH_Q;\n else\n S->sr |= SH_Q;\n }\n else\n {\n"
       " if (S->r[@n@] < tmp)\n S->sr |= SH_Q;\n else\n S->sr &= ~SH_Q;\n }\n }\n }\n else\n {\n"
       " if (!(S->sr & SH_M))\n {\n static uint32_t tmp; tmp = S->r[@n@];\n S->r[@n@] += S->r[@m@];\n"
       " if (!(S->sr & SH_Q))\n if (S->r[@n@] < tmp)\n S->sr |= SH_Q;\n else\n S->sr &= ~SH_Q;\n else\n"
       " if (S->r[@n@] < tmp)\n S->sr &= ~SH_Q;\n else\n S->sr |= SH_Q;\n }\n else\n {\n"
       " static uint32_t tmp; tmp = S->r[@n@];\n S->r[@n@] -= S->r[@m@];\n if (!(S->sr & SH_Q))\n"
       " if (S->r[@n@] > tmp)\n S->sr &= ~SH_Q;\n else\n S->sr |= SH_Q;\n else\n"
       " if (S->r[@n@] > tmp)\n S->sr |= SH_Q;\n else\n S->sr &= ~SH_Q;\n }\n }\n\n"
       " static uint32_t tmp; tmp = (S->sr & (SH_Q | SH_M));\n if (tmp == 0 || tmp == 0x300) \n"
       " S->sr |= SH_T;\n else\n S->sr &= ~SH_T;\n"),
    T2(DMULS, "m", "n",
       "\n static int64_t prod; prod = (int64_t)(int32_t)S->r[@n@] * (int32_t)S->r[@m@];\n"
       " S->mach = (uint32_t)((uint64_t)prod >> 32);\n S->macl = (uint32_t)prod;\n S->icount--;\n"),
    T2(DMULU, "m", "n",
       "\n static uint64_t prod; prod = (uint64_t)S->r[@n@] * S->r[@m@];\n"
       " S->mach = (uint32_t)(prod >> 32);\n S->macl = (uint32_t)prod;\n S->icount--;\n"),
    T1(DT, "n", "\n" SET_T("--S->r[@n@] == 0")),
    T2(EXTSB, "m", "n", "\n S->r[@n@] = (uint32_t)(int32_t)(int8_t)S->r[@m@];\n"),
    T2(EXTSW, "m", "n", "\n S->r[@n@] = (uint32_t)(int32_t)(int16_t)S->r[@m@];\n"),
    T2(EXTUB, "m", "n", "\n S->r[@n@] = S->r[@m@] & 0x000000ff;\n"),
    T2(EXTUW, "m", "n", "\n S->r[@n@] = S->r[@m@] & 0x0000ffff;\n"),
    X1(FABS, "opcode"),
    X1(FADD, "opcode"),
    X1(FCMP_EQ, "opcode"),
    X1(FCMP_GT, "opcode"),
    X1(FCNVDS, "opcode"),
    X1(FCNVSD, "opcode"),
    X1(FDIV, "opcode"),
    X1(FIPR, "opcode"),
    X1(FLDI0, "opcode"),
    X1(FLDI1, "opcode"),
    X1(FLDS, "opcode"),
    X1(FLOAT, "opcode"),
    X1(FMAC, "opcode"),
    X1(FMOVFR, "opcode"),
    X1(FMOVFRMDR, "opcode"),
    X1(FMOVFRMR, "opcode"),
    X1(FMOVFRS0, "opcode"),
    X1(FMOVMRFR, "opcode"),
    X1(FMOVMRIFR, "opcode"),
    X1(FMOVS0FR, "opcode"),
    X1(FMUL, "opcode"),
    X1(FNEG, "opcode"),
    X0(FRCHG),
    X0(FSCHG),
    X1(FSQRT, "opcode"),
    X1(FSRRA, "opcode"),
    X1(FSSCA, "opcode"),
    X1(FSTS, "opcode"),
    X1(FSUB, "opcode"),
    X1(FTRC, "opcode"),
    X1(FTRV, "opcode"),
    X0(ILLEGAL),
    T1(JMP, "m", "\n S->m_delay = S->ea = S->r[@m@];\n"),
    T1(JSR, "m", "\n S->pr = S->pc + 2;\n S->m_delay = S->ea = S->r[@m@];\n S->icount--;\n"),
    X1(LDCDBR, "opcode"),
    T1(LDCGBR, "m", "\n S->gbr = S->r[@m@];\n"),
    X1(LDCMDBR, "opcode"),
    T1(LDCMGBR, "m", "\n S->ea = S->r[@m@];\n S->gbr = RL(S->ea);\n S->r[@m@] += 4;\n S->icount -= 2;\n"),
    X1(LDCMRBANK, "opcode"),
    X1(LDCMSPC, "opcode"),
    X1(LDCMSR, "opcode"),
    X1(LDCMSSR, "opcode"),
    T1(LDCMVBR, "m", "\n S->ea = S->r[@m@];\n S->vbr = RL(S->ea);\n S->r[@m@] += 4;\n S->icount -= 2;\n"),
    X1(LDCRBANK, "opcode"),
    X1(LDCSPC, "opcode"),
    X1(LDCSR, "opcode"),
    X1(LDCSSR, "opcode"),
    T1(LDCVBR, "m", "\n S->vbr = S->r[@m@];\n"),
    X1(LDSFPSCR, "opcode"),
    X1(LDSFPUL, "opcode"),
    T1(LDSMACH, "m", "\n S->mach = S->r[@m@];\n"),
    T1(LDSMACL, "m", "\n S->macl = S->r[@m@];\n"),
    X1(LDSMFPSCR, "opcode"),
    X1(LDSMFPUL, "opcode"),
    T1(LDSMMACH, "m", "\n S->ea = S->r[@m@];\n S->mach = RL(S->ea);\n S->r[@m@] += 4;\n"),
    T1(LDSMMACL, "m", "\n S->ea = S->r[@m@];\n S->macl = RL(S->ea);\n S->r[@m@] += 4;\n"),
    T1(LDSMPR, "m", "\n S->ea = S->r[@m@];\n S->pr = RL(S->ea);\n S->r[@m@] += 4;\n"),
    T1(LDSPR, "m", "\n S->pr = S->r[@m@];\n"),
    X1(LDTLB, "opcode"),
    // With S set the accumulator is 48 bits wide (MACH[15:0] sign-extended
    // above MACL) and saturates at 0xFFFF8000:00000000 and 0x00007FFF:FFFFFFFF.
    T2(MAC_L, "m", "n",
       "\n static int32_t tempn; tempn = (int32_t)RL(S->r[@n@]);\n S->r[@n@] += 4;\n\n"
       " static int32_t tempm; tempm = (int32_t)RL(S->r[@m@]);\n S->r[@m@] += 4;\n\n"
       " static int64_t prod; prod = (int64_t)tempn * tempm;\n"
       " if (S->sr & SH_S)\n {\n"
       " static int64_t acc; acc = (int64_t)(int16_t)S->mach * 0x100000000LL + S->macl + prod;\n"
       " if (acc > 0x00007fffffffffffLL)\n acc = 0x00007fffffffffffLL;\n"
       " if (acc < -0x0000800000000000LL)\n acc = -0x0000800000000000LL;\n"
       " S->mach = (uint32_t)((uint64_t)acc >> 32);\n S->macl = (uint32_t)acc;\n }\n"
       " else\n {\n"
       " static uint64_t sum; sum = (((uint64_t)S->mach << 32) | S->macl) + (uint64_t)prod;\n"
       " S->mach = (uint32_t)(sum >> 32);\n S->macl = (uint32_t)sum;\n }\n"
       " S->icount -= 2;\n"),
    T2(MAC_W, "m", "n",
       "\n static int32_t tempn; tempn = (int32_t)(int16_t)RW(S->r[@n@]);\n S->r[@n@] += 2;\n\n"
       " static int32_t tempm; tempm = (int32_t)(int16_t)RW(S->r[@m@]);\n S->r[@m@] += 2;\n\n"
       " static uint32_t templ; templ = S->macl;\n tempm *= tempn;\n\n"
       " static int32_t dest; dest = BIT(S->macl, 31);\n static int32_t src; src = BIT(tempm, 31) + dest;\n"
       " tempn = BIT(tempm, 31) ? -1 : 0;\n\n S->macl += tempm;\n\n"
       " static int32_t ans; ans = BIT(S->macl, 31) + dest;\n\n if (S->sr & SH_S)\n {\n if (ans == 1)\n {\n"
       " if (src == 0)\n S->macl = 0x7fffffff;\n else if (src == 2)\n S->macl = 0x80000000;\n }\n }\n"
       " else\n {\n S->mach += tempn;\n if (templ > S->macl)\n S->mach += 1;\n }\n S->icount -= 2;\n"),
    T2(MOV, "m", "n", "\n S->r[@n@] = S->r[@m@];\n"),
    T1(MOVA, "d",
       "\n static uint32_t disp; disp = @d@ & 0xff;\n S->ea = ((S->pc + 2) & ~3) + disp * 4;\n S->r[0] = S->ea;\n"),
    T2(MOVBL, "m", "n", "\n S->r[@n@] = (uint32_t)(int32_t)(int8_t)RB(S->ea = S->r[@m@]);\n"),
    T2(MOVBL0, "m", "n",
       "\n S->r[@n@] = (uint32_t)(int32_t)(int8_t)RB(S->ea = S->r[@m@] + S->r[0]);\n"),
    T2(MOVBL4, "m", "d", "\n S->r[0] = (uint32_t)(int32_t)(int8_t)RB(S->ea = S->r[@m@] + @d@);\n"),
    T1(MOVBLG, "d", "\n S->r[0] = (uint32_t)(int32_t)(int8_t)RB(S->ea = S->gbr + @d@);\n"),
    // The write macros evaluate the value before the address, so Rm is read
    // before the decrement, as the interpreter reads it (n = m included).
    T2(MOVBM, "m", "n", "\n WB(S->r[@n@] -= 1, S->r[@m@] & 0x000000ff);\n"),
    T2(MOVBP, "m", "n",
       "\n S->r[@n@] = (uint32_t)(int32_t)(int8_t)RB(S->r[@m@]);\n if (@n@ != @m@)\n S->r[@m@] += 1;\n"),
    T2(MOVBS, "m", "n", "\n WB(S->ea = S->r[@n@], S->r[@m@] & 0x000000ff);\n"),
    T2(MOVBS0, "m", "n", "\n WB(S->ea = S->r[@n@] + S->r[0], S->r[@m@] & 0x000000ff);\n"),
    T2(MOVBS4, "d", "n", "\n WB(S->ea = S->r[@n@] + @d@, S->r[0] & 0x000000ff);\n"),
    T1(MOVBSG, "d", "\n WB(S->ea = S->gbr + @d@, S->r[0] & 0x000000ff);\n"),
    T1(MOVCAL, "opcode", "\n WL(S->ea = S->r[REG_N], S->r[0]);\n"),
    T2(MOVI, "i", "n", "\n S->r[@n@] = (uint32_t)SEXT(@i@, 8);\n"),
    T2(MOVLI, "d", "n", "\n S->r[@n@] = RL(S->ea = ((S->pc + 2) & ~3) + (@d@ & 0xff) * 4);\n"),
    T2(MOVLL, "m", "n", "\n S->ea = S->r[@m@];\n S->r[@n@] = RL(S->ea);\n"),
    T2(MOVLL0, "m", "n", "\n S->r[@n@] = RL(S->ea = S->r[@m@] + S->r[0]);\n"),
    T3(MOVLL4, "m", "d", "n", "\n S->r[@n@] = RL(S->ea = S->r[@m@] + @d@ * 4);\n"),
    T1(MOVLLG, "d", "\n S->r[0] = RL(S->ea = S->gbr + @d@ * 4);\n"),
    T2(MOVLM, "m", "n", "\n WL(S->r[@n@] -= 4, S->r[@m@]);\n"),
    T2(MOVLP, "m", "n", "\n S->r[@n@] = RL(S->r[@m@]);\n if (@n@ != @m@)\n S->r[@m@] += 4;\n"),
    T2(MOVLS, "m", "n", "\n S->ea = S->r[@n@];\n WL(S->ea, S->r[@m@]);\n"),
    T2(MOVLS0, "m", "n", "\n WL(S->ea = S->r[@n@] + S->r[0], S->r[@m@]);\n"),
    T3(MOVLS4, "m", "d", "n", "\n WL(S->ea = S->r[@n@] + @d@ * 4, S->r[@m@]);\n"),
    T1(MOVLSG, "d", "\n WL(S->ea = S->gbr + @d@ * 4, S->r[0]);\n"),
    T1(MOVT, "n", "\n S->r[@n@] = S->sr & SH_T;\n"),
    T2(MOVWI, "d", "n", "\n S->r[@n@] = (uint32_t)(int32_t)(int16_t)RW(S->ea = S->pc + (@d@ & 0xff) * 2 + 2);\n"),
    T2(MOVWL, "m", "n", "\n S->r[@n@] = (uint32_t)(int32_t)(int16_t)RW(S->ea = S->r[@m@]);\n"),
    T2(MOVWL0, "m", "n",
       "\n S->r[@n@] = (uint32_t)(int32_t)(int16_t)RW(S->ea = S->r[@m@] + S->r[0]);\n"),
    T2(MOVWL4, "m", "d", "\n S->r[0] = (uint32_t)(int32_t)(int16_t)RW(S->ea = S->r[@m@] + @d@ * 2);\n"),
    T1(MOVWLG, "d", "\n S->r[0] = (uint32_t)(int32_t)(int16_t)RW(S->ea = S->gbr + @d@ * 2);\n"),
    T2(MOVWM, "m", "n", "\n WW(S->r[@n@] -= 2, S->r[@m@] & 0x0000ffff);\n"),
    T2(MOVWP, "m", "n",
       "\n S->r[@n@] = (uint32_t)(int32_t)(int16_t)RW(S->r[@m@]);\n if (@n@ != @m@)\n S->r[@m@] += 2;\n"),
    T2(MOVWS, "m", "n", "\n WW(S->ea = S->r[@n@], S->r[@m@] & 0x0000ffff);\n"),
    T2(MOVWS0, "m", "n", "\n WW(S->ea = S->r[@n@] + S->r[0], S->r[@m@] & 0x0000ffff);\n"),
    T2(MOVWS4, "d", "n", "\n WW(S->ea = S->r[@n@] + @d@ * 2, S->r[0] & 0x0000ffff);\n"),
    T1(MOVWSG, "d", "\n WW(S->ea = S->gbr + @d@ * 2, S->r[0] & 0x0000ffff);\n"),
    T2(MULL, "m", "n", "\n S->macl = S->r[@n@] * S->r[@m@];\n S->icount--;\n"),
    T2(MULS, "m", "n", "\n S->macl = (uint32_t)((int32_t)(int16_t)S->r[@n@] * (int32_t)(int16_t)S->r[@m@]);\n"),
    T2(MULU, "m", "n", "\n S->macl = (uint32_t)(uint16_t)S->r[@n@] * (uint32_t)(uint16_t)S->r[@m@];\n"),
    T2(NEG, "m", "n", "\n S->r[@n@] = 0 - S->r[@m@];\n"),
    T2(NEGC, "m", "n",
       "\n static uint32_t temp; temp = S->r[@m@];\n S->r[@n@] = 0 - temp - (S->sr & SH_T);\n"
       SET_T("(temp | (S->sr & SH_T)) != 0")),
    T0(NOP, "\n"),
    T2(NOT, "m", "n", "\n S->r[@n@] = ~S->r[@m@];\n"),
    T2(OR, "m", "n", "\n S->r[@n@] |= S->r[@m@];\n"),
    T1(ORI, "i", "\n S->r[0] |= @i@;\n S->icount -= 2;\n"),
    T1(ORM, "i",
       "\n S->ea = S->gbr + S->r[0];\n WB(S->ea, RB(S->ea) | @i@);\n"),
    X1(PREFM, "opcode"),
    T1(ROTCL, "n",
       "\n static uint32_t temp; temp = (S->r[@n@] >> 31) & SH_T;\n"
       " S->r[@n@] = (S->r[@n@] << 1) | (S->sr & SH_T);\n S->sr = (S->sr & ~SH_T) | temp;\n"),
    T1(ROTCR, "n",
       "\n static uint32_t temp; temp = S->r[@n@] & SH_T;\n"
       " S->r[@n@] = (S->r[@n@] >> 1) | ((S->sr & SH_T) << 31);\n S->sr = (S->sr & ~SH_T) | temp;\n"),
    T1(ROTL, "n",
       "\n S->sr = (S->sr & ~SH_T) | ((S->r[@n@] >> 31) & SH_T);\n S->r[@n@] = rotl_32(S->r[@n@], 1);\n"),
    T1(ROTR, "n", "\n S->sr = (S->sr & ~SH_T) | (S->r[@n@] & SH_T);\n S->r[@n@] = rotr_32(S->r[@n@], 1);\n"),
    X0(RTE),
    T0(RTS, "\n S->m_delay = S->ea = S->pr;\n S->icount--;\n"),
    T1(SETS, "opcode", "\n S->sr |= SH_S;\n"),
    T0(SETT, "\n S->sr |= SH_T;\n"),
    T1(SHAD, "opcode",
       "\n static uint32_t m; m = REG_M;\n static uint32_t n; n = REG_N;\n\n"
       " if ((S->r[m] & 0x80000000) == 0)\n S->r[n] = S->r[n] << (S->r[m] & 0x1F);\n"
       " else if ((S->r[m] & 0x1F) == 0)\n {\n if ((S->r[n] & 0x80000000) == 0)\n S->r[n] = 0;\n else\n"
       " S->r[n] = 0xFFFFFFFF;\n }\n else\n S->r[n] = (int32_t)S->r[n] >> ((~S->r[m] & 0x1F) + 1);\n"),
    T1(SHAL, "n", "\n S->sr = (S->sr & ~SH_T) | ((S->r[@n@] >> 31) & SH_T);\n S->r[@n@] <<= 1;\n"),
    T1(SHAR, "n",
       "\n S->sr = (S->sr & ~SH_T) | (S->r[@n@] & SH_T);\n S->r[@n@] = (uint32_t)((int32_t)S->r[@n@] >> 1);\n"),
    T1(SHLD, "opcode",
       "\n static uint32_t m; m = REG_M;\n static uint32_t n; n = REG_N;\n\n"
       " if ((S->r[m] & 0x80000000) == 0)\n S->r[n] = S->r[n] << (S->r[m] & 0x1F);\n"
       " else if ((S->r[m] & 0x1F) == 0)\n S->r[n] = 0;\n"
       " else\n S->r[n] = S->r[n] >> ((~S->r[m] & 0x1F) + 1);\n"),
    T1(SHLL, "n", "\n S->sr = (S->sr & ~SH_T) | ((S->r[@n@] >> 31) & SH_T);\n S->r[@n@] <<= 1;\n"),
    T1(SHLL16, "n", "\n S->r[@n@] <<= 16;\n"),
    T1(SHLL2, "n", "\n S->r[@n@] <<= 2;\n"),
    T1(SHLL8, "n", "\n S->r[@n@] <<= 8;\n"),
    T1(SHLR, "n", "\n S->sr = (S->sr & ~SH_T) | (S->r[@n@] & SH_T);\n S->r[@n@] >>= 1;\n"),
    T1(SHLR16, "n", "\n S->r[@n@] >>= 16;\n"),
    T1(SHLR2, "n", "\n S->r[@n@] >>= 2;\n"),
    T1(SHLR8, "n", "\n S->r[@n@] >>= 8;\n"),
    X0(SLEEP),
    X1(STCDBR, "opcode"),
    T1(STCGBR, "n", "\n S->r[@n@] = S->gbr;\n"),
    X1(STCMDBR, "opcode"),
    T1(STCMGBR, "n", "\n S->r[@n@] -= 4;\n S->ea = S->r[@n@];\n WL(S->ea, S->gbr);\n S->icount--;\n"),
    X1(STCMRBANK, "opcode"),
    X1(STCMSGR, "opcode"),
    X1(STCMSPC, "opcode"),
    T1(STCMSR, "n", "\n S->r[@n@] -= 4;\n S->ea = S->r[@n@];\n WL(S->ea, S->sr);\n S->icount--;\n"),
    X1(STCMSSR, "opcode"),
    T1(STCMVBR, "n", "\n S->r[@n@] -= 4;\n S->ea = S->r[@n@];\n WL(S->ea, S->vbr);\n S->icount--;\n"),
    X1(STCRBANK, "opcode"),
    X1(STCSGR, "opcode"),
    X1(STCSPC, "opcode"),
    T1(STCSR, "n", "\n S->r[@n@] = S->sr;\n"),
    X1(STCSSR, "opcode"),
    T1(STCVBR, "n", "\n S->r[@n@] = S->vbr;\n"),
    X1(STSFPSCR, "opcode"),
    X1(STSFPUL, "opcode"),
    T1(STSMACH, "n", "\n S->r[@n@] = S->mach;\n"),
    T1(STSMACL, "n", "\n S->r[@n@] = S->macl;\n"),
    X1(STSMFPSCR, "opcode"),
    X1(STSMFPUL, "opcode"),
    T1(STSMMACH, "n", "\n S->r[@n@] -= 4;\n S->ea = S->r[@n@];\n WL(S->ea, S->mach);\n"),
    T1(STSMMACL, "n", "\n S->r[@n@] -= 4;\n S->ea = S->r[@n@];\n WL(S->ea, S->macl);\n"),
    T1(STSMPR, "n", "\n S->r[@n@] -= 4;\n S->ea = S->r[@n@];\n WL(S->ea, S->pr);\n"),
    T1(STSPR, "n", "\n S->r[@n@] = S->pr;\n"),
    T2(SUB, "m", "n", "\n S->r[@n@] -= S->r[@m@];\n"),
    T2(SUBC, "m", "n",
       "\n static uint32_t old; old = S->r[@n@];\n"
       " static uint32_t diff; diff = old - S->r[@m@];\n"
       " S->r[@n@] = diff - (S->sr & SH_T);\n" SET_T("(diff > old) | (S->r[@n@] > diff)")),
    T2(SUBV, "m", "n",
       "\n static uint32_t a; a = S->r[@n@];\n"
       " static uint32_t b; b = S->r[@m@];\n"
       " S->r[@n@] = a - b;\n" SET_T("((a ^ b) & (a ^ S->r[@n@])) >> 31")),
    T2(SWAPB, "m", "n",
       "\n static uint32_t temp; temp = S->r[@m@];\n"
       " S->r[@n@] = (temp & 0xffff0000) | ((temp & 0xff) << 8) | ((temp >> 8) & 0xff);\n"),
    T2(SWAPW, "m", "n", "\n static uint32_t temp; temp = S->r[@m@];\n S->r[@n@] = (temp << 16) | (temp >> 16);\n"),
    T1(TAS, "n",
       "\n S->ea = S->r[@n@];\n\n \n static uint32_t temp; temp = RB(S->ea);\n if (temp == 0)\n S->sr |= SH_T;\n"
       " else\n S->sr &= ~SH_T;\n temp |= 0x80;\n \n WB(S->ea, temp);\n S->icount -= 3;\n"),
    X1(TODO, "opcode"),
    X1(TRAPA, "i"),
    T2(TST, "m", "n", "\n" SET_T("(S->r[@n@] & S->r[@m@]) == 0")),
    T1(TSTI, "i", "\n" SET_T("(S->r[0] & @i@) == 0")),
    T1(TSTM, "i",
       "\n static uint32_t temp; temp = RB(S->ea = S->gbr + S->r[0]);\n" SET_T("(temp & @i@) == 0") " S->icount -= 2;\n"),
    T2(XOR, "m", "n", "\n S->r[@n@] ^= S->r[@m@];\n"),
    T1(XORI, "i", "\n S->r[0] ^= @i@;\n"),
    T1(XORM, "i",
       "\n S->ea = S->gbr + S->r[0];\n WB(S->ea, RB(S->ea) ^ @i@);\n S->icount -= 2;\n"),
    T2(XTRCT, "m", "n", "\n S->r[@n@] = (S->r[@n@] >> 16) | (S->r[@m@] << 16);\n"),
    X1(dbreak, "opcode"),
};
// clang-format on

namespace {

// Tells whether row h of the table belongs to handler number h. The decode table stores a
// handler's number as the row to use, so a misplaced row would give an instruction the text of
// another. With ADDC and ADDI swapped, an ADDC opcode would fill "i" and "n" with its two register
// numbers, and since both rows take two parameters, the count would not show the mistake. Only the
// handler is compared here. The parameter names, their number and their order have to be kept in
// step with operand_forms by hand.
constexpr bool one_row_per_handler_in_order()
{
    // Walks the handler numbers, not the rows, and relies on them running from 0 to
    // SH3_HANDLER_COUNT - 1. In the static_assert below this is a constant evaluation, where
    // reading past the end of a short table is an error and not a stray value. Surplus rows are
    // not seen here, because they lie beyond the last h; the size check covers them. The first
    // mismatch ends the walk: if the ADDC row were missing, it would stop at h = 1, where ADDI
    // would then stand.
    for (int h = 0; h < SH3_HANDLER_COUNT; h++)
        if (recomp_template_table[h].handler != static_cast<sh3_handler>(h))
            return false;
    // Reached only when each number has met its own row, which also rules out a handler that is
    // left out or listed twice within the range: a second ADD in row 1 would have been compared
    // with number 1 and failed. The handler number of a decode entry can therefore index the table
    // directly, with no search. This holds for numbers from 0 up; the negative number that means
    // no handler has no row and must be tested first, as recomp_classify_branch does before it
    // uses an entry.
    return true;
}

}  // namespace

// The table takes its length from its initializer, so this check is what ties the number of rows
// to the handler list. A new handler needs a row in the position it has in that list, and a place
// in operand_forms unless it takes no operands. Neither check replaces the other: this one catches
// extra rows at the end, which the order check does not reach, while the order check catches the
// right number of rows in the wrong places. Standing first, it reports a wrong length with its own
// message.
static_assert(std::size(recomp_template_table) == SH3_HANDLER_COUNT, "one template row per handler");
// Runs the walk during compilation, which is possible because the table is constexpr and already
// defined above; nothing is left to do at run time. The message does not name the row, so compare
// the table with the handler list from the top: the first difference is the place to mend, and
// after a missing row the ones that follow are merely shifted by one. The rows stand in character
// order, capitals before small letters, which puts SHLL16 before SHLL2 and dbreak last. A row
// sorted by number or without regard to case would fail here.
static_assert(one_row_per_handler_in_order(), "template rows in the order of the handler list");
