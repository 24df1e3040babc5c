// The host build's stand-in for the module services an in-process server uses: its own handle and file name,
// the thread's last error, COM initialisation on the calling thread, and the text form of GUIDs.
//
// Included from host_platform.h; tests steer it through the hooks in namespace host_platform.
#pragma once

#include <cstddef>
#include <cstdint>

struct HostModule;  // opaque: a module handle is only passed around
using HINSTANCE = HostModule*;
using HMODULE = HINSTANCE;

constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;
constexpr DWORD DLL_THREAD_ATTACH = 2;
constexpr DWORD DLL_THREAD_DETACH = 3;

constexpr DWORD MAX_PATH = 260;

// Win32 error codes, as the registry functions return them and GetLastError reports them.
constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_ACCESS_DENIED = 5;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_INSUFFICIENT_BUFFER = 122;
constexpr LONG ERROR_MORE_DATA = 234;
constexpr LONG ERROR_NO_MORE_ITEMS = 259;
constexpr LONG ERROR_KEY_DELETED = 1018;

constexpr HRESULT RPC_E_CHANGED_MODE = MakeHostResult(0x80010106);

DWORD GetLastError();
void SetLastError(DWORD error);

// As the platform since Vista: a name that does not fit is cut to size - 1 code units and a terminator, the
// result is size and the last error ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameW(HMODULE module, char16_t* buffer, DWORD size);
BOOL DisableThreadLibraryCalls(HMODULE module);

HRESULT CoInitialize(void* reserved);
void CoUninitialize();
void CoFreeUnusedLibraries();

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case: 39 code units with the terminator, or 0 when the
// buffer is smaller.
int StringFromGUID2(REFGUID guid, char16_t* buffer, int capacity);

namespace host_platform {

// The file name every module handle reports (default u"C:\\tessmark\\tessmark.ax"), or a failure with
// `error` as the last error.
void SetModuleFileName(const char16_t* path);
void FailModuleFileName(DWORD error);

// The module handle most recently given to DisableThreadLibraryCalls, and how often it was called.
HMODULE ThreadLibraryCallsDisabledFor();
long DisableThreadLibraryCallsCount();

// CoInitialize answers `result` (default S_OK); only a successful call opens a level that CoUninitialize
// closes again.
void SetCoInitializeResult(HRESULT result);
long CoInitializeCount();
long CoUninitializeCount();
long CoFreeUnusedLibrariesCount();
// Successful CoInitialize calls not yet matched by CoUninitialize.
long ComInitializationDepth();

void ResetModule();

}  // namespace host_platform
