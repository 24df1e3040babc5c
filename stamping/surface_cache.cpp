/*
 * Looks for a surface made over exactly the memory, layout and dimensions asked for, and otherwise
 * rebuilds one slot of a small fixed array, taken in rotation.
 */
#include "stamping/surface_cache.h"

DrawingSurface& SurfaceCache::SurfaceOver(const SurfaceMemory& memory, std::int32_t width, std::int32_t height) {
    Entry* chosen = nullptr;
    for (Entry& entry : entries_) {
        // Clear leaves the old key in the entry, so a match also needs a surface present.
        if (entry.surface && entry.memory.firstRow == memory.firstRow && entry.memory.stride == memory.stride &&
            entry.memory.format == memory.format && entry.width == width && entry.height == height) {
            chosen = &entry;
        }
    }
    // One that could not be made is tried again on every frame.
    if (chosen != nullptr && chosen->surface->Graphics() != nullptr) return *chosen->surface;
    if (chosen == nullptr) {
        chosen = &entries_[nextVictim_];
        nextVictim_ = (nextVictim_ + 1) % kEntries;
    }
    // References handed out earlier for this slot end here.
    chosen->surface.reset();
    chosen->memory = memory;
    chosen->width = width;
    chosen->height = height;
    chosen->surface.emplace(width, height, memory.stride, memory.format, memory.firstRow);
    return *chosen->surface;
}

void SurfaceCache::Clear() {
    for (Entry& entry : entries_) entry.surface.reset();
}
