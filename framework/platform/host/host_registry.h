// The host build's stand-in for the registry: one in-memory tree under HKEY_CLASSES_ROOT, with the functions
// registration calls, the platform's rules where they matter (names compared without regard to ASCII case,
// backslash paths, a key with subkeys cannot be deleted, subkeys enumerated in name order), and hooks that let
// tests read it, break it and count its open handles.
//
// Included from host_platform.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct HostRegistryKey;  // opaque: what a handle refers to
using HKEY = HostRegistryKey*;
using PHKEY = HKEY*;
using REGSAM = DWORD;
using LSTATUS = LONG;

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

// The one predefined root. Like the platform's, it is never closed.
inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000000u));

constexpr DWORD REG_SZ = 1;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;
constexpr REGSAM MAXIMUM_ALLOWED = 0x02000000;

LSTATUS RegCreateKeyW(HKEY key, const char16_t* subKey, PHKEY result);
LSTATUS RegOpenKeyExW(HKEY key, const char16_t* subKey, DWORD options, REGSAM access, PHKEY result);
LSTATUS RegCloseKey(HKEY key);
// Sets the default value of key\subKey (created if missing) to a REG_SZ; the platform ignores dataBytes and
// takes the text's length, so does this.
LSTATUS RegSetValueW(HKEY key, const char16_t* subKey, DWORD type, const char16_t* data, DWORD dataBytes);
LSTATUS RegSetValueExW(HKEY key, const char16_t* valueName, DWORD reserved, DWORD type, const BYTE* data,
                       DWORD dataBytes);
LSTATUS RegQueryValueExW(HKEY key, const char16_t* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                         DWORD* dataBytes);
LSTATUS RegEnumKeyExW(HKEY key, DWORD index, char16_t* name, DWORD* nameLength, DWORD* reserved, char16_t* className,
                      DWORD* classLength, FILETIME* lastWriteTime);
LSTATUS RegDeleteKeyW(HKEY key, const char16_t* subKey);

namespace host_platform {

// Paths are relative to HKEY_CLASSES_ROOT, components joined by backslashes.

// Every key of the tree, depth first in name order, as full paths.
std::vector<std::u16string> RegistryKeyPaths();
// A REG_SZ value's text without its terminator; nullopt when the key or value is missing or not REG_SZ.
std::optional<std::u16string> RegistryString(const std::u16string& path, const std::u16string& valueName);

// RegDeleteKeyW on this key (once it exists) fails with ERROR_ACCESS_DENIED, as for a key the caller lacks the
// rights to delete.
void MakeRegistryKeyUndeletable(const std::u16string& path);
// After `successes` more writes (key creations, value settings and key deletions) succeed, the next one fails
// with `error` and writes nothing. Every call but RegCloseKey is a fault point (framework/platform/fault_points.h):
// reads and writes fail with this error too, ERROR_NOT_ENOUGH_MEMORY unless a test gave another.
void FailRegistryWriteAfter(int successes, LSTATUS error);

// Handles opened or created and not yet closed.
long OpenRegistryKeyCount();

void ResetRegistry();

}  // namespace host_platform
