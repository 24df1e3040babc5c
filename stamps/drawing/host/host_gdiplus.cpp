// The host build's stand-in for GDI+: see host_gdiplus.h.
#include "stamps/drawing/host/host_gdiplus.h"

#include "framework/platform/fault_points.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>

namespace {

using host_gdiplus::Kind;

// Describes pixel memory that belongs to the caller. Nothing here copies or frees it, so the
// memory must stay valid for as long as something may draw into the bitmap.
struct HostBitmap : GpBitmap {
    INT width = 0;
    INT height = 0;
    // Bytes from one row to the next, negative when later rows lie at lower addresses.
    INT stride = 0;
    GpPixelFormat format = 0;
    // The first byte of row 0. With a negative stride that is not the lowest address of the pixel
    // memory.
    BYTE* scan0 = nullptr;
};

struct HostGraphics : GpGraphics {
    HostBitmap* bitmap = nullptr;  // does not own
    // Copied into the record of each string drawn. It has no effect on the pixels that are filled.
    std::int32_t renderingHint = 0;
};

struct HostBrush : GpSolidFill {
    GpArgb colour = 0;
};

struct HostFamily : GpFontFamily {
    std::u16string name;
};

// Keeps a copy of the family's name rather than a pointer to the family, so the family may be
// deleted while fonts made from it live on.
struct HostFont : GpFont {
    std::u16string family;
    float size = 0;
    std::int32_t style = 0;
    std::int32_t unit = 0;
};

struct HostFormat : GpStringFormat {
    std::int32_t alignment = kStringAlignmentNear;
};

struct HostPath : GpPath {
    std::vector<GpRectF> boxes;  // one per string added
};

// StrokeBox gets the colour and the width. The join is stored but plays no part in the band that
// is drawn.
struct HostPen : GpPen {
    GpArgb colour = 0;
    float width = 0;
    std::int32_t join = 0;
};

const std::u16string kGenericSansSerifName = u"Microsoft Sans Serif";

std::vector<std::u16string> DefaultFamilies() {
    return {u"Arial", u"Liberation Sans", u"Times New Roman", u"Courier New", kGenericSansSerifName};
}

// One instance serves the whole process. Entry points and test hooks take `lock` before they touch
// the other fields; helpers that are handed a State& rely on their caller holding it.
struct State {
    std::mutex lock;
    // Owns the objects, keyed by the handle address given to the caller. The Kind tells which
    // concrete type is behind the void pointer, and the stored function deletes it as that type.
    std::map<const void*, std::pair<Kind, std::unique_ptr<void, void (*)(void*)>>> live;
    int activeSessions = 0;
    // Set when the last session shuts down and cleared by Reset. Together with a zero session
    // count it tells "shut down" from "never started".
    bool sessionsEnded = false;
    // The names that GdipCreateFontFamilyFromName can find. UninstallFamily takes names out and
    // Reset puts the default list back.
    std::vector<std::u16string> installed = DefaultFamilies();
    std::vector<GpArgb> brushColours;
    std::vector<host_gdiplus::EllipseCall> ellipses;
    std::vector<host_gdiplus::StringCall> strings;
    std::vector<std::u16string> familyLookups;
    std::vector<std::string> calls;
    std::vector<std::string> violations;
    bool recording = true;  // off: no call is noted, so that only creations allocate
    // Raised by each Register, clones included, and not lowered by a release. LiveObjects gives
    // the number still held.
    long creations = 0;
};

// A function-local static is built on first use, and the language makes that construction
// thread-safe, so no initialisation order has to be arranged.
State& Shared() {
    static State state;
    return state;
}

// The generic family is the library's own object: never made, never freed.
HostFamily& GenericSansSerif() {
    // Being static, it has one fixed address. Entry points recognise the generic family by
    // comparing against that address, because it is absent from the live map and Find would report
    // it as not live.
    static HostFamily family = [] {
        HostFamily made;
        made.name = kGenericSansSerifName;
        return made;
    }();
    return family;
}

// Every entry point holds the state's lock for its whole run and notes its name.
class Call {
public:
    // The mutex is not recursive: while a Call exists, calling another entry point or a locking
    // hook such as LiveObjects on the same thread would deadlock. Shared work therefore goes
    // through helpers that take the State.
    explicit Call(const char* name) : guard_(Shared().lock) {
        // Runs before the arguments are checked, so calls that end up refused are in the list too.
        if (Shared().recording) Shared().calls.emplace_back(name);
    }
    State& state() { return Shared(); }

private:
    std::lock_guard<std::mutex> guard_;
};

// The fault point of each kind of object, in the order of Kind.
constexpr FaultPoint kCreationPoints[] = {FaultPoint::kBitmap,
                                          FaultPoint::kGraphics,
                                          FaultPoint::kBrush,
                                          FaultPoint::kFontFamily,
                                          FaultPoint::kGenericFontFamily,
                                          FaultPoint::kFont,
                                          FaultPoint::kStringFormat,
                                          FaultPoint::kPath,
                                          FaultPoint::kPen};

// The Kind's numeric value is the index, so a new Kind needs an entry at the same position in the
// table. Kind::Bitmap is 0 and reads the first entry, Kind::Pen is 8 and reads the last.
FaultPoint FaultPointOf(Kind kind) { return kCreationPoints[static_cast<int>(kind)]; }

// Every creation is a fault point of its kind.
bool CreationFails(Kind kind) { return FaultPointFails(FaultPointOf(kind)); }

// Gives the map a plain function pointer that remembers the concrete type. Deleting through the
// void pointer itself would not run the destructor, which objects holding strings or vectors need.
template <typename Object>
void DeleteObject(void* object) {
    delete static_cast<Object*>(object);
}

// Hands the finished object to the live map and its address to the caller. Callers do all their
// checks and the fault point first, so what arrives here counts as a creation.
template <typename Object, typename Handle>
GpStatus Register(State& state, Kind kind, std::unique_ptr<Object> object, Handle** out) {
    ++state.creations;
    Object* raw = object.release();
    // The key is the address seen as the public Handle type, since that is the pointer later calls
    // bring back. The owned pointer is the Object address, which is what DeleteObject and Find
    // cast back from.
    state.live.emplace(static_cast<const void*>(static_cast<Handle*>(raw)),
                       std::make_pair(kind, std::unique_ptr<void, void (*)(void*)>(raw, DeleteObject<Object>)));
    *out = raw;
    return kGpOk;
}

// The live object behind a handle, or null (noted as a violation unless the handle is null, which a failed
// creation legitimately leaves behind).
template <typename Object>
Object* Find(State& state, Kind kind, const void* handle, const char* what) {
    // Callers still treat the null result as an invalid parameter; it just leaves no violation
    // behind.
    if (handle == nullptr) return nullptr;
    auto found = state.live.find(handle);
    // The kind must match as well as the address. Without that test the cast below could treat,
    // say, a brush as a font.
    if (found == state.live.end() || found->second.first != kind) {
        state.violations.push_back(std::string(what) + ": a handle that is not live");
        return nullptr;
    }
    return static_cast<Object*>(found->second.second.get());
}

// The common end of the dispose and delete calls. A null handle is refused quietly, a foreign or
// freed one is refused and noted, and a live one is destroyed.
GpStatus Release(State& state, Kind kind, const void* handle, const char* what) {
    if (handle == nullptr) return kGpInvalidParameter;
    // Only liveness and kind matter here, so the lookup uses void and the stored deleter supplies
    // the real type.
    if (Find<void>(state, kind, handle, what) == nullptr) return kGpInvalidParameter;
    // A late release is noted but still carried out and reported as success. If a new session has
    // been started in the meantime, the count is above zero and nothing is noted.
    if (state.sessionsEnded && state.activeSessions == 0) {
        state.violations.push_back(std::string(what) + ": released after GdiplusShutdown");
    }
    // Erasing the entry destroys the object through its stored deleter, so the handle is dead from
    // here on.
    state.live.erase(handle);
    return kGpOk;
}

// Folds A to Z only, so "ARIAL" equals "Arial" while letters outside ASCII must match exactly. The
// size test comes first because std::equal reads as many units from b as a has.
bool SameName(const std::u16string& a, const std::u16string& b) {
    auto lower = [](char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char16_t x, char16_t y) { return lower(x) == lower(y); });
}

