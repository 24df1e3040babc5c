// Our declarations of the GDI+ flat API operations the stamps and the frame pass call, in the platform's calling
// convention and argument layout. Nothing here comes from the toolchain's GDI+ headers; a translation unit that
// includes this file must not include them too.
//
// win32: resolved by gdiplus.dll through its import library.
// host:  resolved by the replacement in stamps/drawing/host, which records the calls and fills simple shapes.
#pragma once

#include "framework/platform/platform.h"

#include <cstdint>

#if defined(_WIN32)
#define TESSMARK_GDIPLUS_API __stdcall
#else
#define TESSMARK_GDIPLUS_API
#endif

// Handles. The library hands out pointers to its own objects; these empty types only give them distinct names
// (and the library's own derivations, bitmap from image and solid fill from brush) so that a handle of one kind
// cannot be passed where another is expected. No object of these types is ever made by our code on win32.
struct GpImage {};
struct GpBitmap : GpImage {};
struct GpGraphics {};
struct GpBrush {};
struct GpSolidFill : GpBrush {};
struct GpFontCollection {};
struct GpFontFamily {};
struct GpFont {};
struct GpStringFormat {};
struct GpPath {};
struct GpPen {};

using GpStatus = std::int32_t;
using GpArgb = std::uint32_t;
using GpPixelFormat = std::int32_t;

constexpr GpStatus kGpOk = 0;
constexpr GpStatus kGpGenericError = 1;
constexpr GpStatus kGpInvalidParameter = 2;
constexpr GpStatus kGpOutOfMemory = 3;
constexpr GpStatus kGpFontFamilyNotFound = 14;

constexpr GpPixelFormat kPixelFormat24bppRGB = 0x21808;
constexpr GpPixelFormat kPixelFormat32bppARGB = 0x26200A;

constexpr std::int32_t kUnitPixel = 2;
constexpr std::int32_t kUnitPoint = 3;

constexpr std::int32_t kFontStyleRegular = 0;

constexpr std::int32_t kTextRenderingHintAntiAlias = 4;

constexpr std::int32_t kFlushIntentionSync = 1;

constexpr std::int32_t kStringAlignmentNear = 0;
constexpr std::int32_t kStringAlignmentCenter = 1;
constexpr std::int32_t kStringAlignmentFar = 2;

constexpr std::int32_t kFillModeAlternate = 0;
constexpr std::int32_t kLineJoinRound = 2;

// The layout rectangle of GdipDrawString, in pixels of the surface.
struct GpRectF {
    float x;
    float y;
    float width;
    float height;
};

// GdiplusStartup's input record, version 1; the output record is never asked for.
struct GpStartupInput {
    std::uint32_t version;
    void* debugEventCallback;
    BOOL suppressBackgroundThread;
    BOOL suppressExternalCodecs;
};

extern "C" {

GpStatus TESSMARK_GDIPLUS_API GdiplusStartup(ULONG_PTR* token, const GpStartupInput* input, void* output);
void TESSMARK_GDIPLUS_API GdiplusShutdown(ULONG_PTR token);

GpStatus TESSMARK_GDIPLUS_API GdipCreateBitmapFromScan0(INT width, INT height, INT stride, GpPixelFormat format,
                                                        BYTE* scan0, GpBitmap** bitmap);
GpStatus TESSMARK_GDIPLUS_API GdipDisposeImage(GpImage* image);
GpStatus TESSMARK_GDIPLUS_API GdipGetImageGraphicsContext(GpImage* image, GpGraphics** graphics);
GpStatus TESSMARK_GDIPLUS_API GdipDeleteGraphics(GpGraphics* graphics);
GpStatus TESSMARK_GDIPLUS_API GdipSetTextRenderingHint(GpGraphics* graphics, std::int32_t hint);
GpStatus TESSMARK_GDIPLUS_API GdipFlush(GpGraphics* graphics, std::int32_t intention);

GpStatus TESSMARK_GDIPLUS_API GdipCreateSolidFill(GpArgb colour, GpSolidFill** brush);
GpStatus TESSMARK_GDIPLUS_API GdipDeleteBrush(GpBrush* brush);
GpStatus TESSMARK_GDIPLUS_API GdipFillEllipseI(GpGraphics* graphics, GpBrush* brush, INT x, INT y, INT width,
                                               INT height);

GpStatus TESSMARK_GDIPLUS_API GdipCreateFontFamilyFromName(const WCHAR* name, GpFontCollection* collection,
                                                           GpFontFamily** family);
GpStatus TESSMARK_GDIPLUS_API GdipGetGenericFontFamilySansSerif(GpFontFamily** family);
GpStatus TESSMARK_GDIPLUS_API GdipDeleteFontFamily(GpFontFamily* family);
GpStatus TESSMARK_GDIPLUS_API GdipCreateFont(const GpFontFamily* family, float size, INT style, std::int32_t unit,
                                             GpFont** font);
GpStatus TESSMARK_GDIPLUS_API GdipCloneFont(GpFont* font, GpFont** clone);
GpStatus TESSMARK_GDIPLUS_API GdipDeleteFont(GpFont* font);

GpStatus TESSMARK_GDIPLUS_API GdipCreateStringFormat(INT flags, WORD language, GpStringFormat** format);
GpStatus TESSMARK_GDIPLUS_API GdipSetStringFormatAlign(GpStringFormat* format, std::int32_t alignment);
GpStatus TESSMARK_GDIPLUS_API GdipDeleteStringFormat(GpStringFormat* format);
GpStatus TESSMARK_GDIPLUS_API GdipDrawString(GpGraphics* graphics, const WCHAR* text, INT length, const GpFont* font,
                                             const GpRectF* layout, const GpStringFormat* format, const GpBrush* brush);
GpStatus TESSMARK_GDIPLUS_API GdipMeasureString(GpGraphics* graphics, const WCHAR* text, INT length, const GpFont* font,
                                                const GpRectF* layout, const GpStringFormat* format, GpRectF* box,
                                                INT* codepointsFitted, INT* linesFilled);

GpStatus TESSMARK_GDIPLUS_API GdipGetFamily(GpFont* font, GpFontFamily** family);
GpStatus TESSMARK_GDIPLUS_API GdipGetDpiY(GpGraphics* graphics, float* dpi);
GpStatus TESSMARK_GDIPLUS_API GdipFillRectangle(GpGraphics* graphics, GpBrush* brush, float x, float y, float width,
                                                float height);

GpStatus TESSMARK_GDIPLUS_API GdipCreatePath(std::int32_t fillMode, GpPath** path);
GpStatus TESSMARK_GDIPLUS_API GdipDeletePath(GpPath* path);
GpStatus TESSMARK_GDIPLUS_API GdipAddPathString(GpPath* path, const WCHAR* text, INT length, const GpFontFamily* family,
                                                INT style, float emSize, const GpRectF* layout,
                                                const GpStringFormat* format);
GpStatus TESSMARK_GDIPLUS_API GdipFillPath(GpGraphics* graphics, GpBrush* brush, GpPath* path);
GpStatus TESSMARK_GDIPLUS_API GdipDrawPath(GpGraphics* graphics, GpPen* pen, GpPath* path);

GpStatus TESSMARK_GDIPLUS_API GdipCreatePen1(GpArgb colour, float width, std::int32_t unit, GpPen** pen);
GpStatus TESSMARK_GDIPLUS_API GdipDeletePen(GpPen* pen);
GpStatus TESSMARK_GDIPLUS_API GdipSetPenLineJoin(GpPen* pen, std::int32_t join);

}  // extern "C"
