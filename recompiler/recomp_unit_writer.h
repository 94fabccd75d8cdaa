// Writes the C text of one translation unit: the prelude, the memory macros
// with this board's layout baked in, and the function m with a label and a
// block per traced instruction, the exits between them and the dispatcher.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "recompiler/sh3_recompiler.h"

// The memory layout baked into a unit; the unit is valid only while these
// buffers stay where they are.
struct recomp_unit_layout {
    const uint64_t* rom_words = nullptr;
    uint32_t rom_size = 0;
    uint64_t* ram_words = nullptr;
    uint32_t ram_base = 0;
    uint32_t ram_size = 0;
    uint32_t watched_addr = 0;
    const uint8_t* codemap = nullptr;  // one byte per RAM halfword
};

// Appends the value as upper-case hexadecimal without prefix ("%X").
void recomp_append_hex(std::string& text, uint32_t value);

class recomp_unit_writer {
public:
    // Reserves room for the text of the sorted records (the decode table
    // must be built).
    recomp_unit_writer(const recomp_unit_layout& layout, const std::vector<recomp_insn>& records, std::string& text);

    // The whole unit.
    void write_unit();

    // Appends the block of one instruction and its exit checks; returns
    // whether S->pc holds the next address afterwards.
    bool emit_instruction(uint32_t address, uint16_t opcode, bool slot);
    // Direct jumps to the candidates that are labels of the unit, else DYN.
    void emit_exit(uint32_t from, std::initializer_list<uint32_t> candidates);
    void emit_read_macro(const char* name, const char* type, uint32_t size, const char* callback);
    void emit_write_macro(const char* name, const char* type, uint32_t size, const char* callback);

private:
    bool is_label(uint32_t address) const;
    void emit_record(size_t index);
    void emit_exit_checks(uint32_t address, bool pc_live, bool writes);
    void emit_dispatcher();
    void append_pointer(const char* cast, const void* pointer);
    void append_u32_literal(uint32_t value);  // "0x%Xu"

    const recomp_unit_layout& layout_;
    const std::vector<recomp_insn>& records_;
    std::string& text_;
    uint32_t end_label_ = 0;
};
