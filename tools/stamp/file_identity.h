// Files compared by what they are, not by how they are spelt: "out.avi", ".\OUT.AVI", "Z:\work\out.avi" and a
// hard link all name the same file, which only its volume and file index tell.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

struct FileIdentity {
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
    bool operator==(const FileIdentity&) const = default;
};

// False when `path` names no file (or folder) that can be opened.
bool IdentifyFile(const std::filesystem::path& path, FileIdentity* identity);

// The executable and every module loaded into the process, the executable first.
std::vector<std::filesystem::path> LoadedModules();
