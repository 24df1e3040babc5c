#include "tools/stamp/bounded_call.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

using std::chrono::milliseconds;

TEST(BoundedCallTest, ACallThatReturnsIsWaitedFor) {
    int result = 0;
    EXPECT_TRUE(RunWithin(milliseconds(5000), [&result] { result = 42; }));
    EXPECT_EQ(result, 42);
}

// A call that never returns on its own (as a splitter waiting on a damaged index): the wait ends at the limit,
// and the call is still running.
TEST(BoundedCallTest, ACallThatHangsIsGivenUpAtTheLimit) {
    struct Gate {
        std::mutex lock;
        std::condition_variable opened;
        bool open = false;
        std::atomic<bool> finished{false};
    };
    auto gate = std::make_shared<Gate>();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(RunWithin(milliseconds(100), [gate] {
        std::unique_lock<std::mutex> guard(gate->lock);
        gate->opened.wait(guard, [&gate] { return gate->open; });
        gate->finished = true;
    }));
    EXPECT_GE(std::chrono::steady_clock::now() - started, milliseconds(100));
    EXPECT_FALSE(gate->finished);
    {
        std::lock_guard<std::mutex> guard(gate->lock);
        gate->open = true;
    }
    gate->opened.notify_all();
    for (int i = 0; i < 500 && !gate->finished; ++i) std::this_thread::sleep_for(milliseconds(10));
    EXPECT_TRUE(gate->finished);
}

}  // namespace
