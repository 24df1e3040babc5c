// A ClockSourceInfo record as a host fills it, for the tests of the clock and of IClockSource.
#pragma once

#include "tessmark.h"

inline ClockSourceInfo ClockSourceRecord(LONG source, const char16_t* format, LONG utc = 0) {
    ClockSourceInfo info = {};
    info.source = source;
    info.utc = utc;
    for (int i = 0; format[i] != 0; ++i) info.format[i] = static_cast<TessmarkChar>(format[i]);
    return info;
}
