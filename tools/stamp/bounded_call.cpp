/*
 * Runs the call on a detached thread and waits, up to the limit, on a condition variable for the
 * flag that marks its return.
 */
#include "tools/stamp/bounded_call.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Shared by the waiting thread and the call's thread, which may outlive the wait.
struct Completion {
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
};

}  // namespace

bool RunWithin(std::chrono::milliseconds limit, std::function<void()> call) {
    auto completion = std::make_shared<Completion>();
    std::thread([completion, call = std::move(call)] {
        call();
        std::lock_guard<std::mutex> guard(completion->lock);
        completion->done = true;
        completion->changed.notify_all();
    }).detach();
    std::unique_lock<std::mutex> guard(completion->lock);
    // The predicate also covers a call that finished before this wait began, whose notification
    // nobody heard, and ignores spurious wakeups.
    return completion->changed.wait_for(guard, limit, [&completion] { return completion->done; });
}
