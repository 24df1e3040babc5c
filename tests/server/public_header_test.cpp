// The public header as a host compiles it: on win32 after the toolchain's own <windows.h> and <dshow.h>, with
// none of our platform declarations in the translation unit.
#if defined(_WIN32)
#include <dshow.h>
#include <windows.h>
#endif

#include "tessmark.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string RegistryForm(const GUID& guid) {
    TessmarkChar text[39] = {};
    EXPECT_EQ(StringFromGUID2(guid, text, 39), 39);
    return std::string(text, text + 38);
}

// The values are published: hosts compile them in, and the registry keys carry the class identifier's text.
TEST(PublicHeaderTest, IdentifiersHaveTheirPublishedValues) {
    EXPECT_EQ(RegistryForm(CLSID_TessmarkFilter), "{28B050BF-57E1-4510-A15E-5A11D11BFF64}");
    EXPECT_EQ(RegistryForm(IID_ITextStamp), "{A6357305-B67A-482D-872D-8F6172EFF7EE}");
    EXPECT_EQ(RegistryForm(IID_IDotStamp), "{8FD67D5A-6F5F-4F0D-A239-139F4FC1F722}");
    EXPECT_EQ(RegistryForm(IID_IClockStamp), "{0EA8B62C-2EB7-47FF-A106-0314EADE6F9C}");
    EXPECT_EQ(RegistryForm(IID_IStampStyle), "{146C8AA0-FB1F-452A-A13F-1F7DFEB640E2}");
    EXPECT_EQ(RegistryForm(IID_IClockSource), "{5A0C13B8-9DF4-4451-A102-CAE0D4FA1FEC}");
}

#if defined(__MINGW32__)
TEST(PublicHeaderTest, UuidofAgreesWithTheIdentifiers) {
    EXPECT_TRUE(IsEqualGUID(__uuidof(ITextStamp), IID_ITextStamp));
    EXPECT_TRUE(IsEqualGUID(__uuidof(IDotStamp), IID_IDotStamp));
    EXPECT_TRUE(IsEqualGUID(__uuidof(IClockStamp), IID_IClockStamp));
    EXPECT_TRUE(IsEqualGUID(__uuidof(IStampStyle), IID_IStampStyle));
    EXPECT_TRUE(IsEqualGUID(__uuidof(IClockSource), IID_IClockSource));

    IClockStamp* clock = nullptr;
    auto query = [](REFIID iid, void** out) { return IsEqualGUID(iid, IID_IClockStamp) && out != nullptr; };
    EXPECT_TRUE(query(IID_PPV_ARGS(&clock)));
}

TEST(PublicHeaderTest, TextsTakeWideLiterals) {
    StampFontInfo font = {};
    const TessmarkChar* face = L"Arial";
    for (int i = 0; face[i] != 0; ++i) font.faceName[i] = face[i];
    EXPECT_EQ(font.faceName[4], L'l');
}
#endif

}  // namespace
