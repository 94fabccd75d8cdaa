// An advisory lock between processes (flock) on a lock file: writers of one
// file that read it, change it and rename their own over it hold it from
// the read through the rename, so that a later writer reads the earlier
// one's result. It is the file's, not the threads': a process takes it once.
#pragma once

// The lock on the file at lock_path (created when missing, never through a
// link), waited for up to wait_ms milliseconds: the descriptor that holds
// it, for file_lock_release; or -1 with errno, EWOULDBLOCK when another
// process held it all that time, else why the file could not be opened.
int file_lock_take(const char* lock_path, int wait_ms);

// Gives the lock back (and the descriptor); -1 is no lock.
void file_lock_release(int fd);
