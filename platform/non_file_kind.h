// Naming what stands at a path when it is no file that can be read or
// replaced as one.
#pragma once

// What stands at the path (links followed) when it is neither a regular
// file nor a folder, in words for a message: "a FIFO", "a socket", "a
// device" or "no regular file"; null for a regular file, a folder or
// nothing.
const char* path_resolved_non_file_kind(const char* path);
