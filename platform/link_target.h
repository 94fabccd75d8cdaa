// Where a write through symbolic links lands: the file a chain of links at a
// path ends at, so that replacing that file keeps the links.
#pragma once

#include <cstddef>

// The longest chain of links followed, as the system's own limit.
inline constexpr int LINK_CHAIN_MAX = 40;

// The path the links at path lead to: path itself when it is no link; for a
// link, its target (a relative one taken from the link's folder), followed
// again while that is a link, also when the last one names nothing (the file
// a write creates). Links among the folders on the way stay as they are.
// 1 with the result in out; 0 with errno: ELOOP past LINK_CHAIN_MAX links,
// ENAMETOOLONG when a path does not fit out or PATH_CAPACITY, else the
// system's cause.
int link_target(const char* path, char* out, size_t size);
