/*
 * Supplies the module tests with scratch folders, child processes and a view of what registration
 * wrote to the registry. Regsvr32 builds a command line and hands it to RunProcess, which waits
 * for the child and collects its exit code and output. The registry readers go through
 * OpenClassesKey, and the string and binary ones share ClassesValue, where a missing value and one
 * of the wrong type both come back empty. ParseFilterData then decodes the binary record, checking
 * bounds through RecordReader.
 */
#include "tests/module/module_support.h"

#include <dshow.h>

#include <tessmark.h>

#include <cstring>
#include <system_error>

namespace module_test {
namespace {

// Closes a kernel handle.
class Handle {
public:
    explicit Handle(HANDLE handle = nullptr) : handle_(handle) {}
    // A copy would close the same handle a second time, when the number might already belong to
    // something else.
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    // CreateFileW reports failure as INVALID_HANDLE_VALUE while other calls use null, so neither
    // value is closed.
    ~Handle() {
        if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

// Closes a registry key.
class Key {
public:
    Key() = default;
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key() {
        if (key_ != nullptr) RegCloseKey(key_);
    }
    // Lets a registry call fill in the key. Use it on an empty Key only, since the call overwrites
    // the old handle without closing it.
    HKEY* put() { return &key_; }
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

bool OpenClassesKey(const std::wstring& name, Key* key) {
    return RegOpenKeyExW(HKEY_CLASSES_ROOT, name.c_str(), 0, KEY_READ, key->put()) == ERROR_SUCCESS;
}

// Asks twice: the first query, without a buffer, gives the type and size, and the second fetches
// the bytes. If the value grows in between, the second query fails and the result is empty.
std::optional<std::vector<BYTE>> ClassesValue(const std::wstring& keyName, const wchar_t* value, DWORD wantedType) {
    Key key;
    if (!OpenClassesKey(keyName, &key)) return std::nullopt;
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key.get(), value, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != wantedType) {
        return std::nullopt;
    }
    std::vector<BYTE> data(size);
    if (RegQueryValueExW(key.get(), value, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) return std::nullopt;
    // The second query sets `size` to the bytes it really wrote, which may be fewer than the first
    // one announced.
    data.resize(size);
    return data;
}

// Little-endian reads inside the record; false past its end.
class RecordReader {
public:
    // Keeps a reference, not a copy, so the data must outlive the reader.
    explicit RecordReader(const std::vector<BYTE>& data) : data_(data) {}
    // In a 20-byte record, offset 16 is the last that can be read. The copy by memcpy works at
    // unaligned offsets too.
    bool Dword(std::size_t offset, DWORD* value) const {
        if (offset + 4 > data_.size()) return false;
        std::memcpy(value, data_.data() + offset, 4);
        return true;
    }
    bool Guid(DWORD offset, GUID* guid) const {
        if (offset + sizeof(GUID) > data_.size()) return false;
        std::memcpy(guid, data_.data() + offset, sizeof(GUID));
        return true;
    }
    // Compares bytes 1 to 3 of the signature and skips byte 0, so "0pi3" and "1pi3" both match the
    // tail "pi3".
    bool Signature(std::size_t offset, const char* tail) const {
        return offset + 4 <= data_.size() && std::memcmp(data_.data() + offset + 1, tail, 3) == 0;
    }

private:
    const std::vector<BYTE>& data_;
};

}  // namespace

std::filesystem::path ExecutableFolder() {
    // A null module handle means the running executable, so the result does not depend on the
    // current directory.
    wchar_t module[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    return std::filesystem::path(module).parent_path();
}

std::filesystem::path BuiltModule() { return ExecutableFolder() / L"tessmark.ax"; }

// The process id keeps test processes running side by side apart. Two folders alive in one process
// need different names, or the second would empty the first.
ScratchFolder::ScratchFolder(const std::wstring& name) {
    path_ = std::filesystem::temp_directory_path() / (name + L" " + std::to_wstring(GetCurrentProcessId()));
    std::error_code ignored;
    // Clears what an earlier process with the same id may have left. Errors here are ignored, but
    // create_directories throws if the folder cannot be made.
    std::filesystem::remove_all(path_, ignored);
    std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::wstring Quoted(const std::filesystem::path& path) { return L"\"" + path.wstring() + L"\""; }

ProcessResult RunProcess(const std::wstring& commandLine, const std::filesystem::path& folder, DWORD timeoutMs) {
    ProcessResult result;
    // The output goes to a file, not a pipe: nothing can block on a full pipe, and helper processes that inherit
    // the handle cannot hold a reader open. The file goes when the last handle to it closes.
    const std::filesystem::path outputFile =
        std::filesystem::temp_directory_path() / (L"tessmark-output-" + std::to_wstring(GetCurrentProcessId()));
    // TRUE makes the handle inheritable; the child gets it only because CreateProcessW is also
    // told to pass handles on.
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    Handle output(CreateFileW(outputFile.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (output.get() == INVALID_HANDLE_VALUE) return result;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = output.get();
    startup.hStdError = output.get();
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write to its command line buffer, so it gets a copy that can be changed.
    std::wstring mutableLine = commandLine;
    if (!CreateProcessW(nullptr, mutableLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, folder.c_str(),
                        &startup, &process)) {
        return result;
    }
    // Both handles belong to the caller once the process starts; the wrappers close them on
    // return.
    Handle processHandle(process.hProcess);
    Handle threadHandle(process.hThread);
    if (WaitForSingleObject(process.hProcess, timeoutMs) != WAIT_OBJECT_0) {
        // Termination is only requested here, so the second wait gives the process up to 5 seconds
        // to end before its output is read. Whatever it wrote until then is still returned.
        TerminateProcess(process.hProcess, 0xFFFFFFFF);
        WaitForSingleObject(process.hProcess, 5000);
    } else {
        result.finished = GetExitCodeProcess(process.hProcess, &result.exitCode) != FALSE;
    }
    // The child shared this handle's file position: read from the start.
    SetFilePointer(output.get(), 0, nullptr, FILE_BEGIN);
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(output.get(), buffer, sizeof(buffer), &read, nullptr) && read > 0)
        result.output.append(buffer, read);
    return result;
}

DWORD Regsvr32(const std::filesystem::path& module, bool unregister) {
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    const std::filesystem::path regsvr32 = std::filesystem::path(system) / L"regsvr32.exe";
    // /s keeps regsvr32 from showing a message box, which would wait for a click until the
    // timeout. The result is its exit code, or 0xFFFFFFFF if it did not start or finish.
    std::wstring line = Quoted(regsvr32) + (unregister ? L" /u /s " : L" /s ") + Quoted(module);
    ProcessResult result = RunProcess(line, module.parent_path(), 30000);
    return result.finished ? result.exitCode : 0xFFFFFFFF;
}

std::wstring FilterClassKey() { return L"CLSID\\" + GuidText(CLSID_TessmarkFilter); }

std::wstring FilterMapperKey() {
    return L"CLSID\\" + GuidText(CLSID_LegacyAmFilterCategory) + L"\\Instance\\" + GuidText(CLSID_TessmarkFilter);
}

void RemoveLeftoverRegistration() {
    // Either key is enough, so a half-done registration is removed too. The built module does the
    // work, so the copy that was registered need not exist any more.
    if (ClassesKeyExists(FilterClassKey()) || ClassesKeyExists(FilterMapperKey())) Regsvr32(BuiltModule(), true);
}

bool ClassesKeyExists(const std::wstring& key) {
    Key opened;
    return OpenClassesKey(key, &opened);
}

std::optional<std::wstring> ClassesString(const std::wstring& key, const wchar_t* value) {
    std::optional<std::vector<BYTE>> data = ClassesValue(key, value, REG_SZ);
    if (!data) return std::nullopt;
    // Registry strings may be stored with or without a terminator, so trailing nulls are cut
    // below. For example, "ab" with its terminator is 6 bytes, gives 3 characters and ends as 2.
    std::wstring text(data->size() / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), data->data(), text.size() * sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return text;
}

std::optional<std::vector<BYTE>> ClassesBinary(const std::wstring& key, const wchar_t* value) {
    return ClassesValue(key, value, REG_BINARY);
}

std::wstring GuidText(const GUID& guid) {
    // The braced text form has 38 characters, plus the terminator.
    wchar_t text[39] = {};
    StringFromGUID2(guid, text, 39);
    return text;
}

// Version 2 of the mapper's record: a 16-byte header (version, merit, pin count, reserved), then per pin a
// 24-byte entry ("0pi3", flags, instances, media type count, medium count, category offset), its media type
// entries of 16 bytes ("0ty3", reserved, major type offset, subtype offset) and its medium offsets. The GUIDs
// lie behind all of that, reached by offsets from the record's start.
bool ParseFilterData(const std::vector<BYTE>& data, MapperRecord* record) {
    RecordReader reader(data);
    DWORD pinCount = 0;
    if (!reader.Dword(0, &record->version) || !reader.Dword(4, &record->merit) || !reader.Dword(8, &pinCount)) {
        return false;
    }
    // The cap of 64, used for media types as well, bounds the loops when the counts are nonsense.
    // A false result can leave `record` partly filled, so use it only after true.
    if (record->version != 2 || pinCount > 64) return false;
    std::size_t offset = 16;
    record->pins.clear();
    for (DWORD pin = 0; pin < pinCount; ++pin) {
        MapperPin entry;
        DWORD typeCount = 0;
        DWORD mediumCount = 0;
        if (!reader.Signature(offset, "pi3") || !reader.Dword(offset + 4, &entry.flags) ||
            !reader.Dword(offset + 12, &typeCount) || !reader.Dword(offset + 16, &mediumCount) || typeCount > 64) {
            return false;
        }
        offset += 24;
        for (DWORD type = 0; type < typeCount; ++type) {
            DWORD majorOffset = 0;
            DWORD subtypeOffset = 0;
            GUID major = {};
            GUID subtype = {};
            // Both GUID offsets count from the start of the record, not from this entry, and
            // several entries may point to the same GUID.
            if (!reader.Signature(offset, "ty3") || !reader.Dword(offset + 8, &majorOffset) ||
                !reader.Dword(offset + 12, &subtypeOffset) || !reader.Guid(majorOffset, &major) ||
                !reader.Guid(subtypeOffset, &subtype)) {
                return false;
            }
            entry.mediaTypes.emplace_back(major, subtype);
            offset += 16;
        }
        // Medium offsets are stepped over, not read. For example, a first pin at 16 with two types
        // and one medium has its types at 40 and 56 and its medium at 72, so the next pin starts
        // at 76.
        offset += 4 * static_cast<std::size_t>(mediumCount);
        record->pins.push_back(entry);
    }
    return true;
}

}  // namespace module_test
