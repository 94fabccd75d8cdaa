/*
 * Starts the frontend for a single adapter or for a set of editions: both entries clear the shared
 * state fe, refuse what does not fit, put a working copy of the adapter in fe and return what
 * fe_main returns. The set is kept by pointer, so it must outlive the run. With a single adapter
 * fe.set stays null, and the functions that look up editions then return at once.
 */
#include "frontend/app/frontend_entry.h"

#include <cstdio>
#include <cstring>

#include "frontend/app/command_line.h"

#include "frontend/base/frontend_state.h"
#include "frontend/settings/settings_model.h"
#include "frontend/settings/settings_store.h"
#include "platform/log.h"

namespace {

constexpr const char* version_option = "--version";

// The index must lie within the set. fe.adapter keeps its address while the contents change, so
// values derived from the previous edition have to be read again.
void take_edition(int32_t index)
{
    fe.edition = index;
    fe.working_adapter = fe.set->adapters[index];
    fe.adapter = &fe.working_adapter;
}

// Refuses what the fixed-size tables of frontend_state cannot hold.
bool adapter_fits(const game_adapter& adapter)
{
    return adapter.input_count <= ADAPTER_INPUT_MAX && adapter.gadget_count <= ADAPTER_GADGET_MAX;
}

}  // namespace

int run_frontend_editions(const adapter_set* set, int argc, const char* const* argv)
{
    // Clearing comes before the checks, so a refused set leaves fe zeroed too, and edition 0 is
    // the default.
    std::memset(&fe, 0, sizeof fe);
    if (!set || set->count < 1 || set->count > ADAPTER_SET_MAX || !set->adapters)
        return 1;
    for (int32_t i = 0; i < set->count; i++) {
        if (!adapter_fits(set->adapters[i]))
            return 1;
    }
    fe.set = set;
    // Stopping one short of the end keeps argv[i + 1] valid. Of several known ids the last wins;
    // an unknown one leaves the edition as it was.
    for (int i = 1; i + 1 < argc; i++) {
        if (std::strcmp(argv[i], version_option) != 0)
            continue;
        // Saved as the edition once its set loads, as a --rom path is.
        fe.edition_unconfirmed = 1;
        for (int32_t e = 0; e < set->count; e++) {
            const char* id = set->adapters[e].id;
            if (id && std::strcmp(argv[i + 1], id) == 0)
                fe.edition = e;
        }
    }
    take_edition(fe.edition);
    return fe_main(argc, argv);
}

int run_frontend(const game_adapter* adapter, int argc, const char* const* argv)
{
    std::memset(&fe, 0, sizeof fe);
    if (!adapter || !adapter_fits(*adapter))
        return 1;
    fe.working_adapter = *adapter;
    fe.adapter = &fe.working_adapter;
    return fe_main(argc, argv);
}

const char* fe_edition_rom_path(const char* id)
{
    if (!fe.set || !id)
        return "";
    for (int32_t e = 0; e < fe.set->count; e++) {
        const char* edition_id = fe.set->adapters[e].id;
        if (!edition_id || std::strcmp(edition_id, id) != 0)
            continue;
        // The current edition's path lives in fe.rom_path, the others' in the table by index.
        return e == fe.edition ? fe.rom_path : fe.edition_rom_path[e];
    }
    return "";
}

void fe_choose_last_edition(int argc, const char* const* argv)
{
    if (!fe.set)
        return;
    // This scan includes the last argument, so even an option without an id keeps the saved
    // edition from being used.
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], version_option) == 0)
            return;
    }
    // The settings proper are read from the same store later.
    settings_load_file();
    if (const char* id = settings_get(&fe.store, "ui", "version")) {
        for (int32_t e = 0; e < fe.set->count; e++) {
            const char* edition_id = fe.set->adapters[e].id;
            if (edition_id && std::strcmp(edition_id, id) == 0)
                take_edition(e);
        }
    }
}

void fe_note_unknown_versions(int argc, const char* const* argv)
{
    if (!fe.set)
        return;
    for (int i = 1; i + 1 < argc; i++) {
        if (std::strcmp(argv[i], version_option) != 0 || fe_is_option(argv[i + 1]))
            continue;
        // Stepping past the id keeps it from being examined as an option itself.
        const char* wanted = argv[++i];
        char known[ADAPTER_SET_MAX * 64] = "";
        bool found = false;
        for (int32_t e = 0; e < fe.set->count; e++) {
            const char* id = fe.set->adapters[e].id ? fe.set->adapters[e].id : "";
            found = found || std::strcmp(id, wanted) == 0;
            // Each id goes in at the present end, as in "a, b"; snprintf cuts it to the room left,
            // so used stays below the buffer's size.
            const size_t used = std::strlen(known);
            std::snprintf(known + used, sizeof known - used, "%s%s", e ? ", " : "", id);
        }
        if (!found)
            log_printf("unknown version '%s' (known: %s)", wanted, known);
    }
}
