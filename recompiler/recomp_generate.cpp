// One translation unit from a batch of misses: trace, have the back end
// write the C text, count it and dump it when asked.
#include <cstdio>
#include <string>

#include "recompiler/sh3_recompiler.h"

namespace {

// With recomp_dump on, every unit's text goes to the dump folder before it
// is compiled (empty: the working folder); a file that cannot be opened is
// skipped.
void dump_unit(const run_options& options, const std::string& text, uint32_t number)
{
    if (!options.recomp_dump)
        return;
    const std::string name = "module" + std::to_string(number) + ".c";
    const std::string& folder = options.recomp_dump_folder;
    const std::string path = folder.empty() ? name : folder + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f)
        return;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

}  // namespace

bool sh3_recompiler::generate_module(const std::vector<uint32_t>& batch, recomp_job& job)
{
    if (!backend)
        return false;
    std::vector<recomp_insn> records = trace(batch);
    if (records.empty())
        return false;
    const uint32_t dump_number = installed_modules + generated_count;
    ++generated_count;
    std::string text;
    backend->write_unit(*this, records, text);
    c_text_bytes += text.size();
    dump_unit(options, text, dump_number);
    job.records = std::move(records);
    job.batch = batch;
    job.c_text = std::move(text);
    return true;
}
