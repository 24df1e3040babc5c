/* The C host of c_host.c, as C++ tests call it. */
#pragma once

#include <stddef.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Loads the module at the path, makes a filter and drives IStampStyle and IClockSource through their method
 * tables; 1 when every check held, else 0 with the first failure in `why`. */
int RunCHost(const wchar_t* modulePath, char* why, size_t whySize);

#ifdef __cplusplus
}
#endif
