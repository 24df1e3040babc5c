// The records in which stamp settings travel to and from hosts (StampPosition, DotAppearance, StampFontInfo).
// Their byte layouts bind, so they have one definition: the public header's. Its face name is the host's wide
// character (TessmarkChar); the stamps copy it unit by unit into their own char16_t fields.
#pragma once

#include "tessmark.h"
