// A rectangle of frame pixels, right and bottom exclusive, top row first: what a stamp reports it will draw on a
// frame, and what the frame pass converts around it.
#pragma once

#include <algorithm>
#include <cstdint>

struct PixelRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    bool Empty() const { return right <= left || bottom <= top; }
    bool operator==(const PixelRect&) const = default;
};

// The rectangle of [left, right) x [top, bottom) given in 64 bits, widened by `margin` on every side and cut to
// the frame; empty when nothing of it lies on the frame.
inline PixelRect ClippedRect(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom,
                             std::int64_t margin, std::int32_t frameWidth, std::int32_t frameHeight) {
    const auto clamp = [](std::int64_t value, std::int32_t limit) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, 0, limit));
    };
    PixelRect rect{clamp(left - margin, frameWidth), clamp(top - margin, frameHeight),
                   clamp(right + margin, frameWidth), clamp(bottom + margin, frameHeight)};
    return rect.Empty() ? PixelRect{} : rect;
}

// The rectangle with its left edge moved down and its right edge up to multiples of `columns`, within the width.
inline PixelRect AlignedColumns(const PixelRect& rect, std::int32_t columns, std::int32_t frameWidth) {
    PixelRect aligned = rect;
    aligned.left = rect.left / columns * columns;
    aligned.right = std::min(frameWidth, (rect.right + columns - 1) / columns * columns);
    return aligned;
}
