// File and path names as the frontend shows them: the input is a name. Its
// UTF-8 decoding moves through every byte and never past the end; the
// lexical full path is absolute, folded and a fixed point; the ROM browser
// lists it with a terminated label or leaves it out; shortened to a width,
// a notice or path keeps whole characters, its start or end, and fits;
// shortened to bytes in a message, a path keeps its start and end, leaves no
// control character and the message's reason whole; the clean-up takes it
// for a temporary file only when the atomic writer forms such names.
#include <cstring>
#include <string>

#include "frontend/screens/rom_browser.h"
#include "frontend/ui/menu_system.h"
#include "frontend/ui/ui_draw.h"
#include "frontend/ui/utf8_decode.h"
#include "fuzz/frontend_game.h"
#include "fuzz/fuzz_check.h"
#include "platform/message_text.h"
#include "platform/dir_listing.h"
#include "platform/paths.h"
#include "platform/temporary_files.h"

namespace {

void check_decoding(const std::string& name)
{
    const char* p = name.c_str();
    const char* end = p + name.size();
    while (*p) {
        const char* before = p;
        const uint32_t code_point = utf8_next(&p);
        fuzz_require(p > before && p <= before + 4 && p <= end, "decoding skipped or passed the end");
        fuzz_require(code_point == UTF8_UNDECODABLE || code_point < 0x200000, "a code point past 21 bits");
        fuzz_require(code_point != UTF8_UNDECODABLE || p == before + 1 || (*p & 0xC0) != 0x80,
                     "a cut sequence swallowed the byte that cut it");
    }
}

void check_full_path(const std::string& name)
{
    char full[PATH_CAPACITY];
    if (!path_full(name.c_str(), full, sizeof full))
        return;
    const std::string f = full;
    fuzz_require(f[0] == '/', "a full path that is not absolute");
    fuzz_require(f == "/" || f.back() != '/', "a full path with a trailing separator");
    fuzz_require(f.find("//") == std::string::npos, "a full path with an empty part");
    const std::string wrapped = f + "/";
    fuzz_require(wrapped.find("/./") == std::string::npos && wrapped.find("/../") == std::string::npos,
                 "a full path with a dot part");
    char again[PATH_CAPACITY];
    fuzz_require(path_full(full, again, sizeof again) == 1 && f == again, "folding a full path changes it");
    char folder[PATH_CAPACITY];
    path_dirname(full, folder, sizeof folder);
    const std::string base = path_basename(full);
    fuzz_require(base.find('/') == std::string::npos, "a base name holding a separator");
    fuzz_require(f.size() >= base.size() && f.compare(f.size() - base.size(), base.size(), base) == 0,
                 "a base name that does not end the path");
    fuzz_require(std::strncmp(folder, full, std::strlen(folder)) == 0, "a folder that does not start the path");
}

void check_browser_row(const std::string& name, bool is_dir)
{
    if (name.size() >= sizeof dir_entry::name)
        return;
    dir_entry entry{};
    std::memcpy(entry.name, name.data(), name.size());
    entry.is_dir = is_dir;
    char label[ROM_BROWSER_LABEL_SIZE];
    std::memset(label, 0x55, sizeof label);
    const char* value = nullptr;
    if (!rom_browser_entry_row(entry, *fe.adapter, label, &value))
        return;
    fuzz_require(std::memchr(label, '\0', sizeof label) != nullptr, "an unterminated label");
    fuzz_require(std::strchr(label, '\n') == nullptr && std::strchr(label, '\r') == nullptr,
                 "a label breaking its line");
    fuzz_require(std::strncmp(label, entry.name, std::strlen(entry.name)) == 0, "a label that is not the name");
}

bool whole_characters(const char* text)
{
    for (const char* p = text; *p;)
        if (utf8_next(&p) == UTF8_UNDECODABLE)
            return false;
    return true;
}

void check_shortening(const std::string& name, int32_t width)
{
    constexpr int32_t SIZE = 22;
    constexpr size_t TEXT = 500;
    if (name.size() >= TEXT)
        return;
    const bool valid = whole_characters(name.c_str());
    char middle[TEXT + 8];
    std::snprintf(middle, sizeof middle, "%s", name.c_str());
    ui_shorten_middle(middle, sizeof middle, width, SIZE);
    const std::string m = middle;
    if (m != name) {
        fuzz_require(!valid || whole_characters(middle), "shortening split a character");
        fuzz_require(m.find("...") != std::string::npos, "a shortened notice without its mark");
        fuzz_require(m.size() <= name.size() + 3, "shortening made the text longer");
    }
    char path[TEXT + 8];
    std::snprintf(path, sizeof path, "%s", name.c_str());
    ui_shorten_path(path, sizeof path, width, SIZE);
    const std::string p = path;
    if (p != name) {
        fuzz_require(p.rfind("...", 0) == 0, "a shortened path without its leading mark");
        fuzz_require(!valid || whole_characters(path), "shortening a path split a character");
        const std::string kept = p.substr(3);
        fuzz_require(name.size() >= kept.size() && name.compare(name.size() - kept.size(), kept.size(), kept) == 0,
                     "a shortened path that lost its end");
    }
}

// Shortened to a number of bytes, a path keeps its start and its end, holds
// no control character and fits; in a message, the rest of it stays whole.
void check_message_path(const std::string& name, size_t max)
{
    char shown[PATH_CAPACITY];
    const size_t n = path_shorten_middle(shown, sizeof shown, name.c_str(), max);
    const std::string s = shown;
    fuzz_require(n == s.size() && n <= max, "a shortened path longer than its room");
    for (const char c : s)
        fuzz_require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, "a control character left unescaped");
    char escaped[4 * 512 + 1];
    if (name.size() < 512) {
        text_escape(escaped, sizeof escaped, name.c_str());
        const std::string whole = escaped;
        fuzz_require(whole.size() == text_escaped_length(name.c_str()), "an escaped length that is not the text's");
        if (whole.size() <= max) {
            fuzz_require(s == whole, "a path that fits was shortened");
        } else if (max >= 3) {
            // The mark is one of the "..." in it (the path's own dots may stand beside it).
            bool kept = false;
            for (size_t mark = s.find("..."); !kept && mark != std::string::npos; mark = s.find("...", mark + 1)) {
                const std::string tail = s.substr(mark + 3);
                kept = whole.compare(0, mark, s, 0, mark) == 0 && whole.size() >= tail.size()
                       && whole.compare(whole.size() - tail.size(), tail.size(), tail) == 0;
            }
            fuzz_require(kept, "a shortened path that lost its start or its end");
        }
    }
    char line[160];
    message_target target{line, sizeof line};
    message_format(&target, 1, "Cannot open %s: %s", message_path(name.c_str()), "No such file or directory");
    const std::string l = line;
    fuzz_require(l.size() < sizeof line, "a message past its buffer");
    fuzz_require(l.rfind("Cannot open ", 0) == 0, "a message that lost its start");
    fuzz_require(l.size() >= 27 && l.compare(l.size() - 27, 27, ": No such file or directory") == 0,
                 "a message that lost its reason");
}

}  // namespace

