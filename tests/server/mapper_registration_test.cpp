// The filter's mapper entry through either mapper interface, with the filter's own setup record.
#include "server/registration.h"
#include "tessmark.h"
#include "test_mappers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The Win32 facility (7) in the high word and the error code in the low word: 0x80070002 is error
// 2, 0x80070005 is error 5.
constexpr HRESULT kFileNotFound = static_cast<HRESULT>(0x80070002u);
constexpr HRESULT kAccessDenied = static_cast<HRESULT>(0x80070005u);
using Calls = std::vector<std::string>;

const std::string kFilter = "{28B050BF-57E1-4510-A15E-5A11D11BFF64}";
const std::string kNull = "{00000000-0000-0000-0000-000000000000}";

const std::string kUnregister2 = "Mapper2.UnregisterFilter " + kFilter + " category=none instance=none";
// These texts have to match, character by character, what the test mappers put together: method
// name, a space, then the arguments. A change to the format in test_mappers.cpp has to be repeated
// here.
const std::string kRegister2 =
    "Mapper2.RegisterFilter " + kFilter + " 'Orvensoft Tessmark' moniker=none category=none instance=none";
const std::string kUnregister = "Mapper.UnregisterFilter " + kFilter;
// The order is part of the expectation: the filter first, then each pin followed at once by its
// type. The closing '' is an empty pin name, which the log writes the same way for a null pointer.
const Calls kRegisterPinByPin = {
    "Mapper.RegisterFilter " + kFilter + " 'Orvensoft Tessmark' merit=0x00200000",
    "Mapper.RegisterPin " + kFilter + " 'Ov Tessmark Input Pin' rendered=0 output=0 zero=0 many=0 " + kNull + " ''",
    "Mapper.RegisterPinType " + kFilter + " 'Ov Tessmark Input Pin' " + kNull + " " + kNull,
    "Mapper.RegisterPin " + kFilter + " 'Ov Tessmark Output Pin' rendered=0 output=1 zero=0 many=0 " + kNull + " ''",
    "Mapper.RegisterPinType " + kFilter + " 'Ov Tessmark Output Pin' " + kNull + " " + kNull,
};

Calls Joined(std::string first, const Calls& rest) {
    Calls calls{std::move(first)};
    calls.insert(calls.end(), rest.begin(), rest.end());
    return calls;
}

class MapperRegistrationTest : public testing::Test {
public:
    // Constructing a mapper raises the live count and the release of its last reference lowers it,
    // so a surplus AddRef in the tested code leaves it above zero.
    void TearDown() override { EXPECT_EQ(log.live, 0) << "a mapper reference was not released"; }

    // The test holds a reference of its own during the call, so balanced AddRef and Release calls
    // in the tested code cannot destroy the mapper early. Each call makes a new mapper, yet what
    // was registered carries over because the entries are kept in the log.
    HRESULT WithMapper2(bool registering) {
        auto* mapper = new TestFilterMapper2(&log);
        mapper->AddRef();
        HRESULT result = RegisterWithMapper2(&kTessmarkFilterSetup, mapper, registering);
        mapper->Release();
        return result;
    }
    HRESULT WithMapper(bool registering) {
        auto* mapper = new TestFilterMapper(&log);
        mapper->AddRef();
        HRESULT result = RegisterWithMapper(&kTessmarkFilterSetup, mapper, registering);
        mapper->Release();
        return result;
    }

    MapperLog log;
};

TEST_F(MapperRegistrationTest, Mapper2GetsTheSetupRecordsPinsAsTheyAre) {
    EXPECT_EQ(WithMapper2(true), S_OK);
    EXPECT_EQ(log.calls, (Calls{kUnregister2, kRegister2}));  // nothing to unregister yet: not a failure
    EXPECT_EQ(log.lastRegistration.dwVersion, 1u);
    EXPECT_EQ(log.lastRegistration.dwMerit, MERIT_DO_NOT_USE);
    ASSERT_EQ(log.lastRegistration.cPins, 2u);
    // The same address, not just equal content: the mapper is handed the setup record's own pin
    // array. That is also why the pins can still be read here after the call has returned.
    EXPECT_EQ(log.lastRegistration.rgPins, kTessmarkFilterSetup.pins);

    const REGFILTERPINS& input = log.lastRegistration.rgPins[0];
    const REGFILTERPINS& output = log.lastRegistration.rgPins[1];
    EXPECT_EQ(Ascii(input.strName), "Ov Tessmark Input Pin");
    EXPECT_EQ(Ascii(output.strName), "Ov Tessmark Output Pin");
    EXPECT_EQ(input.bOutput, FALSE);
    EXPECT_EQ(output.bOutput, TRUE);
    for (const REGFILTERPINS* pin : {&input, &output}) {
        EXPECT_EQ(pin->nMediaTypes, 1u);
        EXPECT_EQ(*pin->lpMediaType->clsMajorType, GUID_NULL);
        EXPECT_EQ(*pin->lpMediaType->clsMinorType, GUID_NULL);
    }
}

