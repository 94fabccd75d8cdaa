// A small tmpfs at a folder, for tests of what a full disk does to the
// program's files. It is mounted in a mount namespace of the test process's
// own, which the programs it then starts share and no other process sees,
// and unmounted when the object goes. Where the system refuses (no
// privilege, as in CI) nothing is mounted and refusal() says why: the test
// skips. A test process that dies while it is mounted leaves the folder
// itself, empty, behind.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

class small_tmpfs {
public:
    small_tmpfs(const std::string& folder, uint64_t bytes) : folder_(folder)
    {
        if (unshare(CLONE_NEWNS) != 0)
            refusal_ = std::string("unshare: ") + std::strerror(errno);
        else if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            refusal_ = std::string("private mounts: ") + std::strerror(errno);
        else if (mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                       ("size=" + std::to_string(bytes)).c_str())
                 != 0)
            refusal_ = std::string("mount: ") + std::strerror(errno);
        else
            mounted_ = true;
    }
    ~small_tmpfs()
    {
        if (mounted_)
            umount2(folder_.c_str(), MNT_DETACH);
    }
    small_tmpfs(const small_tmpfs&) = delete;
    small_tmpfs& operator=(const small_tmpfs&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& refusal() const { return refusal_; }
    // The bytes that a file may still take there.
    uint64_t free_bytes() const
    {
        struct statvfs st {};
        return statvfs(folder_.c_str(), &st) == 0 ? uint64_t(st.f_bavail) * st.f_frsize : 0;
    }

private:
    std::string folder_;
    std::string refusal_;
    bool mounted_ = false;
};
