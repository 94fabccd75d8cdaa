/*
 * Turns the sorted records of a trace into C source for one function with a labelled block per
 * record. Each block runs its template text or an interpreter call, then tests for interrupts, the
 * used-up instruction count and, after stores, an exit request. It leaves by falling through, by a
 * goto inside the unit, through the dispatcher at DYN, or by returning with the state up to date.
 * All methods append to one shared string, so the order of calls is the order of the generated
 * text.
 */
#include "recompiler/recomp_unit_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/bus_word.h"
#include "recompiler/recomp_decode.h"
#include "recompiler/recomp_prelude.h"
#include "recompiler/recomp_templates.h"

namespace {

// Drops the top three address bits, so 0xA0001000 and 0x80001000 both give 0x00001000, the form
// kept in m_ppc.
constexpr uint32_t ADDRESS_MASK = 0x1FFFFFFF;
// Only an estimate for reserving space; longer text makes the string grow.
constexpr size_t TEXT_PER_RECORD = 600;

// Copies the template, filling every "@name@" of the row's parameters with
// its operand and "@END@" with the block's end label.
std::string fill_template(const recomp_template& row, const recomp_decode_entry& entry, uint32_t end_label)
{
    std::string text = row.text;
    for (uint32_t i = 0; i < row.param_count; i++) {
        const std::string placeholder = std::string("@") + row.param_names[i] + "@";
        char value[16];
        std::snprintf(value, sizeof value, "0x%X", entry.operand[i]);
        for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at)) {
            text.replace(at, placeholder.size(), value);
            // The search resumes behind the inserted value, so replaced text is not scanned again.
            at += std::strlen(value);
        }
    }
    char end[16];
    // C labels belong to the whole function, so the number must be unique within the unit.
    // emit_instruction takes a new one for each templated instruction.
    const size_t end_size = size_t(std::snprintf(end, sizeof end, "E%u", end_label));
    for (size_t at = text.find("@END@"); at != std::string::npos; at = text.find("@END@", at)) {
        text.replace(at, 5, end, end_size);
        at += end_size;
    }
    return text;
}

bool has_template(uint16_t opcode)
{
    // The handler must not be negative. Tracing guarantees this, as it records only opcodes and
    // slots that have a handler.
    return recomp_template_table[recomp_decode_table[opcode].handler].no_template == 0;
}

}  // namespace

void recomp_append_hex(std::string& text, uint32_t value)
{
    // Eight digits and the terminator are enough for any 32-bit value.
    char digits[9];
    const int n = std::snprintf(digits, sizeof digits, "%X", value);
    text.append(digits, static_cast<size_t>(n));
}

recomp_unit_writer::recomp_unit_writer(const recomp_unit_layout& layout, const std::vector<recomp_insn>& records,
                                       std::string& text)
    : layout_(layout), records_(records), text_(text)
{
    // The writer keeps references to layout, records and text, so all three must outlive it.
    text_.reserve(text_.size() + std::strlen(recomp_prelude) + 2048 + TEXT_PER_RECORD * records.size());
}

bool recomp_unit_writer::is_label(uint32_t address) const
{
    // A target of 0 is indistinguishable from "no branch" in m_delay, so it
    // is never jumped to directly.
    if (address == 0)
        return false;
    const auto it = std::lower_bound(records_.begin(), records_.end(), address,
                                     [](const recomp_insn& r, uint32_t a) { return r.addr < a; });
    return it != records_.end() && it->addr == address;
}

void recomp_unit_writer::append_u32_literal(uint32_t value)
{
    text_ += "0x";
    recomp_append_hex(text_, value);
    text_ += "u";
}

void recomp_unit_writer::append_pointer(const char* cast, const void* pointer)
{
    char digits[32];
    std::snprintf(digits, sizeof digits, "0x%llXull",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pointer)));
    text_ += "((";
    text_ += cast;
    text_ += " *)";
    text_ += digits;
    text_ += ")";
}

