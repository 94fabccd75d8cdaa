/*
 * Gathers directory entries into a malloc'd array that grows as needed, orders it and hands it to
 * the caller to free. A folder listing reads one directory, filters it by what stat reports and
 * sorts the result. The drive listing starts with "/" and appends the sub-folders of several mount
 * folders, each group sorted on its own before it is appended, so the groups keep their order.
 */
#include "platform/dir_listing.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/paths.h"

namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// A growable malloc'd array of dir_entry; running out of memory leaves the
// entries gathered so far.
struct entry_list {
    // Nothing here frees the array: it passes to the caller through *out, or the function that
    // gave up on it frees it.
    dir_entry* items = nullptr;
    size_t count = 0;
    size_t capacity = 0;

    bool reserve(size_t wanted)
    {
        if (wanted <= capacity)
            return true;
        // Doubling from 64: with 64 entries held, a request for 65 grows the array to 128.
        size_t grown = capacity ? capacity * 2 : 64;
        while (grown < wanted)
            grown *= 2;
        // Kept apart from items until it is known to have worked, since a failed realloc leaves
        // the old block valid and still owned.
        void* bigger = std::realloc(items, grown * sizeof(dir_entry));
        if (!bigger)
            return false;
        items = static_cast<dir_entry*>(bigger);
        capacity = grown;
        return true;
    }

    // False only when memory runs out; a name of 512 bytes or more is skipped and still counts as
    // success.
    bool add(const char* name, int32_t is_dir)
    {
        const size_t len = std::strlen(name);
        if (len >= sizeof(dir_entry::name))
            return true;  // cannot be named in an entry; left out
        if (!reserve(count + 1))
            return false;
        std::memcpy(items[count].name, name, len + 1);
        items[count].is_dir = is_dir;
        ++count;
        return true;
    }
};

// The folder's visible files and sub-folders, unsorted; with every, also
// whatever else stands at a visible name. False when the folder cannot be
// opened.
bool gather_dir(const char* folder, entry_list& list, bool every = false)
{
    if (!path_fits(folder))
        return false;
    DIR* dir = opendir(*folder ? folder : ".");
    if (!dir)
        return false;
    const int fd = dirfd(dir);
    while (const dirent* found = readdir(dir)) {
        if (found->d_name[0] == '.')
            continue;  // hidden, and "." and ".."
        struct stat st;
        // Flags of 0 follow links, so a link to a folder counts as a folder and a broken one fails
        // here.
        const bool seen = fstatat(fd, found->d_name, &st, 0) == 0;
        if (!every && (!seen || (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))))
            continue;  // broken links, vanished names, sockets, FIFOs, devices
        if (!list.add(found->d_name, seen && S_ISDIR(st.st_mode) ? 1 : 0))
            break;
    }
    closedir(dir);
    return true;
}

void sort_entries(dir_entry* items, size_t count)
{
    if (count > 1)
        std::qsort(items, count, sizeof(dir_entry), dir_entry_compare);
}

int sorted_listing(const char* folder, dir_entry** out, bool every)
{
    entry_list list;
    // Reserved before reading so that an empty folder still yields an array rather than null.
    if (!list.reserve(64))
        return -1;
    if (!gather_dir(folder, list, every)) {
        std::free(list.items);
        return -1;
    }
    sort_entries(list.items, list.count);
    *out = list.items;
    return int(list.count);
}

// Appends every sub-folder of base, as full paths, sorted.
bool add_locations_under(const std::string& base, entry_list& list)
{
    // A base that cannot be opened adds nothing and is no failure; false means the list could not
    // grow.
    entry_list found;
    if (!gather_dir(base.c_str(), found))
        return true;
    sort_entries(found.items, found.count);
    bool ok = true;
    for (size_t i = 0; i < found.count && ok; ++i) {
        if (!found.items[i].is_dir)
            continue;
        char full[sizeof(dir_entry::name)];
        if (path_join(full, sizeof full, base.c_str(), found.items[i].name))
            ok = list.add(full, 1);
    }
    std::free(found.items);
    return ok;
}

std::string user_name()
{
    const char* user = std::getenv("USER");
    if (user && *user)
        return user;
    const passwd* pw = getpwuid(geteuid());
    return pw && pw->pw_name ? pw->pw_name : "";
}

}  // namespace

int list_dir(const char* folder, dir_entry** out) { return sorted_listing(folder, out, false); }

int list_dir_every_name(const char* folder, dir_entry** out) { return sorted_listing(folder, out, true); }

int list_drives(dir_entry** out)
{
    entry_list list;
    bool ok = list.add("/", 1);
    const std::string user = user_name();
    if (ok && !user.empty())
        ok = add_locations_under("/media/" + user, list) && add_locations_under("/run/media/" + user, list);
    if (ok)
        add_locations_under("/mnt", list);
    // "/" goes in first, so an empty list means that even its allocation failed.
    if (list.count == 0) {
        std::free(list.items);
        return -1;
    }
    *out = list.items;
    return int(list.count);
}

int dir_entry_compare(const void* a, const void* b)
{
    const dir_entry& x = *static_cast<const dir_entry*>(a);
    const dir_entry& y = *static_cast<const dir_entry*>(b);
    if (x.is_dir != y.is_dir)
        return y.is_dir - x.is_dir;
    for (size_t i = 0;; ++i) {
        // Compared as unsigned, so bytes above 127, as in UTF-8 names, sort after ASCII.
        const unsigned char cx = (unsigned char)ascii_lower(x.name[i]);
        const unsigned char cy = (unsigned char)ascii_lower(y.name[i]);
        if (cx != cy)
            return cx < cy ? -1 : 1;
        if (cx == 0)
            break;
    }
    // Names equal but for letter case: a fixed order all the same.
    return std::strcmp(x.name, y.name);
}
