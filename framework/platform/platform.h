// The platform's basic types and services, the same names in both builds.
//
// win32: the toolchain's Windows headers and the system DLLs.
// host:  a minimal replacement of our own (framework/platform/host), so that the same sources build natively and
//        tests can steer the services that matter (task memory failures, ticks, local time, class table).
#pragma once

#if defined(_WIN32)
#include <windows.h>
#include <objbase.h>
#else
#include "framework/platform/host/host_platform.h"
#endif

#include <cstddef>
#include <cstdint>

// Texts are UTF-16 in both builds. The toolchain's wide character is 16 bits on win32, so the two are the same
// bytes; the casts below are the only place where the two spellings meet.
#if defined(_WIN32)
static_assert(sizeof(wchar_t) == sizeof(char16_t));
inline const wchar_t* AsPlatformText(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }
inline wchar_t* AsPlatformText(char16_t* text) { return reinterpret_cast<wchar_t*>(text); }
#else
inline const char16_t* AsPlatformText(const char16_t* text) { return text; }
inline char16_t* AsPlatformText(char16_t* text) { return text; }
#endif
