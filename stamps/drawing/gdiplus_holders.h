// Small owners for GDI+ objects, one per kind, with the verbs of framework/holders.h: reset() frees what it
// holds, detach() gives it up without freeing, attach() takes over a handle that already carries its ownership,
// and put() frees the old handle before handing out its address, so that an out parameter can never leak.
#pragma once

#include "stamps/drawing/gdiplus_api.h"

#include <utility>

// Delete is the library's operation that frees a Handle.
template <typename Handle, auto Delete>
class GdiplusHolder {
public:
    GdiplusHolder() = default;
    explicit GdiplusHolder(Handle* handle) : handle_(handle) {}
    GdiplusHolder(const GdiplusHolder&) = delete;
    GdiplusHolder& operator=(const GdiplusHolder&) = delete;
    GdiplusHolder(GdiplusHolder&& other) noexcept : handle_(other.detach()) {}
    GdiplusHolder& operator=(GdiplusHolder&& other) noexcept {
        attach(other.detach());
        return *this;
    }
    ~GdiplusHolder() { reset(); }

    Handle* get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

    void reset() {
        Handle* old = std::exchange(handle_, nullptr);
        if (old != nullptr) Delete(old);
    }
    void attach(Handle* handle) {
        reset();
        handle_ = handle;
    }
    Handle* detach() { return std::exchange(handle_, nullptr); }
    Handle** put() {
        reset();
        return &handle_;
    }

private:
    Handle* handle_ = nullptr;
};

namespace gdiplus_holders_detail {
// The library deletes a bitmap as an image and a solid fill as a brush.
inline GpStatus DisposeBitmap(GpBitmap* bitmap) { return GdipDisposeImage(bitmap); }
inline GpStatus DeleteSolidFill(GpSolidFill* brush) { return GdipDeleteBrush(brush); }
}  // namespace gdiplus_holders_detail

using BitmapHolder = GdiplusHolder<GpBitmap, gdiplus_holders_detail::DisposeBitmap>;
using GraphicsHolder = GdiplusHolder<GpGraphics, GdipDeleteGraphics>;
using BrushHolder = GdiplusHolder<GpSolidFill, gdiplus_holders_detail::DeleteSolidFill>;
using FontFamilyHolder = GdiplusHolder<GpFontFamily, GdipDeleteFontFamily>;
using FontHolder = GdiplusHolder<GpFont, GdipDeleteFont>;
using StringFormatHolder = GdiplusHolder<GpStringFormat, GdipDeleteStringFormat>;
using PathHolder = GdiplusHolder<GpPath, GdipDeletePath>;
using PenHolder = GdiplusHolder<GpPen, GdipDeletePen>;