// Source over, as the library blends: over an opaque pixel each channel becomes (over * alpha + under * (255 -
// alpha)) / 255, truncated; over a transparent one the colour is taken as it is with its alpha.
std::uint8_t Blend(std::uint8_t under, std::uint8_t over, std::uint32_t alpha) {
    // With under 200, over 100 and alpha 128 this is (12800 + 25400) / 255 = 149.8, stored as 149.
    // Alpha must be at most 255, or the unsigned subtraction would wrap.
    return static_cast<std::uint8_t>((over * alpha + under * (255 - alpha)) / 255);
}

// Does no bounds check: x and y must already lie inside the bitmap, which FillArea ensures by
// clipping. The colour is laid out as 0xAARRGGBB while the bytes in memory run blue, green, red
// and then alpha.
void BlendPixel(const HostBitmap& bitmap, std::int64_t x, std::int64_t y, GpArgb colour) {
    const std::uint32_t alpha = colour >> 24;
    const std::uint8_t red = (colour >> 16) & 0xFF, green = (colour >> 8) & 0xFF, blue = colour & 0xFF;
    // The 64-bit y makes the product 64-bit and signed, so a negative stride steps back from scan0
    // to reach the lower rows.
    BYTE* row = bitmap.scan0 + y * bitmap.stride;
    if (bitmap.format == kPixelFormat24bppRGB) {
        BYTE* pixel = row + x * 3;
        pixel[0] = Blend(pixel[0], blue, alpha);
        pixel[1] = Blend(pixel[1], green, alpha);
        pixel[2] = Blend(pixel[2], red, alpha);
    } else if (bitmap.format == kPixelFormat32bppARGB && row[x * 4 + 3] == 0) {
        BYTE* pixel = row + x * 4;
        pixel[0] = blue;
        pixel[1] = green;
        pixel[2] = red;
        pixel[3] = static_cast<BYTE>(alpha);
    } else if (bitmap.format == kPixelFormat32bppARGB) {
        BYTE* pixel = row + x * 4;
        pixel[0] = Blend(pixel[0], blue, alpha);
        pixel[1] = Blend(pixel[1], green, alpha);
        pixel[2] = Blend(pixel[2], red, alpha);
        // Coverage adds up, and here the division rounds to nearest through the 127, unlike the
        // colour channels. Alpha 128 over alpha 128 gives 128 + (16256 + 127) / 255 = 192.
        pixel[3] = static_cast<BYTE>(alpha + (pixel[3] * (255 - alpha) + 127) / 255);
    }
}

