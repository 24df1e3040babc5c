// The whole registration flow of the module (DllRegisterServer, DllUnregisterServer) on the host build: module
// path, class keys in the in-memory registry, COM initialisation and the test mappers behind CoCreateInstance.
#include "server/registration.h"
#include "tessmark.h"
#include "test_mappers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;
using Paths = std::vector<std::u16string>;

constexpr CLSID kPlainClass = {0x3F6A9B20, 0x0D4C, 0x4E7A, {0xB1, 0x58, 0x6C, 0x2E, 0x90, 0x14, 0xAB, 0x01}};
const std::u16string kFilterKey = u"CLSID\\{28B050BF-57E1-4510-A15E-5A11D11BFF64}";
const std::u16string kFilterServerKey = kFilterKey + u"\\InprocServer32";
const std::u16string kPlainKey = u"CLSID\\{3F6A9B20-0D4C-4E7A-B158-6C2E9014AB01}";
const Paths kRegisteredKeys = {u"CLSID", kFilterKey, kFilterServerKey, kPlainKey, kPlainKey + u"\\InprocServer32"};
const std::string kFilter = "{28B050BF-57E1-4510-A15E-5A11D11BFF64}";

// The filter as the module serves it, and a class without a mapper entry.
const FactoryTemplate kTemplates[] = {
    {kTessmarkFilterName, &CLSID_TessmarkFilter, nullptr, nullptr, &kTessmarkFilterSetup},
    {u"Plain Class", &kPlainClass, nullptr, nullptr, nullptr},
};
const TemplateTable kTable = {kTemplates, 2};

HINSTANCE const kModule = reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(0x10000000));
constexpr HRESULT kAccessDenied = static_cast<HRESULT>(0x80070005);

class ModuleRegistrationTest : public testing::Test {
protected:
    void SetUp() override { InstallTestMappers(&log, true, true); }
    void TearDown() override {
        EXPECT_EQ(log.live, 0) << "a mapper reference was not released";
        EXPECT_FALSE(log.usedOutsideCom);
        EXPECT_EQ(host_platform::ComInitializationDepth(), 0);
        EXPECT_EQ(host_platform::OpenRegistryKeyCount(), 0);
    }

    static HRESULT Register() { return RegisterModule(kTable, kModule, HKEY_CLASSES_ROOT, true); }
    static HRESULT Unregister() { return RegisterModule(kTable, kModule, HKEY_CLASSES_ROOT, false); }

    MapperLog log;
};

TEST_F(ModuleRegistrationTest, RegisteringWritesTheClassKeysThenTheMapperEntry) {
    host_platform::SetModuleFileName(u"C:\\Filters\\tessmark.ax");
    ASSERT_EQ(Register(), S_OK);
    EXPECT_EQ(host_platform::RegistryKeyPaths(), kRegisteredKeys);
    EXPECT_EQ(host_platform::RegistryString(kFilterKey, u""), u"Orvensoft Tessmark");
    EXPECT_EQ(host_platform::RegistryString(kFilterServerKey, u""), u"C:\\Filters\\tessmark.ax");
    EXPECT_EQ(host_platform::RegistryString(kFilterServerKey, u"ThreadingModel"), u"Both");

    // Only the template with a setup record, only through the newer mapper.
    ASSERT_EQ(log.calls.size(), 2u);
    EXPECT_EQ(log.calls[1].rfind("Mapper2.RegisterFilter " + kFilter, 0), 0u);
    EXPECT_EQ(log.created, 1);
    EXPECT_EQ(host_platform::CoInitializeCount(), 1);
    EXPECT_EQ(host_platform::CoFreeUnusedLibrariesCount(), 1);
}

TEST_F(ModuleRegistrationTest, RegisteringTwiceLeavesOneSetOfKeysAndOneEntry) {
    ASSERT_EQ(Register(), S_OK);
    ASSERT_EQ(Register(), S_OK);
    EXPECT_EQ(host_platform::RegistryKeyPaths(), kRegisteredKeys);
    EXPECT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.calls.size(), 4u);  // unregister, register; again
}

TEST_F(ModuleRegistrationTest, UnregisteringRemovesTheMapperEntryThenTheClassKeys) {
    ASSERT_EQ(Register(), S_OK);
    EXPECT_EQ(Unregister(), S_OK);
    EXPECT_EQ(host_platform::RegistryKeyPaths(), Paths{u"CLSID"});
    EXPECT_TRUE(log.entries.empty());
    EXPECT_EQ(host_platform::CoUninitializeCount(), 2);
}

TEST_F(ModuleRegistrationTest, UnregisteringAModuleNeverRegisteredSucceeds) {
    EXPECT_EQ(Unregister(), S_OK);  // the mapper's file not found, and no class key: both nothing to remove
    EXPECT_EQ(log.calls.size(), 1u);
    EXPECT_TRUE(host_platform::RegistryKeyPaths().empty());
}

TEST_F(ModuleRegistrationTest, WithoutTheNewerMapperTheOlderOneIsUsed) {
    host_platform::UnregisterClass(CLSID_FilterMapper2);
    ASSERT_EQ(Register(), S_OK);
    EXPECT_EQ(log.calls.size(), 6u);  // unregister, the filter, two pins, two pin types
    EXPECT_EQ(log.calls[1].rfind("Mapper.RegisterFilter " + kFilter, 0), 0u);
    EXPECT_EQ(log.entries.size(), 1u);
    ASSERT_EQ(Unregister(), S_OK);
    EXPECT_TRUE(log.entries.empty());
}

