#include "recompiler/recomp_decode.h"

#include <cstddef>
#include <initializer_list>

recomp_decode_entry recomp_decode_table[RECOMP_OPCODE_COUNT];
bool recomp_decode_ready = false;

namespace {

using H = sh3_handler;

// Which opcode fields a handler's operands are, in operand order.
enum class operand_form : uint8_t {
    none,
    m_n,     // m = bits 7-4, n = bits 11-8
    m_d_n,   // m = bits 7-4, d = bits 3-0, n = bits 11-8
    m_d,     // m = bits 7-4, d = bits 3-0
    d_n4,    // d = bits 3-0, n = bits 7-4
    i_n,     // i = bits 7-0, n = bits 11-8
    d_n8,    // d = bits 7-0, n = bits 11-8
    n,       // n = bits 11-8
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

const form_list operand_forms[] = {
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
    form_table()
    {
        for (const form_list& list : operand_forms)
            for (H h : list.handlers)
                of[static_cast<int>(h)] = list.form;
    }
};

// A pattern over the low byte of a group-0 or group-4 opcode.
struct low_byte_pattern {
    uint8_t mask;
    uint8_t value;
    H handler;
};

const low_byte_pattern group0_patterns[] = {
    {0xFF, 0x02, H::STCSR},    {0xFF, 0x03, H::BSRF},    {0x0F, 0x04, H::MOVBS0},   {0x0F, 0x05, H::MOVWS0},
    {0x0F, 0x06, H::MOVLS0},   {0x0F, 0x07, H::MULL},    {0x7F, 0x08, H::CLRT},     {0x3F, 0x09, H::NOP},
    {0x7F, 0x0A, H::STSMACH},  {0x3F, 0x0B, H::RTS},     {0x0F, 0x0C, H::MOVBL0},   {0x0F, 0x0D, H::MOVWL0},
    {0x0F, 0x0E, H::MOVLL0},   {0x0F, 0x0F, H::MAC_L},   {0xFF, 0x12, H::STCGBR},   {0x7F, 0x18, H::SETT},
    {0x3F, 0x19, H::DIV0U},    {0x7F, 0x1A, H::STSMACL}, {0x3F, 0x1B, H::SLEEP},    {0xFF, 0x22, H::STCVBR},
    {0xFF, 0x23, H::BRAF},     {0x7F, 0x28, H::CLRMAC},  {0x3F, 0x29, H::MOVT},     {0x7F, 0x2A, H::STSPR},
    {0x3F, 0x2B, H::RTE},      {0xFF, 0x32, H::STCSSR},  {0x7F, 0x38, H::LDTLB},    {0x7F, 0x3A, H::STCSGR},
    {0xFF, 0x42, H::STCSPC},   {0x7F, 0x48, H::CLRS},    {0x7F, 0x58, H::SETS},     {0x7F, 0x5A, H::STSFPUL},
    {0x7F, 0x6A, H::STSFPSCR}, {0x7F, 0x7A, H::STCDBR},  {0x8F, 0x82, H::STCRBANK}, {0xFF, 0x83, H::PREFM},
    {0xDF, 0x93, H::TODO},     {0xEF, 0xA3, H::TODO},    {0xFF, 0xC3, H::MOVCAL},
};

const low_byte_pattern group4_patterns[] = {
    {0x3F, 0x00, H::SHLL},      {0x3F, 0x01, H::SHLR},     {0xFF, 0x02, H::STSMMACH},  {0xFF, 0x03, H::STCMSR},
    {0x3F, 0x04, H::ROTL},      {0x3F, 0x05, H::ROTR},     {0xFF, 0x06, H::LDSMMACH},  {0xFF, 0x07, H::LDCMSR},
    {0x3F, 0x08, H::SHLL2},     {0x3F, 0x09, H::SHLR2},    {0xFF, 0x0A, H::LDSMACH},   {0x3F, 0x0B, H::JSR},
    {0x0F, 0x0C, H::SHAD},      {0x0F, 0x0D, H::SHLD},     {0xFF, 0x0E, H::LDCSR},     {0x0F, 0x0F, H::MAC_W},
    {0x3F, 0x10, H::DT},        {0x3F, 0x11, H::CMPPZ},    {0xFF, 0x12, H::STSMMACL},  {0xFF, 0x13, H::STCMGBR},
    {0x3F, 0x15, H::CMPPL},     {0xFF, 0x16, H::LDSMMACL}, {0xFF, 0x17, H::LDCMGBR},   {0x3F, 0x18, H::SHLL8},
    {0x3F, 0x19, H::SHLR8},     {0xFF, 0x1A, H::LDSMACL},  {0x3F, 0x1B, H::TAS},       {0xFF, 0x1E, H::LDCGBR},
    {0x3F, 0x20, H::SHAL},      {0x3F, 0x21, H::SHAR},     {0xFF, 0x22, H::STSMPR},    {0xFF, 0x23, H::STCMVBR},
    {0x3F, 0x24, H::ROTCL},     {0x3F, 0x25, H::ROTCR},    {0xFF, 0x26, H::LDSMPR},    {0xFF, 0x27, H::LDCMVBR},
    {0x3F, 0x28, H::SHLL16},    {0x3F, 0x29, H::SHLR16},   {0xFF, 0x2A, H::LDSPR},     {0x3F, 0x2B, H::JMP},
    {0xFF, 0x2E, H::LDCVBR},    {0xFF, 0x32, H::STCMSGR},  {0xFF, 0x33, H::STCMSSR},   {0xFF, 0x37, H::LDCMSSR},
    {0xFF, 0x3E, H::LDCSSR},    {0xFF, 0x43, H::STCMSPC},  {0xFF, 0x47, H::LDCMSPC},   {0xFF, 0x4E, H::LDCSPC},
    {0xFF, 0x52, H::STSMFPUL},  {0xFF, 0x56, H::LDSMFPUL}, {0xFF, 0x5A, H::LDSFPUL},   {0xFF, 0x62, H::STSMFPSCR},
    {0xFF, 0x66, H::LDSMFPSCR}, {0xFF, 0x6A, H::LDSFPSCR}, {0x8F, 0x83, H::STCMRBANK}, {0x8F, 0x87, H::LDCMRBANK},
    {0x8F, 0x8E, H::LDCRBANK},  {0xFF, 0xF2, H::STCMDBR},  {0xFF, 0xF6, H::LDCMDBR},   {0xFF, 0xFA, H::LDCDBR},
};

template <std::size_t N>
H match_low_byte(const low_byte_pattern (&patterns)[N], uint16_t opcode)
{
    const uint8_t low = opcode & 0xFF;
    for (const low_byte_pattern& p : patterns)
        if ((low & p.mask) == p.value)
            return p.handler;
    return H::ILLEGAL;
}

const H group2[16] = {H::MOVBS, H::MOVWS, H::MOVLS, H::ILLEGAL, H::MOVBM,  H::MOVWM, H::MOVLM, H::DIV0S,
                      H::TST,   H::AND,   H::XOR,   H::OR,      H::CMPSTR, H::XTRCT, H::MULU,  H::MULS};
const H group3[16] = {H::CMPEQ, H::ILLEGAL, H::CMPHS, H::CMPGE, H::DIV1, H::DMULU, H::CMPHI, H::CMPGT,
                      H::SUB,   H::ILLEGAL, H::SUBC,  H::SUBV,  H::ADD,  H::DMULS, H::ADDC,  H::ADDV};
const H group6[16] = {H::MOVBL, H::MOVWL, H::MOVLL, H::MOV, H::MOVBP, H::MOVWP, H::MOVLP, H::NOT,
                      H::SWAPB, H::SWAPW, H::NEGC,  H::NEG, H::EXTUB, H::EXTUW, H::EXTSB, H::EXTSW};
const H group8[16] = {H::MOVBS4, H::MOVWS4, H::ILLEGAL, H::ILLEGAL, H::MOVBL4,  H::MOVWL4, H::ILLEGAL, H::ILLEGAL,
                      H::CMPIM,  H::BT,     H::ILLEGAL, H::BF,      H::ILLEGAL, H::BTS,    H::ILLEGAL, H::BFS};
const H group12[16] = {H::MOVBSG, H::MOVWSG, H::MOVLSG, H::TRAPA, H::MOVBLG, H::MOVWLG, H::MOVLLG, H::MOVA,
                       H::TSTI,   H::ANDI,   H::XORI,   H::ORI,   H::TSTM,   H::ANDM,   H::XORM,   H::ORM};
const H group15[16] = {H::FADD,     H::FSUB,     H::FMUL,     H::FDIV,      H::FCMP_EQ,  H::FCMP_GT,
                       H::FMOVS0FR, H::FMOVFRS0, H::FMOVMRFR, H::FMOVMRIFR, H::FMOVFRMR, H::FMOVFRMDR,
                       H::FMOVFR,   H::ILLEGAL,  H::FMAC,     H::dbreak};  // entry 13 is decoded further below
const H group15_d[16] = {
    H::FSTS,  H::FLDS,  H::FLOAT,  H::FTRC,   H::FNEG,   H::FABS,   H::FSQRT, H::FSRRA,
    H::FLDI0, H::FLDI1, H::FCNVSD, H::FCNVDS, H::dbreak, H::dbreak, H::FIPR,  H::ILLEGAL};  // entry 15 further below

H group15_handler(uint16_t opcode)
{
    if ((opcode & 15) != 0xD)
        return group15[opcode & 15];
    const int sub = (opcode >> 4) & 15;
    if (sub != 15)
        return group15_d[sub];
    const int high = (opcode >> 8) & 15;
    if ((high & 1) == 0)
        return H::FSSCA;
    if ((high & 3) == 1)
        return H::FTRV;
    if (high == 0x3)
        return H::FSCHG;
    if (high == 0xB)
        return H::FRCHG;
    return H::dbreak;  // 0111, 1111
}

// Groups 0 and 4 decode on the low byte alone; see low_byte_handlers.
H handler_of(uint16_t opcode)
{
    switch (opcode >> 12) {
    case 0x1: return H::MOVLS4;
    case 0x2: return group2[opcode & 15];
    case 0x3: return group3[opcode & 15];
    case 0x5: return H::MOVLL4;
    case 0x6: return group6[opcode & 15];
    case 0x7: return H::ADDI;
    case 0x8: return group8[(opcode >> 8) & 15];
    case 0x9: return H::MOVWI;
    case 0xA: return H::BRA;
    case 0xB: return H::BSR;
    case 0xC: return group12[(opcode >> 8) & 15];
    case 0xD: return H::MOVLI;
    case 0xE: return H::MOVI;
    case 0xF: return group15_handler(opcode);
    default: return H::ILLEGAL;
    }
}

// The handler of every low byte of a group-0 or group-4 opcode, matched once
// instead of once for each of the 16 values of bits 11-8.
struct low_byte_handlers {
    H of[256];
    template <std::size_t N>
    explicit low_byte_handlers(const low_byte_pattern (&patterns)[N])
    {
        for (uint32_t low = 0; low < 256; ++low)
            of[low] = match_low_byte(patterns, static_cast<uint16_t>(low));
    }
};

const form_table& forms()
{
    static const form_table table;
    return table;
}

void fill_entry(recomp_decode_entry& e, H handler, uint16_t opcode)
{
    const uint32_t bits_3_0 = opcode & 15, bits_7_4 = (opcode >> 4) & 15, bits_11_8 = (opcode >> 8) & 15,
                   bits_7_0 = opcode & 0xFF;
    e = recomp_decode_entry{};
    e.handler = static_cast<int16_t>(handler);
    auto set = [&e](std::initializer_list<uint32_t> values) {
        for (uint32_t v : values)
            e.operand[e.count++] = v;
    };
    switch (forms().of[static_cast<int>(handler)]) {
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
    case operand_form::d12: set({opcode & 0xFFFu}); break;
    case operand_form::opcode: set({opcode}); break;
    }
}

}  // namespace

void recomp_decode_group4(recomp_decode_entry& entry, uint16_t opcode)
{
    fill_entry(entry, match_low_byte(group4_patterns, opcode), opcode);
}

void recomp_build_decode_table()
{
    const low_byte_handlers group0(group0_patterns), group4(group4_patterns);
    for (uint32_t op = 0; op < RECOMP_OPCODE_COUNT; ++op) {
        const uint16_t opcode = static_cast<uint16_t>(op);
        const uint32_t group = opcode >> 12;
        const H handler = group == 0x0   ? group0.of[opcode & 0xFF]
                          : group == 0x4 ? group4.of[opcode & 0xFF]
                                         : handler_of(opcode);
        fill_entry(recomp_decode_table[op], handler, opcode);
    }
    recomp_decode_ready = true;
}

recomp_branch_info recomp_classify_branch(uint16_t opcode)
{
    recomp_branch_info info;
    const recomp_decode_entry& e = recomp_decode_table[opcode];
    if (e.handler < 0) {
        info.kind = RECOMP_KIND_END;
        return info;
    }
    const int32_t disp8 = static_cast<int8_t>(e.operand[0] & 0xFF);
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
    case H::BSR: info.call = 1; [[fallthrough]];
    case H::BRA:
        info.kind = RECOMP_KIND_DELAYED;
        info.disp = disp12;
        break;
    case H::BSRF:
    case H::JSR: info.call = 1; [[fallthrough]];
    case H::BRAF:
    case H::JMP:
    case H::RTS: info.kind = RECOMP_KIND_DELAYED_REG; break;
    case H::RTE:
    case H::TRAPA:
    case H::SLEEP: info.kind = RECOMP_KIND_END; break;
    default: break;
    }
    return info;
}
