/*
 * Stands in for the system's two filter mapper interfaces: nothing is registered in the system,
 * and each interface call beyond the IUnknown ones becomes a line of text in a MapperLog that the
 * test owns. Those calls go through Record, which also lets a test plan a result under the
 * method's name. Registering and unregistering a filter keep the log's entries up to date, so the
 * outcome of a later call depends on earlier ones, even across mapper objects. The mappers are
 * reference counted and hold only a pointer to the log, which has to outlive them. On the host
 * build, InstallTestMappers makes them available by class identifier.
 */
#include "test_mappers.h"

#include <cstdio>

namespace {

constexpr HRESULT kFileNotFound = static_cast<HRESULT>(0x80070002u);

std::string Hex(DWORD value) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", static_cast<unsigned>(value));
    return text;
}

// The quotes keep an empty text visible in the log, as ''. A null text looks the same.
std::string Quoted(const char16_t* text) {
    std::string quoted(1, '\'');
    quoted += Ascii(text);
    quoted += '\'';
    return quoted;
}

std::string Flag(const char* name, BOOL value) { return std::string(" ") + name + "=" + (value ? "1" : "0"); }

// Only tells whether a pointer was passed; its address would differ between runs and could not be
// compared with a fixed text.
std::string NoneOr(const void* pointer) { return pointer == nullptr ? "none" : "given"; }

// Logs the call and gives the result planned for it, or `result`.
HRESULT Record(MapperLog* log, const std::string& method, const std::string& arguments, HRESULT result) {
    // Logged before the planned failure is looked up, so a failing call counts in the log too.
    // Without arguments the line still ends in a space.
    log->calls.push_back(method + " " + arguments);
    auto failure = log->failures.find(method);
    return failure != log->failures.end() ? failure->second : result;
}

HRESULT Unregister(MapperLog* log, const std::string& method, const GUID& filter, const std::string& details) {
    std::string key = GuidText(filter);
    // A filter without an entry is answered like a missing file, unless the test planned another
    // result. A planned failure leaves the entry in place, as the erase below depends on the final
    // result.
    HRESULT result = Record(log, method, key + details, log->entries.count(key) != 0 ? S_OK : kFileNotFound);
    if (result == S_OK) log->entries.erase(key);
    return result;
}

void NoteComState(MapperLog* log) {
#if !defined(_WIN32)
    // Runs when a mapper is made and when it is destroyed, so a reference released only after COM
    // was shut down is noticed too. The flag is never cleared here; a test that expects it has to
    // do that itself.
    if (host_platform::ComInitializationDepth() <= 0) log->usedOutsideCom = true;
#else
    (void)log;
#endif
}

template <typename Mapper>
ULONG ReleaseMapper(Mapper* mapper, ULONG& references, MapperLog* log) {
    // The count is copied because `references` is a member of the mapper: after the delete it no
    // longer exists. The delete goes through the concrete type, so it does not rely on a virtual
    // destructor in the interface.
    ULONG count = --references;
    if (count == 0) {
        NoteComState(log);
        --log->live;
        delete mapper;
    }
    return count;
}

}  // namespace

// The registry form has 38 characters (32 digits, 4 hyphens, 2 braces), and the terminator makes
// 39. The same text is the key in the log's entries.
std::string GuidText(const GUID& guid) {
    char16_t text[39];
    StringFromGUID2(guid, AsPlatformText(text), 39);
    return Ascii(text);
}

std::string Ascii(const char16_t* text) {
    std::string ascii;
    for (; text != nullptr && *text != u'\0'; ++text) ascii.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
    return ascii;
}

TestFilterMapper2::TestFilterMapper2(MapperLog* log) : log_(log) {
    NoteComState(log_);
    // The number created only grows, while the number alive falls again with the last release;
    // tests use the first to see how many mappers a flow asked for.
    ++log_->created;
    ++log_->live;
}

