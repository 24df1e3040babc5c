// The class keys: writing, overwriting and deleting them. On win32 against the real registry, under a key of the
// tests' own in HKEY_CURRENT_USER; on the host build against the in-memory registry, which also lets the tests
// break writes and make keys undeletable.
#include "server/registration.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// The two identifiers differ in their last byte only, so their keys are neighbours that end in 201
// and 202. The key texts below spell out the same bytes: 0x8D, 0x25 form the group 8D25 and the
// other six form 3A0C5B71E201. Change both together.
constexpr CLSID kClass = {0x7C3D2A10, 0x91E4, 0x4B6F, {0x8D, 0x25, 0x3A, 0x0C, 0x5B, 0x71, 0xE2, 0x01}};
constexpr CLSID kOtherClass = {0x7C3D2A10, 0x91E4, 0x4B6F, {0x8D, 0x25, 0x3A, 0x0C, 0x5B, 0x71, 0xE2, 0x02}};
constexpr char16_t kClassKey[] = u"CLSID\\{7C3D2A10-91E4-4B6F-8D25-3A0C5B71E201}";
constexpr char16_t kServerKey[] = u"CLSID\\{7C3D2A10-91E4-4B6F-8D25-3A0C5B71E201}\\InprocServer32";
constexpr char16_t kOtherClassKey[] = u"CLSID\\{7C3D2A10-91E4-4B6F-8D25-3A0C5B71E202}";
constexpr char16_t kModulePath[] = u"C:\\Program Files\\Tessmark\\tessmark.ax";

const FactoryTemplate kTemplates[] = {
    {u"First Class", &kClass, nullptr, nullptr, nullptr},
    {u"Other Class", &kOtherClass, nullptr, nullptr, nullptr},
};
// The count is written by hand and has to follow the number of templates above.
const TemplateTable kTable = {kTemplates, 2};

// The helpers take paths relative to root_, so the same test bodies run against either registry. A
// helper closes the key it opened before it returns, which keeps the open key count at zero for
// the check in TearDown.
class RegistryTest : public testing::Test {
protected:
#if defined(_WIN32)
    static constexpr char16_t kTestRoot[] = u"Software\\Tessmark server tests";

    void SetUp() override {
        // Clears what an interrupted run may have left. The result is ignored because normally
        // there is no such key. If the creation below fails, the fatal assertion keeps the test
        // body from running.
        RegDeleteTreeW(HKEY_CURRENT_USER, AsPlatformText(kTestRoot));
        ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, AsPlatformText(kTestRoot), &root_), ERROR_SUCCESS);
    }
    void TearDown() override {
        RegCloseKey(root_);
        RegDeleteTreeW(HKEY_CURRENT_USER, AsPlatformText(kTestRoot));
    }
#else
    void TearDown() override { EXPECT_EQ(host_platform::OpenRegistryKeyCount(), 0) << "a key was left open"; }
