// Zero-terminated UTF-16 texts as the framework keeps and hands them out: names owned by filters and pins, and
// identifiers handed across an interface in task memory.
#pragma once

#include "framework/holders.h"
#include "framework/platform/platform.h"

#include <cstddef>

std::size_t TextLength(const char16_t* text);

// The platform's lstrcpynW: at most capacity - 1 code units and a terminator; a null source gives "".
void CopyTextLimited(char16_t* target, const char16_t* source, std::size_t capacity);

// An owned copy in task memory with its terminator; empty for a null text or when the allocation fails.
TaskMemPtr<char16_t> DuplicateText(const char16_t* text);

// Hands out a task-memory copy that the caller frees: E_POINTER for a null out, E_OUTOFMEMORY.
HRESULT ReturnTextCopy(const char16_t* text, char16_t** out);
