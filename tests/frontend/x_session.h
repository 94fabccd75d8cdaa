// Programs run from a test as processes of their own, an X server of the
// test's own under Xvfb with the X tools run on it, a window's picture as
// xwd writes it, and the poll that waits on what they do.
#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

// Polls until done() holds or seconds have passed; whether it holds. The
// default leaves room for a loaded 2-core machine.
inline bool eventually(const std::function<bool()>& done, int seconds = 60)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

struct process {
    pid_t pid = -1;
    std::string working_dir;  // the program's working folder when not empty
    int err_fd = -1;          // when not -1, the program's stderr (in place of err_path)
    std::vector<int> closed;  // descriptors the program starts without
    // Starts program with args and the extra environment; stdout to out_path
    // and stderr to err_path when given.
    bool start(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env,
               const std::string& out_path = "", const std::string& err_path = "")
    {
        std::vector<std::string> all_env = env;  // these replace inherited ones of the same name
        for (char** e = environ; *e; e++) {
            const std::string inherited = *e;
            const std::string name = inherited.substr(0, inherited.find('=') + 1);
            bool replaced = false;
            for (const std::string& mine : env)
                replaced = replaced || mine.rfind(name, 0) == 0;
            if (!replaced)
                all_env.push_back(inherited);
        }
        std::vector<char*> argv{const_cast<char*>(program.c_str())}, envp;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (std::string& e : all_env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!out_path.empty())
            posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (!err_path.empty())
            posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err_fd >= 0)
            posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
        for (int fd : closed)
            posix_spawn_file_actions_addclose(&actions, fd);
        if (!working_dir.empty())
            posix_spawn_file_actions_addchdir_np(&actions, working_dir.c_str());
        const bool ok = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0;
        posix_spawn_file_actions_destroy(&actions);
        return ok;
    }
    // The exit code, -1 after a signal or when it does not end in time.
    int wait(int seconds = 120)
    {
        for (int i = 0; i < seconds * 100; i++) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
    ~process()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// An X server of our own under Xvfb, on a free display from :90 on (tests
// running side by side start at different numbers and skip taken ones),
// with one screen of XVFB_WIDTH x XVFB_HEIGHT. It never resets: a server
// that resets when its last client leaves drops a client that connects
// before it has taken that leave in (a program started again at once on a
// loaded machine then finds no display), and its reset puts the pointer
// back in the screen's middle once the tool that moved it has ended.
inline constexpr int XVFB_WIDTH = 1600, XVFB_HEIGHT = 1000;
struct xvfb_display {
    process server;
    std::string name;
    bool start()
    {
        for (int n = 90 + getpid() % 100; n < 400; n++) {
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            if (std::filesystem::exists(socket) || std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock"))
                continue;
            char display[16];
            std::snprintf(display, sizeof display, ":%d", n);
            name = display;
            const std::string screen = std::to_string(XVFB_WIDTH) + "x" + std::to_string(XVFB_HEIGHT) + "x24";
            if (!server.start("/usr/bin/Xvfb", {name, "-screen", "0", screen, "-nolisten", "tcp", "-noreset"}, {}))
                return false;
            // Ours once its lock file holds its process id and its socket is
            // there, which a loaded machine may take a while to see.
            const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            for (int i = 0; i < 6000; i++) {
                if (waitpid(server.pid, nullptr, WNOHANG) == server.pid) {  // the display was taken
                    server.pid = -1;
                    break;
                }
                std::ifstream in(lock);
                long owner = 0;
                if (in >> owner && owner == server.pid && std::filesystem::exists(socket))
                    return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (server.pid > 0)
                return false;
        }
        return false;
    }
    // Ended gently, so that it removes its socket and lock file.
    ~xvfb_display()
    {
        if (server.pid > 0) {
            kill(server.pid, SIGTERM);
            server.wait(60);
        }
    }
};

// How long an X tool may take to run on a loaded machine.
inline constexpr int X_TOOL_SECONDS = 60;

// Runs an X tool to its end on the display; whether it ended well in time.
inline bool x_tool_ends_well(const std::string& tool, const std::vector<std::string>& args, const std::string& display)
{
    process p;
    return p.start(tool, args, {"DISPLAY=" + display}) && p.wait(X_TOOL_SECONDS) == 0;
}

// Runs an X tool to its end on the display; its standard output (its
// standard error to err_path when given), "" when it fails or does not end
// in time.
inline std::string run_x_tool(const std::string& tool, const std::vector<std::string>& args, const std::string& display,
                              const std::string& out_path, const std::string& err_path = "")
{
    process p;
    if (!p.start(tool, args, {"DISPLAY=" + display}, out_path, err_path) || p.wait(X_TOOL_SECONDS) != 0)
        return "";
    std::ifstream in(out_path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The id of a visible window whose name matches pattern, waited for up to
// seconds; "" when none shows in time. A search that fails is run again:
// xdotool gives up when a window it looks at goes away under it, as a window
// a program makes and drops while starting up does.
inline std::string find_window(const std::string& pattern, const std::string& display, const std::string& out_path,
                               int seconds = 60)
{
    std::string window;
    eventually(
        [&] {
            window = run_x_tool("/usr/bin/xdotool", {"search", "--sync", "--onlyvisible", "--name", pattern}, display,
                                out_path);
            window.resize(window.find('\n') == std::string::npos ? window.size() : window.find('\n'));
            return !window.empty();
        },
        seconds);
    return window;
}

// Asks the window to close as a window manager's close button does (the
// WM_DELETE_WINDOW message of WM_PROTOCOLS), with or without a window
// manager running; whether the message was sent. The X library is loaded for
// the call alone, so that the test programs need not link it.
inline bool close_window(const std::string& window, const std::string& display)
{
    struct client_message {  // Xlib's XClientMessageEvent
        int type;
        unsigned long serial;
        int send_event;
        void* display;
        unsigned long window, message_type;
        int format;
        long data[5];
    };
    constexpr int CLIENT_MESSAGE = 33, NO_EVENT_MASK = 0;
    void* x = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!x)
        return false;
    const auto open = reinterpret_cast<void* (*)(const char*)>(dlsym(x, "XOpenDisplay"));
    const auto atom = reinterpret_cast<unsigned long (*)(void*, const char*, int)>(dlsym(x, "XInternAtom"));
    const auto send = reinterpret_cast<int (*)(void*, unsigned long, int, long, void*)>(dlsym(x, "XSendEvent"));
    const auto close = reinterpret_cast<int (*)(void*)>(dlsym(x, "XCloseDisplay"));
    void* d = open && atom && send && close ? open(display.c_str()) : nullptr;
    bool sent = false;
    if (d) {
        client_message e{};
        e.type = CLIENT_MESSAGE;
        e.window = std::stoul(window, nullptr, 0);
        e.message_type = atom(d, "WM_PROTOCOLS", 0);
        e.format = 32;
        e.data[0] = long(atom(d, "WM_DELETE_WINDOW", 0));
        // The event union is 24 longs; the message fills its start.
        long event[24] = {};
        static_assert(sizeof e <= sizeof event);
        std::memcpy(event, &e, sizeof e);
        sent = send(d, e.window, 0, NO_EVENT_MASK, event) != 0;
        close(d);  // flushes the request
    }
    dlclose(x);
    return sent;
}

// A picture read from an xwd file of a window in a 24-bit visual (32 bits a
// pixel, ZPixmap): 0x00RRGGBB words row after row; empty when the file is
// not one.
struct xwd_picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

inline xwd_picture read_xwd(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), {});
    xwd_picture picture;
    const auto word = [&](size_t i) {
        const auto b = [&](size_t k) { return uint32_t(uint8_t(file[i * 4 + k])); };
        return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
    };
    if (file.size() < 100 || word(2) != 2 || word(11) != 32)  // ZPixmap, 32 bits a pixel
        return picture;
    const uint32_t header = word(0), width = word(4), height = word(5), lsb_first = word(7) == 0;
    const uint32_t line = word(12), colours = word(19);
    const size_t start = size_t(header) + size_t(colours) * 12;
    if (width > 10000 || height > 10000 || line < width * 4 || file.size() < start + size_t(line) * height)
        return picture;
    picture.width = int(width);
    picture.height = int(height);
    for (uint32_t y = 0; y < height; y++)
        for (uint32_t x = 0; x < width; x++) {
            const char* p = file.data() + start + size_t(y) * line + size_t(x) * 4;
            const uint32_t b0 = uint8_t(p[0]), b1 = uint8_t(p[1]), b2 = uint8_t(p[2]), b3 = uint8_t(p[3]);
            picture.pixels.push_back(lsb_first ? b2 << 16 | b1 << 8 | b0 : b1 << 16 | b2 << 8 | b3);
        }
    return picture;
}
