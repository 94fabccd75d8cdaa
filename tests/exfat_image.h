// A small exFAT file system at a folder, for tests of what a disk without
// hard links (a USB stick, an SD card) does to the program's files: an image
// file made by mkfs.exfat, attached to a loop device and mounted through
// FUSE (exfat-fuse) in a mount namespace of the test process's own, which
// the programs it then starts share and no other process sees. Unmounted
// and detached when the object goes. Where the system refuses (no
// privilege, no FUSE, the tools missing) nothing is mounted and refusal()
// says why: the test skips.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

class exfat_image {
public:
    exfat_image(const std::string& image, const std::string& folder, uint64_t bytes) : folder_(folder)
    {
        if (access("/dev/fuse", R_OK | W_OK) != 0)
            refusal_ = std::string("/dev/fuse: ") + std::strerror(errno);
        else if (unshare(CLONE_NEWNS) != 0)
            refusal_ = std::string("unshare: ") + std::strerror(errno);
        else if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            refusal_ = std::string("private mounts: ") + std::strerror(errno);
        else if (truncate_to(image, bytes) && quiet("mkfs.exfat '" + image + "'", "mkfs.exfat")
                 && attach(image) && quiet("mount.exfat-fuse '" + device_ + "' '" + folder + "'", "mount.exfat-fuse"))
            mounted_ = on_fuse();
    }
    ~exfat_image()
    {
        if (mounted_)
            umount2(folder_.c_str(), 0);
        if (!device_.empty())
            quiet("losetup -d " + device_, "losetup");
    }
    exfat_image(const exfat_image&) = delete;
    exfat_image& operator=(const exfat_image&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& refusal() const { return refusal_; }

private:
    bool truncate_to(const std::string& image, uint64_t bytes)
    {
        FILE* file = std::fopen(image.c_str(), "wb");
        const bool sized = file && ftruncate(fileno(file), off_t(bytes)) == 0;
        if (file)
            std::fclose(file);
        if (!sized)
            refusal_ = "image " + image + ": " + std::strerror(errno);
        return sized;
    }
    // Runs the command with its output dropped; false with the refusal set
    // when it fails.
    bool quiet(const std::string& command, const char* what)
    {
        const int status = std::system((command + " >/dev/null 2>&1").c_str());
        if (status == 0)
            return true;
        refusal_ = std::string(what) + " failed (status " + std::to_string(status) + ")";
        return false;
    }
    bool attach(const std::string& image)
    {
        FILE* out = popen(("losetup -f --show '" + image + "' 2>/dev/null").c_str(), "r");
        char line[128] = "";
        if (out) {
            if (!std::fgets(line, sizeof line, out))
                line[0] = '\0';
            pclose(out);
        }
        device_ = line;
        while (!device_.empty() && (device_.back() == '\n' || device_.back() == ' '))
            device_.pop_back();
        if (device_.rfind("/dev/loop", 0) != 0) {
            device_.clear();
            refusal_ = "losetup: no loop device";
            return false;
        }
        return true;
    }
    bool on_fuse()
    {
        constexpr long FUSE_MAGIC = 0x65735546;
        struct statfs st {};
        if (statfs(folder_.c_str(), &st) == 0 && long(st.f_type) == FUSE_MAGIC)
            return true;
        refusal_ = "the mount is not FUSE";
        umount2(folder_.c_str(), 0);
        return false;
    }

    std::string folder_;
    std::string device_;
    std::string refusal_;
    bool mounted_ = false;
};
