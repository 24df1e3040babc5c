// What the module tests need around the built tessmark.ax: its path, a scratch folder of the test's own, child
// processes with a bounded wait (regsvr32, the example host) and reads of the registry as COM and the filter
// mapper see it.
//
// Host code: the toolchain's <windows.h> and <dshow.h>, never framework/platform/streaming.h.
#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace module_test {

// The test executable's folder and the tessmark.ax the build copied beside it.
std::filesystem::path ExecutableFolder();
std::filesystem::path BuiltModule();

// A fresh folder under the temp folder, removed with everything in it when the holder goes.
class ScratchFolder {
public:
    // name: the folder's own name, made unique with the process id.
    explicit ScratchFolder(const std::wstring& name);
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder();

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

struct ProcessResult {
    bool finished = false;  // false: it did not start, or did not end within the wait and was terminated
    DWORD exitCode = 0;
    std::string output;  // standard output and standard error together
};

// Runs `commandLine` with the working folder `folder` and waits at most `timeoutMs` for it to end.
ProcessResult RunProcess(const std::wstring& commandLine, const std::filesystem::path& folder, DWORD timeoutMs);

// "path" in double quotes, for a command line.
std::wstring Quoted(const std::filesystem::path& path);

// The platform's regsvr32 in silent mode: registers `module`, or unregisters it. The exit code; a regsvr32 that
// does not end in time counts as a failure (0xFFFFFFFF).
DWORD Regsvr32(const std::filesystem::path& module, bool unregister);

// The filter's keys under HKEY_CLASSES_ROOT: its COM class, and the filter mapper's entry, which
// IFilterMapper2::RegisterFilter without a category files under the DirectShow filters category.
std::wstring FilterClassKey();
std::wstring FilterMapperKey();

// Unregisters the filter when a run that was cut short left it registered, so that a test starts from none.
void RemoveLeftoverRegistration();

// Registry reads under HKEY_CLASSES_ROOT. nullopt when the key or value is missing or of another type.
bool ClassesKeyExists(const std::wstring& key);
std::optional<std::wstring> ClassesString(const std::wstring& key, const wchar_t* value);
std::optional<std::vector<BYTE>> ClassesBinary(const std::wstring& key, const wchar_t* value);

// The registry form of a GUID: braces, upper-case hexadecimal.
std::wstring GuidText(const GUID& guid);

// The filter mapper's record of one filter ("FilterData" of its instance key), as far as the tests read it.
struct MapperPin {
    DWORD flags = 0;                                // REG_PINFLAG_B_* bits
    std::vector<std::pair<GUID, GUID>> mediaTypes;  // major type, subtype
};
struct MapperRecord {
    DWORD version = 0;
    DWORD merit = 0;
    std::vector<MapperPin> pins;
};
// false when the bytes are not a version 2 record or an offset points outside them.
bool ParseFilterData(const std::vector<BYTE>& data, MapperRecord* record);

}  // namespace module_test