// Fills the pixels of [left, right) x [top, bottom) that `inside` accepts, clipped to the bitmap.
template <typename Inside>
void FillArea(const HostBitmap& bitmap, double left, double top, double right, double bottom, GpArgb colour,
              Inside inside) {
    if (!(left < right) || !(top < bottom)) return;  // also refuses NaN
    // The range is rounded outwards, so a box from 1.2 to 3.1 visits columns 1, 2 and 3. Clipping
    // happens in double, so very large or infinite edges are cut to the bitmap before anything is
    // converted to an integer.
    const double firstX = std::max(0.0, std::floor(left)), lastX = std::min<double>(bitmap.width, std::ceil(right));
    const double firstY = std::max(0.0, std::floor(top)), lastY = std::min<double>(bitmap.height, std::ceil(bottom));
    for (double y = firstY; y < lastY; ++y) {
        for (double x = firstX; x < lastX; ++x) {
            // The test is given the pixel's centre. Shapes such as the ellipse use it to decide,
            // while plain boxes accept each pixel visited and so fill those they merely touch.
            if (inside(x + 0.5, y + 0.5)) {
                BlendPixel(bitmap, static_cast<std::int64_t>(x), static_cast<std::int64_t>(y), colour);
            }
        }
    }
}

// The box a text takes: half an em per code unit by one em, placed by the alignment.
GpRectF TextBox(const HostFont& face, std::size_t length, const GpRectF& layout, std::int32_t alignment) {
    // Points are converted at 96 dots per inch, the resolution GdipGetDpiY reports. Other units
    // are taken as pixels.
    const double em = face.unit == kUnitPoint ? face.size * 96.0 / 72.0 : face.size;
    const double width = std::ceil(length * em / 2), height = std::ceil(em);
    // Near alignment, and the -1 that stands for no format, leave the left edge at the anchor.
    double left = layout.x;
    if (alignment == kStringAlignmentCenter) left -= width / 2;
    if (alignment == kStringAlignmentFar) left -= width;
    return {static_cast<float>(left), layout.y, static_cast<float>(width), static_cast<float>(height)};
}

// What FindTextCall resolves for drawing and measuring. The pointers and the text view borrow from
// the live map and from the caller, so it must not outlast the entry point that filled it.
struct TextCall {
    HostGraphics* target = nullptr;
    HostFont* face = nullptr;
    std::u16string_view text;
    std::int32_t alignment = -1;  // of the format; -1 without one
};

// The objects of a text call, or false (with the call refused) when one of them is missing or not live.
bool FindTextCall(State& state, GpGraphics* graphics, const WCHAR* text, INT length, const GpFont* font,
                  const GpRectF* layout, const GpStringFormat* format, const char* what, TextCall* call) {
    // The lookups all run before the combined test, so several bad handles in one call are each
    // noted rather than just the first.
    call->target = Find<HostGraphics>(state, Kind::Graphics, graphics, what);
    call->face = Find<HostFont>(state, Kind::Font, font, what);
    const HostFormat* placement =
        format == nullptr ? nullptr : Find<HostFormat>(state, Kind::StringFormat, format, what);
    // A null format is allowed, but a format that was given and is not live refuses the call. A
    // null handle among the others is refused without a violation.
    if (call->target == nullptr || call->face == nullptr || text == nullptr || layout == nullptr ||
        (format != nullptr && placement == nullptr) || length < -1) {
        return false;
    }
    // A length of -1 means the text ends at its terminating zero. Otherwise exactly that many code
    // units are taken, and the caller must provide them; 0 gives an empty text.
    call->text = length == -1 ? std::u16string_view(text) : std::u16string_view(text, length);
    call->alignment = placement == nullptr ? -1 : placement->alignment;
    return true;
}

void FillBox(const HostBitmap& bitmap, const GpRectF& box, GpArgb colour) {
    FillArea(bitmap, box.x, box.y, box.x + box.width, box.y + box.height, colour, [](double, double) { return true; });
}

// The band of `width` centred on the box's edges.
void StrokeBox(const HostBitmap& bitmap, const GpRectF& box, float width, GpArgb colour) {
    // Half the band lies on each side of the edge. A box from 10 to 30 with a width of 4 is
    // visited from 8 to 32 and keeps a hole between 12 and 28.
    const double half = width / 2.0;
    const double left = box.x, top = box.y, right = box.x + box.width, bottom = box.y + box.height;
    FillArea(bitmap, left - half, top - half, right + half, bottom + half, colour, [&](double px, double py) {
        // Accepts what is not strictly inside the hole. When the width exceeds the box's own width
        // or height the hole vanishes and the whole area is filled.
        return !(px > left + half && px < right - half && py > top + half && py < bottom - half);
    });
}

}  // namespace

