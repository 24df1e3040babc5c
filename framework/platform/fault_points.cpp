/*
 * Decides, for each request that reaches a failure point, whether it is to fail. FaultPointFails
 * counts the point, compares its overall number with the one planned by FailNth, and otherwise
 * consults the countdown of its kind, set by FailNext. The state is kept in atomics, so points may
 * be reached from several threads without a lock.
 */
#include "framework/platform/fault_points.h"

#include <array>
#include <atomic>

namespace {

struct Countdown {
    std::atomic<int> skipped{0};
    std::atomic<int> failures{0};
    std::atomic<long> reached{0};
};

std::array<Countdown, kFaultPointKinds> countdowns;
std::atomic<long> reached{0};
std::atomic<long> failingPoint{0};
std::atomic<int> failedKind{-1};

// Takes one from a positive count; false when it is already 0 (or negative).
bool TakeOne(std::atomic<int>& count) {
    int remaining = count.load();
    while (remaining > 0) {
        // A failed exchange reloads remaining, so the loop tests the fresh value and two threads
        // cannot both take the last one.
        if (count.compare_exchange_weak(remaining, remaining - 1)) return true;
    }
    return false;
}

bool CountdownFails(Countdown& countdown) {
    // With failures 2 and skipped 1, four calls pass, fail, fail and pass. A negative count is
    // never used up.
    if (TakeOne(countdown.skipped)) return false;
    if (countdown.failures.load() < 0) return true;
    return TakeOne(countdown.failures);
}

}  // namespace

bool FaultPointFails(FaultPoint kind) {
    Countdown& countdown = countdowns[static_cast<int>(kind)];
    ++countdown.reached;
    const long point = ++reached;
    // Numbering starts at 1, so a failingPoint of 0 matches nothing. A match returns before the
    // countdown, which therefore loses nothing.
    if (point == failingPoint.load()) {
        failedKind = static_cast<int>(kind);
        return true;
    }
    return CountdownFails(countdown);
}

namespace fault_points {

void FailNth(long n) {
    reached = 0;
    for (Countdown& countdown : countdowns) countdown.reached = 0;
    // Countdowns planned with FailNext stay in force; only Reset clears them too.
    failingPoint = n;
    failedKind = -1;
}

std::optional<FaultPoint> FailedKind() {
    const int kind = failedKind.load();
    if (kind < 0) return std::nullopt;
    return static_cast<FaultPoint>(kind);
}

const char* Name(FaultPoint kind) {
    // Indexed by the enum value, so the order must follow FaultPoint; a kind added there without a
    // name here would yield null.
    static const char* const names[kFaultPointKinds] = {"task memory",      "object",
                                                        "virtual memory",   "COM creation",
                                                        "GDI+ startup",     "GDI+ bitmap",
                                                        "GDI+ graphics",    "GDI+ brush",
                                                        "GDI+ font family", "GDI+ generic font family",
                                                        "GDI+ font",        "GDI+ string format",
                                                        "GDI+ path",        "GDI+ pen",
                                                        "registry read",    "registry write"};
    return names[static_cast<int>(kind)];
}

long Reached() { return reached.load(); }

long Reached(FaultPoint kind) { return countdowns[static_cast<int>(kind)].reached.load(); }

void FailNext(FaultPoint kind, int count, int skipped) {
    Countdown& countdown = countdowns[static_cast<int>(kind)];
    countdown.failures = count;
    countdown.skipped = skipped;
}

void Reset() {
    FailNth(0);
    for (Countdown& countdown : countdowns) {
        countdown.failures = 0;
        countdown.skipped = 0;
    }
}

}  // namespace fault_points
