#pragma once
// Folder trees for the playlist tests: files made with their folders, and
// lists compared as paths relative to the tree.
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Fixtures.h"

namespace pltest {

// Writes bytes to dir/relative, making the folders on the way.
inline std::string Put(const tavtest::TempDir& dir, const std::string& relative, const std::string& bytes = "x") {
    const std::string path = dir.file(relative);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    tavtest::WriteFile(path, bytes);
    return path;
}

inline std::string MakeFolder(const tavtest::TempDir& dir, const std::string& relative) {
    const std::string path = dir.file(relative);
    std::filesystem::create_directories(path);
    return path;
}

// The entries with the tree's folder and "/" taken off where they start
// with it.
inline std::vector<std::string> Relative(const tavtest::TempDir& dir, const std::vector<std::string>& entries) {
    std::vector<std::string> out;
    const std::string prefix = dir.path() + "/";
    for (const std::string& e : entries) out.push_back(e.rfind(prefix, 0) == 0 ? e.substr(prefix.size()) : e);
    return out;
}

using Strings = std::vector<std::string>;

}  // namespace pltest
