// Task memory: the allocator for everything handed across an interface (media type records, format blocks,
// pin identifiers). The receiver frees it with CoTaskMemFree; the framework allocates it only through here so
// that tests in both builds can make the allocations fail.
#pragma once

#include "framework/platform/platform.h"

void* AllocateTaskMemory(std::size_t size);
void FreeTaskMemory(void* block);

namespace task_memory_testing {

// The next `count` allocations fail (a negative count: every one until Reset).
void FailAllocations(int count);
// Allocations asked for so far, successful or not.
long AllocationCount();
void Reset();

}  // namespace task_memory_testing
