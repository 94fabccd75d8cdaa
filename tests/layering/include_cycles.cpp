// Checks that no units of the tree include each other in a circle. A unit is
// a header with its source of the same folder and name (x.h with x.cpp); it
// includes what either file includes. Includes are resolved from the repo
// root or, failing that, from the including file's folder; names found in
// neither are the system's and ignored.
//   include_cycles SOURCE_ROOT
// Prints each cycle as "a -> b -> ... -> a" with the include that makes each
// step, and exits 1 when there is any.
#include <algorithm>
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

// Folders of the tree that hold no sources of ours.
const std::set<std::string> skipped_folders = {".git", "build", "fuzz/corpus", "tests/frontend/golden"};

// A file's unit: its path from the root without the extension.
std::string unit_of(const std::string& relative_path)
{
    return fs::path(relative_path).replace_extension().generic_string();
}

struct include_site {
    std::string file;  // the including file, from the root
    int line;
};

// unit -> included unit -> the first include that makes the step.
using unit_graph = std::map<std::string, std::map<std::string, include_site>>;

unit_graph read_tree(const fs::path& root, int& files)
{
    unit_graph graph;
    auto it = fs::recursive_directory_iterator(root);
    for (; it != fs::recursive_directory_iterator(); ++it) {
        const std::string relative = fs::relative(it->path(), root).generic_string();
        if (it->is_directory() && (skipped_folders.count(relative) || it->path().filename().string()[0] == '.')) {
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file() || !is_source(it->path()))
            continue;
        ++files;
        const std::string unit = unit_of(relative);
        graph[unit];
        std::ifstream in(it->path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            const std::string name = included_name(line);
            if (name.empty())
                continue;
            std::string target;
            if (fs::is_regular_file(root / name))
                target = name;
            else if (fs::is_regular_file(it->path().parent_path() / name))
                target = fs::relative(it->path().parent_path() / name, root).lexically_normal().generic_string();
            else
                continue;
            const std::string included = unit_of(target);
            if (included != unit)
                graph[unit].emplace(included, include_site{relative, number});
        }
    }
    return graph;
}

// The strongly connected components of more than one unit (Tarjan).
std::vector<std::vector<std::string>> circles(const unit_graph& graph)
{
    std::map<std::string, int> index, low;
    std::set<std::string> on_stack;
    std::vector<std::string> stack;
    std::vector<std::vector<std::string>> found;
    int next = 0;
    auto visit = [&](auto& self, const std::string& unit) -> void {
        index[unit] = low[unit] = next++;
        stack.push_back(unit);
        on_stack.insert(unit);
        for (const auto& [included, site] : graph.at(unit)) {
            if (!index.count(included)) {
                self(self, included);
                low[unit] = std::min(low[unit], low[included]);
            } else if (on_stack.count(included)) {
                low[unit] = std::min(low[unit], index[included]);
            }
        }
        if (low[unit] != index[unit])
            return;
        std::vector<std::string> component;
        std::string member;
        do {
            member = stack.back();
            stack.pop_back();
            on_stack.erase(member);
            component.push_back(member);
        } while (member != unit);
        if (component.size() > 1) {
            std::sort(component.begin(), component.end());
            found.push_back(component);
        }
    };
    for (const auto& [unit, edges] : graph)
        if (!index.count(unit))
            visit(visit, unit);
    return found;
}

// A shortest cycle through the first unit of a component, staying inside it.
std::vector<std::string> shortest_cycle(const unit_graph& graph, const std::vector<std::string>& component)
{
    const std::set<std::string> members(component.begin(), component.end());
    const std::string& start = component.front();
    std::map<std::string, std::string> came_from;
    std::vector<std::string> frontier = {start};
    while (!frontier.empty()) {
        std::vector<std::string> next;
        for (const std::string& unit : frontier) {
            for (const auto& [included, site] : graph.at(unit)) {
                if (!members.count(included))
                    continue;
                if (included == start) {
                    std::vector<std::string> cycle = {start};
                    for (std::string at = unit; at != start; at = came_from[at])
                        cycle.push_back(at);
                    cycle.push_back(start);
                    std::reverse(cycle.begin() + 1, cycle.end() - 1);
                    return cycle;
                }
                if (!came_from.count(included)) {
                    came_from[included] = unit;
                    next.push_back(included);
                }
            }
        }
        frontier = next;
    }
    return {};
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: include_cycles SOURCE_ROOT\n");
        return 2;
    }
    const fs::path root = argv[1];
    int files = 0;
    const unit_graph graph = read_tree(root, files);
    if (files == 0) {
        std::fprintf(stderr, "include_cycles: no sources under %s\n", root.c_str());
        return 2;
    }
    const auto found = circles(graph);
    for (const auto& component : found) {
        const std::vector<std::string> cycle = shortest_cycle(graph, component);
        std::string path;
        for (const std::string& unit : cycle)
            path += (path.empty() ? "" : " -> ") + unit;
        std::printf("include cycle: %s\n", path.c_str());
        for (size_t i = 0; i + 1 < cycle.size(); ++i) {
            const include_site& site = graph.at(cycle[i]).at(cycle[i + 1]);
            std::printf("  %s:%d includes %s\n", site.file.c_str(), site.line, cycle[i + 1].c_str());
        }
        if (component.size() + 1 > cycle.size()) {
            std::string all;
            for (const std::string& unit : component)
                all += (all.empty() ? "" : ", ") + unit;
            std::printf("  (one circle of %zu units: %s)\n", component.size(), all.c_str());
        }
    }
    std::printf("include_cycles: %zu units in %d files, %zu include cycles\n", graph.size(), files, found.size());
    return found.empty() ? 0 : 1;
}
