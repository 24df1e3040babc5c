// Test hooks of the host build's GDI+ replacement (host_gdiplus.cpp).
//
// The replacement implements the flat API operations of stamps/drawing/gdiplus_api.h with the same names and
// signatures. It records what it is asked to do, checks handles (a handle it did not make, or one already freed,
// is refused and noted as a violation), and fills simple shapes into the bitmap memory so that frame tests can
// see pixels change: an ellipse as the pixels whose centres lie inside the inscribed ellipse, a text as a filled
// box of half an em per code unit by one em, placed by the string format's alignment. Paths hold such text
// boxes: filling one fills its boxes, drawing one with a pen fills a band of the pen's width centred on each
// box's edges. Colours are blended over what is there by their alpha. 24bpp RGB (any stride sign) and 32bpp ARGB
// bitmaps are drawn into.
#pragma once

#include "stamps/drawing/gdiplus_api.h"

#include <string>
#include <vector>

namespace host_gdiplus {

enum class Kind { Bitmap, Graphics, Brush, FontFamily, GenericFontFamily, Font, StringFormat, Path, Pen };

struct EllipseCall {
    INT x, y, width, height;
    GpArgb colour;
};

struct StringCall {
    std::u16string text;
    GpRectF layout;
    std::int32_t alignment;      // of the format; -1 when drawn without one
    std::int32_t renderingHint;  // of the graphics at the time of drawing
    std::u16string family;       // of the font
    float size;
    std::int32_t style;
    std::int32_t unit;
    GpArgb colour;  // of the brush
};

// Back to the start: no live objects, empty records, every family installed, no failures. The generic
// sans-serif family is a static object of the library and survives.
void Reset();

// Objects made and not yet released, of one kind or of all kinds (the generic family is never counted).
int LiveObjects(Kind kind);
int LiveObjects();

// The next `count` creations of that kind fail (the out handle is left null). Each creation and each startup is a
// fault point of its own kind (framework/platform/fault_points.h).
void FailCreations(Kind kind, int count);
// The next `count` GdiplusStartup calls fail.
void FailStartups(int count);
// The family is reported as not installed until Reset. Installed by default: "Arial", "Liberation Sans",
// "Times New Roman", "Courier New", "Microsoft Sans Serif" (the generic sans-serif family), compared without
// regard to ASCII case.
void UninstallFamily(const std::u16string& name);

int ActiveSessions();

// Off: no call, brush, ellipse or string is noted, so that the replacement allocates only when it makes an object.
// Reset turns it on again.
void SetRecording(bool recording);
// Objects made since Reset, of every kind.
long Creations();

std::vector<GpArgb> BrushColours();           // every solid fill made, in order
std::vector<EllipseCall> Ellipses();          // every ellipse filled
std::vector<StringCall> Strings();            // every string drawn
std::vector<std::u16string> FamilyLookups();  // every name given to GdipCreateFontFamilyFromName
std::vector<std::string> Calls();             // the name of every flat API call, in order
std::vector<std::string> Violations();        // misuse seen: foreign or freed handles, wrong release order

}  // namespace host_gdiplus
