// Whether a text holds a part: the tests' look into logs, stderr and files.
#pragma once

#include <string>

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
