// Reading #include lines, shared by the layer and cycle checks.
#pragma once

#include <filesystem>
#include <string>

// A C or C++ source or header of ours.
inline bool is_source(const std::filesystem::path& path)
{
    const std::string ext = path.extension().string();
    return ext == ".cpp" || ext == ".h" || ext == ".c" || ext == ".inc";
}

// The quoted name of an #include line, or an empty string.
inline std::string included_name(const std::string& line)
{
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#')
        return "";
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0)
        return "";
    i = line.find_first_not_of(" \t", i + 7);
    if (i == std::string::npos || line[i] != '"')
        return "";
    const size_t end = line.find('"', i + 1);
    return end == std::string::npos ? "" : line.substr(i + 1, end - i - 1);
}
