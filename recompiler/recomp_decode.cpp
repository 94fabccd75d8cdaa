/*
 * Builds at compile time the table that gives each 16-bit opcode its handler number and operand
 * values, and sorts opcodes by control flow from that table. operand_forms groups handlers by the
 * fields they take, and form_table turns this round into a lookup by handler. decode_entry uses
 * that lookup to cut the fields out of one opcode, and build_decode_table does so for the whole
 * opcode range. Operand order must match the parameter order of the handler's template row,
 * because values and parameters are paired by position. recomp_classify_branch only reads the
 * finished table.
 */
#include "recompiler/recomp_decode.h"

#include <array>
#include <initializer_list>

#include "sh3/sh3_decode_map.h"

namespace {

using H = sh3_handler;

// Which opcode fields a handler's operands are, in operand order.
enum class operand_form : uint8_t {
    // Must stay first: form_table zero-fills its array, and zero has to mean a handler without
    // operands.
    none,
    m_n,     // m = bits 7-4, n = bits 11-8
    m_d_n,   // m = bits 7-4, d = bits 3-0, n = bits 11-8
    m_d,     // m = bits 7-4, d = bits 3-0
    d_n4,    // d = bits 3-0, n = bits 7-4
    i_n,     // i = bits 7-0, n = bits 11-8
    d_n8,    // d = bits 7-0, n = bits 11-8
    n,       // n = bits 11-8
    // The same bits as n; the separate name follows the template's parameter, as in JMP.
    m,       // m = bits 11-8
    i,       // i = bits 7-0
    d8,      // d = bits 7-0
    d12,     // d = bits 11-0
    opcode,  // the whole opcode
};

struct form_list {
    operand_form form;
    std::initializer_list<H> handlers;
};

// A handler belongs in one list only, since form_table lets a later list overwrite an earlier one.
constexpr form_list operand_forms[] = {
    {operand_form::m_n,
     {H::ADD,    H::ADDC,   H::ADDV,   H::AND,   H::CMPEQ,  H::CMPGE,  H::CMPGT, H::CMPHI,  H::CMPHS,
      H::CMPSTR, H::DIV0S,  H::DIV1,   H::DMULS, H::DMULU,  H::EXTSB,  H::EXTSW, H::EXTUB,  H::EXTUW,
      H::MAC_L,  H::MAC_W,  H::MOV,    H::MOVBL, H::MOVBL0, H::MOVBM,  H::MOVBP, H::MOVBS,  H::MOVBS0,
      H::MOVLL,  H::MOVLL0, H::MOVLM,  H::MOVLP, H::MOVLS,  H::MOVLS0, H::MOVWL, H::MOVWL0, H::MOVWM,
      H::MOVWP,  H::MOVWS,  H::MOVWS0, H::MULL,  H::MULS,   H::MULU,   H::NEG,   H::NEGC,   H::NOT,
      H::OR,     H::SUB,    H::SUBC,   H::SUBV,  H::SWAPB,  H::SWAPW,  H::TST,   H::XOR,    H::XTRCT}},
    {operand_form::m_d_n, {H::MOVLL4, H::MOVLS4}},
    {operand_form::m_d, {H::MOVBL4, H::MOVWL4}},
    {operand_form::d_n4, {H::MOVBS4, H::MOVWS4}},
    {operand_form::i_n, {H::ADDI, H::MOVI}},
    {operand_form::d_n8, {H::MOVLI, H::MOVWI}},
    {operand_form::n, {H::CMPPL,   H::CMPPZ,   H::DT,       H::MOVT,     H::ROTCL,  H::ROTCR,   H::ROTL,  H::ROTR,
                       H::SHAL,    H::SHAR,    H::SHLL,     H::SHLL16,   H::SHLL2,  H::SHLL8,   H::SHLR,  H::SHLR16,
                       H::SHLR2,   H::SHLR8,   H::STCGBR,   H::STCMGBR,  H::STCMSR, H::STCMVBR, H::STCSR, H::STCVBR,
                       H::STSMACH, H::STSMACL, H::STSMMACH, H::STSMMACL, H::STSMPR, H::STSPR,   H::TAS}},
    {operand_form::m,
     {H::BRAF, H::BSRF, H::JMP, H::JSR, H::LDCGBR, H::LDCMGBR, H::LDCMVBR, H::LDCVBR, H::LDSMACH, H::LDSMACL,
      H::LDSMMACH, H::LDSMMACL, H::LDSMPR, H::LDSPR}},
    {operand_form::i, {H::ANDI, H::ANDM, H::CMPIM, H::ORI, H::ORM, H::TRAPA, H::TSTI, H::TSTM, H::XORI, H::XORM}},
    {operand_form::d8,
     {H::BF, H::BFS, H::BT, H::BTS, H::MOVA, H::MOVBLG, H::MOVBSG, H::MOVLLG, H::MOVLSG, H::MOVWLG, H::MOVWSG}},
    {operand_form::d12, {H::BRA, H::BSR}},
    {operand_form::opcode,
     {H::CLRS,     H::MOVCAL, H::SETS,   H::SHAD,      H::SHLD,      H::FABS,     H::FADD,      H::FCMP_EQ,
      H::FCMP_GT,  H::FCNVDS, H::FCNVSD, H::FDIV,      H::FIPR,      H::FLDI0,    H::FLDI1,     H::FLDS,
      H::FLOAT,    H::FMAC,   H::FMOVFR, H::FMOVFRMDR, H::FMOVFRMR,  H::FMOVFRS0, H::FMOVMRFR,  H::FMOVMRIFR,
      H::FMOVS0FR, H::FMUL,   H::FNEG,   H::FSQRT,     H::FSRRA,     H::FSSCA,    H::FSTS,      H::FSUB,
      H::FTRC,     H::FTRV,   H::LDCDBR, H::LDCMDBR,   H::LDCMRBANK, H::LDCMSPC,  H::LDCMSR,    H::LDCMSSR,
      H::LDCRBANK, H::LDCSPC, H::LDCSR,  H::LDCSSR,    H::LDSFPSCR,  H::LDSFPUL,  H::LDSMFPSCR, H::LDSMFPUL,
      H::LDTLB,    H::PREFM,  H::STCDBR, H::STCMDBR,   H::STCMRBANK, H::STCMSGR,  H::STCMSPC,   H::STCMSSR,
      H::STCRBANK, H::STCSGR, H::STCSPC, H::STCSSR,    H::STSFPSCR,  H::STSFPUL,  H::STSMFPSCR, H::STSMFPUL,
      H::TODO,     H::dbreak}},
};

// The form of every handler; handlers listed nowhere take no operands.
struct form_table {
    operand_form of[SH3_HANDLER_COUNT] = {};
    constexpr form_table()
    {
        for (const form_list& list : operand_forms)
            for (H h : list.handlers)
                of[static_cast<int>(h)] = list.form;
    }
};

constexpr recomp_decode_entry decode_entry(const form_table& forms, uint16_t opcode)
{
    const uint32_t bits_3_0 = opcode & 15, bits_7_4 = (opcode >> 4) & 15, bits_11_8 = (opcode >> 8) & 15,
                   bits_7_0 = opcode & 0xFF;
    const H handler = sh3_handler_of(opcode);
    recomp_decode_entry e;
    e.handler = static_cast<int16_t>(handler);
    // Appends in order and counts as it goes. The longest form, m_d_n, fills the three slots
    // exactly; shorter forms leave the rest at 0.
    auto set = [&e](std::initializer_list<uint32_t> values) {
        for (uint32_t v : values)
            e.operand[e.count++] = v;
    };
    // For example, 0x321C in form m_n gives 1, 2, and 0x5213 in form m_d_n gives 1, 3, 2.
    switch (forms.of[static_cast<int>(handler)]) {
    case operand_form::none: break;
    case operand_form::m_n: set({bits_7_4, bits_11_8}); break;
    case operand_form::m_d_n: set({bits_7_4, bits_3_0, bits_11_8}); break;
    case operand_form::m_d: set({bits_7_4, bits_3_0}); break;
    case operand_form::d_n4: set({bits_3_0, bits_7_4}); break;
    case operand_form::i_n:
    case operand_form::d_n8: set({bits_7_0, bits_11_8}); break;
    case operand_form::n:
    case operand_form::m: set({bits_11_8}); break;
    case operand_form::i:
    case operand_form::d8: set({bits_7_0}); break;
    // The u suffix makes the result unsigned; a plain int inside the braces would be a narrowing
    // conversion to uint32_t.
    case operand_form::d12: set({opcode & 0xFFFu}); break;
    case operand_form::opcode: set({opcode}); break;
    }
    return e;
}

constexpr std::array<recomp_decode_entry, RECOMP_OPCODE_COUNT> build_decode_table()
{
    const form_table forms;
    std::array<recomp_decode_entry, RECOMP_OPCODE_COUNT> table{};
    // The counter is wider than an opcode because a uint16_t would wrap from 65535 to 0 and the
    // loop would not end.
    for (uint32_t op = 0; op < RECOMP_OPCODE_COUNT; ++op)
        table[op] = decode_entry(forms, static_cast<uint16_t>(op));
    return table;
}

}  // namespace