TEST_F(ModuleRegistrationTest, WithoutAnyMapperTheSecondCreationFailureIsTheResult) {
    ASSERT_EQ(Register(), S_OK);
    host_platform::UnregisterClass(CLSID_FilterMapper2);
    host_platform::UnregisterClass(CLSID_FilterMapper);
    EXPECT_EQ(Unregister(), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(host_platform::RegistryKeyPaths(), kRegisteredKeys);  // left in place
    EXPECT_EQ(Register(), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(host_platform::RegistryKeyPaths(), kRegisteredKeys);  // the registration that was there stays
    EXPECT_EQ(host_platform::CoUninitializeCount(), 3);
}

// What a first registration wrote before a later step failed is taken away again: in the registry and, when the
// older mapper had taken the filter before one of its pins failed, in the mapper.
TEST_F(ModuleRegistrationTest, AFailedFirstRegistrationLeavesNothingBehind) {
    struct Case {
        const char* name;
        bool mapper2;
        const char* failingCall;
        HRESULT expected;
    };
    const Case cases[] = {
        {"no mapper at all", false, nullptr, REGDB_E_CLASSNOTREG},
        {"the newer mapper refuses the filter", true, "Mapper2.RegisterFilter", E_FAIL},
        {"the older mapper refuses a pin", false, "Mapper.RegisterPin", E_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host_platform::ResetRegistry();
        host_platform::UnregisterClass(CLSID_FilterMapper2);
        host_platform::UnregisterClass(CLSID_FilterMapper);
        log = MapperLog();
        InstallTestMappers(&log, c.mapper2, c.failingCall != nullptr);
        if (c.failingCall != nullptr) log.failures[c.failingCall] = E_FAIL;
        EXPECT_EQ(Register(), c.expected);
        EXPECT_EQ(host_platform::RegistryKeyPaths(), Paths{u"CLSID"});
        EXPECT_TRUE(log.entries.empty());
    }
}

// A class key that stays is a failure of unregistration, not a success that leaves the class loadable; the
// other classes still go.
TEST_F(ModuleRegistrationTest, AClassKeyThatCannotBeDeletedFailsTheUnregistration) {
    ASSERT_EQ(Register(), S_OK);
    host_platform::MakeRegistryKeyUndeletable(kFilterServerKey);
    EXPECT_EQ(Unregister(), kAccessDenied);
    EXPECT_EQ(host_platform::RegistryKeyPaths(), (Paths{u"CLSID", kFilterKey, kFilterServerKey}));
    EXPECT_EQ(host_platform::RegistryString(kFilterServerKey, u""), u"C:\\tessmark\\tessmark.ax");
}

TEST_F(ModuleRegistrationTest, AMapperFailureOnUnregisteringKeepsTheClassKeys) {
    ASSERT_EQ(Register(), S_OK);
    log.failures["Mapper2.UnregisterFilter"] = E_FAIL;
    EXPECT_EQ(Unregister(), E_FAIL);
    EXPECT_EQ(host_platform::RegistryKeyPaths(), kRegisteredKeys);
}

TEST_F(ModuleRegistrationTest, AFailedFirstKeyReturnsBeforeCom) {
    host_platform::FailRegistryWriteAfter(0, ERROR_ACCESS_DENIED);
    EXPECT_EQ(Register(), kAccessDenied);
    EXPECT_EQ(host_platform::CoInitializeCount(), 0);
    EXPECT_EQ(log.created, 0);
    EXPECT_TRUE(host_platform::RegistryKeyPaths().empty());
}

TEST_F(ModuleRegistrationTest, TheModulePathIsRegisteredWholeOrNotAtAll) {
    const std::u16string folder = u"C:\\" + std::u16string(250, u'f') + u"\\";
    ASSERT_EQ((folder + u"ab.ax").size(), 259u);
    struct Case {
        const char* name;
        std::u16string path;
        HRESULT expected;
    };
    const Case cases[] = {
        {"outside the ANSI code page", u"C:\\Видео\\映像\\tessmark.ax", S_OK},
        {"259 code units, the most that fits", folder + u"ab.ax", S_OK},
        {"260 code units", folder + u"abc.ax", static_cast<HRESULT>(0x8007007A)},  // ERROR_INSUFFICIENT_BUFFER
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host_platform::ResetRegistry();
        host_platform::SetModuleFileName(c.path.c_str());
        EXPECT_EQ(Register(), c.expected);
        if (c.expected == S_OK) {
            EXPECT_EQ(host_platform::RegistryString(kFilterServerKey, u""), c.path);
        } else {
            EXPECT_TRUE(host_platform::RegistryKeyPaths().empty());
        }
    }
}

TEST_F(ModuleRegistrationTest, NoModulePathFailsWithTheLastError) {
    host_platform::FailModuleFileName(126);  // ERROR_MOD_NOT_FOUND
    for (bool registering : {true, false}) {
        EXPECT_EQ(RegisterModule(kTable, kModule, HKEY_CLASSES_ROOT, registering), static_cast<HRESULT>(0x8007007E));
    }
    EXPECT_EQ(host_platform::CoInitializeCount(), 0);
    EXPECT_TRUE(host_platform::RegistryKeyPaths().empty());
}

TEST_F(ModuleRegistrationTest, AThreadInAnotherApartmentIsLeftInIt) {
    host_platform::SetCoInitializeResult(RPC_E_CHANGED_MODE);
    EXPECT_EQ(Register(), S_OK);
    EXPECT_EQ(host_platform::CoUninitializeCount(), 0);
    // The mappers ran without a CoInitialize of this call's own, in the apartment the thread was already in.
    log.usedOutsideCom = false;
}

}  // namespace
