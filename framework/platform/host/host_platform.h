// The host build's stand-in for the Windows types and services that the system uses.
//
// Only what the system calls is here. Every service keeps 32-bit semantics where the records or results bind
// (HRESULT, LONG, ULONG, DWORD), and the services tests need to steer have hooks in namespace host_platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using BOOL = std::int32_t;
using INT = std::int32_t;
using UINT = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using HRESULT = std::int32_t;
using LONG_PTR = std::intptr_t;
using DWORD_PTR = std::uintptr_t;
using UINT_PTR = std::uintptr_t;
using ULONG_PTR = std::uintptr_t;
using SIZE_T = std::size_t;
using LPVOID = void*;
using WCHAR = char16_t;
using LPWSTR = char16_t*;
using LPCWSTR = const char16_t*;
using LPOLESTR = char16_t*;
using LPCOLESTR = const char16_t*;

#define STDMETHODCALLTYPE
#define WINAPI
#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)

constexpr HRESULT MakeHostResult(std::uint32_t value) { return static_cast<HRESULT>(value); }
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = MakeHostResult(0x80004001);
constexpr HRESULT E_NOINTERFACE = MakeHostResult(0x80004002);
constexpr HRESULT E_POINTER = MakeHostResult(0x80004003);
constexpr HRESULT E_FAIL = MakeHostResult(0x80004005);
constexpr HRESULT E_UNEXPECTED = MakeHostResult(0x8000FFFF);
constexpr HRESULT E_OUTOFMEMORY = MakeHostResult(0x8007000E);
constexpr HRESULT E_INVALIDARG = MakeHostResult(0x80070057);
constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHostResult(0x80040110);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHostResult(0x80040111);
constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHostResult(0x80040154);

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

bool operator==(const GUID& a, const GUID& b);
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
inline bool IsEqualGUID(const GUID& a, const GUID& b) { return a == b; }

constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID IID_IPersist = {0x0000010C, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

struct IUnknown {
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;
};

struct IClassFactory : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) = 0;
    virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) = 0;
};

struct IPersist : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetClassID(CLSID* classId) = 0;
};

// Opaque to the system: named in interface declarations only.
struct IMoniker;
struct IBindCtx;
struct IEnumMoniker;

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

// Critical sections: re-entrant for the owning thread, as on the platform.
struct CRITICAL_SECTION {
    std::recursive_mutex mutex;
};
void InitializeCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);

LONG InterlockedIncrement(LONG volatile* value);
LONG InterlockedDecrement(LONG volatile* value);

void* CoTaskMemAlloc(SIZE_T size);
void CoTaskMemFree(void* block);

constexpr DWORD MEM_COMMIT = 0x1000;
constexpr DWORD MEM_RELEASE = 0x8000;
constexpr DWORD PAGE_READWRITE = 0x04;
void* VirtualAlloc(void* address, SIZE_T size, DWORD allocationType, DWORD protect);
BOOL VirtualFree(void* address, SIZE_T size, DWORD freeType);

DWORD GetTickCount();
void GetLocalTime(SYSTEMTIME* time);
void GetSystemTime(SYSTEMTIME* time);  // UTC

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
HRESULT CoCreateInstance(REFCLSID classId, IUnknown* outer, DWORD context, REFIID iid, void** out);

// Hooks for tests. Each returns the service to its default when the test is done with it (see the Scoped forms).
namespace host_platform {

// VirtualAlloc: the next `count` committing calls fail (a fault point, as CoCreateInstance is: see
// framework/platform/fault_points.h). Calls are counted, with the size of the latest.
void FailVirtualAllocs(int count);
long VirtualAllocCount();
SIZE_T LastVirtualAllocSize();

// Tick count, local time and UTC as the system sees them.
void SetTickCount(DWORD ticks);
void SetLocalTime(const SYSTEMTIME& time);
void SetUtcTime(const SYSTEMTIME& time);

// The class table behind CoCreateInstance: a creator gets (outer, iid, out) as the class factory's
// CreateInstance would.
using ClassCreator = std::function<HRESULT(IUnknown* outer, REFIID iid, void** out)>;
void RegisterClass(REFCLSID classId, ClassCreator creator);
void UnregisterClass(REFCLSID classId);

// Puts every hook here back to its default: no failures (no fault point planned to fail), empty class table, default
// ticks and time, and the module services and registry of the files below as they start.
void ResetAll();

}  // namespace host_platform

// The services of an in-process server: module, COM initialisation, registry.
#include "framework/platform/host/host_module.h"
#include "framework/platform/host/host_registry.h"
