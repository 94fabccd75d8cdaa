/*
 * Turns the file type one stat call reports into words for a message; a stat that fails for any
 * reason gives null.
 */
#include "platform/non_file_kind.h"

#include <sys/stat.h>

const char* path_resolved_non_file_kind(const char* path)
{
    struct stat st;
    if (stat(path, &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))
        return nullptr;
    if (S_ISFIFO(st.st_mode))
        return "a FIFO";
    if (S_ISSOCK(st.st_mode))
        return "a socket";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return "a device";
    return "no regular file";
}
