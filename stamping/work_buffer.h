// The YUY2 path's scratch frame: a committed VirtualAlloc block with its start aligned to 32 bytes for the packed
// pixel conversions, kept from frame to frame while the frame size stays the same.
#pragma once

#include "framework/platform/platform.h"
#include "stamps/drawing/gdiplus_api.h"

#include <cstdint>

class WorkBuffer {
public:
    WorkBuffer() = default;
    WorkBuffer(const WorkBuffer&) = delete;
    WorkBuffer& operator=(const WorkBuffer&) = delete;
    ~WorkBuffer() { Release(); }

    // Null when there is no block.
    BYTE* AlignedStart() const { return alignedStart_; }
    // Usable bytes from the aligned start; 0 when there is no block.
    std::uint32_t Size() const { return size_; }
    // The dimensions the block was made for; width and height are 0 after a failed allocation.
    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }
    GpPixelFormat PixelFormat() const { return pixelFormat_; }

    // Gives the block back (VirtualFree, MEM_RELEASE); the dimensions stay as they were.
    void Release();

private:
    friend bool EnsureWorkBuffer(WorkBuffer& buffer, std::int32_t width, std::int32_t height, GpPixelFormat format);

    void* block_ = nullptr;  // owned: from VirtualAlloc
    BYTE* alignedStart_ = nullptr;
    std::uint32_t size_ = 0;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    GpPixelFormat pixelFormat_ = 0;
};

// True when the buffer holds memory for a frame of 4 x width x height bytes. Dimensions equal to the stored ones
// reuse the block held without allocating; others release it and make a new one, trying VirtualAlloc up to six
// times. After a failure the stored width and height are 0, so the next frame tries again. A size that does not fit
// a signed 32-bit count fails without an allocation.
bool EnsureWorkBuffer(WorkBuffer& buffer, std::int32_t width, std::int32_t height, GpPixelFormat format);