#endif

    HKEY root() const { return root_; }

    // RegCreateKeyW also creates the missing keys on the way and opens a key that exists already,
    // so one call for Tree\a\deep\deeper makes four keys.
    void CreateKey(const char16_t* path) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyW(root_, AsPlatformText(path), &key), ERROR_SUCCESS);
        RegCloseKey(key);
    }

    void SetString(const char16_t* path, const char16_t* valueName, const std::u16string& text) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyW(root_, AsPlatformText(path), &key), ERROR_SUCCESS);
        // The size is in bytes and includes the terminator: "kept" is (4 + 1) * 2 = 10 bytes. A
        // null value name addresses the key's default value.
        EXPECT_EQ(RegSetValueExW(key, valueName == nullptr ? nullptr : AsPlatformText(valueName), 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(text.c_str()),
                                 static_cast<DWORD>((text.size() + 1) * sizeof(char16_t))),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }

    bool KeyExists(const char16_t* path) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(root_, AsPlatformText(path), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
        RegCloseKey(key);
        return true;
    }

    // A REG_SZ value without its terminator (valueName null: the default value); nullopt when missing.
    std::optional<std::u16string> ReadString(const char16_t* path, const char16_t* valueName = nullptr) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(root_, AsPlatformText(path), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
        char16_t text[1024] = {};
        DWORD type = 0;
        // One code unit is held back from the zeroed buffer, 2046 of 2048 bytes, so the text ends
        // in a zero even if the value was stored without one. A longer value makes the query fail
        // and reads as missing.
        DWORD bytes = sizeof(text) - sizeof(char16_t);
        LSTATUS status = RegQueryValueExW(key, valueName == nullptr ? nullptr : AsPlatformText(valueName), nullptr,
                                          &type, reinterpret_cast<BYTE*>(text), &bytes);
        RegCloseKey(key);
        if (status != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
        return std::u16string(text);
    }

    // A key that cannot be opened gives an empty list, the same as a key without subkeys.
    std::vector<std::u16string> SubkeyNames(const char16_t* path) {
        std::vector<std::u16string> names;
        HKEY key = nullptr;
        if (RegOpenKeyExW(root_, AsPlatformText(path), 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
        char16_t name[MAX_PATH];
        DWORD length = MAX_PATH;
        // The length is the buffer's capacity going in and the name's length coming out, so it has
        // to be set back for every turn. Otherwise a short name would leave too little room for a
        // longer one after it.
        for (DWORD i = 0;
             RegEnumKeyExW(key, i, AsPlatformText(name), &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
             ++i, length = MAX_PATH) {
            names.emplace_back(name);
        }
        RegCloseKey(key);
        return names;
    }

private:
#if defined(_WIN32)
    HKEY root_ = nullptr;
#else
    // A predefined key, open from the start, so this build needs no SetUp and never closes it.
    HKEY root_ = HKEY_CLASSES_ROOT;
#endif
};

TEST_F(RegistryTest, ServerKeysCarryNamePathAndThreadingModel) {
    ASSERT_EQ(RegisterServerKeys(root(), kClass, u"First Class", kModulePath, u"Both", u"InprocServer32"), S_OK);
    EXPECT_EQ(SubkeyNames(u"CLSID"), std::vector<std::u16string>{u"{7C3D2A10-91E4-4B6F-8D25-3A0C5B71E201}"});
    EXPECT_EQ(ReadString(kClassKey), u"First Class");
    // Exact lists rather than lookups: an additional key under CLSID or under the class would fail
    // the test as well.
    EXPECT_EQ(SubkeyNames(kClassKey), std::vector<std::u16string>{u"InprocServer32"});
    EXPECT_EQ(ReadString(kServerKey), kModulePath);
    EXPECT_EQ(ReadString(kServerKey, u"ThreadingModel"), u"Both");
}

TEST_F(RegistryTest, RegisteringAgainOverwritesTheValuesAndLeavesTheRestAlone) {
    // Three things are there before the first registration: a foreign subkey, a threading model to
    // be replaced and a value that registration does not know. Only the second may change.
    CreateKey(u"CLSID\\{7C3D2A10-91E4-4B6F-8D25-3A0C5B71E201}\\Instance");
    SetString(kServerKey, u"ThreadingModel", u"Apartment");
    SetString(kServerKey, u"Extra", u"kept");
    // The first run writes a different path, so the check for kModulePath below proves that the
    // second run overwrote it.
    ASSERT_EQ(RegisterServers(kTable, root(), u"C:\\old\\tessmark.ax", true), S_OK);
    ASSERT_EQ(RegisterServers(kTable, root(), kModulePath, true), S_OK);

    EXPECT_EQ(SubkeyNames(u"CLSID").size(), 2u);
    EXPECT_EQ(ReadString(kClassKey), u"First Class");
    EXPECT_EQ(ReadString(kOtherClassKey), u"Other Class");
    EXPECT_EQ(ReadString(kServerKey), kModulePath);
    EXPECT_EQ(ReadString(kServerKey, u"ThreadingModel"), u"Both");
    EXPECT_EQ(ReadString(kServerKey, u"Extra"), u"kept");
    EXPECT_TRUE(KeyExists(u"CLSID\\{7C3D2A10-91E4-4B6F-8D25-3A0C5B71E201}\\Instance"));
}

TEST_F(RegistryTest, UnregisteringDeletesEveryClassKeyTreeAndNothingBeside) {
    // A class that is not in the table; it has to survive, and it keeps CLSID from being empty
    // afterwards.
    CreateKey(u"CLSID\\{00000000-1111-2222-3333-444444444444}");
    ASSERT_EQ(RegisterServers(kTable, root(), kModulePath, true), S_OK);
    // Two levels below the class key and not written by registration. RegDeleteKeyW refuses a key
    // that has subkeys, so the whole tree has to be walked.
    CreateKey(u"CLSID\\{7C3D2A10-91E4-4B6F-8D25-3A0C5B71E201}\\Instance\\{0}");

    EXPECT_EQ(RegisterServers(kTable, root(), kModulePath, false), S_OK);
    EXPECT_EQ(SubkeyNames(u"CLSID"), std::vector<std::u16string>{u"{00000000-1111-2222-3333-444444444444}"});
    // Nothing left to delete is no failure.
    EXPECT_EQ(RegisterServers(kTable, root(), kModulePath, false), S_OK);
}

TEST_F(RegistryTest, DeleteKeyTreeRemovesNestedKeysDepthFirst) {
    // Tree\a has two children, one of them with a child of its own, so the walk has to return to a
    // key after finishing a deeper branch. Sibling shows that it stays below the named key.
    for (const char16_t* path : {u"Tree\\a\\deep\\deeper", u"Tree\\a\\b", u"Tree\\c", u"Sibling"}) CreateKey(path);
    SetString(u"Tree\\a\\deep", u"value", u"x");

    EXPECT_EQ(DeleteKeyTree(root(), u"Tree"), S_OK);
    EXPECT_FALSE(KeyExists(u"Tree"));
    EXPECT_TRUE(KeyExists(u"Sibling"));
    EXPECT_EQ(DeleteKeyTree(root(), u"Tree"), S_OK);  // missing: nothing to delete
}

// Opening an empty or null subkey name yields the parent key itself, so without the refusal the
// deletion would be aimed at everything under the root, Sibling included.
TEST_F(RegistryTest, DeleteKeyTreeRefusesAnEmptyName) {
    CreateKey(u"Sibling");
    EXPECT_EQ(DeleteKeyTree(root(), u""), E_FAIL);
    EXPECT_EQ(DeleteKeyTree(root(), nullptr), E_FAIL);
    EXPECT_TRUE(KeyExists(u"Sibling"));
}

TEST_F(RegistryTest, ModulePathOutsideTheAnsiCodePageIsWrittenAsItIs) {
    // Cyrillic, Japanese and accented Latin letters in one path: a detour through a narrow code
    // page that lacks any of them would change the text read back.
    const char16_t path[] = u"C:\\Видео\\映像 ünï\\tessmark.ax";
    ASSERT_EQ(RegisterServerKeys(root(), kClass, u"First Class", path, u"Both", u"InprocServer32"), S_OK);
    EXPECT_EQ(ReadString(kServerKey), path);
}

#if !defined(_WIN32)
// Tree\b cannot be deleted; the walk reads Tree's subkeys in name order: a, b, c.
TEST_F(RegistryTest, DeleteKeyTreeStopsAtASubkeyThatCannotBeDeleted) {
    for (const char16_t* path : {u"Tree\\a", u"Tree\\b\\inner", u"Tree\\c"}) CreateKey(path);
    host_platform::MakeRegistryKeyUndeletable(u"Tree\\b");

    EXPECT_EQ(DeleteKeyTree(root(), u"Tree"), S_OK);  // returns instead of reading Tree\b for ever
    // The walk removes a, empties b, cannot remove b and stops before reaching c. S_OK from
    // DeleteKeyTree therefore does not prove that the tree is gone.
    EXPECT_EQ(SubkeyNames(u"Tree"), (std::vector<std::u16string>{u"b", u"c"}));
    EXPECT_FALSE(KeyExists(u"Tree\\b\\inner"));
}

// The five writes of one class, in order: class key, its name, server key, module path, threading model.
TEST_F(RegistryTest, AFailedWriteIsReportedAndKeepsWhatWasWrittenBefore) {
    struct Case {
        // The number of writes that still succeed; the next one fails. With 3, the class key, its
        // name and the server key exist and the module path is the write that fails.
        int successes;
        bool classKey;
        bool name;
        bool serverKey;
        bool path;
    };
    const Case cases[] = {
        {0, false, false, false, false}, {1, true, false, false, false}, {2, true, true, false, false},
        {3, true, true, true, false},    {4, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.successes);
        // Without the reset, keys from the case before would pass for keys written in this one.
        host_platform::ResetRegistry();
        host_platform::FailRegistryWriteAfter(c.successes, ERROR_ACCESS_DENIED);
        EXPECT_EQ(RegisterServerKeys(root(), kClass, u"First Class", kModulePath, u"Both", u"InprocServer32"),
                  static_cast<HRESULT>(0x80070005));
        EXPECT_EQ(KeyExists(kClassKey), c.classKey);
        EXPECT_EQ(ReadString(kClassKey).has_value(), c.name);
        EXPECT_EQ(KeyExists(kServerKey), c.serverKey);
        EXPECT_EQ(ReadString(kServerKey).has_value(), c.path);
        // The threading model is the fifth write and at most four succeed, so it is missing in
        // every case.
        EXPECT_FALSE(ReadString(kServerKey, u"ThreadingModel").has_value());
        EXPECT_EQ(host_platform::OpenRegistryKeyCount(), 0);
    }
}

TEST_F(RegistryTest, RegisteringStopsAtTheFirstClassThatFails) {
    // Not even the first write succeeds. Both keys missing shows that the failure ended the loop
    // instead of moving on to the second class.
    host_platform::FailRegistryWriteAfter(0, ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegisterServers(kTable, root(), kModulePath, true), static_cast<HRESULT>(0x80070005));
    EXPECT_FALSE(KeyExists(kClassKey));
    EXPECT_FALSE(KeyExists(kOtherClassKey));
}
#endif

}  // namespace
