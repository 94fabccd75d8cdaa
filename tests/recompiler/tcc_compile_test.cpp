// Compiling units in memory: errors and their messages, entry symbols, the
// records shared with generated code, and a unit holding every template.
#include <libtcc.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "recompiler/recomp_compile.h"
#include "recompiler/recomp_prelude.h"
#include "recompiler/recomp_tcc_guard.h"
#include "recompiler/recomp_templates.h"
#include "tests/recompiler/unit_text_fixture.h"
#include "tests/support/failing_allocation.h"

namespace {

recomp_job compiled(const std::string& text)
{
    recomp_job job;
    job.c_text = text;
    recomp_compile_job(job);
    return job;
}

struct owned_state {
    TCCState* state;
    ~owned_state()
    {
        if (state)
            tcc_delete(state);
    }
};

TEST(TccCompile, FailuresGiveTheirTextAndNoState)
{
    struct failure_case {
        const char* what;
        std::string text;
        std::string error_start;
    };
    const std::vector<failure_case> cases = {
        {"syntax error", std::string(recomp_prelude) + "void m(void *D, struct S_ *S, int k) { int x = ; }\n",
         "TinyCC: "},
        {"unresolved symbol",
         std::string(recomp_prelude) + "void f(void);\nvoid m(void *D, struct S_ *S, int k) { f(); }\n", "TinyCC: "},
        {"no setup", "void m(void *D, void *S, int k) {}\n", "TinyCC: no entry symbol"},
        {"no m", recomp_prelude, "TinyCC: no entry symbol"},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.what);
        recomp_job job = compiled(c.text);
        EXPECT_EQ(job.error.rfind(c.error_start, 0), 0u) << job.error;
        EXPECT_GT(job.error.size(), std::string("TinyCC: ").size());
        EXPECT_EQ(job.tcc, nullptr);
        EXPECT_EQ(job.m, nullptr);
        EXPECT_EQ(job.setup, nullptr);
    }
    // Compiler errors come with the compiler's own message lines.
    const recomp_job job = compiled(cases[0].text);
    EXPECT_EQ(job.error.back(), '\n');
    EXPECT_NE(job.error.find("error"), std::string::npos) << job.error;
}

TEST(TccCompile, MessageFloodIsCutAfterTwoThousandCharacters)
{
    recomp_tcc_messages collected;
    const std::string message(299, 'x');  // 300 characters with its line feed
    for (int i = 0; i < 20; i++)
        recomp_tcc_error(&collected, message.c_str());
    EXPECT_EQ(collected.size, 7u * 300u);
    EXPECT_EQ(std::strlen(collected.text), 7u * 300u);
    // The longest message TinyCC makes still fits whole after 1,999 characters.
    recomp_tcc_messages nearly_full;
    nearly_full.size = recomp_tcc_messages::LIMIT - 1;
    const std::string longest(recomp_tcc_messages::MESSAGE_MAX, 'y');
    recomp_tcc_error(&nearly_full, longest.c_str());
    EXPECT_EQ(nearly_full.size, recomp_tcc_messages::LIMIT + recomp_tcc_messages::MESSAGE_MAX);
    EXPECT_EQ(nearly_full.text[nearly_full.size - 1], '\n');
}

const std::string small_unit = std::string(recomp_prelude) + "void m(void *D, struct S_ *S, int k) { S->r[k] = 5; }\n";

// Whether the text compiles; its state is deleted.
bool compiled_and_deleted(const std::string& text)
{
    recomp_job job = compiled(text);
    owned_state owner{job.tcc};
    return job.error.empty() && job.m;
}

// Compiles the text with allocation `nth` of the compile failing, and with
// `for_good` every one after it; tells whether that allocation was reached.
bool compiled_short_of_memory(const std::string& text, int64_t nth, bool for_good, recomp_job& job)
{
    job.c_text = text;
    failing_allocation failing(nth, failing_allocation::everything, for_good);
    recomp_compile_job(job);
    return failing.fired();
}

