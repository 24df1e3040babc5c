/*
 * Answers the module, last-error, COM initialisation and GUID text calls from process-wide state
 * that tests set and read through host_platform. The file name and its planned error share one
 * mutex, while the counters and settings are separate atomics. The last error is kept per thread,
 * and ResetModule leaves it alone.
 */
#include "framework/platform/host/host_platform.h"

#include <atomic>
#include <mutex>
#include <string>

namespace {

constexpr char16_t kDefaultModuleFileName[] = u"C:\\tessmark\\tessmark.ax";

// The mutex and the name are built on first use, so they are ready even for a caller that runs
// during static initialisation.
std::mutex& ModuleLock() {
    static std::mutex lock;
    return lock;
}

std::u16string& ModuleFileName() {
    static std::u16string name = kDefaultModuleFileName;
    return name;
}

DWORD moduleFileNameError = 0;  // under ModuleLock; non-zero makes GetModuleFileNameW fail

thread_local DWORD lastError = 0;

std::atomic<HMODULE> threadCallsDisabledFor{nullptr};
std::atomic<long> disableThreadCallsCount{0};

std::atomic<HRESULT> coInitializeResult{S_OK};
std::atomic<long> coInitializeCount{0};
std::atomic<long> coUninitializeCount{0};
std::atomic<long> coFreeUnusedLibrariesCount{0};
std::atomic<long> comDepth{0};

// Expects a value below 16: 9 gives '9', and 10 gives 'A'.
char16_t HexDigit(unsigned value) { return static_cast<char16_t>(value < 10 ? u'0' + value : u'A' + value - 10); }

// Writes `digits` hexadecimal digits of value, most significant first; returns the position after them.
char16_t* WriteHex(char16_t* out, std::uint32_t value, int digits) {
    // Four digits of 0x1A2B use the shifts 12, 8, 4 and 0 and give "1A2B"; leading zeros are kept,
    // so the width is fixed.
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) *out++ = HexDigit((value >> shift) & 0xF);
    return out;
}

}  // namespace

DWORD GetLastError() { return lastError; }

void SetLastError(DWORD error) { lastError = error; }

DWORD GetModuleFileNameW(HMODULE, char16_t* buffer, DWORD size) {
    std::lock_guard<std::mutex> guard(ModuleLock());
    // A planned failure comes before the size checks and leaves the buffer untouched.
    if (moduleFileNameError != 0) {
        SetLastError(moduleFileNameError);
        return 0;
    }
    // Without this exit, size - 1 below would wrap around and write outside the buffer.
    if (size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    const std::u16string& name = ModuleFileName();
    // Equality counts as too small because the terminator needs a place. The default name has 23
    // code units: a size of 23 stores 22 of them and returns 23, while a size of 24 stores the
    // whole name and also returns 23, leaving the last error as it was.
    if (name.size() >= size) {
        name.copy(buffer, size - 1);
        buffer[size - 1] = u'\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    name.copy(buffer, name.size());
    buffer[name.size()] = u'\0';
    return static_cast<DWORD>(name.size());
}

BOOL DisableThreadLibraryCalls(HMODULE module) {
    threadCallsDisabledFor = module;
    ++disableThreadCallsCount;
    return TRUE;
}

HRESULT CoInitialize(void*) {
    ++coInitializeCount;
    HRESULT result = coInitializeResult.load();
    // S_FALSE also opens a level, as it counts as success; RPC_E_CHANGED_MODE does not.
    if (SUCCEEDED(result)) ++comDepth;
    return result;
}

void CoUninitialize() {
    ++coUninitializeCount;
    // An unmatched call takes the depth below 0, where a test can see it.
    --comDepth;
}

void CoFreeUnusedLibraries() { ++coFreeUnusedLibrariesCount; }

int StringFromGUID2(REFGUID guid, char16_t* buffer, int capacity) {
    // 32 digits, 4 hyphens, 2 braces and the terminator.
    constexpr int kLength = 39;
    if (buffer == nullptr || capacity < kLength) return 0;
    char16_t* out = buffer;
    *out++ = u'{';
    out = WriteHex(out, guid.Data1, 8);
    *out++ = u'-';
    out = WriteHex(out, guid.Data2, 4);
    *out++ = u'-';
    out = WriteHex(out, guid.Data3, 4);
    *out++ = u'-';
    // The first two bytes of Data4 form the fourth group and the other six the last, written in
    // memory order.
    out = WriteHex(out, guid.Data4[0], 2);
    out = WriteHex(out, guid.Data4[1], 2);
    *out++ = u'-';
    for (int i = 2; i < 8; ++i) out = WriteHex(out, guid.Data4[i], 2);
    *out++ = u'}';
    *out = u'\0';
    return kLength;
}

namespace host_platform {

void SetModuleFileName(const char16_t* path) {
    std::lock_guard<std::mutex> guard(ModuleLock());
    ModuleFileName() = path;
    // Setting a name also ends a planned failure; FailModuleFileName(0) ends it and keeps the
    // name.
    moduleFileNameError = 0;
}

void FailModuleFileName(DWORD error) {
    std::lock_guard<std::mutex> guard(ModuleLock());
    moduleFileNameError = error;
}

HMODULE ThreadLibraryCallsDisabledFor() { return threadCallsDisabledFor.load(); }
long DisableThreadLibraryCallsCount() { return disableThreadCallsCount.load(); }

void SetCoInitializeResult(HRESULT result) { coInitializeResult = result; }
long CoInitializeCount() { return coInitializeCount.load(); }
long CoUninitializeCount() { return coUninitializeCount.load(); }
long CoFreeUnusedLibrariesCount() { return coFreeUnusedLibrariesCount.load(); }
long ComInitializationDepth() { return comDepth.load(); }

void ResetModule() {
    {
        std::lock_guard<std::mutex> guard(ModuleLock());
        ModuleFileName() = kDefaultModuleFileName;
        moduleFileNameError = 0;
    }
    threadCallsDisabledFor = nullptr;
    disableThreadCallsCount = 0;
    coInitializeResult = S_OK;
    coInitializeCount = 0;
    coUninitializeCount = 0;
    coFreeUnusedLibrariesCount = 0;
    comDepth = 0;
}

}  // namespace host_platform
