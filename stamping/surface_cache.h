// Drawing surfaces kept from frame to frame: a frame's bitmap and graphics are made once for each piece of memory
// the pass draws on (the work buffer, or each of the few buffers an allocator cycles through) and reused while the
// memory and its dimensions stay the same, instead of twice a frame.
//
// A surface over memory that has since been freed is never drawn on: only a request for exactly that memory, with
// the same dimensions, finds it again, and then the memory is the caller's frame once more.
#pragma once

#include "stamping/formats/frame_formats.h"
#include "stamps/drawing/drawing_surface.h"

#include <array>
#include <cstdint>
#include <optional>

class SurfaceCache {
public:
    // The surface over that memory, made when none is kept for it (replacing the one least recently made).
    DrawingSurface& SurfaceOver(const SurfaceMemory& memory, std::int32_t width, std::int32_t height);
    // Releases every kept surface; due before the drawing library's session ends.
    void Clear();

private:
    struct Entry {
        SurfaceMemory memory;
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::optional<DrawingSurface> surface;
    };
    // Allocators hand a filter a few buffers in turn; one more holds the work buffer.
    static constexpr std::size_t kEntries = 4;
    std::array<Entry, kEntries> entries_;
    std::size_t nextVictim_ = 0;
};
