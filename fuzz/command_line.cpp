// The frontend's command line: the input, cut at its NUL bytes, is argv
// (its first byte chooses whether an edition set is hosted). Every option
// lands in its range, every text points into argv, and a number is taken
// exactly when it reads as a decimal within the 32-bit range, a frame count
// exactly when it is nothing but digits from 1 to 2^31-1, and no note is
// empty.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/app/command_line.h"
#include "fuzz/fuzz_check.h"

namespace {

bool points_into(const char* text, const std::vector<char*>& argv)
{
    if (!text)
        return true;
    for (const char* a : argv)
        if (text == a)
            return true;
    return false;
}

// fe_parse_int's reading by strtoll: blanks, a sign, decimal digits.
void check_number(const char* text)
{
    int32_t value = 0;
    const bool taken = fe_parse_int(text, &value);
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        p++;
    if (*p == '+' || *p == '-')
        p++;
    const bool digits = *p >= '0' && *p <= '9';
    errno = 0;
    const long long reference = digits ? std::strtoll(text, nullptr, 10) : 0;
    const bool in_range = digits && errno != ERANGE && reference >= INT32_MIN && reference <= INT32_MAX;
    fuzz_require(taken == in_range, "a number taken or refused against its decimal reading");
    fuzz_require(!taken || value == reference, "a number read as another value");
}

// fe_parse_frame_count against its definition: digits only, 1 to INT32_MAX.
void check_frame_count(const char* text)
{
    int32_t value = 0;
    const bool taken = fe_parse_frame_count(text, &value);
    const size_t n = std::strlen(text);
    const bool digits = n > 0 && std::strspn(text, "0123456789") == n;
    errno = 0;
    const long long reference = digits ? std::strtoll(text, nullptr, 10) : 0;
    const bool in_range = digits && errno != ERANGE && reference >= 1 && reference <= INT32_MAX;
    fuzz_require(taken == in_range, "a frame count taken or refused against its digits");
    fuzz_require(!taken || value == reference, "a frame count read as another value");
}

void check_note(const char* format, ...)
{
    char line[4096];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    fuzz_require(n > 0, "an empty note");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool hosting_set = data[0] & 1;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<char*> argv = {const_cast<char*>("rq7k")};
    for (size_t start = 0; start <= text.size() && argv.size() < 256;) {
        const size_t end = text.find('\0', start);
        argv.push_back(&text[start]);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    const fe_options o = fe_parse_command_line(int(argv.size()), argv.data(), hosting_set, check_note);
    fuzz_require(o.fullscreen >= -1 && o.fullscreen <= 1, "fullscreen outside -1 to 1");
    fuzz_require(o.scale >= 0 && o.scale <= 8, "scale outside 0 to 8");
    fuzz_require(o.rotation >= -1 && o.rotation <= 3, "rotation outside -1 to 3");
    fuzz_require(o.frames >= 0, "a negative frame count");
    fuzz_require(!o.frames_refused || points_into(o.frames_value, argv), "a refused count is not an argument");
    for (const char* option : {o.rom_path, o.profile_file, o.state_file, o.screenshot_path})
        fuzz_require(points_into(option, argv), "an option's text is not one of the arguments");
    for (size_t i = 1; i < argv.size(); i++) {
        check_number(argv[i]);
        check_frame_count(argv[i]);
    }
    return 0;
}
