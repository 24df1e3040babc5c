// main() of every test executable. After each test a listener checks that every framework object the test made
// is gone again, so a leaked reference fails the test that leaked it.
#include "framework/object_model.h"
#include "framework/platform/task_memory.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include "framework/platform/host/host_platform.h"
#endif

namespace {

class ModuleObjectListener : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { countAtStart_ = ModuleObjectCount(); }

    void OnTestEnd(const testing::TestInfo&) override {
        EXPECT_EQ(ModuleObjectCount(), countAtStart_) << "a framework object outlived the test";
        task_memory_testing::Reset();
#if !defined(_WIN32)
        host_platform::ResetAll();
#endif
    }

    LONG countAtStart_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
#if defined(_WIN32)
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
#endif
    testing::UnitTest::GetInstance()->listeners().Append(new ModuleObjectListener);
    int result = RUN_ALL_TESTS();
#if defined(_WIN32)
    CoUninitialize();
#endif
    return result;
}
