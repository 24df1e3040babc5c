// tessmark.ax registered by the platform's own regsvr32, created by COM through that registration and unloaded
// by COM again. Each test works on a copy of the module in a scratch folder of its own and leaves the prefix
// unregistered, whatever happens in between.
#include "tests/module/module_support.h"

#include "framework/holders.h"

#include <dshow.h>

#include <tessmark.h>

#include <gtest/gtest.h>

namespace module_test {
namespace {

const std::wstring kClassKey = FilterClassKey();
const std::wstring kServerKey = kClassKey + L"\\InprocServer32";
const std::wstring kMapperKey = FilterMapperKey();

bool SamePath(const std::wstring& a, const std::filesystem::path& b) {
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

void ExpectRegistered(const std::filesystem::path& module) {
    EXPECT_EQ(ClassesString(kClassKey, nullptr), L"Orvensoft Tessmark");
    std::optional<std::wstring> server = ClassesString(kServerKey, nullptr);
    ASSERT_TRUE(server.has_value()) << "no InprocServer32";
    EXPECT_TRUE(SamePath(*server, module)) << "registered path differs from " << module;
    EXPECT_EQ(ClassesString(kServerKey, L"ThreadingModel"), L"Both");

    EXPECT_EQ(ClassesString(kMapperKey, L"FriendlyName"), L"Orvensoft Tessmark");
    EXPECT_EQ(ClassesString(kMapperKey, L"CLSID"), GuidText(CLSID_TessmarkFilter));
    std::optional<std::vector<BYTE>> data = ClassesBinary(kMapperKey, L"FilterData");
    ASSERT_TRUE(data.has_value()) << "no mapper entry";
    MapperRecord record;
    ASSERT_TRUE(ParseFilterData(*data, &record));
    EXPECT_EQ(record.merit, static_cast<DWORD>(MERIT_DO_NOT_USE));
    ASSERT_EQ(record.pins.size(), 2u);
    const std::vector<std::pair<GUID, GUID>> anyType = {{GUID_NULL, GUID_NULL}};
    EXPECT_EQ(record.pins[0].flags, 0u) << "the input pin";
    EXPECT_EQ(record.pins[1].flags, static_cast<DWORD>(REG_PINFLAG_B_OUTPUT)) << "the output pin";
    for (const MapperPin& pin : record.pins) EXPECT_TRUE(pin.mediaTypes == anyType);
}

void ExpectUnregistered() {
    EXPECT_FALSE(ClassesKeyExists(kClassKey));
    EXPECT_FALSE(ClassesKeyExists(kMapperKey));
}

// The mapper lists the filter for a graph builder that asks for filters of any merit.
bool MapperListsTheFilter() {
    ComPtr<IFilterMapper2> mapper;
    if (FAILED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                mapper.put_void()))) {
        return false;
    }
    ComPtr<IEnumMoniker> monikers;
    if (mapper->EnumMatchingFilters(monikers.put(), 0, FALSE, MERIT_DO_NOT_USE, FALSE, 0, nullptr, nullptr, nullptr,
                                    FALSE, FALSE, 0, nullptr, nullptr, nullptr) != S_OK) {
        return false;
    }
    const std::wstring ours = GuidText(CLSID_TessmarkFilter);
    ComPtr<IMoniker> moniker;
    while (monikers->Next(1, moniker.put(), nullptr) == S_OK) {
        ComPtr<IPropertyBag> properties;
        if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, properties.put_void()))) continue;
        VARIANT clsid;
        VariantInit(&clsid);
        bool found =
            SUCCEEDED(properties->Read(L"CLSID", &clsid, nullptr)) && clsid.vt == VT_BSTR && ours == clsid.bstrVal;
        VariantClear(&clsid);
        if (found) return true;
    }
    return false;
}

class RegistrationTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(BuiltModule())) << BuiltModule();
        RemoveLeftoverRegistration();
        ExpectUnregistered();
    }
    void TearDown() override {
        if (!copy_.empty()) Regsvr32(copy_, true);
        RemoveLeftoverRegistration();
        ExpectUnregistered();
    }

    // A copy of the module in a scratch folder named `folderName`, unregistered again when the test ends. The folder
    // goes after that (the copy must still be there for regsvr32 /u).
    std::filesystem::path CopyModule(const std::wstring& folderName) {
        folder_.emplace(folderName);
        copy_ = folder_->path() / L"tessmark.ax";
        std::filesystem::copy_file(BuiltModule(), copy_);
        return copy_;
    }

private:
    std::optional<ScratchFolder> folder_;
    std::filesystem::path copy_;
};

