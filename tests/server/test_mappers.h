// Doubles of the two filter mapper interfaces over one shared log, so that a test sees what registration asked
// of whichever mapper it got. They keep entries as the platform's mapper does: unregistering a filter it has no
// entry for gives 0x80070002 (file not found).
#pragma once

#include "framework/platform/streaming.h"

#include <map>
#include <set>
#include <string>
#include <vector>

struct MapperLog {
    std::vector<std::string> calls;           // one line per call, see the Describe functions
    std::set<std::string> entries;            // class identifiers with a mapper entry
    std::map<std::string, HRESULT> failures;  // method name -> result it gives instead of its own

    // What IFilterMapper2::RegisterFilter was last given.
    REGFILTER2 lastRegistration = {};

    long created = 0;
    long live = 0;
    // Host build: a mapper created or finally released while COM was not initialised on the thread.
    bool usedOutsideCom = false;
};

class TestFilterMapper2 final : public IFilterMapper2 {
public:
    explicit TestFilterMapper2(MapperLog* log);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE CreateCategory(REFCLSID, DWORD, const char16_t*) override;
    HRESULT STDMETHODCALLTYPE UnregisterFilter(const CLSID* category, const char16_t* instance,
                                               REFCLSID filter) override;
    HRESULT STDMETHODCALLTYPE RegisterFilter(REFCLSID filter, const char16_t* name, IMoniker** moniker,
                                             const CLSID* category, const char16_t* instance,
                                             const REGFILTER2* registration) override;
    HRESULT STDMETHODCALLTYPE EnumMatchingFilters(IEnumMoniker**, DWORD, BOOL, DWORD, BOOL, DWORD, const GUID*,
                                                  const REGPINMEDIUM*, const CLSID*, BOOL, BOOL, DWORD, const GUID*,
                                                  const REGPINMEDIUM*, const CLSID*) override;

private:
    MapperLog* log_;  // not owned
    ULONG references_ = 0;
};

class TestFilterMapper final : public IFilterMapper {
public:
    explicit TestFilterMapper(MapperLog* log);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE RegisterFilter(CLSID filter, const char16_t* name, DWORD merit) override;
    HRESULT STDMETHODCALLTYPE RegisterFilterInstance(CLSID, const char16_t*, CLSID*) override;
    HRESULT STDMETHODCALLTYPE RegisterPin(CLSID filter, const char16_t* name, BOOL rendered, BOOL output, BOOL zero,
                                          BOOL many, CLSID connectsToFilter, const char16_t* connectsToPin) override;
    HRESULT STDMETHODCALLTYPE RegisterPinType(CLSID filter, const char16_t* pinName, CLSID majorType,
                                              CLSID subType) override;
    HRESULT STDMETHODCALLTYPE UnregisterFilter(CLSID filter) override;
    HRESULT STDMETHODCALLTYPE UnregisterFilterInstance(CLSID) override;
    HRESULT STDMETHODCALLTYPE UnregisterPin(CLSID, const char16_t*) override;
    HRESULT STDMETHODCALLTYPE EnumMatchingFilters(IEnumRegFilters**, DWORD, BOOL, CLSID, CLSID, BOOL, BOOL, CLSID,
                                                  CLSID) override;

private:
    MapperLog* log_;  // not owned
    ULONG references_ = 0;
};

// Texts of the log lines: GUIDs in registry form, texts as ASCII.
std::string GuidText(const GUID& guid);
std::string Ascii(const char16_t* text);

#if !defined(_WIN32)
// Makes CoCreateInstance answer CLSID_FilterMapper2 and/or CLSID_FilterMapper with new doubles over `log`.
void InstallTestMappers(MapperLog* log, bool mapper2, bool mapper);
#endif