// Memory running out at any allocation of a compile, once or for good from
// there on, TinyCC's own included, fails that compile with "out of memory":
// TinyCC neither ends the process nor is left unusable, and the next
// compile works.
TEST(TccCompile, RunningOutOfMemoryFailsOnlyThatCompile)
{
    // The first compile sets the reserve aside.
    ASSERT_TRUE(compiled_and_deleted(small_unit));
    const std::string with_error = std::string(recomp_prelude) + "void m(void *D, struct S_ *S, int k) { int x = ; }\n";
    for (const bool for_good : {false, true}) {
        for (const std::string* text : {&small_unit, &with_error}) {
            SCOPED_TRACE(testing::Message() << (for_good ? "for good" : "once") << ", "
                                            << (text == &small_unit ? "sound unit" : "unit with an error"));
            int64_t nth = 0;
            for (;; ++nth) {
                recomp_job job;
                const bool fired = compiled_short_of_memory(*text, nth, for_good, job);
                owned_state owner{job.tcc};
                if (!fired)
                    break;
                ASSERT_EQ(job.error, RECOMP_OUT_OF_MEMORY) << "allocation " << nth;
                ASSERT_EQ(job.tcc, nullptr);
            }
            if (failing_allocation::covers_malloc) {
                EXPECT_GT(nth, 100);  // TinyCC's allocations were failed too
            }
        }
    }
    EXPECT_FALSE(recomp_tcc_given_up());
    EXPECT_TRUE(compiled_and_deleted(small_unit));
}

// Without a reserve to finish on, TinyCC is stopped at the allocation that
// fails, wherever it is (starting up, or inside the compile): the compile
// fails with "out of memory", the process lives on, and TinyCC is not called
// again. Each case runs in a process of its own, since the first call
// decides the reserve and stopping TinyCC is for good.
TEST(TccCompile, WithoutReserveTinyCcIsStoppedAndLeftAlone)
{
    if (!failing_allocation::covers_malloc)
        GTEST_SKIP() << "TinyCC's allocations cannot be failed under a sanitizer";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const int quarter : {0, 2}) {
        SCOPED_TRACE(testing::Message() << quarter << " quarters into the compile");
        const auto outcome = [quarter] {
            recomp_tcc_make_reserve(0);
            int64_t total = 0;
            {
                failing_allocation counting(INT64_MAX);
                if (!compiled_and_deleted(small_unit))
                    return 1;
                total = counting.made();
            }
            recomp_job job;
            if (!compiled_short_of_memory(small_unit, total * quarter / 4, false, job))
                return 2;
            if (job.error != RECOMP_OUT_OF_MEMORY || job.tcc || !recomp_tcc_given_up())
                return 3;
            const recomp_job refused = compiled(small_unit);
            return refused.error == RECOMP_OUT_OF_MEMORY && !refused.tcc ? 0 : 4;
        };
        EXPECT_EXIT(std::exit(outcome()), testing::ExitedWithCode(0), "");
    }
}

TEST(TccCompile, SuccessKeepsStateAndEntriesAndDropsText)
{
    recomp_job job = compiled(small_unit);
    owned_state owner{job.tcc};
    ASSERT_TRUE(job.error.empty()) << job.error;
    ASSERT_NE(job.tcc, nullptr);
    ASSERT_NE(job.m, nullptr);
    ASSERT_NE(job.setup, nullptr);
    EXPECT_TRUE(job.c_text.empty());
    EXPECT_GE(job.compile_ms, 0.0);
    S_ s{};
    job.m(nullptr, &s, 3);
    EXPECT_EQ(s.r[3], 5u);
}