extern "C" {

// The token is just the session count after this start. A failed start leaves the count alone and
// so needs no matching shutdown.
GpStatus GdiplusStartup(ULONG_PTR* token, const GpStartupInput* input, void*) {
    Call call("GdiplusStartup");
    State& state = call.state();
    if (token == nullptr || input == nullptr || input->version != 1) return kGpInvalidParameter;
    if (FaultPointFails(FaultPoint::kDrawingStartup)) return kGpGenericError;
    *token = static_cast<ULONG_PTR>(++state.activeSessions);
    return kGpOk;
}

// The token is ignored: sessions are counted, not told apart, so any shutdown ends one of them.
void GdiplusShutdown(ULONG_PTR) {
    Call call("GdiplusShutdown");
    State& state = call.state();
    if (state.activeSessions == 0) {
        state.violations.emplace_back("GdiplusShutdown: no session is active");
        return;
    }
    // Objects are checked when the last session ends, not at earlier shutdowns. They stay in the
    // map, so releasing them afterwards still works but adds a violation of its own.
    if (--state.activeSessions == 0) {
        state.sessionsEnded = true;
        if (!state.live.empty()) state.violations.emplace_back("GdiplusShutdown: objects are still live");
    }
}

GpStatus GdipCreateBitmapFromScan0(INT width, INT height, INT stride, GpPixelFormat format, BYTE* scan0,
                                   GpBitmap** bitmap) {
    Call call("GdipCreateBitmapFromScan0");
    State& state = call.state();
    if (bitmap == nullptr) return kGpInvalidParameter;
    *bitmap = nullptr;
    // Zero marks an unsupported format, which the check below refuses. BlendPixel therefore meets
    // just the two formats it can write.
    const std::int64_t bytesPerPixel = format == kPixelFormat24bppRGB ? 3 : format == kPixelFormat32bppARGB ? 4 : 0;
    // The 64-bit widening keeps the row size from overflowing and lets the lowest INT have an
    // absolute value. A 24bpp row 10 pixels wide needs 30 bytes, so strides of 32 and -32 both
    // pass.
    if (width <= 0 || height <= 0 || scan0 == nullptr || bytesPerPixel == 0 ||
        std::llabs(static_cast<std::int64_t>(stride)) < bytesPerPixel * width) {
        return kGpInvalidParameter;
    }
    // Comes after the argument checks, so a call refused for its arguments does not reach the
    // fault point. The out handle is already null by then.
    if (CreationFails(Kind::Bitmap)) return kGpOutOfMemory;
    auto made = std::make_unique<HostBitmap>();
    made->width = width;
    made->height = height;
    made->stride = stride;
    made->format = format;
    made->scan0 = scan0;
    return Register<HostBitmap, GpBitmap>(state, Kind::Bitmap, std::move(made), bitmap);
}

GpStatus GdipDisposeImage(GpImage* image) {
    Call call("GdipDisposeImage");
    State& state = call.state();
    // Bitmaps are registered under their GpBitmap address, so the image pointer is turned back
    // into that type before the lookup.
    const void* handle = static_cast<GpBitmap*>(image);
    // A graphics keeps a raw pointer to its bitmap, so it has to be deleted first. Disposing in
    // the wrong order is noted once per such graphics, and the disposal then goes ahead.
    for (const auto& [object, entry] : state.live) {
        if (entry.first == Kind::Graphics && static_cast<HostGraphics*>(entry.second.get())->bitmap == handle) {
            state.violations.emplace_back("GdipDisposeImage: a graphics on the bitmap is still live");
        }
    }
    return Release(state, Kind::Bitmap, handle, "GdipDisposeImage");
}

GpStatus GdipGetImageGraphicsContext(GpImage* image, GpGraphics** graphics) {
    Call call("GdipGetImageGraphicsContext");
    State& state = call.state();
    if (graphics == nullptr) return kGpInvalidParameter;
    *graphics = nullptr;
    auto* bitmap = Find<HostBitmap>(state, Kind::Bitmap, static_cast<GpBitmap*>(image), "GdipGetImageGraphicsContext");
    if (bitmap == nullptr) return kGpInvalidParameter;
    if (CreationFails(Kind::Graphics)) return kGpOutOfMemory;
    auto made = std::make_unique<HostGraphics>();
    // Borrowed, not shared: the graphics does not keep the bitmap alive.
    made->bitmap = bitmap;
    return Register<HostGraphics, GpGraphics>(state, Kind::Graphics, std::move(made), graphics);
}

GpStatus GdipDeleteGraphics(GpGraphics* graphics) {
    Call call("GdipDeleteGraphics");
    return Release(call.state(), Kind::Graphics, graphics, "GdipDeleteGraphics");
}

GpStatus GdipSetTextRenderingHint(GpGraphics* graphics, std::int32_t hint) {
    Call call("GdipSetTextRenderingHint");
    auto* target = Find<HostGraphics>(call.state(), Kind::Graphics, graphics, "GdipSetTextRenderingHint");
    // Drawing copies the hint into its record later, so it must be set before the string it is
    // meant for.
    if (target == nullptr || hint < 0 || hint > 5) return kGpInvalidParameter;
    target->renderingHint = hint;
    return kGpOk;
}

GpStatus GdipCreateSolidFill(GpArgb colour, GpSolidFill** brush) {
    Call call("GdipCreateSolidFill");
    State& state = call.state();
    if (brush == nullptr) return kGpInvalidParameter;
    *brush = nullptr;
    if (CreationFails(Kind::Brush)) return kGpOutOfMemory;
    // Noted after the fault point, so a brush whose creation was made to fail does not appear
    // among the colours.
    if (state.recording) state.brushColours.push_back(colour);
    auto made = std::make_unique<HostBrush>();
    made->colour = colour;
    return Register<HostBrush, GpSolidFill>(state, Kind::Brush, std::move(made), brush);
}

GpStatus GdipDeleteBrush(GpBrush* brush) {
    Call call("GdipDeleteBrush");
    return Release(call.state(), Kind::Brush, static_cast<GpSolidFill*>(brush), "GdipDeleteBrush");
}

GpStatus GdipFillEllipseI(GpGraphics* graphics, GpBrush* brush, INT x, INT y, INT width, INT height) {
    Call call("GdipFillEllipseI");
    State& state = call.state();
    auto* target = Find<HostGraphics>(state, Kind::Graphics, graphics, "GdipFillEllipseI");
    // The brush pointer is cast to the solid fill type because that is the address brushes are
    // registered under.
    auto* fill = Find<HostBrush>(state, Kind::Brush, static_cast<GpSolidFill*>(brush), "GdipFillEllipseI");
    if (target == nullptr || fill == nullptr) return kGpInvalidParameter;
    // Noted before filling, so an ellipse that is empty or lies outside the bitmap is recorded
    // although no pixel changes.
    if (state.recording) state.ellipses.push_back({x, y, width, height, fill->colour});
    // Taken to double before the addition, so that x + width cannot overflow INT.
    const double left = x, top = y, right = left + width, bottom = top + height;
    const double centreX = (left + right) / 2, centreY = (top + bottom) / 2;
    const double radiusX = width / 2.0, radiusY = height / 2.0;
    FillArea(*target->bitmap, left, top, right, bottom, fill->colour, [&](double px, double py) {
        // The radii are not zero here, because FillArea returns before calling the test when the
        // width or height is not positive. For a 4 by 4 ellipse at the origin, pixel (0, 0) gives
        // 0.5625 + 0.5625 = 1.125 and stays out, while (1, 0) gives 0.625 and is filled.
        const double dx = (px - centreX) / radiusX, dy = (py - centreY) / radiusY;
        return dx * dx + dy * dy <= 1.0;
    });
    return kGpOk;
}

GpStatus GdipCreateFontFamilyFromName(const WCHAR* name, GpFontCollection*, GpFontFamily** family) {
    Call call("GdipCreateFontFamilyFromName");
    State& state = call.state();
    if (name == nullptr || family == nullptr) return kGpInvalidParameter;
    *family = nullptr;
    const std::u16string wanted(name);
    // Noted before the fault point and the search, so names that are not found are listed as well.
    state.familyLookups.push_back(wanted);
    if (CreationFails(Kind::FontFamily)) return kGpFontFamilyNotFound;
    auto installed = std::find_if(state.installed.begin(), state.installed.end(),
                                  [&](const std::u16string& known) { return SameName(known, wanted); });
    if (installed == state.installed.end()) return kGpFontFamilyNotFound;
    auto made = std::make_unique<HostFamily>();
    // Keeps the installed spelling, not the requested one: asking for "ARIAL" yields a family
    // named "Arial".
    made->name = *installed;
    return Register<HostFamily, GpFontFamily>(state, Kind::FontFamily, std::move(made), family);
}

// Hands out the shared static object without Register, so neither the live count nor the creation
// count changes. It does not consult the installed names, so it still works after that name is
// uninstalled.
GpStatus GdipGetGenericFontFamilySansSerif(GpFontFamily** family) {
    Call call("GdipGetGenericFontFamilySansSerif");
    if (family == nullptr) return kGpInvalidParameter;
    *family = nullptr;
    if (CreationFails(Kind::GenericFontFamily)) return kGpFontFamilyNotFound;
    *family = &GenericSansSerif();
    return kGpOk;
}

GpStatus GdipDeleteFontFamily(GpFontFamily* family) {
    Call call("GdipDeleteFontFamily");
    // Must come before Release, which would not find the static object and would report it as a
    // handle that is not live.
    if (family == &GenericSansSerif()) {
        call.state().violations.emplace_back("GdipDeleteFontFamily: the generic family belongs to the library");
        return kGpInvalidParameter;
    }
    return Release(call.state(), Kind::FontFamily, family, "GdipDeleteFontFamily");
}

GpStatus GdipCreateFont(const GpFontFamily* family, float size, INT style, std::int32_t unit, GpFont** font) {
    Call call("GdipCreateFont");
    State& state = call.state();
    if (font == nullptr) return kGpInvalidParameter;
    *font = nullptr;
    const HostFamily* source = family == &GenericSansSerif()
                                   ? &GenericSansSerif()
                                   : Find<HostFamily>(state, Kind::FontFamily, family, "GdipCreateFont");
    // Written as !(size > 0) so that NaN is refused along with zero and negative sizes.
    if (source == nullptr || !(size > 0) || unit < kUnitPixel || unit > 6) return kGpInvalidParameter;
    if (CreationFails(Kind::Font)) return kGpOutOfMemory;
    auto made = std::make_unique<HostFont>();
    made->family = source->name;
    made->size = size;
    made->style = style;
    made->unit = unit;
    return Register<HostFont, GpFont>(state, Kind::Font, std::move(made), font);
}

GpStatus GdipCloneFont(GpFont* font, GpFont** clone) {
    Call call("GdipCloneFont");
    State& state = call.state();
    if (clone == nullptr) return kGpInvalidParameter;
    *clone = nullptr;
    auto* source = Find<HostFont>(state, Kind::Font, font, "GdipCloneFont");
    if (source == nullptr) return kGpInvalidParameter;
    if (CreationFails(Kind::Font)) return kGpOutOfMemory;
    // The copy has its own handle and lifetime, so original and clone are each deleted once, in
    // either order.
    return Register<HostFont, GpFont>(state, Kind::Font, std::make_unique<HostFont>(*source), clone);
}

GpStatus GdipDeleteFont(GpFont* font) {
    Call call("GdipDeleteFont");
    return Release(call.state(), Kind::Font, font, "GdipDeleteFont");
}

GpStatus GdipCreateStringFormat(INT, WORD, GpStringFormat** format) {
    Call call("GdipCreateStringFormat");
    State& state = call.state();
    if (format == nullptr) return kGpInvalidParameter;
    *format = nullptr;
    if (CreationFails(Kind::StringFormat)) return kGpOutOfMemory;
    return Register<HostFormat, GpStringFormat>(state, Kind::StringFormat, std::make_unique<HostFormat>(), format);
}

GpStatus GdipSetStringFormatAlign(GpStringFormat* format, std::int32_t alignment) {
    Call call("GdipSetStringFormatAlign");
    auto* target = Find<HostFormat>(call.state(), Kind::StringFormat, format, "GdipSetStringFormatAlign");
    if (target == nullptr || alignment < kStringAlignmentNear || alignment > kStringAlignmentFar) {
        return kGpInvalidParameter;
    }
    // Read when text is drawn, measured or added to a path, so a change affects later calls and
    // not boxes already in a path.
    target->alignment = alignment;
    return kGpOk;
}

GpStatus GdipDeleteStringFormat(GpStringFormat* format) {
    Call call("GdipDeleteStringFormat");
    return Release(call.state(), Kind::StringFormat, format, "GdipDeleteStringFormat");
}

GpStatus GdipDrawString(GpGraphics* graphics, const WCHAR* text, INT length, const GpFont* font, const GpRectF* layout,
                        const GpStringFormat* format, const GpBrush* brush) {
    Call call("GdipDrawString");
    State& state = call.state();
    TextCall drawn;
    const bool found = FindTextCall(state, graphics, text, length, font, layout, format, "GdipDrawString", &drawn);
    // Looked up even when the text call was refused, so a bad brush handle is noted too.
    auto* fill = Find<HostBrush>(state, Kind::Brush, static_cast<const GpSolidFill*>(brush), "GdipDrawString");
    if (!found || fill == nullptr) return kGpInvalidParameter;
    const HostFont& face = *drawn.face;
    if (state.recording) {
        state.strings.push_back({std::u16string(drawn.text), *layout, drawn.alignment, drawn.target->renderingHint,
                                 face.family, face.size, face.style, face.unit, fill->colour});
    }
    // An empty text gives a box of zero width: the call is recorded and succeeds, but no pixel
    // changes.
    const GpRectF box = TextBox(face, drawn.text.size(), *layout, drawn.alignment);
    FillArea(*drawn.target->bitmap, box.x, box.y, static_cast<double>(box.x) + box.width,
             static_cast<double>(box.y) + box.height, fill->colour, [](double, double) { return true; });
    return kGpOk;
}

// Uses the same TextBox as GdipDrawString, so the measured box is the one drawing would fill. The
// whole text is reported as fitting on one line, whatever the layout's size, and nothing is added
// to the string records.
GpStatus GdipMeasureString(GpGraphics* graphics, const WCHAR* text, INT length, const GpFont* font,
                           const GpRectF* layout, const GpStringFormat* format, GpRectF* box, INT* codepointsFitted,
                           INT* linesFilled) {
    Call call("GdipMeasureString");
    TextCall measured;
    if (box == nullptr ||
        !FindTextCall(call.state(), graphics, text, length, font, layout, format, "GdipMeasureString", &measured)) {
        return kGpInvalidParameter;
    }
    *box = TextBox(*measured.face, measured.text.size(), *layout, measured.alignment);
    if (codepointsFitted != nullptr) *codepointsFitted = static_cast<INT>(measured.text.size());
    if (linesFilled != nullptr) *linesFilled = 1;
    return kGpOk;
}

// Drawing calls write into the bitmap memory before they return, so nothing is pending and just
// the handle is checked.
GpStatus GdipFlush(GpGraphics* graphics, std::int32_t) {
    Call call("GdipFlush");
    return Find<HostGraphics>(call.state(), Kind::Graphics, graphics, "GdipFlush") == nullptr ? kGpInvalidParameter
                                                                                              : kGpOk;
}

GpStatus GdipGetFamily(GpFont* font, GpFontFamily** family) {
    Call call("GdipGetFamily");
    State& state = call.state();
    if (family == nullptr) return kGpInvalidParameter;
    *family = nullptr;
    auto* source = Find<HostFont>(state, Kind::Font, font, "GdipGetFamily");
    if (source == nullptr) return kGpInvalidParameter;
    if (CreationFails(Kind::FontFamily)) return kGpOutOfMemory;
    auto made = std::make_unique<HostFamily>();
    // The caller gets a new family object to delete, even when the font was made from the generic
    // one. Neither the installed names nor the lookup records are involved.
    made->name = source->family;
    return Register<HostFamily, GpFontFamily>(state, Kind::FontFamily, std::move(made), family);
}

GpStatus GdipGetDpiY(GpGraphics* graphics, float* dpi) {
    Call call("GdipGetDpiY");
    if (Find<HostGraphics>(call.state(), Kind::Graphics, graphics, "GdipGetDpiY") == nullptr || dpi == nullptr) {
        return kGpInvalidParameter;
    }
    *dpi = 96.0f;
    return kGpOk;
}

GpStatus GdipFillRectangle(GpGraphics* graphics, GpBrush* brush, float x, float y, float width, float height) {
    Call call("GdipFillRectangle");
    State& state = call.state();
    auto* target = Find<HostGraphics>(state, Kind::Graphics, graphics, "GdipFillRectangle");
    auto* fill = Find<HostBrush>(state, Kind::Brush, static_cast<GpSolidFill*>(brush), "GdipFillRectangle");
    if (target == nullptr || fill == nullptr) return kGpInvalidParameter;
    // A width or height that is zero or negative fills nothing and still succeeds. Rectangles
    // appear in the call list but have no record of their own.
    FillBox(*target->bitmap, {x, y, width, height}, fill->colour);
    return kGpOk;
}

GpStatus GdipCreatePath(std::int32_t fillMode, GpPath** path) {
    Call call("GdipCreatePath");
    State& state = call.state();
    if (path == nullptr) return kGpInvalidParameter;
    *path = nullptr;
    // The fill mode is checked but not kept, since GdipFillPath fills the boxes one by one.
    if (fillMode != kFillModeAlternate && fillMode != 1) return kGpInvalidParameter;
    if (CreationFails(Kind::Path)) return kGpOutOfMemory;
    return Register<HostPath, GpPath>(state, Kind::Path, std::make_unique<HostPath>(), path);
}

GpStatus GdipDeletePath(GpPath* path) {
    Call call("GdipDeletePath");
    return Release(call.state(), Kind::Path, path, "GdipDeletePath");
}

GpStatus GdipAddPathString(GpPath* path, const WCHAR* text, INT length, const GpFontFamily* family, INT, float emSize,
                           const GpRectF* layout, const GpStringFormat* format) {
    Call call("GdipAddPathString");
    State& state = call.state();
    auto* target = Find<HostPath>(state, Kind::Path, path, "GdipAddPathString");
    const HostFamily* source = family == &GenericSansSerif()
                                   ? &GenericSansSerif()
                                   : Find<HostFamily>(state, Kind::FontFamily, family, "GdipAddPathString");
    const HostFormat* placement =
        format == nullptr ? nullptr : Find<HostFormat>(state, Kind::StringFormat, format, "GdipAddPathString");
    if (target == nullptr || source == nullptr || text == nullptr || layout == nullptr || !(emSize > 0) ||
        (format != nullptr && placement == nullptr) || length < -1) {
        return kGpInvalidParameter;
    }
    const std::size_t units = length == -1 ? std::u16string(text).size() : static_cast<std::size_t>(length);
    // A temporary on the stack that lets TextBox do the sizing. It is not registered, so it has no
    // handle and does not count as a creation.
    HostFont face;  // the family at the em size, in pixels
    face.family = source->name;
    face.size = emSize;
    face.unit = kUnitPixel;
    // The box is fixed now, from the format as it stands. Further strings append further boxes,
    // and the text itself is not kept.
    target->boxes.push_back(
        TextBox(face, units, *layout, placement == nullptr ? kStringAlignmentNear : placement->alignment));
    return kGpOk;
}

GpStatus GdipFillPath(GpGraphics* graphics, GpBrush* brush, GpPath* path) {
    Call call("GdipFillPath");
    State& state = call.state();
    auto* target = Find<HostGraphics>(state, Kind::Graphics, graphics, "GdipFillPath");
    auto* fill = Find<HostBrush>(state, Kind::Brush, static_cast<GpSolidFill*>(brush), "GdipFillPath");
    auto* shape = Find<HostPath>(state, Kind::Path, path, "GdipFillPath");
    if (target == nullptr || fill == nullptr || shape == nullptr) return kGpInvalidParameter;
    // Boxes are blended in the order they were added, so where two overlap a translucent brush is
    // applied twice.
    for (const GpRectF& box : shape->boxes) FillBox(*target->bitmap, box, fill->colour);
    return kGpOk;
}

GpStatus GdipDrawPath(GpGraphics* graphics, GpPen* pen, GpPath* path) {
    Call call("GdipDrawPath");
    State& state = call.state();
    auto* target = Find<HostGraphics>(state, Kind::Graphics, graphics, "GdipDrawPath");
    auto* stroke = Find<HostPen>(state, Kind::Pen, pen, "GdipDrawPath");
    auto* shape = Find<HostPath>(state, Kind::Path, path, "GdipDrawPath");
    if (target == nullptr || stroke == nullptr || shape == nullptr) return kGpInvalidParameter;
    for (const GpRectF& box : shape->boxes) StrokeBox(*target->bitmap, box, stroke->width, stroke->colour);
    return kGpOk;
}

GpStatus GdipCreatePen1(GpArgb colour, float width, std::int32_t unit, GpPen** pen) {
    Call call("GdipCreatePen1");
    State& state = call.state();
    if (pen == nullptr) return kGpInvalidParameter;
    *pen = nullptr;
    // The negated comparison also refuses NaN. The unit is checked but not stored, and StrokeBox
    // takes the width as pixels.
    if (!(width >= 0) || unit < 0 || unit > 6) return kGpInvalidParameter;
    if (CreationFails(Kind::Pen)) return kGpOutOfMemory;
    auto made = std::make_unique<HostPen>();
    made->colour = colour;
    made->width = width;
    return Register<HostPen, GpPen>(state, Kind::Pen, std::move(made), pen);
}

GpStatus GdipDeletePen(GpPen* pen) {
    Call call("GdipDeletePen");
    return Release(call.state(), Kind::Pen, pen, "GdipDeletePen");
}

GpStatus GdipSetPenLineJoin(GpPen* pen, std::int32_t join) {
    Call call("GdipSetPenLineJoin");
    auto* target = Find<HostPen>(call.state(), Kind::Pen, pen, "GdipSetPenLineJoin");
    if (target == nullptr || join < 0 || join > 3) return kGpInvalidParameter;
    target->join = join;
    return kGpOk;
}

}  // extern "C"

