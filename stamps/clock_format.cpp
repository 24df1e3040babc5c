/*
 * Checks clock formats and expands them into text. The check adds up the widest form of every
 * field, so that a format it passes can later be expanded without bounds tests; expansion
 * therefore relies on the check having run first. Both walk the format the same way, and the
 * values come from a reading built from a time span or a system time.
 */
#include "stamps/clock_format.h"

#include "stamps/bounded_text.h"

namespace {

// A REFERENCE_TIME in milliseconds reaches about 2.6e9 hours: ten digits.
constexpr std::size_t kTotalHoursDigits = 10;

// The widest expansion of a field, 0 for a field that does not exist.
std::size_t FieldWidth(char16_t field, bool dates) {
    // The widths must cover what WriteField puts out for the same field, or the check would pass
    // texts that overrun the buffer. Zero doubles as the refusal, which is how date fields are
    // turned down where dates are not allowed.
    switch (field) {
        case u'Y':
            return dates ? 4 : 0;
        case u'y':
        case u'm':
        case u'd':
            return dates ? 2 : 0;
        case u'H':
        case u'I':
        case u'p':
        case u'M':
        case u'S':
            return 2;
        case u'f':
            return 3;
        case u'h':
            return kTotalHoursDigits;
        case u'%':
            return 1;
        default:
            return 0;
    }
}

char16_t* WriteField(char16_t* out, char16_t field, const ClockReading& reading) {
    switch (field) {
        case u'Y':
            return WriteDigits(out, reading.year % 10000, 4);
        case u'y':
            return WriteDigits(out, reading.year % 100, 2);
        case u'm':
            return WriteDigits(out, reading.month, 2);
        case u'd':
            return WriteDigits(out, reading.day, 2);
        case u'H':
            return WriteDigits(out, reading.hour, 2);
        case u'I':
            // Twelve-hour form: hours 0 and 12 both give 12, and 13 gives 01.
            return WriteDigits(out, reading.hour % 12 == 0 ? 12 : reading.hour % 12, 2);
        case u'p':
            *out++ = reading.hour < 12 ? u'A' : u'P';
            *out++ = u'M';
            return out;
        case u'M':
            return WriteDigits(out, reading.minute, 2);
        case u'S':
            return WriteDigits(out, reading.second, 2);
        case u'f':
            return WriteDigits(out, reading.millisecond, 3);
        case u'h':
            // Two is only the minimum: 5 gives 05, 123 gives 123.
            return WriteDigits(out, reading.totalHours, 2);
        default:  // %%
            *out++ = u'%';
            return out;
    }
}

}  // namespace

char16_t* WriteDigits(char16_t* out, std::uint64_t value, int digits) {
    // The largest 64-bit value has 20 digits. They come out lowest first, so 7 in three digits is
    // stored as 7, 0, 0 and copied backwards as 007.
    char16_t reversed[20];
    int count = 0;
    do {
        reversed[count++] = static_cast<char16_t>(u'0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count < digits) reversed[count++] = u'0';
    while (count > 0) *out++ = reversed[--count];
    return out;
}

ClockReading ReadingOfSpan(std::int64_t milliseconds) {
    // Tested before the cast, which would turn a negative span into a huge one. For example,
    // 90061001 ms gives 25 total hours, hour 1, minute 1, second 1 and millisecond 1.
    const std::uint64_t span = milliseconds < 0 ? 0 : static_cast<std::uint64_t>(milliseconds);
    ClockReading reading;
    reading.millisecond = static_cast<std::uint32_t>(span % 1000);
    const std::uint64_t seconds = span / 1000;
    reading.second = static_cast<std::uint32_t>(seconds % 60);
    reading.minute = static_cast<std::uint32_t>(seconds / 60 % 60);
    reading.totalHours = seconds / 3600;
    reading.hour = static_cast<std::uint32_t>(reading.totalHours % 24);
    return reading;
}

ClockReading ReadingOfSystemTime(const SYSTEMTIME& time) {
    ClockReading reading;
    reading.year = time.wYear;
    reading.month = time.wMonth;
    reading.day = time.wDay;
    reading.hour = time.wHour;
    reading.minute = time.wMinute;
    reading.second = time.wSecond;
    reading.millisecond = time.wMilliseconds;
    reading.totalHours = time.wHour;
    return reading;
}

HRESULT CheckClockFormat(const char16_t* format, std::size_t capacity, bool dates) {
    if (format == nullptr) return E_INVALIDARG;
    const std::size_t length = BoundedLength(format, capacity);
    // A length equal to the capacity means that no terminator was found.
    if (length >= capacity) return E_INVALIDARG;
    // For example, "%H:%M" counts 2 + 1 + 2 = 5.
    std::size_t widest = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (format[i] != u'%') {
            ++widest;
            continue;
        }
        if (++i == length) return E_INVALIDARG;  // a lone % at the end
        const std::size_t width = FieldWidth(format[i], dates);
        if (width == 0) return E_INVALIDARG;
        widest += width;
    }
    return widest <= kClockTextLimit ? S_OK : E_INVALIDARG;
}

std::size_t ExpandClockFormat(const char16_t* format, const ClockReading& reading, char16_t* out) {
    char16_t* position = out;
    for (std::size_t i = 0; format[i] != u'\0'; ++i) {
        // A % right before the terminator is copied as it stands, so the index never steps past
        // the end.
        if (format[i] == u'%' && format[i + 1] != u'\0') {
            position = WriteField(position, format[++i], reading);
        } else {
            *position++ = format[i];
        }
    }
    *position = u'\0';
    return static_cast<std::size_t>(position - out);
}