// A name the start-up clean-up takes for a temporary file is one the atomic
// writer forms, with a writer's pid; every name the writer forms is taken.
void check_temporary_name(const std::string& name)
{
    long pid = 0;
    size_t target_length = 0;
    if (parse_temporary_name(name.c_str(), &target_length, &pid)) {
        fuzz_require(pid > 0, "a temporary name taken without a writer");
        fuzz_require(target_length > 0 && target_length < name.size(), "a temporary name taken without a target");
        fuzz_require(name.compare(target_length, 6, ".rq7k-") == 0, "a temporary name taken without the mark");
        fuzz_require(name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0,
                     "a temporary name taken without its ending");
    }
    char formed[PATH_CAPACITY];
    if (name.find('/') != std::string::npos || !temporary_name(formed, sizeof formed, name.c_str(), 4242, 7))
        return;
    long writer = 0;
    size_t formed_target = 0;
    fuzz_require(name.empty() == !parse_temporary_name(formed, &formed_target, &writer),
                 "a name the writer forms is not taken");
    fuzz_require(name.empty() || (writer == 4242 && formed_target == name.size()),
                 "a name the writer forms is taken with another pid or target");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    fuzz_host_test_game();
    // Two bytes of choices, then the name up to any NUL.
    const bool is_dir = data[0] & 1;
    fe.browser_show_all = (data[0] >> 1) & 1;
    const int32_t width = 20 + data[1] * 4;
    const std::string name(reinterpret_cast<const char*>(data + 2),
                           strnlen(reinterpret_cast<const char*>(data + 2), size - 2));
    check_decoding(name);
    check_full_path(name);
    check_browser_row(name, is_dir);
    check_shortening(name, width);
    check_message_path(name, size_t(data[1]) * 8);
    check_temporary_name(name);
    return 0;
}