namespace host_gdiplus {

// Destroys objects that are still live without going through Release, so no violation results.
// Handles a test still holds are dead afterwards.
void Reset() {
    State& state = Shared();
    std::lock_guard<std::mutex> guard(state.lock);
    // The order of destruction does not matter: a graphics points at its bitmap but does not use
    // it while being destroyed.
    state.live.clear();
    // Clears the pending failures of the startup and creation points. Other fault points in the
    // program are left as they are.
    fault_points::FailNext(FaultPoint::kDrawingStartup, 0);
    for (FaultPoint kind : kCreationPoints) fault_points::FailNext(kind, 0);
    state.activeSessions = 0;
    state.sessionsEnded = false;
    state.installed = DefaultFamilies();
    state.brushColours.clear();
    state.ellipses.clear();
    state.strings.clear();
    state.familyLookups.clear();
    state.calls.clear();
    state.violations.clear();
    state.recording = true;
    state.creations = 0;
}

void SetRecording(bool recording) {
    State& state = Shared();
    std::lock_guard<std::mutex> guard(state.lock);
    state.recording = recording;
}

long Creations() {
    State& state = Shared();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.creations;
}

int LiveObjects(Kind kind) {
    State& state = Shared();
    std::lock_guard<std::mutex> guard(state.lock);
    return static_cast<int>(std::count_if(state.live.begin(), state.live.end(),
                                          [&](const auto& entry) { return entry.second.first == kind; }));
}

// Counts the map itself, so clones and families obtained from a font are included.
int LiveObjects() {
    State& state = Shared();
    std::lock_guard<std::mutex> guard(state.lock);
    return static_cast<int>(state.live.size());
}

// Takes no lock of its own here, as the pending failures are kept by the fault points and not in
// State.
void FailCreations(Kind kind, int count) { fault_points::FailNext(FaultPointOf(kind), count); }

void FailStartups(int count) { fault_points::FailNext(FaultPoint::kDrawingStartup, count); }

// Affects later lookups by name. Families and fonts made earlier hold their own copy of the name
// and go on working.
void UninstallFamily(const std::u16string& name) {
    State& state = Shared();
    std::lock_guard<std::mutex> guard(state.lock);
    std::erase_if(state.installed, [&](const std::u16string& known) { return SameName(known, name); });
}

int ActiveSessions() {
    State& state = Shared();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.activeSessions;
}

namespace {
// Takes the record to read as a pointer to member and copies it under the lock, so the caller's
// snapshot does not change while other threads go on drawing.
template <typename T>
std::vector<T> CopyOf(const std::vector<T> State::*field) {
    State& state = Shared();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.*field;
}
}  // namespace

std::vector<GpArgb> BrushColours() { return CopyOf(&State::brushColours); }
std::vector<EllipseCall> Ellipses() { return CopyOf(&State::ellipses); }
std::vector<StringCall> Strings() { return CopyOf(&State::strings); }
std::vector<std::u16string> FamilyLookups() { return CopyOf(&State::familyLookups); }
std::vector<std::string> Calls() { return CopyOf(&State::calls); }
std::vector<std::string> Violations() { return CopyOf(&State::violations); }

}  // namespace host_gdiplus