HRESULT TestFilterMapper2::QueryInterface(REFIID iid, void** out) {
    // Each mapper answers for its own interface and IUnknown only, so code that asks the newer
    // mapper for the older interface fails here.
    if (iid != IID_IUnknown && iid != IID_IFilterMapper2) {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    *out = static_cast<IFilterMapper2*>(this);
    AddRef();
    return S_OK;
}

// A plain increment, not an atomic one: a mapper has to stay on one thread.
ULONG TestFilterMapper2::AddRef() { return ++references_; }

ULONG TestFilterMapper2::Release() { return ReleaseMapper(this, references_, log_); }

// Methods that the tests do not expect are still logged and fail with E_NOTIMPL, so an unexpected
// use shows in the calls.
HRESULT TestFilterMapper2::CreateCategory(REFCLSID, DWORD, const char16_t*) {
    return Record(log_, "Mapper2.CreateCategory", "", E_NOTIMPL);
}

HRESULT TestFilterMapper2::UnregisterFilter(const CLSID* category, const char16_t* instance, REFCLSID filter) {
    return Unregister(log_, "Mapper2.UnregisterFilter", filter,
                      " category=" + NoneOr(category) + " instance=" + NoneOr(instance));
}

HRESULT TestFilterMapper2::RegisterFilter(REFCLSID filter, const char16_t* name, IMoniker** moniker,
                                          const CLSID* category, const char16_t* instance,
                                          const REGFILTER2* registration) {
    // A shallow copy: the pin array and names still belong to the caller and must be alive when
    // the test reads them. It is taken even if the call is then made to fail.
    if (registration != nullptr) log_->lastRegistration = *registration;
    HRESULT result = Record(log_, "Mapper2.RegisterFilter",
                            GuidText(filter) + " " + Quoted(name) + " moniker=" + NoneOr(moniker) +
                                " category=" + NoneOr(category) + " instance=" + NoneOr(instance),
                            S_OK);
    if (SUCCEEDED(result)) log_->entries.insert(GuidText(filter));
    return result;
}

HRESULT TestFilterMapper2::EnumMatchingFilters(IEnumMoniker**, DWORD, BOOL, DWORD, BOOL, DWORD, const GUID*,
                                               const REGPINMEDIUM*, const CLSID*, BOOL, BOOL, DWORD, const GUID*,
                                               const REGPINMEDIUM*, const CLSID*) {
    return Record(log_, "Mapper2.EnumMatchingFilters", "", E_NOTIMPL);
}

TestFilterMapper::TestFilterMapper(MapperLog* log) : log_(log) {
    NoteComState(log_);
    ++log_->created;
    ++log_->live;
}

HRESULT TestFilterMapper::QueryInterface(REFIID iid, void** out) {
    if (iid != IID_IUnknown && iid != IID_IFilterMapper) {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    *out = static_cast<IFilterMapper*>(this);
    AddRef();
    return S_OK;
}

ULONG TestFilterMapper::AddRef() { return ++references_; }

ULONG TestFilterMapper::Release() { return ReleaseMapper(this, references_, log_); }

HRESULT TestFilterMapper::RegisterFilter(CLSID filter, const char16_t* name, DWORD merit) {
    HRESULT result =
        Record(log_, "Mapper.RegisterFilter", GuidText(filter) + " " + Quoted(name) + " merit=" + Hex(merit), S_OK);
    // The entry exists from here on, before any pin is registered. If a pin fails afterwards, it
    // stays until the caller unregisters the filter.
    if (SUCCEEDED(result)) log_->entries.insert(GuidText(filter));
    return result;
}

HRESULT TestFilterMapper::RegisterFilterInstance(CLSID, const char16_t*, CLSID*) {
    return Record(log_, "Mapper.RegisterFilterInstance", "", E_NOTIMPL);
}

HRESULT TestFilterMapper::RegisterPin(CLSID filter, const char16_t* name, BOOL rendered, BOOL output, BOOL zero,
                                      BOOL many, CLSID connectsToFilter, const char16_t* connectsToPin) {
    return Record(log_, "Mapper.RegisterPin",
                  GuidText(filter) + " " + Quoted(name) + Flag("rendered", rendered) + Flag("output", output) +
                      Flag("zero", zero) + Flag("many", many) + " " + GuidText(connectsToFilter) + " " +
                      Quoted(connectsToPin),
                  S_OK);
}

HRESULT TestFilterMapper::RegisterPinType(CLSID filter, const char16_t* pinName, CLSID majorType, CLSID subType) {
    return Record(log_, "Mapper.RegisterPinType",
                  GuidText(filter) + " " + Quoted(pinName) + " " + GuidText(majorType) + " " + GuidText(subType), S_OK);
}

HRESULT TestFilterMapper::UnregisterFilter(CLSID filter) {
    return Unregister(log_, "Mapper.UnregisterFilter", filter, "");
}

HRESULT TestFilterMapper::UnregisterFilterInstance(CLSID) {
    return Record(log_, "Mapper.UnregisterFilterInstance", "", E_NOTIMPL);
}

HRESULT TestFilterMapper::UnregisterPin(CLSID, const char16_t*) {
    return Record(log_, "Mapper.UnregisterPin", "", E_NOTIMPL);
}

HRESULT TestFilterMapper::EnumMatchingFilters(IEnumRegFilters**, DWORD, BOOL, CLSID, CLSID, BOOL, BOOL, CLSID, CLSID) {
    return Record(log_, "Mapper.EnumMatchingFilters", "", E_NOTIMPL);
}

#if !defined(_WIN32)
namespace {

template <typename Mapper>
host_platform::ClassCreator MapperCreator(MapperLog* log) {
    return [log](IUnknown* outer, REFIID iid, void** out) -> HRESULT {
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        auto* mapper = new Mapper(log);
        // This temporary reference makes both outcomes end correctly. On success QueryInterface
        // adds the caller's reference and the release leaves one; on failure the release drops the
        // last one and the mapper deletes itself.
        mapper->AddRef();
        HRESULT result = mapper->QueryInterface(iid, out);
        mapper->Release();
        return result;
    };
}

}  // namespace

// A false flag skips that class but does not remove an earlier registration. The log pointer is
// stored in the creator, so the log has to live as long as the class can be created.
void InstallTestMappers(MapperLog* log, bool mapper2, bool mapper) {
    if (mapper2) host_platform::RegisterClass(CLSID_FilterMapper2, MapperCreator<TestFilterMapper2>(log));
    if (mapper) host_platform::RegisterClass(CLSID_FilterMapper, MapperCreator<TestFilterMapper>(log));
}
#endif