// RAM and ROM accesses load and store at the host offset of the bus-word
// layout: the address aligned down to the size, XORed with its swizzle.
void recomp_unit_writer::emit_read_macro(const char* name, const char* type, uint32_t size, const char* callback)
{
    char mask[16], xor_value[16];
    // Size 4 gives the mask ~3u, which rounds an offset such as 0x1006 down to 0x1004 before the
    // swizzle is applied.
    std::snprintf(mask, sizeof mask, "~%uu", size - 1);
    std::snprintf(xor_value, sizeof xor_value, "%u", bus_swizzle(size));
    text_ += "#define ";
    text_ += name;
    // The argument is evaluated once, into _ra. Subtracting the RAM base wraps for lower
    // addresses, so a single unsigned compare with the RAM size checks both ends of the range.
    text_ += "(a) ({ _ra = (a); _ro = (_ra & AM) - ";
    append_u32_literal(layout_.ram_base);
    text_ += "; if (_ra < 0xe0000000u && _ro < ";
    append_u32_literal(layout_.ram_size);
    // The eight bytes around the watched address are kept off the direct path, so reads there
    // reach the callback.
    text_ += " && (_ro & ~7u) != ";
    append_u32_literal((layout_.watched_addr - layout_.ram_base) & ~7u);
    text_ += ") _rr = *(const ";
    text_ += type;
    text_ += " *)(";
    append_pointer("u8", layout_.ram_words);
    text_ += " + ((_ro & ";
    text_ += mask;
    text_ += ") ^ ";
    text_ += xor_value;
    text_ += ")); else if (_ra < 0xe0000000u && (_ra & AM) < ";
    append_u32_literal(layout_.rom_size);
    text_ += ") _rr = *(const ";
    text_ += type;
    text_ += " *)(";
    append_pointer("const u8", layout_.rom_words);
    text_ += " + ((_ra & AM & ";
    text_ += mask;
    text_ += ") ^ ";
    text_ += xor_value;
    // Templated code may leave S->pc stale, so PCV is stored there before control leaves the
    // generated code.
    text_ += ")); else { S->pc = PCV; _rr = ";
    text_ += callback;
    text_ += "(D, _ra); } _rr; })\n";
}

void recomp_unit_writer::emit_write_macro(const char* name, const char* type, uint32_t size, const char* callback)
{
    char mask[16], xor_value[16];
    std::snprintf(mask, sizeof mask, "~%uu", size - 1);
    std::snprintf(xor_value, sizeof xor_value, "%u", bus_swizzle(size));
    text_ += "#define ";
    text_ += name;
    // The value is evaluated before the address, each of them once. ROM has no direct path here,
    // so a write to it goes to the callback like any other non-RAM address.
    text_ += "(a, v) do { _wv = (v); _wa = (a); _wo = ((_wa & AM) - ";
    append_u32_literal(layout_.ram_base);
    text_ += ") & ";
    text_ += mask;
    text_ += "; if (_wa < 0xe0000000u && _wo < ";
    append_u32_literal(layout_.ram_size);
    text_ += ") { *(";
    text_ += type;
    text_ += " *)(";
    append_pointer("u8", layout_.ram_words);
    text_ += " + (_wo ^ ";
    text_ += xor_value;
    text_ += ")) = (";
    text_ += type;
    // The store comes first, so rc_codew runs with the new contents in memory. A nonzero map byte
    // means that translated code covers the halfword.
    text_ += ")_wv; if (";
    append_pointer("const u8", layout_.codemap);
    text_ += "[_wo >> 1]";
    // A long store touches two halfwords: at offset 0x1000 the map entries 0x800 and 0x801 are
    // both tested. Byte and word stores lie within one.
    if (size == 4) {
        text_ += " | ";
        append_pointer("const u8", layout_.codemap);
        text_ += "[(_wo >> 1) + 1]";
    }
    text_ += ") rc_codew(D, ";
    append_u32_literal(layout_.ram_base);
    text_ += " + _wo, ";
    text_ += std::to_string(size);
    text_ += "); } else { S->pc = PCV; ";
    text_ += callback;
    text_ += "(D, _wa, _wv); } } while (0)\n";
}

// S->pc is written only where something needs it; otherwise the next address stays a constant
// baked into the exits. The result tells emit_record which of the two holds, so its exit code must
// agree with it.
bool recomp_unit_writer::emit_instruction(uint32_t address, uint16_t opcode, bool slot)
{
    const recomp_decode_entry& entry = recomp_decode_table[opcode];
    const recomp_template& row = recomp_template_table[entry.handler];

    text_ += "{\n";
    if (slot) {
        // A pending delayed branch takes effect before the slot runs; without
        // one (untaken BT/S, or a target of 0) execution steps on past the slot.
        text_ += "if (S->m_delay) { S->pc = S->m_delay; S->m_delay = 0; } else S->pc = 0x";
        recomp_append_hex(text_, address + 2);
        text_ += ";\nPCV = S->pc;\n";
    } else {
        text_ += "PCV = 0x";
        recomp_append_hex(text_, address + 2);
        text_ += ";\n";
    }

    bool pc_live;
    bool writes;
    if (row.no_template) {
        // The interpreter step works from the state record, so S->pc must be current. In a slot
        // the lines above have already set it.
        if (!slot)
            text_ += "S->pc = PCV;\n";
        text_ += "rc_exec(D, 0x";
        recomp_append_hex(text_, opcode);
        text_ += ");\n}\n";
        // The interpreter step can change the pc and write memory, so both are assumed.
        pc_live = true;
        writes = true;
    } else {
        const uint32_t end_label = end_label_++;
        const std::string filled = fill_template(row, entry, end_label);
        // The template text itself shows whether it stores. A store macro under a new name must be
        // added here, or its blocks would lack the exit_req test.
        writes = filled.find("WB(") != std::string::npos || filled.find("WW(") != std::string::npos
                 || filled.find("WL(") != std::string::npos;
        // A slot starts by loading S->pc at run time, so it is live whatever the template does.
        pc_live = slot;
        // A template that mentions S->pc may read or change it, so it is set beforehand and
        // treated as live afterwards.
        if (!slot && filled.find("S->pc") != std::string::npos) {
            text_ += "S->pc = PCV;\n";
            pc_live = true;
        }
        // The opcode variable is shared by the whole function and is set only for templates that
        // use it, directly or through a REG_ name.
        if (filled.find("opcode") != std::string::npos || filled.find("REG_") != std::string::npos) {
            text_ += "opcode = 0x";
            recomp_append_hex(text_, opcode);
            text_ += ";\n";
        }
        text_ += filled;
        text_ += "\nE";
        text_ += std::to_string(end_label);
        // The empty statement is needed because a C label must be followed by one.
        text_ += ":;\n}\n";
    }
    emit_exit_checks(address, pc_live, writes);
    return pc_live;
}

