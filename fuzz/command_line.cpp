// The frontend's command line: the input, cut at its NUL bytes, is argv
// (its first byte chooses whether an edition set is hosted). Every option
// lands in its range, every text points into argv, and a number is taken
// exactly when it reads as a decimal within the 32-bit range.
#include <cerrno>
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
    const fe_options o = fe_parse_command_line(int(argv.size()), argv.data(), hosting_set);
    fuzz_require(o.fullscreen >= -1 && o.fullscreen <= 1, "fullscreen outside -1 to 1");
    fuzz_require(o.scale >= 0 && o.scale <= 8, "scale outside 0 to 8");
    fuzz_require(o.rotation >= -1 && o.rotation <= 3, "rotation outside -1 to 3");
    fuzz_require(o.frames >= 0, "a negative frame count");
    for (const char* option : {o.rom_path, o.profile_file, o.state_file, o.screenshot_path})
        fuzz_require(points_into(option, argv), "an option's text is not one of the arguments");
    for (size_t i = 1; i < argv.size(); i++)
        check_number(argv[i]);
    return 0;
}
