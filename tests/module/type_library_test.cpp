// The type library embedded in tessmark.ax: hosts in other languages build their calls from it, so its method
// order and identifiers must be those of include/tessmark.h.
#include "tests/module/module_support.h"

#include "framework/holders.h"

#include <oleauto.h>

#include <tessmark.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace module_test {
namespace {

// {BAB5764F-E22C-4E56-BD4B-84A7D27B0100}, the library's own identifier.
constexpr GUID kLibraryId = {0xBAB5764F, 0xE22C, 0x4E56, {0xBD, 0x4B, 0x84, 0xA7, 0xD2, 0x7B, 0x01, 0x00}};

// One expected method. The parameter count is compared with FUNCDESC::cParams, which leaves out
// the HRESULT return value, so a method that takes one pointer counts 1.
struct Method {
    const wchar_t* name;
    SHORT parameters;
};
// What the type library must say about one interface. The iid finds the type description, and the
// rest is compared with it.
struct Interface {
    const wchar_t* name;
    GUID iid;
    std::vector<Method> methods;  // in vtable order after IUnknown's three
};

// A method's position in its list is its expected index in the type library, so the order here is
// part of the test. GetPosition of ITextStamp is the sixth entry, index 5: with IUnknown's three
// before it, it must sit in slot 8, at byte offset 64 in a 64-bit build and 32 in a 32-bit one.
const Interface kInterfaces[] = {
    {L"ITextStamp",
     IID_ITextStamp,
     {{L"GetEnabled", 1},
      {L"SetEnabled", 1},
      {L"SetBlink", 1},
      {L"GetBlinkPeriods", 2},
      {L"SetBlinkPeriods", 2},
      {L"GetPosition", 1},
      {L"SetPosition", 1},
      {L"SetText", 1},
      {L"GetText", 2},
      {L"SetFont", 1},
      {L"GetFont", 1}}},
    {L"IDotStamp",
     IID_IDotStamp,
     {{L"SetReserved", 1},
      {L"GetEnabled", 1},
      {L"SetEnabled", 1},
      {L"SetBlink", 1},
      {L"GetBlinkPeriods", 2},
      {L"SetBlinkPeriods", 2},
      {L"GetPosition", 1},
      {L"SetPosition", 1},
      {L"GetAppearance", 1},
      {L"SetAppearance", 1}}},
    {L"IClockStamp",
     IID_IClockStamp,
     {{L"SetMode", 1},
      {L"GetEnabled", 1},
      {L"SetEnabledMode", 2},
      {L"GetPosition", 1},
      {L"SetPosition", 1},
      {L"SetFont", 1},
      {L"GetFont", 1},
      {L"SetLabel", 2}}},
    {L"IStampStyle", IID_IStampStyle, {{L"SetStyle", 2}, {L"GetStyle", 2}}},
    {L"IClockSource", IID_IClockSource, {{L"SetSource", 1}, {L"GetSource", 1}}},
};

// Frees a BSTR.
class Bstr {
public:
    Bstr() = default;
    // Not copyable, because two holders of one string would free it twice.
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    ~Bstr() { SysFreeString(text_); }
    // Gives the address for a call that returns a new BSTR. The old string is freed first, so a
    // holder can be used again without a leak.
    BSTR* put() {
        SysFreeString(text_);
        text_ = nullptr;
        return &text_;
    }
    // A null BSTR stands for an empty string, but std::wstring must not be built from a null
    // pointer.
    std::wstring str() const { return text_ != nullptr ? std::wstring(text_) : std::wstring(); }

private:
    BSTR text_ = nullptr;
};

// With MEMBERID_NIL the name is that of the type itself, otherwise that of the member. A failed
// lookup gives an empty string, which then fails the caller's comparison.
std::wstring TypeName(ITypeInfo* info, MEMBERID member = MEMBERID_NIL) {
    Bstr name;
    if (FAILED(info->GetDocumentation(member, name.put(), nullptr, nullptr, nullptr))) return {};
    return name.str();
}

// Follows the first inherited interface from its reference handle to its own type description and
// reads the GUID there. If a step fails the result stays GUID_NULL, which cannot pass for
// IID_IUnknown.
GUID BaseInterface(ITypeInfo* info) {
    HREFTYPE base = 0;
    ComPtr<ITypeInfo> baseInfo;
    TYPEATTR* attributes = nullptr;
    GUID iid = GUID_NULL;
    if (SUCCEEDED(info->GetRefTypeOfImplType(0, &base)) && SUCCEEDED(info->GetRefTypeInfo(base, baseInfo.put())) &&
        SUCCEEDED(baseInfo->GetTypeAttr(&attributes))) {
        // Copied out before the release, since the attributes must not be read after it.
        iid = attributes->guid;
        baseInfo->ReleaseTypeAttr(attributes);
    }
    return iid;
}

class TypeLibraryTest : public testing::Test {
protected:
    void SetUp() override {
        // REGKIND_NONE: loading must leave no registration in the prefix.
        ASSERT_EQ(LoadTypeLibEx(BuiltModule().c_str(), REGKIND_NONE, library_.put()), S_OK) << BuiltModule();
    }
    ComPtr<ITypeLib> library_;
};

TEST_F(TypeLibraryTest, LibraryAndCoclassCarryTheModulesIdentifiers) {
    TLIBATTR* attributes = nullptr;
    ASSERT_EQ(library_->GetLibAttr(&attributes), S_OK);
    EXPECT_EQ(attributes->guid, kLibraryId);
    EXPECT_EQ(attributes->wMajorVerNum, 1);
    // The module's own architecture: a host builds its calls (pointer sizes, vtable offsets) from it.
    EXPECT_EQ(attributes->syskind, sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32);
    library_->ReleaseTLibAttr(attributes);

    ComPtr<ITypeInfo> coclass;
    ASSERT_EQ(library_->GetTypeInfoOfGuid(CLSID_TessmarkFilter, coclass.put()), S_OK);
    TYPEATTR* type = nullptr;
    ASSERT_EQ(coclass->GetTypeAttr(&type), S_OK);
    EXPECT_EQ(type->typekind, TKIND_COCLASS);
    // Equals the number of entries in kInterfaces. Only the count is checked here, not which
    // interfaces the coclass names.
    EXPECT_EQ(type->cImplTypes, 5);
    coclass->ReleaseTypeAttr(type);
    EXPECT_EQ(TypeName(coclass.get()), L"TessmarkFilter");
}

TEST_F(TypeLibraryTest, EachInterfaceListsItsMethodsInTheHeadersVtableOrder) {
    for (const Interface& expected : kInterfaces) {
        SCOPED_TRACE(testing::Message() << std::string(expected.name, expected.name + wcslen(expected.name)));
        ComPtr<ITypeInfo> info;
        ASSERT_EQ(library_->GetTypeInfoOfGuid(expected.iid, info.put()), S_OK);
        EXPECT_EQ(TypeName(info.get()), expected.name);
        // IUnknown as the direct base is what makes the first own method land in slot 3.
        EXPECT_EQ(BaseInterface(info.get()), IID_IUnknown);
        TYPEATTR* attributes = nullptr;
        ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
        EXPECT_EQ(attributes->typekind, TKIND_INTERFACE);
        const WORD functions = attributes->cFuncs;
        info->ReleaseTypeAttr(attributes);
        // Fatal on a mismatch, because the loop below uses the same index for the library's
        // functions and for the expected list.
        ASSERT_EQ(functions, expected.methods.size());

        for (WORD index = 0; index < functions; ++index) {
            const Method& method = expected.methods[index];
            FUNCDESC* function = nullptr;
            ASSERT_EQ(info->GetFuncDesc(index, &function), S_OK);
            // From here to the release the checks are non-fatal, so a wrong entry is reported and
            // its description still released.
            EXPECT_EQ(TypeName(info.get(), function->memid), method.name) << "method " << index;
            // Slot 3 + index: after QueryInterface, AddRef and Release.
            EXPECT_EQ(function->oVft, static_cast<SHORT>((3 + index) * sizeof(void*))) << "method " << index;
            EXPECT_EQ(function->cParams, method.parameters) << "method " << index;
            EXPECT_EQ(function->elemdescFunc.tdesc.vt, VT_HRESULT) << "method " << index;
            info->ReleaseFuncDesc(function);
        }
    }
}

}  // namespace
}  // namespace module_test
