// One translation unit from a batch of misses: trace, have the back end
// write the C text, count it and dump it when asked.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "recompiler/sh3_recompiler.h"

namespace {

// RQ7K_RECOMP_DUMP names a folder that receives every unit's text before it
// is compiled (empty: the working folder); a file that cannot be opened is
// skipped.
void dump_unit(const std::string& text, uint32_t number) {
    const char* folder = std::getenv("RQ7K_RECOMP_DUMP");
    if (!folder) return;
    const std::string name = "module" + std::to_string(number) + ".c";
    const std::string path = *folder ? std::string(folder) + "/" + name : name;
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

}  // namespace

bool sh3_recompiler::generate_module(const std::vector<uint32_t>& batch, recomp_job& job) {
    if (!backend) return false;
    std::vector<recomp_insn> records = trace(batch);
    if (records.empty()) return false;
    const uint32_t dump_number = installed_modules + generated_count;
    ++generated_count;
    std::string text;
    backend->write_unit(*this, records, text);
    c_text_bytes += text.size();
    dump_unit(text, dump_number);
    job.records = std::move(records);
    job.batch = batch;
    job.c_text = std::move(text);
    return true;
}
