/*
 * Drives the recompiler through its life cycle with host functions as compiled code. A lookup that
 * misses queues its address, translate_misses turns the queue into a job, and a later call
 * installs the finished job so that the same lookup hits. Code writes, revalidation and
 * reattaching then take translations away again. The tests share the global host_backend, which
 * the test_recompiler constructor resets, so its switches have to be set after that object is
 * made. A held compile must be released before its job is collected, or the wait does not end.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/recompiler/recomp_fixture.h"

namespace {

std::vector<uint32_t> even_addresses(uint32_t first, size_t count)
{
    std::vector<uint32_t> out;
    for (size_t i = 0; i < count; ++i)
        out.push_back(first + 2 * static_cast<uint32_t>(i));
    return out;
}

template <class Table>
bool all_zero(const Table& table)
{
    return std::all_of(table.begin(), table.end(), [](auto x) { return x == 0; });
}

TEST(FindNative, AddressesOutsideTheCodeSpaceReturnNullAndQueueNothing)
{
    test_recompiler t;
    // 0x101 and 0x0C000FFF are odd; 0x00001000 and 0x0C001000 are the first addresses past the
    // 0x1000 bytes of ROM and of RAM.
    for (uint32_t pc : {0x101u, 0x0C000FFFu, 0xFFFFD000u, 0x04000000u, 0x0C001000u, 0x00001000u}) {
        int32_t label = -7;
        // Set to 1 so that the 0 seen below proves the lookup itself clears the request, even for
        // a refused address. The -7 likewise shows that label is left untouched.
        t.rec.ctx.exit_req = 1;
        EXPECT_EQ(t.rec.find_native(pc, &label), nullptr) << std::hex << pc;
        EXPECT_EQ(t.rec.ctx.exit_req, 0);
        EXPECT_EQ(label, -7);
    }
    EXPECT_TRUE(t.rec.miss_queue.empty());
    EXPECT_TRUE(all_zero(t.rec.miss_marks));
}

TEST(FindNative, AMissIsQueuedOnceAndEachAliasOnItsOwn)
{
    test_recompiler t;
    int32_t label;
    for (int i = 0; i < 3; ++i) {
        t.rec.ctx.exit_req = 1;
        EXPECT_EQ(t.rec.find_native(0x100, &label), nullptr);
        EXPECT_EQ(t.rec.ctx.exit_req, 0);
    }
    t.rec.find_native(0xA0000100, &label);  // same halfword, already marked
    t.rec.find_native(0x8C000010, &label);
    // The mark belongs to the halfword, not to the alias: this lookup finds the mark that
    // 0x8C000010 left, so the queue keeps the alias that missed first.
    t.rec.find_native(0x0C000010, &label);
    EXPECT_EQ(t.rec.miss_queue, (std::vector<uint32_t>{0x100, 0x8C000010}));
}

TEST(FindNative, AHitReturnsTheEntryAndItsLabelForTheExactAlias)
{
    test_recompiler t;
    // The trace runs over NOP, NOP and the filler RTE at 0x0C000104. The delay slot of RTE adds no
    // record of its own, which gives three instructions with labels 0, 1 and 2.
    t.images.put(0x0C000100, OP_NOP);
    t.images.put(0x0C000102, OP_NOP);
    t.translate({0x8C000100});
    ASSERT_EQ(t.rec.modules.size(), 1u);
    EXPECT_EQ(host_backend.setup_context, &t.rec.ctx);
    EXPECT_EQ(host_backend.setup_numbers, std::vector<uint32_t>{0});
    EXPECT_EQ(t.rec.ctx.ents, t.rec.ents.data());
    EXPECT_EQ(t.rec.ctx.dir, t.rec.dir.data());

    int32_t label = -1;
    t.rec.ctx.exit_req = 1;
    EXPECT_EQ(t.rec.find_native(0x8C000104, &label), &host_entry);
    EXPECT_EQ(label, 2);
    EXPECT_EQ(t.rec.ctx.exit_req, 0);
    EXPECT_EQ(t.rec.find_native(0x8C000100, &label), &host_entry);
    EXPECT_EQ(label, 0);
    // Other aliases of translated code miss, because a hit needs the exact address. The two
    // lookups use different halfwords; on the same one the second would find the first one's mark
    // and not be queued.
    EXPECT_EQ(t.rec.find_native(0xAC000100, &label), nullptr);
    EXPECT_EQ(t.rec.find_native(0x0C000104, &label), nullptr);
    EXPECT_EQ(t.rec.miss_queue, (std::vector<uint32_t>{0xAC000100, 0x0C000104}));
    EXPECT_EQ(t.rec.translated_insns, 3u);
    EXPECT_EQ(t.rec.installed_modules, 1u);
    EXPECT_EQ(t.rec.compile_ms_total, 1.5);
}

TEST(TranslateMisses, ABatchTakes2000MissesAndPutsTheRestBackInOrder)
{
    // 2500 halfwords need 5000 bytes, more than the default ROM of 0x1000. Each address holds the
    // filler RTE, so each miss becomes one instruction.
    test_recompiler t(0x4000, 0x1000);
    const std::vector<uint32_t> misses = even_addresses(0x0, 2500);
    int32_t label;
    for (uint32_t a : misses)
        t.rec.find_native(a, &label);
    std::string error;
    ASSERT_TRUE(t.rec.translate_misses(error));
    ASSERT_NE(t.rec.job, nullptr);
    EXPECT_EQ(t.rec.job->batch, std::vector<uint32_t>(misses.begin(), misses.begin() + 2000));
    EXPECT_EQ(t.rec.miss_queue, std::vector<uint32_t>(misses.begin() + 2000, misses.end()));
    // The marks are cleared for the whole queue, including the 500 misses that were put back.
    EXPECT_TRUE(all_zero(t.rec.miss_marks));

    // One call both installs the finished job and starts the next: this one installs the 2000 and
    // starts the 500, and the second installs those and finds an empty queue.
    ASSERT_TRUE(t.collect(error));
    ASSERT_NE(t.rec.job, nullptr);
    EXPECT_EQ(t.rec.job->batch.size(), 500u);
    EXPECT_TRUE(t.rec.miss_queue.empty());
    ASSERT_TRUE(t.collect(error));
    EXPECT_EQ(t.rec.job, nullptr);
    EXPECT_EQ(t.rec.installed_modules, 2u);
    EXPECT_EQ(t.rec.translated_insns, 2500u);
    EXPECT_EQ(t.rec.batch_history, misses);
}

TEST(TranslateMisses, NothingHappensWhileACompileIsInFlight)
{
    test_recompiler t;
    int32_t label;
    t.rec.find_native(0x100, &label);
    // Keeps the compile thread spinning in host_compile, so the job is certain to be in flight
    // during the calls below.
    host_backend.hold = true;
    std::string error;
    ASSERT_TRUE(t.rec.translate_misses(error));
    ASSERT_NE(t.rec.job, nullptr);
    EXPECT_TRUE(t.rec.pending_work());
    t.rec.find_native(0x200, &label);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(t.rec.translate_misses(error));
    // The new miss waits in the queue; it is neither added to the running job nor lost.
    EXPECT_EQ(t.rec.miss_queue, std::vector<uint32_t>{0x200});
    EXPECT_TRUE(t.rec.modules.empty());

    host_backend.hold = false;
    ASSERT_TRUE(t.collect(error));
    EXPECT_EQ(t.rec.modules.size(), 1u);
    ASSERT_NE(t.rec.job, nullptr);
    EXPECT_EQ(t.rec.job->batch, std::vector<uint32_t>{0x200});
    ASSERT_TRUE(t.collect(error));
    EXPECT_EQ(t.rec.modules.size(), 2u);
    EXPECT_FALSE(t.rec.pending_work());
}

TEST(TranslateMisses, DebugOptionListsTheFirstEightMisses)
{
    test_recompiler t;
    int32_t label;
    for (uint32_t a : even_addresses(0x100, 10))
        t.rec.find_native(a, &label);
    std::string error;
    t.rec.options.recomp_debug = true;
    testing::internal::CaptureStderr();
    t.rec.translate_misses(error);
    const std::string logged = testing::internal::GetCapturedStderr();
    // The count covers the whole batch of 10, while the list ends after eight addresses, at 0x10E.
    EXPECT_EQ(logged, "translate 10 misses: 00000100 00000102 00000104 00000106 00000108 0000010A 0000010C 0000010E\n");

    // The first job is collected before the option is switched off. With it still in flight, the
    // next call could stay quiet for that reason and prove nothing about the option.
    t.collect(error);
    t.rec.options.recomp_debug = false;
    t.rec.find_native(0x300, &label);
    testing::internal::CaptureStderr();
    t.rec.translate_misses(error);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(TranslateMisses, ACompileErrorIsReturned)
{
    test_recompiler t;
    int32_t label;
    t.rec.find_native(0x100, &label);
    host_backend.next_error = "TinyCC: <string>:1: error: oops\n";
    std::string error;
    // Starting the job succeeds, since the compile error is known only once the job is collected.
    ASSERT_TRUE(t.rec.translate_misses(error));
    EXPECT_FALSE(t.collect(error));
    EXPECT_EQ(error, "TinyCC: <string>:1: error: oops\n");
    // A failed job is dropped as well, so it does not block later batches.
    EXPECT_EQ(t.rec.job, nullptr);
    EXPECT_TRUE(t.rec.modules.empty());
}

TEST(TranslateMisses, RunningOutOfMemoryIsReportedNotThrown)
{
    test_recompiler t;
    int32_t label;
    t.rec.find_native(0x100, &label);
    host_backend.out_of_memory = true;
    std::string error;
    // The unit is written inside this call, before a compile starts, so unlike a compile error the
    // failure comes back at once.
    EXPECT_FALSE(t.rec.translate_misses(error));
    EXPECT_EQ(error, "out of memory");
    EXPECT_EQ(t.rec.job, nullptr);
}

TEST(TranslateMisses, NothingToTraceStartsNoJob)
{
    test_recompiler t;
    // A branch may not sit in the delay slot of another. With RTS behind BRA the trace from 0x100
    // yields no record, and no unit is generated.
    t.images.put(0x100, op_bra(2));
    t.images.put(0x102, OP_RTS);
    int32_t label;
    t.rec.find_native(0x100, &label);
    std::string error;
    EXPECT_TRUE(t.rec.translate_misses(error));
    EXPECT_EQ(t.rec.job, nullptr);
    EXPECT_EQ(t.rec.generated_count, 0u);
    // The mark outlives the batch here, so repeated lookups do not queue the address over and
    // over.
    EXPECT_EQ(t.rec.find_native(0x100, &label), nullptr);
    EXPECT_TRUE(t.rec.miss_queue.empty());  // marked untranslatable
}

TEST(TranslateList, TranslatesInChunksAndStopsAtTheFirstError)
{
    test_recompiler t(0x4000, 0x1000);
    std::string error;
    EXPECT_TRUE(t.rec.translate_list({}, error));
    // The chunks are 2000 and 500 addresses, each becoming one module.
    ASSERT_TRUE(t.rec.translate_list(even_addresses(0, 2500), error));
    EXPECT_EQ(t.rec.installed_modules, 2u);
    EXPECT_EQ(t.rec.translated_insns, 2500u);
    // The work is finished on return: no compile thread is left to join.
    EXPECT_EQ(t.rec.compile_thread.joinable(), false);

    host_backend.next_error = "TinyCC could not start";
    EXPECT_FALSE(t.rec.translate_list(even_addresses(0x2000, 2500), error));
    EXPECT_EQ(error, "TinyCC could not start");
    // Two units came from the first list and one from the failing chunk. The count rises when a
    // unit is generated, even if its compile then fails.
    EXPECT_EQ(t.rec.generated_count, 3u);  // the second chunk was never generated
}

TEST(TranslateList, TwoBootsLeaveOnlyTheSecondTranslation)
{
    test_recompiler t;
    t.images.put(0x0, OP_NOP);
    std::string error;
    for (int boot = 0; boot < 2; ++boot) {
        // Each attach drops what the previous round installed, yet generated_count runs on to 2.
        t.rec.attach_memory(t.images.desc());
        ASSERT_TRUE(t.rec.translate_list({0xA0000000}, error));
    }
    ASSERT_EQ(t.rec.modules.size(), 1u);
    EXPECT_EQ(t.rec.installed_modules, 1u);
    EXPECT_EQ(t.rec.generated_count, 2u);
    // The NOP at 0 and the filler RTE at 2 take two entries, next to the one that is present even
    // without modules.
    EXPECT_EQ(t.rec.ents.size(), 3u);
    int32_t label;
    EXPECT_EQ(t.rec.find_native(0xA0000002, &label), &host_entry);
    EXPECT_EQ(label, 1);
}

// A RAM routine whose code changes while its unit compiles is not installed.
TEST(Install, AUnitWhoseMemoryChangedDuringItsCompileIsDiscarded)
{
    const uint32_t changed[] = {0x0C000102, 0x0C000106};  // an instruction, a delay slot
    for (uint32_t where : changed) {
        SCOPED_TRACE(where);
        test_recompiler t;
        t.images.put(0x0C000100, OP_NOP);
        t.images.put(0x0C000102, OP_NOP);
        t.images.put(0x0C000104, OP_RTS);
        t.images.put(0x0C000106, OP_NOP);
        int32_t label;
        t.rec.find_native(0x0C000100, &label);
        // With the compile held, the write below is sure to land after the unit was generated and
        // before it is installed.
        host_backend.hold = true;
        std::string error;
        ASSERT_TRUE(t.rec.translate_misses(error));
        t.images.put(where, 0x7001);  // ADD #1,R0
        host_backend.hold = false;
        // A discard is not an error: the call succeeds and only the counter tells of it.
        ASSERT_TRUE(t.collect(error));
        EXPECT_EQ(t.rec.discarded_count, 1u);
        EXPECT_TRUE(t.rec.modules.empty());
        EXPECT_TRUE(all_zero(t.rec.dir));
        EXPECT_TRUE(all_zero(t.rec.codemap));
        // The memory is compared before setup runs, so a rejected unit leaves neither table
        // entries nor a setup call behind.
        EXPECT_TRUE(host_backend.setup_numbers.empty());
        // No mark is left either, so the next lookup queues the address again and the new code can
        // get its own translation.
        EXPECT_EQ(t.rec.find_native(0x0C000100, &label), nullptr);
        EXPECT_EQ(t.rec.miss_queue, std::vector<uint32_t>{0x0C000100});
    }
}

TEST(Install, AUnitOverlappingInstalledCodeIsDiscarded)
{
    test_recompiler t;
    t.images.put(0x100, OP_NOP);
    sh3_recompiler& rec = t.rec;
    // These records describe the same unchanged code that is installed next, so the overlap is the
    // one reason left for install_module to reject them.
    std::vector<recomp_insn> records = rec.trace({0x100});
    t.translate({0x100});
    recomp_job again;
    again.records = records;
    // No compile ran for this job, so its entry is filled in by hand.
    again.m = host_entry;
    EXPECT_FALSE(rec.install_module(again));
    EXPECT_EQ(rec.discarded_count, 1u);
    EXPECT_EQ(rec.modules.size(), 1u);
}

// Two RAM modules and a ROM one: A covers 0x100, 0x102 (RTS) and its slot 0x104;
// B covers 0x200 and 0x202; C lies in ROM.
struct code_write_fixture {
    test_recompiler t;
    code_write_fixture()
    {
        t.images.put(0x0C000100, OP_NOP);
        t.images.put(0x0C000102, OP_RTS);
        t.images.put(0x0C000104, OP_NOP);
        t.images.put(0x0C000200, OP_NOP);
        t.images.put(0x100, OP_NOP);
        // One call for each routine, because the addresses of one call share a module. The order
        // of the calls fixes the indices used by a(), b() and c().
        t.translate({0x8C000100});
        t.translate({0x8C000200});
        t.translate({0x100});
    }
    const recomp_module& a() const { return t.rec.modules[0]; }
    const recomp_module& b() const { return t.rec.modules[1]; }
    const recomp_module& c() const { return t.rec.modules[2]; }
};

TEST(CodeWrite, WritesInvalidateExactlyTheCoveringModules)
{
    struct write_case {
        uint32_t address, size;
        bool a, b;  // invalidated
    };
    // A write covers the bytes from address to address + size - 1, and one covered halfword is
    // enough to drop a module. Four bytes at 0x0C0000FE reach 0x0C000101 and so touch A's first
    // instruction, while four at 0x0C0000FC end at 0x0C0000FF. The 0x100 bytes from 0x0C000102 end
    // at 0x0C000201, inside B's first instruction.
    const write_case cases[] = {
        {0x0C000105, 1, true, false},                                 // a byte of A's delay slot
        {0x0C000106, 2, false, false},                                // just after A
        {0x0C0000FC, 4, false, false}, {0x0C0000FE, 4, true, false},  // second halfword of the word
        {0x0C0001F8, 8, false, false}, {0x0C0001FA, 8, false, true},  // fourth halfword
        {0x0C000100, 8, true, false},  {0x0C000102, 0x100, true, true},
        {0x00000100, 2, false, false},  // ROM is never written
        {0x0C000FFF, 1, false, false},
    };
    for (const write_case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.address << " size " << c.size);
        // A fresh fixture for each case, since a dropped module does not come back.
        code_write_fixture f;
        sh3_recompiler& rec = f.t.rec;
        rec.ctx.exit_req = 0;
        rec.on_code_write(c.address, c.size);
        EXPECT_EQ(f.a().valid, !c.a);
        EXPECT_EQ(f.b().valid, !c.b);
        EXPECT_EQ(f.c().valid, 1);
        // This check has to precede the lookups below, because find_native clears exit_req.
        EXPECT_EQ(rec.ctx.exit_req, (c.a || c.b) ? 1 : 0);
        EXPECT_EQ(rec.invalidations, unsigned(c.a) + unsigned(c.b));
        int32_t label;
        EXPECT_EQ(rec.find_native(0x8C000100, &label) == nullptr, c.a);
        EXPECT_EQ(rec.find_native(0x8C000200, &label) == nullptr, c.b);
        // The code map counts delay slots too: 0x0C000104 is A's slot, and its count returns to 0
        // when A is dropped.
        EXPECT_EQ(f.t.codemap_at(0x0C000104), c.a ? 0 : 1);
        EXPECT_EQ(f.t.codemap_at(0x0C000202), c.b ? 0 : 1);
    }
}

TEST(CodeWrite, InvalidatedCodeIsReleasedAtTheNextBatchAndNumbersStay)
{
    code_write_fixture f;
    sh3_recompiler& rec = f.t.rec;
    rec.on_code_write(0x0C000200, 2);
    EXPECT_EQ(f.b().m, &host_entry);                     // the code may still be running
    // A dead entry keeps its place but holds the odd address 1, which no lookup can match, as
    // find_native refuses odd addresses.
    EXPECT_EQ(rec.ents[rec.ents.size() - 3].vaddr, 1u);  // B's first entry is dead
    int32_t label;
    EXPECT_EQ(rec.find_native(0x8C000200, &label), nullptr);  // queued again
    std::string error;
    // Starting a batch is the point where dropped code is released. The module object stays in the
    // list, empty, so the indices of the others do not shift.
    ASSERT_TRUE(rec.translate_misses(error));
    EXPECT_EQ(f.b().m, nullptr);
    EXPECT_TRUE(f.b().addrs.empty());
    ASSERT_TRUE(f.t.collect(error));
    ASSERT_EQ(rec.modules.size(), 4u);
    // The new translation of B's routine becomes number 3, not B's old 1.
    EXPECT_EQ(host_backend.setup_numbers.back(), 3u);
    EXPECT_EQ(rec.find_native(0x8C000200, &label), &host_entry);
}

TEST(CodeWrite, TheCodeMapCountSaturatesInsteadOfWrapping)
{
    test_recompiler t;
    t.images.put(0x0C000300, OP_NOP);
    // Alternating aliases: each install replaces the other alias's directory slot.
    for (int i = 0; i < 256; ++i)
        t.translate({(i & 1) ? 0x8C000300u : 0x0C000300u});
    ASSERT_EQ(t.rec.modules.size(), 256u);
    // 256 modules cover the halfword, but the 8-bit count stops at 255. Wrapping would give 0, the
    // value of a halfword that no module covers.
    EXPECT_EQ(t.codemap_at(0x0C000300), 255);
    t.rec.on_code_write(0x0C000300, 2);
    for (const recomp_module& m : t.rec.modules)
        EXPECT_EQ(m.valid, 0);
    // A saturated count no longer tells how many modules there were, so it cannot be counted down.
    EXPECT_EQ(t.codemap_at(0x0C000300), 255);  // left until the next flush
    t.rec.attach_memory(t.images.desc());
    EXPECT_EQ(t.codemap_at(0x0C000300), 0);
}

TEST(Revalidate, DropsExactlyTheModulesWhoseCodeChanged)
{
    code_write_fixture f;
    sh3_recompiler& rec = f.t.rec;
    // The image is changed without a call to on_code_write, so the change shows only when
    // revalidate_modules compares the code with memory.
    f.t.images.put(0x0C000202, OP_NOP);  // B's RTE
    rec.ctx.exit_req = 0;
    rec.revalidate_modules();
    EXPECT_EQ(f.a().valid, 1);
    EXPECT_EQ(f.b().valid, 0);
    EXPECT_EQ(f.c().valid, 1);
    EXPECT_EQ(rec.ctx.exit_req, 1);

    f.t.images.put(0x0C000202, OP_RTE);  // restored code does not revive a module
    rec.ctx.exit_req = 0;
    rec.revalidate_modules();
    EXPECT_EQ(f.b().valid, 0);
    EXPECT_EQ(rec.invalidations, 1u);
    // The exit request is raised even though this second call dropped nothing.
    EXPECT_EQ(rec.ctx.exit_req, 1);
}

// A RAM routine MOV #imm,R0; RTS; ADD #1,R0 whose MOV or delay slot the
// program keeps rewriting, under its translation (a code write drops it) or
// while its unit compiles (the unit is rejected at install). Once rewritten
// RECOMP_REWRITE_LIMIT times the halfword stays on the interpreter and the
// rest of the routine is translated without it, for good: a rewrite then
// drops nothing.
TEST(Rewrites, CodeThatKeepsChangingIsLeftToTheInterpreter)
{
    constexpr uint32_t MOV = 0x0C000100, RTS = 0x0C000102, SLOT = 0x0C000104;
    struct rewrite_case {
        const char* what;
        uint32_t rewritten;
        uint16_t base;  // the instruction; a rewrite adds the round to its immediate
        bool while_compiling;
        // The addresses in covered include delay slots; those in marked are the starts that must
        // be left untranslatable.
        std::vector<uint32_t> covered, marked;  // after the last rewrite, translated from MOV and RTS
    };
    // A branch and its delay slot stay together. If the MOV is left out, RTS and its slot can
    // still be translated; if the slot is left out, RTS goes with it and the MOV alone remains.
    const rewrite_case cases[] = {
        {"the MOV, under its translation", MOV, 0xE000, false, {0x8C000102, 0x8C000104}, {MOV}},
        {"the MOV, while its unit compiles", MOV, 0xE000, true, {0x8C000102, 0x8C000104}, {MOV}},
        {"the delay slot, under its translation", SLOT, 0x7001, false, {0x8C000100}, {RTS}},
        {"the delay slot, while its unit compiles", SLOT, 0x7001, true, {0x8C000100}, {RTS}},
    };
    for (const rewrite_case& c : cases) {
        SCOPED_TRACE(c.what);
        test_recompiler t;
        sh3_recompiler& rec = t.rec;
        t.images.put(MOV, 0xE000);
        t.images.put(RTS, OP_RTS);
        t.images.put(SLOT, 0x7001);
        std::string error;
        int32_t label;
        for (uint16_t round = 1; round <= RECOMP_REWRITE_LIMIT; ++round) {
            // Checked before each round, so the limit is reached by the last rewrite and not
            // earlier.
            ASSERT_FALSE(rec.keeps_changing(c.rewritten));
            rec.find_native(0x8C000100, &label);
            host_backend.hold = c.while_compiling;
            ASSERT_TRUE(rec.translate_misses(error));
            ASSERT_NE(rec.job, nullptr);
            ASSERT_EQ(rec.job->records.size(), 2u);  // MOV and RTS with its slot
            // Memory changes under the held compile with no on_code_write call. The rejection at
            // install is what counts this rewrite.
            if (c.while_compiling)
                t.images.put(c.rewritten, c.base + round);
            host_backend.hold = false;
            ASSERT_TRUE(t.collect(error));
            if (!c.while_compiling) {
                ASSERT_EQ(rec.modules.back().valid, 1);
                t.images.put(c.rewritten, c.base + round);
                // Here the unit is already installed, and dropping it is what counts the rewrite.
                rec.on_code_write(c.rewritten, 2);
                EXPECT_EQ(rec.modules.back().valid, 0);
            }
        }
        EXPECT_TRUE(rec.keeps_changing(c.rewritten));
        EXPECT_EQ(rec.discarded_count, c.while_compiling ? unsigned(RECOMP_REWRITE_LIMIT) : 0u);

        // Both starts are requested, so RTS gets a trace of its own even where the MOV is left
        // out.
        t.translate({0x8C000100, 0x8C000102});
        ASSERT_FALSE(rec.modules.empty());
        const recomp_module& rest = rec.modules.back();
        ASSERT_EQ(rest.valid, 1);
        EXPECT_EQ(rest.addrs, c.covered);
        for (uint32_t marked : c.marked) {
            // Mark 1 means untranslatable: the lookup returns null and queues nothing, which
            // leaves the halfword to the interpreter.
            EXPECT_EQ(rec.miss_marks[rec.halfword_index(marked)], 1);
            EXPECT_EQ(rec.find_native(0x80000000 | marked, &label), nullptr);
        }
        EXPECT_TRUE(rec.miss_queue.empty());
        rec.ctx.exit_req = 0;
        t.images.put(c.rewritten, c.base + 0x10);
        rec.on_code_write(c.rewritten, 2);
        // The remaining module does not cover the rewritten halfword, so the write neither drops
        // it nor raises an exit request.
        EXPECT_EQ(rest.valid, 1);
        EXPECT_EQ(rec.ctx.exit_req, 0);

        rec.attach_memory(t.images.desc());  // a boot forgets the rewrites
        EXPECT_FALSE(rec.keeps_changing(c.rewritten));
    }
}

// Writes that drop no translation, and changes to ROM, are no rewrites.
TEST(Rewrites, OnlyRewritesUnderATranslationCount)
{
    code_write_fixture f;
    sh3_recompiler& rec = f.t.rec;
    for (int i = 0; i < 2 * RECOMP_REWRITE_LIMIT; ++i) {
        rec.on_code_write(0x0C000106, 2);  // just after A
        rec.on_code_write(0x00000100, 2);  // ROM
    }
    rec.on_code_write(0x0C000100, 2);  // drops A
    rec.on_code_write(0x0C000100, 2);  // A is gone already
    // The counters are indexed by halfword offset in RAM, so 0x0C000100 is at 0x100 >> 1 = 0x80.
    // The first write dropped A and counted; the second found nothing to drop.
    EXPECT_EQ(rec.rewrites[0x100 >> 1], 1);
    EXPECT_EQ(rec.rewrites[0x106 >> 1], 0);
    recomp_job stale;
    // The record claims 0x1234 at ROM address 0x100 where the image holds NOP, so each install is
    // rejected, yet a mismatch in ROM is not counted as a rewrite.
    stale.records = {{0x00000100, 0x1234, 0, 0, 0, 0, 0}};
    for (int i = 0; i < RECOMP_REWRITE_LIMIT; ++i)
        EXPECT_FALSE(rec.install_module(stale));
    EXPECT_FALSE(rec.keeps_changing(0x00000100));
}

TEST(Flush, ReattachingDropsEverythingButTheGeneratedAndDiscardedCounts)
{
    code_write_fixture f;
    sh3_recompiler& rec = f.t.rec;
    int32_t label;
    // The steps up to the attach give each table and counter something to lose: a queued miss, a
    // dropped module, a discarded unit and a running job.
    rec.find_native(0x0C000300, &label);
    rec.on_code_write(0x0C000100, 2);
    recomp_job stale;
    stale.records = {{0x0C000200, 0x1234, 0, 0, 0, 0, 0}};
    rec.install_module(stale);
    rec.find_native(0x200, &label);
    host_backend.hold = true;
    std::string error;
    rec.translate_misses(error);  // a job in flight
    // Released before the attach, which has to see the compile thread finish; a held compile would
    // keep it waiting.
    host_backend.hold = false;
    // Three units come from the fixture and one from the job just started; the stale job was built
    // by hand and not generated.
    ASSERT_EQ(rec.generated_count, 4u);
    ASSERT_EQ(rec.discarded_count, 1u);

    rec.attach_memory(f.t.images.desc());
    EXPECT_EQ(rec.job, nullptr);
    EXPECT_FALSE(rec.compile_thread.joinable());
    EXPECT_TRUE(rec.modules.empty());
    // The one entry left belongs to no module.
    EXPECT_EQ(rec.ents.size(), 1u);
    EXPECT_TRUE(all_zero(rec.dir));
    EXPECT_TRUE(all_zero(rec.miss_marks));
    EXPECT_TRUE(all_zero(rec.codemap));
    EXPECT_TRUE(rec.miss_queue.empty());
    EXPECT_TRUE(rec.batch_history.empty());
    EXPECT_EQ(rec.translated_insns, 0u);
    EXPECT_EQ(rec.installed_modules, 0u);
    EXPECT_EQ(rec.invalidations, 0u);
    EXPECT_EQ(rec.compile_ms_total, 0.0);
    EXPECT_EQ(rec.c_text_bytes, 0u);
    EXPECT_EQ(rec.generated_count, 4u);
    EXPECT_EQ(rec.discarded_count, 1u);

    f.t.translate({0x8C000100});
    // Module numbers start again at 0 after a flush.
    EXPECT_EQ(host_backend.setup_numbers.back(), 0u);
    EXPECT_EQ(rec.find_native(0x8C000100, &label), &host_entry);
}

// The halfword tables are re-zeroed in place: installed code and the
// board keep pointers into them.
TEST(Flush, AttachingTwiceZeroesTheTablesInPlaceAndLeavesNoModuleOrMark)
{
    test_recompiler t;
    t.images.put(0x0C000100, OP_NOP);
    t.images.put(0x0C000102, OP_RTS);
    t.images.put(0x0C000104, OP_NOP);
    t.images.put(0x0C000200, op_bra(0));  // a branch in the slot: the start is marked untranslatable
    t.images.put(0x0C000202, op_bra(0));
    t.translate({0x8C000100, 0x8C000200});
    int32_t label;
    t.rec.find_native(0x8C000300, &label);  // queued miss, mark 2
    ASSERT_EQ(t.rec.modules.size(), 1u);
    ASSERT_EQ(t.rec.miss_marks[t.rec.halfword_index(0x0C000200)], 1);
    ASSERT_EQ(t.rec.miss_marks[t.rec.halfword_index(0x0C000300)], 2);
    ASSERT_NE(t.codemap_at(0x0C000100), 0);
    // Taken before the attach, so the comparisons below show that the tables were not reallocated.
    const uint32_t* dir = t.rec.dir.data();
    const uint8_t* marks = t.rec.miss_marks.data();
    const uint8_t* codemap = t.rec.codemap.data();

    // The second round attaches with the tables already empty, which must work just the same.
    for (int attach = 0; attach < 2; ++attach) {
        t.rec.attach_memory(t.images.desc());
        EXPECT_EQ(t.rec.dir.data(), dir);
        EXPECT_EQ(t.rec.miss_marks.data(), marks);
        EXPECT_EQ(t.rec.codemap.data(), codemap);
        EXPECT_EQ(t.rec.ctx.dir, dir);
        EXPECT_EQ(t.rec.ctx.codemap, codemap);
        EXPECT_TRUE(all_zero(t.rec.dir));
        EXPECT_TRUE(all_zero(t.rec.miss_marks));
        EXPECT_TRUE(all_zero(t.rec.codemap));
        EXPECT_TRUE(t.rec.modules.empty());
        EXPECT_TRUE(t.rec.miss_queue.empty());
    }
    // Nothing stale answers: every address misses and is queued afresh.
    for (uint32_t pc : {0x8C000100u, 0x8C000200u, 0x8C000300u})
        EXPECT_EQ(t.rec.find_native(pc, &label), nullptr);
    // 0x8C000200 was marked untranslatable before; the attach forgot that too, so it is queued
    // like the others.
    EXPECT_EQ(t.rec.miss_queue, (std::vector<uint32_t>{0x8C000100, 0x8C000200, 0x8C000300}));
}

TEST(Growth, TooManyModulesDropAllTranslationsAndSaySoOnce)
{
    test_recompiler t(0x4000, 0x1000);
    t.rec.async_compile = 0;
    std::string logged;
    for (int round = 0; round < 2; ++round) {
        // Each address holds the filler RTE and makes a module with one entry. 4096 of them plus
        // the entry that is present without modules give the 4097 in the message.
        for (uint32_t a : even_addresses(0, RECOMP_MODULE_LIMIT))
            t.translate({a});
        ASSERT_EQ(t.rec.modules.size(), RECOMP_MODULE_LIMIT);
        int32_t label;
        t.rec.find_native(0x3000, &label);
        std::string error;
        testing::internal::CaptureStderr();
        // Reaching the limit is not an error. The call drops the modules together with the waiting
        // miss for 0x3000, so that address has to miss again.
        EXPECT_TRUE(t.rec.translate_misses(error));
        logged += testing::internal::GetCapturedStderr();
        EXPECT_TRUE(t.rec.modules.empty());
        EXPECT_TRUE(t.rec.miss_queue.empty());
    }
    // The text of both rounds is joined, so one line in total shows that the second drop is
    // silent.
    EXPECT_EQ(logged, "SH-3 recompiler: 4096 modules, 4097 entries; dropping all translations\n");
}

TEST(RecompilerObject, TheCurrentPointerFollowsTheLastOneMade)
{
    {
        sh3_recompiler first;
        EXPECT_EQ(recomp_current, &first);
        {
            sh3_recompiler second;
            EXPECT_EQ(recomp_current, &second);
        }
        // Destroying the current object clears the pointer and does not return it to first,
        // although first is still alive.
        EXPECT_EQ(recomp_current, nullptr);
    }
    EXPECT_EQ(recomp_current, nullptr);
}

}  // namespace
