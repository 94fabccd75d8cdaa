// Checks the direction of every #include "..." between the layers:
//   platform <- core <- sh3 <- recompiler <- board; blitter and sound use
//   core and platform; board uses every library and the frontend's game
//   adapter interface; the frontend uses platform and itself only.
// Inside the frontend each room uses only itself and the rooms below it:
//   base <- host <- audio <- settings <- ui <- files <- game <- screens <- app.
// Every frontend source lives in a room.
// tests/, tools/, bench/ and fuzz/ include what they need. An include is
// written from the repo root ("core/scheduler.h") or names a file of the
// same folder; one that climbs out with ".." is refused as well.
//   include_layers SOURCE_ROOT
// Prints "file:line: message" for each include against the layers and exits
// 1 when there is any.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "include_lines.h"

namespace fs = std::filesystem;

namespace {

struct layer_rule {
    std::set<std::string> folders;  // whole folders it may include from
    std::set<std::string> headers;  // single headers of other folders
};

// The frontend's rooms from the bottom up.
const std::vector<std::string> frontend_rooms = {"base",  "host", "audio",   "settings", "ui",
                                                 "files", "game", "screens", "app"};

// Layers by folder; a frontend room's folder is "frontend/ROOM".
const std::map<std::string, layer_rule>& layer_rules()
{
    static const std::map<std::string, layer_rule> rules = [] {
        std::map<std::string, layer_rule> r = {
            {"platform", {{"platform"}, {}}},
            {"core", {{"core", "platform"}, {}}},
            {"sh3", {{"sh3", "core", "platform"}, {}}},
            {"recompiler", {{"recompiler", "sh3", "core", "platform"}, {}}},
            {"blitter", {{"blitter", "core", "platform"}, {}}},
            {"sound", {{"sound", "core", "platform"}, {}}},
            {"board",
             {{"board", "recompiler", "sh3", "core", "platform", "blitter", "sound"},
              {"frontend/base/game_adapter.h"}}},
        };
        std::set<std::string> below = {"platform"};
        for (const std::string& room : frontend_rooms) {
            below.insert("frontend/" + room);
            r["frontend/" + room] = {below, {}};
        }
        return r;
    }();
    return rules;
}

// The layer folder an included name belongs to: "frontend/ROOM" for a name
// under a frontend room, else its first folder.
std::string layer_of(const std::string& name)
{
    const size_t slash = name.find('/');
    const std::string folder = name.substr(0, slash);
    if (folder != "frontend" || slash == std::string::npos)
        return folder;
    const size_t second = name.find('/', slash + 1);
    return second == std::string::npos ? folder : name.substr(0, second);
}

// What is wrong with including `name` from a file of `layer`, or an empty string.
std::string violation(const std::string& layer, const std::string& name)
{
    if (name.find("..") != std::string::npos)
        return "include \"" + name + "\" climbs out of its folder; write it from the repo root";
    if (name.find('/') == std::string::npos)
        return "";  // a file of the same folder
    const std::string folder = layer_of(name);
    const layer_rule& rule = layer_rules().at(layer);
    if (rule.headers.count(name))
        return "";
    if (folder == "frontend")
        return "include \"" + name + "\" names no room of frontend/";
    if (rule.folders.count(folder) || !layer_rules().count(folder))
        return "";
    std::string allowed;
    for (const std::string& f : rule.folders)
        allowed += (allowed.empty() ? "" : ", ") + f + "/";
    for (const std::string& h : rule.headers)
        allowed += ", " + h;
    return layer + "/ must not include \"" + name + "\" (it uses " + allowed + ")";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: include_layers SOURCE_ROOT\n");
        return 2;
    }
    const fs::path root = argv[1];
    int faults = 0, files = 0;
    // Sources belong in the frontend's rooms, never beside them.
    if (fs::is_directory(root / "frontend"))
        for (const auto& entry : fs::directory_iterator(root / "frontend"))
            if (entry.is_regular_file() && is_source(entry.path())) {
                std::printf("%s: a frontend source outside the rooms\n", fs::relative(entry.path(), root).c_str());
                ++faults;
            }
    for (const auto& [layer, rule] : layer_rules()) {
        const fs::path folder = root / layer;
        if (!fs::is_directory(folder))
            continue;
        std::vector<fs::path> sources;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file() && is_source(entry.path()))
                sources.push_back(entry.path());
        for (const fs::path& source : sources) {
            ++files;
            std::ifstream in(source);
            std::string line;
            for (int number = 1; std::getline(in, line); ++number) {
                const std::string message = violation(layer, included_name(line));
                if (message.empty())
                    continue;
                std::printf("%s:%d: %s\n", fs::relative(source, root).c_str(), number, message.c_str());
                ++faults;
            }
        }
    }
    if (files == 0) {
        std::fprintf(stderr, "include_layers: no sources under %s\n", root.c_str());
        return 2;
    }
    std::printf("include_layers: %d files, %d includes against the layers\n", files, faults);
    return faults ? 1 : 0;
}
