// The clock's format strings: literal text with fields (%Y %y %m %d %H %I %p %M %S %f %h %%, as the public
// header lists them), checked once when set and expanded on every drawn frame.
#pragma once

#include "framework/platform/platform.h"

#include <cstddef>
#include <cstdint>

// What a clock shows, broken down. For elapsed and stream time the date fields are zero, `hour` is the hours
// modulo 24 and `totalHours` runs on; for the wall clock `totalHours` is the hour of day.
struct ClockReading {
    std::uint32_t year = 0, month = 0, day = 0;
    std::uint32_t hour = 0, minute = 0, second = 0, millisecond = 0;
    std::uint64_t totalHours = 0;
};

// A reading of a span of time, negative spans as zero.
ClockReading ReadingOfSpan(std::int64_t milliseconds);
ClockReading ReadingOfSystemTime(const SYSTEMTIME& time);

// Code units the longest expansion of a format may take; a format longer than a stamp's text is refused.
constexpr std::size_t kClockTextLimit = 259;

// S_OK for a format (null-terminated, at most `capacity` - 1 code units) that parses and whose widest
// expansion fits kClockTextLimit; date fields only where `dates` allows them. E_INVALIDARG otherwise.
HRESULT CheckClockFormat(const char16_t* format, std::size_t capacity, bool dates);

// Writes the value's decimal digits, at least `digits` of them with leading zeros, and gives the position after
// them (at most 20 code units).
char16_t* WriteDigits(char16_t* out, std::uint64_t value, int digits);

// Expands a checked format into `out`, which holds kClockTextLimit + 1 code units; gives the length written.
std::size_t ExpandClockFormat(const char16_t* format, const ClockReading& reading, char16_t* out);
