// Every SH test program three ways: its host build, the interpreter and
// native code. Each run is a child process of its own, so that its user
// time and peak resident memory are its alone; the best of ROUNDS runs
// counts. Prints per program the user times, the ratios host : interpreter
// and native : interpreter, the native share of the cycles, the units
// compiled with the time spent translating (trace, C text, TinyCC, install),
// and the peak memory of each run.
//   sh_programs_bench [name ...]   (default: every test program; build with -DCMAKE_BUILD_TYPE=Release)
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tools/sh3run/sh3_machine.h"

namespace {

constexpr int ROUNDS = 5;
const char* const PROGRAMS[] = {"checksums", "sort", "sieve", "intmath", "calls", "memcopy", "fpu"};

// What a child that ran the program on the emulated CPU reports back.
struct emulated_report {
    int ok = 0;
    double native_share = 0, translate_ms = 0;  // translate: trace, C text, TinyCC, install
    uint32_t compiles = 0;
};

struct measured {
    bool ok = false;
    double user_s = 1e30;
    long peak_kb = 0;
    emulated_report report;
};

void discard(void*, int, const uint8_t*, uint32_t) {}

// Waits for a child: its user time and peak resident memory.
bool reap(pid_t pid, double& user_s, long& peak_kb)
{
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    user_s = double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) / 1e6;
    peak_kb = usage.ru_maxrss;
    return true;
}

bool run_host(const std::string& path, double& user_s, long& peak_kb)
{
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0)
            dup2(null, 1);
        execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return reap(pid, user_s, peak_kb);
}

// The child loads and runs the program as sh3run would and writes its report to the pipe.
[[noreturn]] void emulate_in_child(const std::string& path, bool native, int report_fd)
{
    emulated_report report;
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    sh3_elf_image image;
    std::string error;
    auto machine = std::make_unique<sh3_machine>();
    machine->set_output(discard, nullptr);
    if (sh3_elf_parse(file, sh3_machine::memory_areas, image, error) && machine->load(image, error)) {
        if (native)
            machine->enable_native();
        const sh3_machine::result result = machine->run(0);
        report.ok = result.how == sh3_machine::outcome::exited;
        report.native_share = machine->native_share();
        if (const sh3_recompiler* rec = machine->recompiler())
            report.compiles = rec->generated_count;
        report.translate_ms = machine->translate_ms();
    }
    if (!report.ok)
        std::fprintf(stderr, "%s: did not run to its exit %s\n", path.c_str(), error.c_str());
    const bool sent = write(report_fd, &report, sizeof report) == ssize_t(sizeof report);
    _exit(sent && report.ok ? 0 : 1);
}

bool run_emulated(const std::string& path, bool native, double& user_s, long& peak_kb, emulated_report& report)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        close(fds[0]);
        emulate_in_child(path, native, fds[1]);
    }
    close(fds[1]);
    const bool got = read(fds[0], &report, sizeof report) == ssize_t(sizeof report);
    close(fds[0]);
    return reap(pid, user_s, peak_kb) && got;
}

// The best of ROUNDS runs of one way.
template <class Run>
measured best_of(Run run)
{
    measured best;
    for (int round = 0; round < ROUNDS; round++) {
        double user_s = 0;
        long peak_kb = 0;
        emulated_report report;
        if (!run(user_s, peak_kb, report))
            return measured{};
        best.ok = true;
        if (user_s < best.user_s) {
            best.user_s = user_s;
            best.report = report;
        }
        best.peak_kb = std::max(best.peak_kb, peak_kb);
    }
    return best;
}

// "a / b" as a speed factor; "-" when b is below the clock's resolution.
std::string ratio(double a, double b)
{
    char text[16];
    if (b < 1e-4)
        return "-";
    std::snprintf(text, sizeof text, "%.2fx", a / b);
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> names(argv + 1, argv + argc);
    if (names.empty())
        names.assign(std::begin(PROGRAMS), std::end(PROGRAMS));
    const std::string dir = RQ_SH_PROGRAM_DIR;

    std::printf("user seconds, best of %d runs; speed relative to the interpreter (higher is faster)\n", ROUNDS);
    std::printf("%-10s %8s %8s %8s %7s %7s %7s %6s %9s %8s %8s %8s\n", "program", "host", "interp", "native", "host",
                "native", "native", "units", "translate", "host", "interp", "native");
    std::printf("%-10s %8s %8s %8s %7s %7s %7s %6s %9s %8s %8s %8s\n", "", "user s", "user s", "user s", "speed",
                "speed", "share", "", "ms", "peak MB", "peak MB", "peak MB");
    for (const std::string& name : names) {
        const std::string elf = dir + "/" + name + ".elf", host_path = dir + "/sh_host_" + name;
        const measured host =
            best_of([&](double& u, long& kb, emulated_report&) { return run_host(host_path, u, kb); });
        const measured interp =
            best_of([&](double& u, long& kb, emulated_report& r) { return run_emulated(elf, false, u, kb, r); });
        const measured native =
            best_of([&](double& u, long& kb, emulated_report& r) { return run_emulated(elf, true, u, kb, r); });
        if (!host.ok || !interp.ok || !native.ok) {
            std::fprintf(stderr, "%s: a run failed (host %d, interpreter %d, native %d)\n", name.c_str(), host.ok,
                         interp.ok, native.ok);
            continue;
        }
        std::printf("%-10s %8.3f %8.3f %8.3f %7s %7s %6.1f%% %6u %9.1f %8.1f %8.1f %8.1f\n", name.c_str(), host.user_s,
                    interp.user_s, native.user_s, ratio(interp.user_s, host.user_s).c_str(),
                    ratio(interp.user_s, native.user_s).c_str(), 100 * native.report.native_share,
                    native.report.compiles, native.report.translate_ms, host.peak_kb / 1024.0, interp.peak_kb / 1024.0,
                    native.peak_kb / 1024.0);
    }
    return 0;
}
