#include "tools/stamp/file_identity.h"

#include <psapi.h>

bool IdentifyFile(const std::filesystem::path& path, FileIdentity* identity) {
    // No access asked for, every kind of sharing allowed: a file that another process (or this one) holds open,
    // a running executable or a loaded module can still be identified. Backup semantics open folders too.
    HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION information = {};
    const bool known = GetFileInformationByHandle(file, &information) != 0;
    CloseHandle(file);
    if (!known) return false;
    *identity = {information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow};
    return true;
}

std::vector<std::filesystem::path> LoadedModules() {
    std::vector<HMODULE> modules(64);
    DWORD needed = 0;
    for (;;) {
        const DWORD bytes = static_cast<DWORD>(modules.size() * sizeof(HMODULE));
        if (!K32EnumProcessModules(GetCurrentProcess(), modules.data(), bytes, &needed)) return {};
        if (needed <= bytes) break;
        modules.resize(needed / sizeof(HMODULE));
    }
    modules.resize(needed / sizeof(HMODULE));
    std::vector<std::filesystem::path> paths;
    for (HMODULE module : modules) {
        wchar_t name[MAX_PATH] = {};
        const DWORD length = GetModuleFileNameW(module, name, MAX_PATH);
        if (length > 0 && length < MAX_PATH) paths.emplace_back(name);
    }
    return paths;
}
