// The settings interfaces as a host written in C sees them through tessmark.ax (c_host.c).
#include "c_host.h"
#include "module_support.h"

#include <gtest/gtest.h>

namespace {

TEST(CHostTest, DrivesTheSettingsInterfacesThroughTheirMethodTables) {
    char why[256] = {};
    EXPECT_EQ(RunCHost(module_test::BuiltModule().c_str(), why, sizeof(why)), 1) << why;
}

}  // namespace