TEST_F(MapperRegistrationTest, RegisteringTwiceLeavesOneEntry) {
    for (auto withMapper : {&MapperRegistrationTest::WithMapper2, &MapperRegistrationTest::WithMapper}) {
        // Starts the second interface with no calls and no entries, since both mapper types write
        // to the same log.
        log = {};
        EXPECT_EQ((this->*withMapper)(true), S_OK);
        EXPECT_EQ((this->*withMapper)(true), S_OK);
        EXPECT_EQ(log.entries.size(), 1u);
        EXPECT_EQ((this->*withMapper)(false), S_OK);
        EXPECT_TRUE(log.entries.empty());
    }
}

TEST_F(MapperRegistrationTest, UnregisteringAFilterWithoutEntryIsSuccess) {
    EXPECT_EQ(WithMapper2(false), S_OK);
    EXPECT_EQ(WithMapper(false), S_OK);
    // The mapper answered both calls with "file not found"; one call per interface shows that
    // nothing was retried.
    EXPECT_EQ(log.calls, (Calls{kUnregister2, kUnregister}));
}

TEST_F(MapperRegistrationTest, OlderMapperTakesTheFilterThenEachPinWithItsTypes) {
    EXPECT_EQ(WithMapper(true), S_OK);
    EXPECT_EQ(log.calls, Joined(kUnregister, kRegisterPinByPin));
}

TEST_F(MapperRegistrationTest, MapperFailuresStopTheRegistrationAndAreReturned) {
    struct Case {
        bool mapper2;
        bool registering;
        const char* failing;
        HRESULT failure;
        HRESULT expected;
        size_t calls;
    };
    // The last number counts logged calls, the failing one included. Registering starts with an
    // unregister, so a failing RegisterPin is call 3 (unregister, filter, pin) and a failing
    // RegisterPinType is call 4.
    const Case cases[] = {
        {true, true, "Mapper2.RegisterFilter", E_FAIL, E_FAIL, 2},
        {true, true, "Mapper2.RegisterFilter", kFileNotFound, S_OK, 2},
        {true, false, "Mapper2.UnregisterFilter", kAccessDenied, kAccessDenied, 1},
        {true, true, "Mapper2.UnregisterFilter", kAccessDenied, S_OK, 2},  // a clean start is only attempted
        {false, true, "Mapper.RegisterFilter", E_FAIL, E_FAIL, 2},
        {false, true, "Mapper.RegisterPin", E_FAIL, E_FAIL, 3},  // the first pin: no type, no second pin
        {false, true, "Mapper.RegisterPinType", E_FAIL, E_FAIL, 4},
        {false, false, "Mapper.UnregisterFilter", kAccessDenied, kAccessDenied, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        log = {};
        // With an entry in place unregistering would succeed by itself, so a failure in these
        // cases can only be the planned one.
        log.entries.insert(kFilter);
        log.failures[c.failing] = c.failure;
        EXPECT_EQ(c.mapper2 ? WithMapper2(c.registering) : WithMapper(c.registering), c.expected);
        EXPECT_EQ(log.calls.size(), c.calls);
    }
}

TEST_F(MapperRegistrationTest, NoSetupRecordIsNothingToRegister) {
    // The mapper is not even looked at.
    EXPECT_EQ(RegisterWithMapper2(nullptr, nullptr, true), S_FALSE);
    EXPECT_EQ(RegisterWithMapper(nullptr, nullptr, false), S_FALSE);
}

}  // namespace
