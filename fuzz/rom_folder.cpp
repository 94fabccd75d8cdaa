// ROM sets from folders: the input is a list of files, each a name length
// (1 byte), the name (bytes outside [a-z0-9_.] read as '_'), a size (2 bytes,
// big-endian) and the bytes, written into a fresh folder that is loaded. A
// name length with its top bit set (the name is then as long as its low
// seven bits) puts something else at the name, chosen by the size modulo 5:
// a folder, a FIFO, a broken link, a link to itself or a sparse file larger
// than a set's file may be; the bytes are then skipped.
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/rom_load.h"
#include "tests/scratch_paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    namespace fs = std::filesystem;
    static const fs::path folder = [] {
        std::string name = (fs::temp_directory_path() / "rq7k-fuzz-set-XXXXXX").string();
        fuzz_require(mkdtemp(name.data()) != nullptr, "cannot make the temporary folder");
        fuzz_require(scratch_path_add(name.c_str()), "cannot keep the temporary folder's name");
        return fs::path(name);
    }();
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        fs::remove_all(entry.path());
    size_t at = 0;
    for (int files = 0; files < 16 && at < size; ++files) {
        const bool special = data[at] & 0x80;
        const size_t name_length = data[at++] & 0x7F;
        if (name_length == 0 || at + name_length + 2 > size)
            break;
        std::string name(reinterpret_cast<const char*>(data + at), name_length);
        at += name_length;
        for (char& c : name)
            if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.'))
                c = '_';
        if (name == "." || name == "..")
            name.assign(1, '_');
        const size_t stated = size_t(data[at] << 8 | data[at + 1]);
        const size_t length = std::min<size_t>(size - at - 2, stated);
        at += 2;
        const fs::path file = folder / name;
        const fs::file_status standing = fs::symlink_status(file);
        std::error_code ignored;
        if (fs::exists(standing) && (special || !fs::is_regular_file(standing))) {
            // The name is taken; writing would block on a FIFO.
        } else if (!special) {
            std::ofstream(file, std::ios::binary)
                .write(reinterpret_cast<const char*>(data + at), std::streamsize(length));
        } else {
            switch (stated % 5) {
            case 0: fs::create_directory(file, ignored); break;
            case 1: mkfifo(file.c_str(), 0600); break;
            case 2: fs::create_symlink("nowhere", file, ignored); break;
            case 3: fs::create_symlink(name, file, ignored); break;
            case 4:
                std::ofstream(file).close();
                fs::resize_file(file, ROM_FILE_LIMIT + 1 + length, ignored);
                break;
            }
        }
        at += length;
    }
    fuzz_load_rom_set(folder.c_str());
    return 0;
}
