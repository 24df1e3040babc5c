/*
 * Implements the locks, memory, clock and class creation that the framework expects of the
 * platform, on top of the standard library. Clock readings are fixed values that change only when
 * a test sets them, and CoCreateInstance finds its classes in a table filled through
 * RegisterClass. VirtualAlloc and CoCreateInstance ask FaultPointFails before they go ahead.
 * HookLock guards the two times and the class table; the other state is atomic.
 */
#include "framework/platform/host/host_platform.h"

#include "framework/platform/fault_points.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace {

struct GuidLess {
    // The map needs only a consistent strict order, so comparing bytes will do even though it is
    // not the numeric order of the fields.
    bool operator()(const GUID& a, const GUID& b) const { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }
};

// One lock for the hooks' state: tests set hooks from one thread while framework threads read them.
std::mutex& HookLock() {
    static std::mutex lock;
    return lock;
}

std::atomic<long> virtualAllocCalls{0};
std::atomic<SIZE_T> lastVirtualAllocSize{0};

constexpr DWORD kDefaultTicks = 1000;
// SYSTEMTIME puts the weekday before the day of the month: 6 is Saturday, counted from Sunday as
// 0, and 4 is the day.
constexpr SYSTEMTIME kDefaultLocalTime = {2009, 7, 6, 4, 14, 5, 9, 0};
std::atomic<DWORD> tickCount{kDefaultTicks};
// Two hours behind the local time, as in a summer east of Greenwich.
constexpr SYSTEMTIME kDefaultUtcTime = {2009, 7, 6, 4, 12, 5, 9, 0};
SYSTEMTIME localTime = kDefaultLocalTime;
SYSTEMTIME utcTime = kDefaultUtcTime;

std::map<GUID, host_platform::ClassCreator, GuidLess>& ClassTable() {
    static std::map<GUID, host_platform::ClassCreator, GuidLess> table;
    return table;
}

}  // namespace

bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

// Nothing to do in these two: the mutex is a member and lives and dies with the section.
void InitializeCriticalSection(CRITICAL_SECTION*) {}
void DeleteCriticalSection(CRITICAL_SECTION*) {}
void EnterCriticalSection(CRITICAL_SECTION* section) { section->mutex.lock(); }
void LeaveCriticalSection(CRITICAL_SECTION* section) { section->mutex.unlock(); }

// Both return the new value, so a reference count can be tested for 0 without a second read.
LONG InterlockedIncrement(LONG volatile* value) { return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedDecrement(LONG volatile* value) { return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST); }

// malloc(0) may return null, which a caller would take for a lack of memory, so an empty request
// gets one byte.
void* CoTaskMemAlloc(SIZE_T size) { return std::malloc(size == 0 ? 1 : size); }

void CoTaskMemFree(void* block) { std::free(block); }

void* VirtualAlloc(void*, SIZE_T size, DWORD allocationType, DWORD) {
    // Counted and recorded before the checks, so refused calls show up as well.
    ++virtualAllocCalls;
    lastVirtualAllocSize = size;
    // Only requests that commit memory are served; reserving alone gives null. These calls return
    // before the failure point and so use up no planned failure.
    if ((allocationType & MEM_COMMIT) == 0 || size == 0) return nullptr;
    if (FaultPointFails(FaultPoint::kVirtualMemory)) return nullptr;
    return std::calloc(1, size);  // committed pages read as zero
}

BOOL VirtualFree(void* address, SIZE_T size, DWORD freeType) {
    // As on the platform, MEM_RELEASE frees a whole allocation and demands a size of 0.
    if (freeType != MEM_RELEASE || size != 0 || address == nullptr) return FALSE;
    std::free(address);
    return TRUE;
}

DWORD GetTickCount() { return tickCount.load(); }

void GetLocalTime(SYSTEMTIME* time) {
    std::lock_guard<std::mutex> guard(HookLock());
    *time = localTime;
}

void GetSystemTime(SYSTEMTIME* time) {
    std::lock_guard<std::mutex> guard(HookLock());
    *time = utcTime;
}

HRESULT CoCreateInstance(REFCLSID classId, IUnknown* outer, DWORD, REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // Asked before the lookup, so a planned failure also strikes for a class that is not
    // registered.
    if (FaultPointFails(FaultPoint::kComCreation)) return E_OUTOFMEMORY;
    host_platform::ClassCreator creator;
    {
        std::lock_guard<std::mutex> guard(HookLock());
        auto found = ClassTable().find(classId);
        if (found == ClassTable().end()) return REGDB_E_CLASSNOTREG;
        // The creator is copied and then called outside the lock: it may itself create objects or
        // read the time without deadlock, and unregistering the class meanwhile does not destroy
        // the copy in use.
        creator = found->second;
    }
    return creator(outer, iid, out);
}

namespace host_platform {

void FailVirtualAllocs(int count) { fault_points::FailNext(FaultPoint::kVirtualMemory, count); }
long VirtualAllocCount() { return virtualAllocCalls.load(); }
SIZE_T LastVirtualAllocSize() { return lastVirtualAllocSize.load(); }

void SetTickCount(DWORD ticks) { tickCount = ticks; }

void SetLocalTime(const SYSTEMTIME& time) {
    std::lock_guard<std::mutex> guard(HookLock());
    localTime = time;
}

void SetUtcTime(const SYSTEMTIME& time) {
    std::lock_guard<std::mutex> guard(HookLock());
    utcTime = time;
}

void RegisterClass(REFCLSID classId, ClassCreator creator) {
    std::lock_guard<std::mutex> guard(HookLock());
    // Replaces an earlier creator of the same class.
    ClassTable()[classId] = std::move(creator);
}

void UnregisterClass(REFCLSID classId) {
    std::lock_guard<std::mutex> guard(HookLock());
    ClassTable().erase(classId);
}

// The VirtualAlloc count and last size carry on across a reset, so tests should compare them with
// a value read beforehand.
void ResetAll() {
    ResetModule();
    ResetRegistry();
    fault_points::Reset();
    tickCount = kDefaultTicks;
    std::lock_guard<std::mutex> guard(HookLock());
    localTime = kDefaultLocalTime;
    utcTime = kDefaultUtcTime;
    ClassTable().clear();
}

}  // namespace host_platform
