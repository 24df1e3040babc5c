// Texts in fixed fields: lengths are measured only as far as a field reaches, so a text without a terminator
// is never read past its field.
#pragma once

#include <cstddef>

// The length of a null-terminated text, or `limit` when no terminator lies in its first `limit` code units.
inline std::size_t BoundedLength(const char16_t* text, std::size_t limit) {
    std::size_t length = 0;
    while (length < limit && text[length] != u'\0') ++length;
    return length;
}

// Copies `length` code units and a terminator; the target holds at least length + 1.
inline void CopyText(char16_t* target, const char16_t* source, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) target[i] = source[i];
    target[length] = u'\0';
}
