// Texts in fixed fields: lengths are measured only as far as a field reaches, so a text without a terminator
// is never read past its field. Code units are copied one by one, so the host's wide character and our char16_t
// meet without a pointer cast.
#pragma once

#include <cstddef>

// The length of a null-terminated text, or `limit` when no terminator lies in its first `limit` code units.
template <typename Unit>
std::size_t BoundedLength(const Unit* text, std::size_t limit) {
    std::size_t length = 0;
    while (length < limit && text[length] != Unit{0}) ++length;
    return length;
}

// Copies `length` code units and a terminator; the target holds at least length + 1.
template <typename Target, typename Source>
void CopyText(Target* target, const Source* source, std::size_t length) {
    static_assert(sizeof(Target) == 2 && sizeof(Source) == 2, "UTF-16 code units");
    for (std::size_t i = 0; i < length; ++i) target[i] = static_cast<Target>(source[i]);
    target[length] = Target{0};
}
