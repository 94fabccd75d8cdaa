// The frontend's entry (run_frontend_editions and run_frontend, declared
// with the adapter interface) and what it leaves to fe_main.
#pragma once

// The frontend's main: start-up, main loop and shutdown; its result is the
// process's exit code.
int fe_main(int argc, const char* const* argv);

// The edition played last: when a set is hosted and no argument is
// "--version", the [ui] version saved in settings_path picks the edition
// (the file is read into the settings store, which settings_read_all then
// takes) and the working copy is made again.
// fe_main calls it once the log is open.
void fe_choose_last_edition(int argc, const char* const* argv);

// Logs each "--version ID" whose id no edition of the set has, with the ids
// there are; nothing when no set is hosted.
void fe_note_unknown_versions(int argc, const char* const* argv);
