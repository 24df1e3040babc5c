/*
 * Forwards to the COM task allocator, first asking a fault point whether this request must fail,
 * so a forced failure reaches callers as the usual null.
 */
#include "framework/platform/task_memory.h"

#include "framework/platform/fault_points.h"

void* AllocateTaskMemory(std::size_t size) {
    if (FaultPointFails(FaultPoint::kTaskMemory)) return nullptr;
    return CoTaskMemAlloc(size);
}

void FreeTaskMemory(void* block) { CoTaskMemFree(block); }

namespace task_memory_testing {

void FailAllocations(int count) { fault_points::FailNext(FaultPoint::kTaskMemory, count); }
long AllocationCount() { return fault_points::Reached(FaultPoint::kTaskMemory); }
void Reset() { fault_points::Reset(); }

}  // namespace task_memory_testing