TEST_F(RegistrationTest, Regsvr32WritesClassKeysAndMapperEntryAndRemovesThemTwiceOver) {
    const std::filesystem::path module = CopyModule(L"tessmark-registration");
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(Regsvr32(module, false), 0u);
        ExpectRegistered(module);
        EXPECT_TRUE(MapperListsTheFilter());
    }
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(Regsvr32(module, true), 0u);
        ExpectUnregistered();
        EXPECT_FALSE(MapperListsTheFilter());
    }
}

using CanUnloadNow = HRESULT(STDAPICALLTYPE*)();

HRESULT ModuleCanUnloadNow(HMODULE module) {
    auto entry = reinterpret_cast<CanUnloadNow>(reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
    return entry != nullptr ? entry() : E_NOTIMPL;
}

// Creates the filter through the registry, takes every interface a host takes, releases them all and lets COM
// unload the module.
void CreateThroughComAndUnload(const std::filesystem::path& module) {
    ASSERT_EQ(GetModuleHandleW(module.c_str()), nullptr) << "loaded before COM was asked";
    {
        ComPtr<IBaseFilter> filter;
        ASSERT_EQ(
            CoCreateInstance(CLSID_TessmarkFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.put_void()),
            S_OK);
        HMODULE loaded = GetModuleHandleW(module.c_str());
        ASSERT_NE(loaded, nullptr) << "COM loaded another file than the registered one";
        wchar_t loadedPath[MAX_PATH] = {};
        ASSERT_GT(GetModuleFileNameW(loaded, loadedPath, MAX_PATH), 0u);
        EXPECT_TRUE(SamePath(loadedPath, module));
        CLSID clsid = {};
        EXPECT_EQ(filter->GetClassID(&clsid), S_OK);
        EXPECT_EQ(clsid, CLSID_TessmarkFilter);

        ComPtr<ITextStamp> text;
        ComPtr<IDotStamp> dot;
        ComPtr<IClockStamp> clock;
        ASSERT_EQ(filter.query(IID_ITextStamp, text), S_OK);
        ASSERT_EQ(filter.query(IID_IDotStamp, dot), S_OK);
        ASSERT_EQ(filter.query(IID_IClockStamp, clock), S_OK);
        ComPtr<IEnumPins> pins;
        ASSERT_EQ(filter->EnumPins(pins.put()), S_OK);
        ComPtr<IPin> pin;
        ASSERT_EQ(pins->Next(1, pin.put(), nullptr), S_OK);
        filter.reset();
        text.reset();
        dot.reset();
        pins.reset();
        EXPECT_EQ(ModuleCanUnloadNow(loaded), S_FALSE) << "a pin and a stamp interface still hold the filter";
        pin.reset();
        clock.reset();
        EXPECT_EQ(ModuleCanUnloadNow(loaded), S_OK);
    }
    // COM's sweep of unused modules. Wine gives a "Both" module the default unload delay of ten minutes in any
    // apartment (plain CoFreeUnusedLibraries leaves it loaded), so the sweep is asked for without a delay.
    CoFreeUnusedLibrariesEx(0, 0);
    EXPECT_EQ(GetModuleHandleW(module.c_str()), nullptr) << "still loaded after the sweep";
}

TEST_F(RegistrationTest, CoCreateInstanceLoadsTheRegisteredModuleAndComUnloadsItOnceEveryReferenceIsGone) {
    const std::filesystem::path module = CopyModule(L"tessmark-loading");
    ASSERT_EQ(Regsvr32(module, false), 0u);
    CreateThroughComAndUnload(module);
}

// The module registers the path it has from GetModuleFileNameW, so a folder whose name the ANSI code page cannot
// spell still gives COM a path it can load.
TEST_F(RegistrationTest, ModuleInAFolderOutsideTheAnsiCodePageRegistersALoadablePath) {
    const std::wstring name = L"tessmark \u6F22\u5B57 \u0416\u0438\u0432";
    BOOL lossy = FALSE;
    ASSERT_GT(WideCharToMultiByte(CP_ACP, 0, name.c_str(), -1, nullptr, 0, nullptr, &lossy), 0);
    ASSERT_TRUE(lossy) << "the folder name must not fit the ANSI code page " << GetACP();

    const std::filesystem::path module = CopyModule(name);
    ASSERT_EQ(Regsvr32(module, false), 0u);
    std::optional<std::wstring> server = ClassesString(kServerKey, nullptr);
    ASSERT_TRUE(server.has_value());
    EXPECT_TRUE(SamePath(*server, module));
    CreateThroughComAndUnload(module);
    ASSERT_EQ(Regsvr32(module, true), 0u);
    ExpectUnregistered();
}

}  // namespace
}  // namespace module_test