// These tests follow every instruction, slots included. Each return must leave S->pc and m_ppc
// correct, since the caller resumes from them.
void recomp_unit_writer::emit_exit_checks(uint32_t address, bool pc_live, bool writes)
{
    std::string set_pc;
    if (!pc_live) {
        set_pc = "S->pc = 0x";
        recomp_append_hex(set_pc, address + 2);
        set_pc += "; ";
    }
    std::string ppc = "S->m_ppc = 0x";
    recomp_append_hex(ppc, address & ADDRESS_MASK);
    ppc += ";";
    const std::string tail = set_pc + ppc;

    text_ += "if (S->m_test_irq) { ";
    text_ += set_pc;
    // An interrupt is held back while a delayed branch is pending, so it can't come between a
    // branch and its slot. rc_irq may move S->pc, so this path goes on through DYN. It also counts
    // the instruction itself, as the count below is not reached.
    text_ += "if (!S->m_delay) rc_irq(D); ";
    text_ += ppc;
    text_ += " if (--S->icount <= 0) return; goto DYN; }\n";
    text_ += "if (--S->icount <= 0) { ";
    text_ += tail;
    text_ += " return; }\n";
    // on_code_write raises exit_req when a store invalidates translated code, which may be this
    // very unit, so the block returns before running more of it.
    if (writes) {
        text_ += "if (C->exit_req) { ";
        text_ += tail;
        text_ += " return; }\n";
    }
}

// Compares S->pc at run time, so it may be used only where S->pc is live. Candidates without a
// label get no test, and a pc that matches none goes to DYN.
void recomp_unit_writer::emit_exit(uint32_t from, std::initializer_list<uint32_t> candidates)
{
    for (uint32_t target : candidates) {
        if (!is_label(target))
            continue;
        text_ += "if (S->pc == 0x";
        recomp_append_hex(text_, target);
        text_ += ") goto L";
        recomp_append_hex(text_, target);
        text_ += ";\n";
    }
    text_ += "S->m_ppc = 0x";
    recomp_append_hex(text_, from & ADDRESS_MASK);
    text_ += "; goto DYN;\n";
}

