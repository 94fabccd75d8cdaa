#include "platform/log.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>

namespace {
FILE* log_file = nullptr;
}

void log_open(const char* path)
{
    log_close();
    log_file = std::fopen(path, "w");
}

void log_close()
{
    if (log_file) {
        std::fclose(log_file);
        log_file = nullptr;
    }
}

void log_printf(const char* format, ...)
{
    char message[LOG_MESSAGE_MAX + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);

    char stamp[32] = "";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local))
        std::strftime(stamp, sizeof stamp, "%H:%M:%S", &local);

    std::fprintf(stderr, "[%s] %s\n", stamp, message);
    if (log_file) {
        std::fprintf(log_file, "[%s] %s\n", stamp, message);
        std::fflush(log_file);
    }
}
