// The example host (examples/host.cpp) run as a user runs it: against the module registered with regsvr32, on
// the graph tests' AVI fixtures.
#include "tests/module/module_support.h"

#include <gtest/gtest.h>

namespace module_test {
namespace {

std::filesystem::path ExampleHost() { return ExecutableFolder() / L"host.exe"; }
std::filesystem::path GraphFixture(const wchar_t* name) { return ExecutableFolder() / TESSMARK_GRAPH_FIXTURES / name; }

// `arguments` is joined straight to the closing quote of the program path, so it must begin with a
// space. A host still running after 60 seconds is ended and reported as not finished.
ProcessResult RunHost(const std::wstring& arguments) {
    return RunProcess(Quoted(ExampleHost()) + arguments, ExecutableFolder(), 60000);
}

// Each test works on its own copy of the module in a scratch folder, starting with no registration
// left from earlier runs.
class ExampleHostTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(ExampleHost())) << ExampleHost();
        RemoveLeftoverRegistration();
        std::filesystem::copy_file(BuiltModule(), folder_.path() / L"tessmark.ax");
        module_ = folder_.path() / L"tessmark.ax";
    }
    // Runs before `folder_` is destroyed, so the copy still exists for regsvr32 to load. It also
    // runs after a failed test, which keeps a registration from leaking into the next one.
    void TearDown() override {
        Regsvr32(module_, true);
        EXPECT_FALSE(ClassesKeyExists(FilterClassKey()));
    }

    ScratchFolder folder_{L"tessmark-example"};
    std::filesystem::path module_;
};

TEST_F(ExampleHostTest, PlaysRgb24AndYuy2FilesThroughTheRegisteredFilter) {
    ASSERT_EQ(Regsvr32(module_, false), 0u);
    for (const wchar_t* fixture : {L"rgb24.avi", L"yuy2.avi"}) {
        ProcessResult run = RunHost(L" " + Quoted(GraphFixture(fixture)));
        ASSERT_TRUE(run.finished) << "the host did not end";
        EXPECT_EQ(run.exitCode, 0u) << run.output;
        EXPECT_NE(run.output.find("played the file to the end"), std::string::npos) << run.output;
    }
}

// Depends on SetUp having removed old registrations; nothing here registers the copy.
TEST_F(ExampleHostTest, SaysHowToRegisterWhenTheFilterIsNotRegistered) {
    ProcessResult run = RunHost(L" " + Quoted(GraphFixture(L"yuy2.avi")));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_NE(run.output.find("regsvr32 tessmark.ax"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace module_test
