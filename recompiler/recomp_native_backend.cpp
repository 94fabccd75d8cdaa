/*
 * Connects the recompiler to its C text writer, its compile step and its lookup of native code.
 */
#include "recompiler/recomp_native_backend.h"

#include "recompiler/recomp_compile.h"
#include "recompiler/recomp_unit_writer.h"

namespace {

void write_unit(sh3_recompiler& rec, const std::vector<recomp_insn>& records, std::string& text)
{
    const recomp_unit_layout layout{rec.rom_words, rec.rom_size,     rec.ram_words,     rec.ram_base,
                                    rec.ram_size,  rec.watched_addr, rec.codemap.data()};
    recomp_unit_writer(layout, records, text).write_unit();
}

}  // namespace

const recomp_backend recomp_native_backend = {write_unit, recomp_compile_job};

sh3_native_entry recomp_native_lookup(void* recompiler, uint32_t pc, int32_t* label, S_*)
{
    // The cast checks nothing at run time, so the hook must be given a pointer to an
    // sh3_recompiler.
    return static_cast<sh3_recompiler*>(recompiler)->find_native(pc, label);
}
