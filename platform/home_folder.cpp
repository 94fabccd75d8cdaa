/*
 * Finds an absolute home path by asking the environment first and a replaceable lookup second,
 * afresh on each call.
 */
#include "platform/home_folder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <pwd.h>
#include <unistd.h>

#include "platform/paths.h"

namespace {

// The password database's home folder of the user running the program.
int account_home(char* out, size_t size)
{
    std::string buffer(16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    int error = 0;
    // ERANGE means the entry's strings did not fit: the buffer doubles from 16 KiB to at most 1
    // MiB, where a further ERANGE counts as failure.
    while ((error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE
           && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (error != 0 || !found || !found->pw_dir)
        return 0;
    return std::snprintf(out, size, "%s", found->pw_dir) < int(size);
}

// Copies the path when it fits.
int copy_fitting(const char* path, char* out, size_t size)
{
    const size_t len = std::strlen(path);
    if (len >= size)
        return 0;
    std::memcpy(out, path, len + 1);
    return 1;
}

}  // namespace

account_home_lookup home_dir_account_lookup = account_home;

int home_dir(char* out, size_t size)
{
    const char* home = std::getenv("HOME");
    // An absolute $HOME that does not fit fails here, without trying the account.
    if (home && home[0] == '/')
        return copy_fitting(home, out, size);
    // A failing lookup may leave a cut-off path, so it never writes to out directly.
    char account[PATH_CAPACITY];
    return home_dir_account_lookup(account, sizeof account) && account[0] == '/' && copy_fitting(account, out, size);
}
