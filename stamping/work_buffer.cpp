/*
 * Keeps one VirtualAlloc block for frames of four bytes a pixel. A request that matches the stored
 * dimensions and format returns at once; any other gives the block up first and stores its
 * dimensions only once memory is held.
 */
#include "stamping/work_buffer.h"

#include <limits>

namespace {

constexpr std::uintptr_t kAlignment = 32;
constexpr int kAllocationAttempts = 6;

}  // namespace

void WorkBuffer::Release() {
    if (block_ != nullptr) VirtualFree(block_, 0, MEM_RELEASE);
    block_ = nullptr;
    alignedStart_ = nullptr;
    size_ = 0;
}

bool EnsureWorkBuffer(WorkBuffer& buffer, std::int32_t width, std::int32_t height, GpPixelFormat format) {
    if (buffer.block_ != nullptr && width == buffer.width_ && height == buffer.height_ &&
        format == buffer.pixelFormat_) {
        return true;
    }
    buffer.Release();
    buffer.width_ = 0;
    buffer.height_ = 0;
    buffer.pixelFormat_ = format;

    // Widened before multiplying: 30000 x 30000 pixels take 3.6e9 bytes, more than a signed 32-bit
    // product can hold.
    const std::int64_t size = std::int64_t{4} * width * height;
    // The 32 extra bytes make room for the alignment; the whole request must still be a signed 32-bit count.
    if (width <= 0 || height <= 0 || size > std::numeric_limits<std::int32_t>::max() - std::int64_t{kAlignment}) {
        return false;
    }
    for (int attempt = 0; attempt < kAllocationAttempts && buffer.block_ == nullptr; ++attempt) {
        buffer.block_ = VirtualAlloc(nullptr, static_cast<SIZE_T>(size + kAlignment), MEM_COMMIT, PAGE_READWRITE);
    }
    if (buffer.block_ == nullptr) return false;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(buffer.block_);
    // Rounds up to a multiple of 32: 0x1010 becomes 0x1020, 0x1020 stays. At most 31 bytes are
    // skipped.
    buffer.alignedStart_ = reinterpret_cast<BYTE*>((start + kAlignment - 1) & ~(kAlignment - 1));
    buffer.size_ = static_cast<std::uint32_t>(size);
    buffer.width_ = width;
    buffer.height_ = height;
    return true;
}