// Every word of S_, and the fields of E_ and C_, sit at the same offsets in
// generated code as on the host.
TEST(TccCompile, SharedRecordsHaveTheHostLayout)
{
    struct field {
        char base;               // the record: s (S_), e (E_) or c (C_)
        std::string expression;  // an address inside it, on the generated side
        size_t host_offset;
    };
    std::vector<field> fields;
// clang-format off
#define S_FIELD(name) fields.push_back({'s', "&s->" #name, offsetof(S_, name)})
    S_FIELD(pc); S_FIELD(pr); S_FIELD(sr); S_FIELD(mach); S_FIELD(macl);
    // clang-format on
    for (int i = 0; i < 16; i++)
        fields.push_back({'s', "&s->r[" + std::to_string(i) + "]", offsetof(S_, r) + 4 * i});
    S_FIELD(ea);
    S_FIELD(pending_irq);
    S_FIELD(pending_nmi);
    S_FIELD(irqline);
    S_FIELD(evec);
    S_FIELD(irqsr);
    S_FIELD(target);
    S_FIELD(internal_irq_level);
    S_FIELD(icount);
    S_FIELD(sleep_mode);
    S_FIELD(arg0);
    S_FIELD(arg1);
    S_FIELD(gbr);
    S_FIELD(vbr);
    S_FIELD(m_delay);
    S_FIELD(m_ppc);
    S_FIELD(m_spc);
    S_FIELD(m_ssr);
    for (int i = 0; i < 16; i++)
        fields.push_back({'s', "&s->m_rbnk[" + std::to_string(i / 8) + "][" + std::to_string(i % 8) + "]",
                          offsetof(S_, m_rbnk) + 4 * i});
    S_FIELD(m_sgr);
    for (int i = 0; i < 16; i++)
        fields.push_back({'s', "&s->m_fr[" + std::to_string(i) + "]", offsetof(S_, m_fr) + 4 * i});
    for (int i = 0; i < 16; i++)
        fields.push_back({'s', "&s->m_xf[" + std::to_string(i) + "]", offsetof(S_, m_xf) + 4 * i});
    S_FIELD(m_cpu_off);
    S_FIELD(m_pending_irq);
    S_FIELD(m_test_irq);
    S_FIELD(m_fpscr);
    S_FIELD(m_fpul);
    S_FIELD(m_dbr);
    S_FIELD(m_frt_input);
    S_FIELD(m_fpu_sz);
    S_FIELD(m_fpu_pr);
#undef S_FIELD
    ASSERT_EQ(fields.size(), 97u);
    fields.push_back({'s', "(u8 *)(s + 1)", sizeof(S_)});
    fields.push_back({'e', "&e->vaddr", offsetof(E_, vaddr)});
    fields.push_back({'e', "&e->module", offsetof(E_, module)});
    fields.push_back({'e', "&e->index", offsetof(E_, index)});
    fields.push_back({'e', "(u8 *)(e + 1)", sizeof(E_)});
    fields.push_back({'c', "&c->rom", offsetof(C_, rom)});
    fields.push_back({'c', "&c->ram", offsetof(C_, ram)});
    fields.push_back({'c', "&c->codemap", offsetof(C_, codemap)});
    fields.push_back({'c', "&c->dir", offsetof(C_, dir)});
    fields.push_back({'c', "&c->ents", offsetof(C_, ents)});
    fields.push_back({'c', "&c->exit_req", offsetof(C_, exit_req)});
    fields.push_back({'c', "(u8 *)(c + 1)", sizeof(C_)});

    std::string text = std::string(recomp_prelude) + "void m(void *D, struct S_ *S, int k) {}\n"
                       + "void probe(u32 *out) {\nstruct S_ *s = 0; struct E_ *e = 0; struct C_ *c = 0;\n";
    for (size_t i = 0; i < fields.size(); i++)
        text += "out[" + std::to_string(i) + "] = (u32)((u8 *)(" + fields[i].expression + ") - (u8 *)" + fields[i].base
                + ");\n";
    text += "}\n";
    recomp_job job = compiled(text);
    owned_state owner{job.tcc};
    ASSERT_TRUE(job.error.empty()) << job.error;
    auto probe = reinterpret_cast<void (*)(uint32_t*)>(tcc_get_symbol(job.tcc, "probe"));
    ASSERT_NE(probe, nullptr);
    std::vector<uint32_t> offsets(fields.size());
    probe(offsets.data());
    for (size_t i = 0; i < fields.size(); i++)
        EXPECT_EQ(offsets[i], fields[i].host_offset) << fields[i].expression;
}

// Generated code needs no runtime library: a unit holding every templated
// handler compiles and links with -nostdlib.
TEST(TccCompile, UnitWithEveryTemplateCompiles)
{
    std::vector<uint16_t> first_opcode(SH3_HANDLER_COUNT, 0);
    std::vector<bool> seen(SH3_HANDLER_COUNT, false);
    for (uint32_t op = 0; op < 0x10000; op++) {
        const int h = recomp_decode_table[op].handler;
        if (!seen[h])
            first_opcode[h] = static_cast<uint16_t>(op), seen[h] = true;
    }
    std::vector<recomp_insn> records;
    uint32_t address = 0x0C000100;
    for (int h = 0; h < SH3_HANDLER_COUNT; h++) {
        if (recomp_template_table[h].no_template)
            continue;
        records.push_back(make_record(address, first_opcode[h], first_opcode[static_cast<int>(sh3_handler::ADD)]));
        address += 4;
    }
    ASSERT_EQ(records.size(), 142u);
    const recomp_unit_layout layout = fake_layout();
    std::string text;
    recomp_unit_writer(layout, records, text).write_unit();
    recomp_job job = compiled(text);
    owned_state owner{job.tcc};
    EXPECT_TRUE(job.error.empty()) << job.error.substr(0, 2000);
    EXPECT_NE(job.m, nullptr);
}

}  // namespace