// With constinit the build fails if the table cannot be computed at compile time, so it is ready
// before any dynamic initializer runs.
constinit const std::array<recomp_decode_entry, RECOMP_OPCODE_COUNT> recomp_decode_table = build_decode_table();

recomp_branch_info recomp_classify_branch(uint16_t opcode)
{
    recomp_branch_info info;
    const recomp_decode_entry& e = recomp_decode_table[opcode];
    // Tested before the cast to H below, because a negative number names no handler.
    if (e.handler < 0) {
        info.kind = RECOMP_KIND_END;
        return info;
    }
    // Both displacements are worked out for whatever handler was found, but only the branch cases
    // use them. Here 0xFE becomes -2.
    const int32_t disp8 = static_cast<int8_t>(e.operand[0] & 0xFF);
    // Moves bit 11 up to the sign bit and shifts back arithmetically, so 0xFFE becomes -2 and
    // 0x7FF stays 2047.
    const int32_t disp12 = static_cast<int32_t>((e.operand[0] & 0xFFF) << 20) >> 20;
    switch (static_cast<H>(e.handler)) {
    case H::BT:
    case H::BF:
        info.kind = RECOMP_KIND_COND;
        info.disp = disp8;
        break;
    case H::BTS:
    case H::BFS:
        info.kind = RECOMP_KIND_DELAYED;
        info.conditional = 1;
        info.disp = disp8;
        break;
    // A call has the same slot and displacement as BRA, so it sets its flag and shares that case.
    case H::BSR: info.call = 1; [[fallthrough]];
    case H::BRA:
        info.kind = RECOMP_KIND_DELAYED;
        info.disp = disp12;
        break;
    case H::BSRF:
    case H::JSR: info.call = 1; [[fallthrough]];
    case H::BRAF:
    case H::JMP:
    // disp stays 0, since the opcode holds no displacement for these.
    case H::RTS: info.kind = RECOMP_KIND_DELAYED_REG; break;
    case H::RTE:
    case H::TRAPA:
    case H::SLEEP: info.kind = RECOMP_KIND_END; break;
    default: break;
    }
    return info;
}
