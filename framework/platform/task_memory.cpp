#include "framework/platform/task_memory.h"

#include <atomic>

namespace {

std::atomic<int> pendingFailures{0};
std::atomic<long> allocations{0};

bool TakeFailure() {
    int remaining = pendingFailures.load();
    while (remaining != 0) {
        if (remaining < 0) return true;
        if (pendingFailures.compare_exchange_weak(remaining, remaining - 1)) return true;
    }
    return false;
}

}  // namespace

void* AllocateTaskMemory(std::size_t size) {
    ++allocations;
    if (TakeFailure()) return nullptr;
    return CoTaskMemAlloc(size);
}

void FreeTaskMemory(void* block) { CoTaskMemFree(block); }

namespace task_memory_testing {

void FailAllocations(int count) { pendingFailures = count; }
long AllocationCount() { return allocations.load(); }
void Reset() { pendingFailures = 0; }

}  // namespace task_memory_testing