// Emits the label, the instruction and the way out that its kind needs. A delayed branch also
// contains its slot instruction; if that address is reached by itself, it has a separate record.
void recomp_unit_writer::emit_record(size_t index)
{
    const recomp_insn& r = records_[index];
    const uint32_t a = r.addr;
    text_ += "L";
    recomp_append_hex(text_, a);
    text_ += ":\n";
    const bool pc_live = emit_instruction(a, r.opcode, false);
    const bool templated = has_template(r.opcode);

    auto append_return = [&](uint32_t ppc_address) {
        text_ += "S->m_ppc = 0x";
        recomp_append_hex(text_, ppc_address & ADDRESS_MASK);
        text_ += "; return;\n";
    };

    switch (r.kind) {
    case RECOMP_KIND_PLAIN:
        if (!templated) {
            // A branch left pending by the interpreter step has to be finished by the caller, as
            // no slot is emitted for a plain record.
            text_ += "if (S->m_delay) { S->m_ppc = 0x";
            recomp_append_hex(text_, a & ADDRESS_MASK);
            text_ += "; return; }\n";
            emit_exit(a, {a + 2});
        } else if (pc_live) {
            emit_exit(a, {a + 2});
        } else if (!is_label(a + 2)) {
            // When a + 2 is a label, nothing is emitted: the records are sorted and their
            // addresses even, so that block comes next in the text and control falls into it.
            text_ += "S->pc = 0x";
            recomp_append_hex(text_, a + 2);
            text_ += "; ";
            append_return(a);
        }
        break;
    // The branch has already chosen its target or a + 2 and left it in S->pc.
    case RECOMP_KIND_COND: emit_exit(a, {a + 4 + 2 * static_cast<uint32_t>(r.disp), a + 2}); break;
    case RECOMP_KIND_DELAYED:
    case RECOMP_KIND_DELAYED_REG: {
        const uint32_t slot = a + 2;
        emit_instruction(slot, r.slot_opcode, true);
        const bool slot_templated = has_template(r.slot_opcode);
        if (!slot_templated) {
            text_ += "if (S->m_delay) { S->m_ppc = 0x";
            recomp_append_hex(text_, slot & ADDRESS_MASK);
            text_ += "; return; }\n";
        }
        // The target comes from a register and is unknown until run time, so only the dispatcher
        // can find its block.
        if (r.kind == RECOMP_KIND_DELAYED_REG) {
            text_ += "S->m_ppc = 0x";
            recomp_append_hex(text_, slot & ADDRESS_MASK);
            text_ += "; goto DYN;\n";
            break;
        }
        const uint32_t target = a + 4 + 2 * static_cast<uint32_t>(r.disp);
        // Whether the branch was taken is known only at run time, so both the target and a + 4 are
        // tested.
        if (r.conditional) {
            emit_exit(slot, {target, a + 4});
        } else if (!slot_templated) {
            // An interpreted slot may have moved S->pc, so the target is tested instead of
            // assumed.
            emit_exit(slot, {target});
        } else if (is_label(target)) {
            // A branch at 0x1000 with displacement 0 goes to 0x1004. Its slot at 0x1002 usually
            // has no record, so the target block follows directly and needs no goto.
            const bool falls_in = index + 1 < records_.size() && records_[index + 1].addr == target;
            if (!falls_in) {
                text_ += "goto L";
                recomp_append_hex(text_, target);
                text_ += ";\n";
            }
        } else {
            // The slot code has already loaded S->pc, so only m_ppc is missing.
            append_return(slot);
        }
        break;
    }
    default: append_return(a); break;
    }
}

void recomp_unit_writer::emit_dispatcher()
{
    // Looks up the block for S->pc without leaving the function. The index has to be computed as
    // for dir: ROM halfwords first, then RAM halfwords.
    text_ += "DYN:\nif (S->m_delay) return;\n{\nu32 a = S->pc, p = a & AM, i, e;\n";
    text_ += "if (p < 0x";
    recomp_append_hex(text_, layout_.rom_size);
    text_ += ") i = p >> 1;\n";
    text_ += "else if (p - 0x";
    recomp_append_hex(text_, layout_.ram_base);
    text_ += "u < 0x";
    recomp_append_hex(text_, layout_.ram_size);
    text_ += "u) i = (0x";
    recomp_append_hex(text_, layout_.rom_size);
    text_ += " + (p - 0x";
    recomp_append_hex(text_, layout_.ram_base);
    text_ += ")) >> 1;\n";
    // The full address and the module must both match before the jump, because T holds only this
    // unit's labels. Anything else returns to the caller.
    text_ += "else return;\ne = C->dir[i];\n"
             "if (e && C->ents[e].vaddr == a && C->ents[e].module == ME) goto *T[C->ents[e].index];\n"
             "}\nreturn;\n}\n";
}

void recomp_unit_writer::write_unit()
{
    text_ += recomp_prelude;
    emit_read_macro("RB", "u8", 1, "rc_rb");
    emit_read_macro("RW", "u16", 2, "rc_rw");
    emit_read_macro("RL", "u32", 4, "rc_rl");
    emit_write_macro("WB", "u8", 1, "rc_wb");
    emit_write_macro("WW", "u16", 2, "rc_ww");
    emit_write_macro("WL", "u32", 4, "rc_wl");

    text_ += "void m(void *D, struct S_ *S, int k)\n{\n"
             "u32 PCV, opcode, _ra, _ro, _rr, _wa, _wo, _wv;\n(void)opcode;\nstatic void *const T[] = {\n";
    // T follows the order of the records, and install_module stores the same position in each
    // entry's index. The argument k selects the starting block in the same way.
    for (const recomp_insn& r : records_) {
        text_ += "&&L";
        recomp_append_hex(text_, r.addr);
        text_ += ",\n";
    }
    text_ += "};\ngoto *T[k];\n";
    for (size_t i = 0; i < records_.size(); i++)
        emit_record(i);
    emit_dispatcher();
}
