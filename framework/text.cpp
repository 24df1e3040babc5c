/*
 * Measures, copies and duplicates zero-terminated UTF-16 texts; ReturnTextCopy gets its block from
 * DuplicateText, which sizes it with TextLength.
 */
#include "framework/text.h"

#include <cstring>

std::size_t TextLength(const char16_t* text) {
    std::size_t length = 0;
    while (text[length] != u'\0') ++length;
    return length;
}

void CopyTextLimited(char16_t* target, const char16_t* source, std::size_t capacity) {
    if (capacity == 0) return;
    std::size_t copied = 0;
    if (source != nullptr) {
        // One unit stays reserved for the terminator: with capacity 4, "Hello" is stored as "Hel"
        // plus the zero.
        while (copied + 1 < capacity && source[copied] != u'\0') {
            target[copied] = source[copied];
            ++copied;
        }
    }
    target[copied] = u'\0';
}

TaskMemPtr<char16_t> DuplicateText(const char16_t* text) {
    if (text == nullptr) return {};
    // Counted in bytes with the terminator: "In" needs (2 + 1) * 2 = 6.
    std::size_t bytes = (TextLength(text) + 1) * sizeof(char16_t);
    TaskMemPtr<char16_t> copy(static_cast<char16_t*>(AllocateTaskMemory(bytes)));
    if (copy) std::memcpy(copy.get(), text, bytes);
    return copy;
}

HRESULT ReturnTextCopy(const char16_t* text, char16_t** out) {
    if (out == nullptr) return E_POINTER;
    TaskMemPtr<char16_t> copy = DuplicateText(text);
    *out = copy.detach();
    // A null text also ends as E_OUTOFMEMORY, because DuplicateText returns empty for it.
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}
