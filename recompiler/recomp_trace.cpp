// Tracing: from a batch of miss addresses, follow the program as far as it
// can be followed without running it and collect the instructions that one
// translation unit will hold.
#include <algorithm>
#include <set>

#include "recompiler/sh3_recompiler.h"

namespace {

// Given the type of the decode table's handler field, so is_division_step can compare the two
// directly.
constexpr int16_t DIV1_HANDLER = static_cast<int16_t>(sh3_handler::DIV1);

// Addresses are kept in full, with their upper bits, because two addresses may name the same
// memory. The mask is applied only for reading opcodes and indexing tables.
struct trace_state {
    sh3_recompiler& rec;
    std::vector<uint32_t> work;  // start addresses, last in first out
    std::set<uint32_t> visited;  // every address recorded so far
    std::vector<recomp_insn> records;

    bool has_handler(uint16_t opcode) const { return recomp_decode_table[opcode].handler >= 0; }

    // An instruction is recorded only when the halfword after it is in ROM or RAM too.
    bool startable(uint32_t p) const
    {
        if (rec.in_rom(p) && rec.in_rom(p + 2))
            return true;
        return rec.in_code_space(p) && rec.in_ram(p + 2);
    }

    // Walks straight on from a and queues branch targets for later. It stops at known code, at an
    // opcode it refuses, or after a jump without fall-through.
    void follow_path(uint32_t a)
    {
        for (;;) {
            if (records.size() >= RECOMP_TRACE_HARD_LIMIT)
                return;
            const uint32_t p = a & RECOMP_ADDRESS_MASK;
            if (!startable(p) || visited.count(a))
                return;
            const uint32_t index = rec.halfword_index(p);
            const uint32_t e = rec.dir[index];
            // The directory has one slot per physical halfword, so the full address is compared
            // too: an entry made through another mirror doesn't count.
            if (e != 0 && rec.ents[e].vaddr == a)
                return;  // already has native code
            if (rec.miss_marks[index] == 1)
                return;
            const uint16_t opcode = rec.read_opcode(p);
            if (!has_handler(opcode) || rec.in_division_run(p) || rec.keeps_changing(p)) {
                // Mark 1 lasts, so later traces stop here at once and left_to_interpreter reports
                // the address.
                rec.miss_marks[index] = 1;
                return;
            }
            const recomp_branch_info info = recomp_classify_branch(opcode);
            uint16_t slot_opcode = 0;
            // The slot is vetted before the branch is recorded, since both run as one block. A
            // refused slot marks the branch, not the slot itself.
            if (recomp_kind_has_slot(info.kind)) {
                slot_opcode = rec.read_opcode(p + 2);
                if (!has_handler(slot_opcode) || recomp_classify_branch(slot_opcode).kind != RECOMP_KIND_PLAIN
                    || rec.keeps_changing(p + 2)) {
                    rec.miss_marks[index] = 1;
                    return;
                }
            }
            visited.insert(a);
            records.push_back({a, opcode, slot_opcode, info.kind, info.conditional, info.call, info.disp});
            // The displacement counts halfwords from a + 4: at 0x1000, -3 gives 0x1004 - 6 =
            // 0x0FFE. Unsigned arithmetic makes negative values wrap correctly.
            const uint32_t target = a + 4 + 2 * static_cast<uint32_t>(info.disp);
            switch (info.kind) {
            case RECOMP_KIND_PLAIN: a += 2; break;
            case RECOMP_KIND_COND:
                work.push_back(target);
                a += 2;
                break;
            case RECOMP_KIND_DELAYED:
                work.push_back(target);
                // A call returns to a + 4 and an untaken branch continues there, past the slot.
                if (info.conditional || info.call)
                    work.push_back(a + 4);
                return;
            case RECOMP_KIND_DELAYED_REG:
                if (info.call)
                    work.push_back(a + 4);
                return;
            default: return;
            }
        }
    }
};

}  // namespace

std::vector<recomp_insn> sh3_recompiler::trace(const std::vector<uint32_t>& batch)
{
    trace_state t{*this, {}, {}, {}};
    for (uint32_t a : batch)
        if (!(a & 1) && in_code_space(a & RECOMP_ADDRESS_MASK))
            t.work.push_back(a);
    // The soft limit is tested between paths and the hard limit inside one. Starts still waiting
    // at that point are dropped.
    while (!t.work.empty() && t.records.size() < RECOMP_TRACE_SOFT_LIMIT) {
        const uint32_t a = t.work.back();
        t.work.pop_back();
        t.follow_path(a);
    }
    // The unit writer finds labels by binary search and lets blocks fall into their neighbour, so
    // address order is required.
    std::sort(t.records.begin(), t.records.end(),
              [](const recomp_insn& x, const recomp_insn& y) { return x.addr < y.addr; });
    return std::move(t.records);
}

bool sh3_recompiler::is_division_step(uint32_t physical) const
{
    return in_code_space(physical) && recomp_decode_table[read_opcode(physical)].handler == DIV1_HANDLER;
}

bool sh3_recompiler::in_division_run(uint32_t physical) const
{
    // Steps of a run lie 4 bytes apart with another instruction between them. With DIV1 at 0x100,
    // 0x104 and 0x108, every halfword from 0xFE to 0x108 counts as inside.
    auto run_step = [this](uint32_t p) {
        return is_division_step(p) && (is_division_step(p + 4) || is_division_step(p - 4));
    };
    return run_step(physical) || run_step(physical + 2);
}

bool sh3_recompiler::left_to_interpreter(uint32_t physical) const
{
    return in_code_space(physical)
           && (miss_marks[halfword_index(physical)] == 1 || in_division_run(physical) || keeps_changing(physical));
}
