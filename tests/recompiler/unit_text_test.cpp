// The generated text: fixed pieces of the unit, the blocks and their exit
// checks, and the exits of each control-flow kind.

#include "recompiler/recomp_prelude.h"
#include "recompiler/recomp_templates.h"
#include "tests/recompiler/unit_text_fixture.h"

namespace {

constexpr uint16_t NOP = 0x0009, RTS = 0x000B;

// Start of m up to the opening of its label table, so a test can append the table entries it
// expects. The names with an underscore are scratch variables of the memory macros.
const std::string HEAD =
    "void m(void *D, struct S_ *S, int k)\n{\nu32 PCV, opcode, _ra, _ro, _rr, _wa, _wo, _wv;\n(void)opcode;\n"
    "static void *const T[] = {\n";

// End of m, reached when the next address is known only at run time. It turns S->pc into a
// halfword index, ROM first and then RAM: a masked address of 0xC001000 gives (0x400000 + 0x1000)
// >> 1 = 0x200800. The jump through T is taken only if the entry belongs to this module and its
// vaddr equals the unmasked pc, so a mirror address returns to the caller instead.
const std::string DISPATCHER =
    "DYN:\nif (S->m_delay) return;\n{\nu32 a = S->pc, p = a & AM, i, e;\nif (p < 0x400000) i = p >> 1;\n"
    "else if (p - 0xC000000u < 0x1000000u) i = (0x400000 + (p - 0xC000000)) >> 1;\nelse return;\n"
    "e = C->dir[i];\nif (e && C->ents[e].vaddr == a && C->ents[e].module == ME) goto *T[C->ents[e].index];\n"
    "}\nreturn;\n}\n";

// The numbers in the macros come from fake_layout. Reads avoid the 8-byte word holding the watched
// address: 0x142C & ~7 is 0x1428. The ^ 7 and ^ 4 pick a byte or long inside a 64-bit host word,
// and WL looks at two codemap bytes because a long covers two halfwords.
TEST(UnitText, SingleRtsUnitHasEveryFixedPiece)
{
    // RTS gives two blocks, its own and its slot's. The first puts the return address in m_delay;
    // the second moves it to S->pc and clears it. pc keeps the full address 0x8C001002, while
    // m_ppc gets the physical 0xC001000.
    const std::string text = unit_text({make_record(0x8C001000, RTS, NOP)});
    EXPECT_EQ(text.rfind(recomp_prelude, 0), 0u);
    EXPECT_TRUE(in_order(
        text,
        {recomp_prelude,
         "#define RB(a) ({ _ra = (a); _ro = (_ra & AM) - 0xC000000u; if (_ra < 0xe0000000u && _ro < 0x1000000u && "
         "(_ro & ~7u) != 0x1428u) _rr = *(const u8 *)(((u8 *)0x7F0000002000ull) + ((_ro & ~0u) ^ 7)); else if (_ra "
         "< 0xe0000000u && (_ra & AM) < 0x400000u) _rr = *(const u8 *)(((const u8 *)0x7F0000001000ull) + ((_ra & AM "
         "& ~0u) ^ 7)); else { S->pc = PCV; _rr = rc_rb(D, _ra); } _rr; })\n",
         "#define RW(a) ", "#define RL(a) ", "#define WB(a, v) ", "#define WW(a, v) ",
         "#define WL(a, v) do { _wv = (v); _wa = (a); _wo = ((_wa & AM) - 0xC000000u) & ~3u; if (_wa < 0xe0000000u "
         "&& _wo < 0x1000000u) { *(u32 *)(((u8 *)0x7F0000002000ull) + (_wo ^ 4)) = (u32)_wv; if (((const u8 "
         "*)0x7F0000003000ull)[_wo >> 1] | ((const u8 *)0x7F0000003000ull)[(_wo >> 1) + 1]) rc_codew(D, 0xC000000u "
         "+ _wo, 4); } else { S->pc = PCV; rc_wl(D, _wa, _wv); } } while (0)\n",
         HEAD + "&&L8C001000,\n};\ngoto *T[k];\nL8C001000:\n",
         "{\nPCV = 0x8C001002;\n\n S->m_delay = S->ea = S->pr;\n S->icount--;\n\nE0:;\n}\n",
         "if (S->m_test_irq) { S->pc = 0x8C001002; if (!S->m_delay) rc_irq(D); S->m_ppc = 0xC001000; if "
         "(--S->icount <= 0) return; goto DYN; }\n"
         "if (--S->icount <= 0) { S->pc = 0x8C001002; S->m_ppc = 0xC001000; return; }\n"
         "{\nif (S->m_delay) { S->pc = S->m_delay; S->m_delay = 0; } else S->pc = 0x8C001004;\nPCV = "
         "S->pc;\n\n\nE1:;\n}\n"
         "if (S->m_test_irq) { if (!S->m_delay) rc_irq(D); S->m_ppc = 0xC001002; if (--S->icount <= 0) return; "
         "goto DYN; }\n"
         "if (--S->icount <= 0) { S->m_ppc = 0xC001002; return; }\n"
         "S->m_ppc = 0xC001002; goto DYN;\n"
             + DISPATCHER}));
    // Nothing may follow the dispatcher, which in_order alone would not notice.
    EXPECT_EQ(text.substr(text.size() - DISPATCHER.size()), DISPATCHER);
}

TEST(UnitText, PlainBlocksExitChecksAndFallThrough)
{
    struct text_case {
        const char* what;
        std::vector<recomp_insn> records;
        // Must appear in this order, though other text may stand between them.
        std::vector<std::string> pieces;
        // Must not appear anywhere in the unit, the prelude and macros included.
        std::vector<std::string> absent;
    };
    // A plain block leaves S->pc alone while it runs, so each way out of it stores the next
    // address first. Blocks that set S->pc = PCV beforehand, such as interpreter calls and MOVA,
    // have exits without that store and compare S->pc with the successor before jumping to its
    // label. The exit_req check follows memory writes and interpreter calls, but not loads or NOP.
    const std::vector<text_case> cases = {
        {"NOP without successor returns with pc set",
         {make_record(0x1000, NOP)},
         {"L1000:\n{\nPCV = 0x1002;\n\n\nE0:;\n}\n"
          "if (S->m_test_irq) { S->pc = 0x1002; if (!S->m_delay) rc_irq(D); S->m_ppc = 0x1000; if (--S->icount <= 0) "
          "return; goto DYN; }\n"
          "if (--S->icount <= 0) { S->pc = 0x1002; S->m_ppc = 0x1000; return; }\n"
          "S->pc = 0x1002; S->m_ppc = 0x1000; return;\nDYN:"},
         {"if (C->exit_req)"}},
        {"two plain blocks fall into the next label",
         {make_record(0x1000, NOP), make_record(0x1002, NOP)},
         {"if (--S->icount <= 0) { S->pc = 0x1002; S->m_ppc = 0x1000; return; }\nL1002:\n{\nPCV = 0x1004;\n", "E1:;"},
         {"goto L1002"}},
        {"MOV.L Rm,@Rn writes and checks exit_req",
         {make_record(0x1000, 0x2122)},
         {"PCV = 0x1002;\n\n S->ea = S->r[0x1];\n WL(S->ea, S->r[0x2]);\n\nE0:;\n}\n",
          "if (--S->icount <= 0) { S->pc = 0x1002; S->m_ppc = 0x1000; return; }\n"
          "if (C->exit_req) { S->pc = 0x1002; S->m_ppc = 0x1000; return; }\n"},
         {}},
        {"MOV.L @Rm,Rn has no exit_req line",
         {make_record(0x1000, 0x6122)},
         {"\n S->ea = S->r[0x2];\n S->r[0x1] = RL(S->ea);\n"},
         {"if (C->exit_req)"}},
        {"register 10 is written 0xA", {make_record(0x1000, 0x6A33)}, {" S->r[0xA] = S->r[0x3];\n"}, {}},
        {"an instruction without template calls the interpreter",
         {make_record(0x1000, 0x410E), make_record(0x1002, NOP)},
         {"L1000:\n{\nPCV = 0x1002;\nS->pc = PCV;\nrc_exec(D, 0x410E);\n}\n"
          "if (S->m_test_irq) { if (!S->m_delay) rc_irq(D); S->m_ppc = 0x1000; if (--S->icount <= 0) return; goto "
          "DYN; }\n"
          "if (--S->icount <= 0) { S->m_ppc = 0x1000; return; }\n"
          "if (C->exit_req) { S->m_ppc = 0x1000; return; }\n"
          "if (S->m_delay) { S->m_ppc = 0x1000; return; }\n"
          "if (S->pc == 0x1002) goto L1002;\nS->m_ppc = 0x1000; goto DYN;\n"
          "L1002:\n",
          "E0:;"},
         {"E1:;"}},
        {"MOVA sets pc and jumps to its successor",
         {make_record(0x1000, 0xC701), make_record(0x1002, NOP)},
         {"PCV = 0x1002;\nS->pc = PCV;\n\n static uint32_t disp; disp = 0x1 & 0xff;\n",
          "if (--S->icount <= 0) { S->m_ppc = 0x1000; return; }\nif (S->pc == 0x1002) goto L1002;\n"},
         {}},
        {"SHAD reads the raw opcode",
         {make_record(0x1000, 0x412C)},
         {"PCV = 0x1002;\nopcode = 0x412C;\n\n static uint32_t m; m = REG_M;\n"},
         {}},
    };
    for (const text_case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = unit_text(c.records);
        EXPECT_TRUE(in_order(text, c.pieces));
        for (const std::string& piece : c.absent)
            EXPECT_EQ(text.find(piece), std::string::npos) << piece;
    }
}

// In a delayed branch the exits put the slot's address in m_ppc, 0x1002 for a branch at 0x1000; BT
// without a slot puts its own.
TEST(UnitText, BranchExits)
{
    struct text_case {
        const char* what;
        std::vector<recomp_insn> records;
        std::vector<std::string> pieces;
        std::vector<std::string> absent;
    };
    // Targets follow from the opcodes: 0x8901 at 0x1000 gives 0x1000 + 4 + 2 = 0x1006, 0xA002
    // gives 0x1008, and 0xA010 gives 0x1024, which has no record. 0xAF7E at 0x100 has displacement
    // -0x82 and gives 0x100 + 4 - 0x104 = 0; that address has a record, yet the unit returns. A
    // BRA normally jumps without testing S->pc, but when its slot goes through the interpreter the
    // target is compared first and DYN takes the rest.
    const std::vector<text_case> cases = {
        {"BT with both successors traced tries the target first",
         {make_record(0x1000, 0x8901), make_record(0x1002, NOP), make_record(0x1006, NOP)},
         {"PCV = 0x1002;\nS->pc = PCV;\n\n if ((S->sr & SH_T) != 0)\n",
          "if (S->pc == 0x1006) goto L1006;\nif (S->pc == 0x1002) goto L1002;\nS->m_ppc = 0x1000; goto DYN;\n"},
         {}},
        {"BRA to a traced label that is not next jumps there",
         {make_record(0x1000, 0xA002, NOP), make_record(0x1004, NOP), make_record(0x1008, NOP)},
         {"if (--S->icount <= 0) { S->m_ppc = 0x1002; return; }\ngoto L1008;\nL1004:\n"},
         {}},
        {"BRA to the next record falls into it",
         {make_record(0x1000, 0xA000, NOP), make_record(0x1004, NOP)},
         {"if (--S->icount <= 0) { S->m_ppc = 0x1002; return; }\nL1004:\n"},
         {"goto L1004"}},
        {"BRA to an untraced target returns",
         {make_record(0x1000, 0xA010, NOP)},
         {"if (--S->icount <= 0) { S->m_ppc = 0x1002; return; }\nS->m_ppc = 0x1002; return;\nDYN:"},
         {}},
        {"BRA to address 0 is never a direct jump",
         {make_record(0x0, NOP), make_record(0x100, 0xAF7E, NOP)},
         {"L100:\n", "if (--S->icount <= 0) { S->m_ppc = 0x102; return; }\nS->m_ppc = 0x102; return;\n"},
         {"goto L0;"}},
        {"BT/S tries the target, then the path after the slot",
         {make_record(0x1000, 0x8D02, NOP), make_record(0x1004, NOP), make_record(0x1008, NOP)},
         {"if (S->pc == 0x1008) goto L1008;\nif (S->pc == 0x1004) goto L1004;\nS->m_ppc = 0x1002; goto DYN;\n"},
         {}},
        {"BRA with a slot that has no template checks the slot's branch",
         {make_record(0x1000, 0xA002, 0x410E), make_record(0x1008, NOP)},
         {"rc_exec(D, 0x410E);\n}\n", "if (S->m_delay) { S->m_ppc = 0x1002; return; }\n"
                                      "if (S->pc == 0x1008) goto L1008;\nS->m_ppc = 0x1002; goto DYN;\n"},
         {}},
        {"RTE ends the path",
         {make_record(0x1000, 0x002B)},
         {"rc_exec(D, 0x2B);\n}\n", "if (C->exit_req) { S->m_ppc = 0x1000; return; }\nS->m_ppc = 0x1000; return;\n"},
         {}},
    };
    for (const text_case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = unit_text(c.records);
        EXPECT_TRUE(in_order(text, c.pieces));
        for (const std::string& piece : c.absent)
            EXPECT_EQ(text.find(piece), std::string::npos) << piece;
    }
}

// The number in an E label counts blocks made from templates across the whole unit, not records.
TEST(UnitText, EndLabelsCountTemplateBlocksOnly)
{
    std::vector<recomp_insn> records;
    // Even indexes go to the interpreter and get no label, so these 142 records use only E0 to
    // E70.
    for (uint32_t i = 0; i < 142; i++)
        records.push_back(make_record(0x1000 + 2 * i, i % 2 ? NOP : 0x410E));
    // All templated: 71 + 142 = 213 labels, the last being E212. Counting every block would have
    // produced E213 as well.
    for (uint32_t i = 0; i < 142; i++)
        records.push_back(make_record(0x2000 + 2 * i, NOP));
    const std::string text = unit_text(records);
    EXPECT_NE(text.find("\nE141:;\n"), std::string::npos);
    EXPECT_NE(text.find("\nE212:;\n"), std::string::npos);
    EXPECT_EQ(text.find("\nE213:;\n"), std::string::npos);
}

// Checks the table against the handler enum, the parameter names used in the template texts, and
// the decode table.
TEST(TemplateTable, RowsFollowTheHandlerList)
{
    int templated = 0;
    for (int h = 0; h < SH3_HANDLER_COUNT; h++) {
        const recomp_template& row = recomp_template_table[h];
        SCOPED_TRACE(sh3_handler_names[h]);
        // The table is indexed by handler number, so a row out of place would give an instruction
        // another handler's text.
        EXPECT_EQ(row.handler, static_cast<sh3_handler>(h));
        EXPECT_EQ(row.text == nullptr, row.no_template == 1);
        // Names fill the three places from the front; the places past param_count are null.
        for (uint32_t i = 0; i < 3; i++)
            EXPECT_EQ(row.param_names[i] == nullptr, i >= row.param_count);
        if (row.no_template)
            continue;
        templated++;
        const std::string text = row.text;
        EXPECT_EQ(text.front(), '\n');
        EXPECT_EQ(text.back(), '\n');
        // Every "@name@" (lower-case name) must be one of the row's parameters.
        for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1)) {
            size_t stop = at + 1;
            while (stop < text.size() && text[stop] >= 'a' && text[stop] <= 'z')
                stop++;
            // An '@' that does not open a lower-case name closed by another '@' is ordinary text,
            // and the search goes on at the next '@'.
            if (stop == at + 1 || stop == text.size() || text[stop] != '@')
                continue;
            const std::string name = text.substr(at + 1, stop - at - 1);
            bool known = false;
            for (uint32_t i = 0; i < row.param_count; i++)
                known |= name == row.param_names[i];
            EXPECT_TRUE(known) << "@" << name << "@";
            // Continues after the closing '@', so that it is not taken as the opening of another
            // name.
            at = stop;
        }
    }
    // The unit in tcc_compile_test.cpp that holds every template expects the same number of
    // records, so a new template changes both.
    EXPECT_EQ(templated, 142);
    // For all 65,536 opcodes, the decoded operand count must equal the number of parameters of the
    // handler's template row.
    for (uint32_t op = 0; op < 0x10000; op++) {
        const recomp_decode_entry& e = recomp_decode_table[op];
        ASSERT_EQ(e.count, recomp_template_table[e.handler].param_count) << std::hex << op;
    }
}

}  // namespace
