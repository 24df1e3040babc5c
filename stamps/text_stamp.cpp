/*
 * Draws one line of text through GDI+ and, while its settings stay the same, composites a kept
 * layer instead where that gives the same bytes. Draw builds a LayoutKey; MeasureFor measures when
 * the key differs from the last one measured, and DrawAndLayer draws and fills the layer when it
 * differs from the layer's. The setters leave both caches alone: SetText changes the text held in
 * the key, while SetFont and SetStyle raise a generation counter in it. A new setting that affects
 * the pixels has to enter the key in the same way, or the old pixels go on being shown.
 */
#include "stamps/text_stamp.h"

#include "stamps/bounded_text.h"
#include "stamps/drawing/gdiplus_session.h"

#include <cmath>

namespace {

constexpr char16_t kDefaultFace[] = u"Arial";
constexpr float kDefaultSize = 16.0f;
constexpr GpArgb kOpaqueRed = 0xFFFF0000;

using TextField = std::array<char16_t, kStampTextCapacity>;

// Edge pixels an anti-aliased or sub-pixel rendering adds around the measured box, plus half a line for glyph
// overhang (italics, accents) beyond what the library measures.
constexpr double kEdgeMargin = 2.0;
constexpr double kOverhangPerLine = 0.5;

// Coordinates whose rounding outward fits the 64-bit arithmetic of ClippedRect.
bool Measurable(double value) { return std::isfinite(value) && std::fabs(value) < 1e15; }

// Clears the whole field before copying, because LayoutKey compares every unit: leftovers of a
// longer text behind the terminator would make equal texts look different. Callers pass a length
// of at most 259, which leaves room for the terminator.
template <typename Unit>
void SetField(TextField& field, const Unit* text, std::size_t length) {
    field.fill(u'\0');
    CopyText(field.data(), text, length);
}

}  // namespace

TextStamp::TextStamp() : TextStamp(u"Orvensoft", kOpaqueRed) {}

TextStamp::TextStamp(const char16_t* initialText, GpArgb colour) : colour_(colour) {
    SetField(text_, initialText, BoundedLength(initialText, kStampTextCapacity - 1));
    SetField(faceName_, kDefaultFace, BoundedLength(kDefaultFace, kStampTextCapacity - 1));
    GdipCreateSolidFill(colour_, brush_.put());
    MakeDefaultFont();
}

TextStamp::~TextStamp() {
    layer_.Release();
    measureSurface_.reset();
    format_.reset();
    font_.reset();
    brush_.reset();
}

// "Arial" in pixels, or the generic sans-serif family where "Arial" or a font of it cannot be had.
void TextStamp::MakeDefaultFont() {
    FontFamilyHolder named;
    GpFontFamily* family = CreateFontFamily(kDefaultFace, named) == kGpOk ? named.get() : GenericSansSerifFamily();
    fontUnit_ = kUnitPixel;
    if (family != nullptr &&
        GdipCreateFont(family, kDefaultSize, kFontStyleRegular, kUnitPixel, font_.put()) == kGpOk) {
        return;
    }
    // When this fails too, font_ stays empty, and Draw and FrameBounds return early until SetFont
    // has made a font.
    GpFontFamily* generic = GenericSansSerifFamily();
    if (generic != nullptr) GdipCreateFont(generic, kDefaultSize, kFontStyleRegular, kUnitPixel, font_.put());
}

bool TextStamp::MakePointFont(const char16_t* face, float size, std::int32_t style) {
    font_.reset();
    // The unit has to change together with the font, since DrawStyledText needs it to turn the
    // size into pixels for the glyph path.
    fontUnit_ = kUnitPoint;
    FontFamilyHolder family;
    if (CreateFontFamily(face, family) != kGpOk) return false;
    FontHolder first;
    if (GdipCreateFont(family.get(), size, style, kUnitPoint, first.put()) != kGpOk) return false;
    return GdipCloneFont(first.get(), font_.put()) == kGpOk;
}

GpStringFormat* TextStamp::AlignedFormat() {
    if (!format_ && GdipCreateStringFormat(0, 0, format_.put()) != kGpOk) return nullptr;
    // Set on every call, because MeasureFor shares this format and leaves it near-aligned.
    GdipSetStringFormatAlign(format_.get(), alignment_);
    return format_.get();
}

void TextStamp::Draw(std::int32_t frameWidth, std::int32_t frameHeight, DrawingSurface& surface) {
    if (!enabled_) return;
    double left = 0, top = 0;
    if (!PixelOrigin(frameWidth, frameHeight, &left, &top)) return;
    GpGraphics* graphics = surface.Graphics();
    if (graphics == nullptr || !font_ || !brush_) return;
    // A layout box of no size: the text is placed at a point, neither wrapped nor clipped.
    const GpRectF layout = {static_cast<float>(left), static_cast<float>(top), 0.0f, 0.0f};
    const LayoutKey key = KeyAt(left, top, frameWidth, frameHeight);
    MeasureFor(key, layout);
    if (!layerKey_ || !(*layerKey_ == key)) {
        // Stored before the attempt, so that settings whose layer fails or differs are drawn
        // directly from then on, instead of trying the layer again at every frame.
        layerKey_ = key;
        DrawAndLayer(surface, layout);
        return;
    }
    if (layerMatches_ && layer_.CompositeOnto(surface.Pixels())) return;
    DrawDirectly(graphics, layout);
}

void TextStamp::ReleaseCachedDrawing() {
    layer_.Release();
    layerKey_.reset();
    layerMatches_ = false;
}

void TextStamp::DrawDirectly(GpGraphics* graphics, const GpRectF& layout) {
    GdipSetTextRenderingHint(graphics, renderingHint_);
    GpStringFormat* format = AlignedFormat();
    if (format == nullptr) return;
    if (!AnyStyleShown(textStyle_)) {
        DrawText(graphics, text_.data(), font_.get(), layout, format, brush_.get());
        return;
    }
    const TextFont font = {font_.get(), style_, size_, fontUnit_};
    DrawStyledText(graphics, text_.data(), font, layout, format, alignment_, brush_.get(), textStyle_);
}

HRESULT TextStamp::SetStyle(const StampTextStyle& style) {
    const HRESULT checked = CheckTextStyle(style);
    if (FAILED(checked)) return checked;
    textStyle_ = style;
    ++styleGeneration_;
    return S_OK;
}

// The layer is drawn at the same fraction of a pixel as the frame: only whole pixels separate the two, so the
// library rasterises the same glyphs. Whether their blend is the library's is then seen on this very frame.
void TextStamp::DrawAndLayer(DrawingSurface& surface, const GpRectF& layout) {
    layerMatches_ = false;
    if (!measuredBox_) {
        DrawDirectly(surface.Graphics(), layout);
        return;
    }
    const Box& box = *measuredBox_;
    layerMatches_ = layer_.DrawAndLayer(
        surface, box.left, box.top, box.right - box.left, box.bottom - box.top,
        [&](GpGraphics* graphics, std::int64_t offsetX, std::int64_t offsetY) {
            // Subtracted in double before narrowing; a whole-pixel offset keeps the fraction, as
            // 10.25 less 8 gives 2.25.
            const GpRectF shifted = {static_cast<float>(static_cast<double>(layout.x) - static_cast<double>(offsetX)),
                                     static_cast<float>(static_cast<double>(layout.y) - static_cast<double>(offsetY)),
                                     0.0f, 0.0f};
            DrawDirectly(graphics, shifted);
        });
}

bool TextStamp::FrameBounds(std::int32_t frameWidth, std::int32_t frameHeight, PixelRect* bounds) {
    *bounds = PixelRect{};
    double left = 0, top = 0;
    if (!enabled_ || !PixelOrigin(frameWidth, frameHeight, &left, &top) || !font_ || !brush_) return false;
    const GpRectF layout = {static_cast<float>(left), static_cast<float>(top), 0.0f, 0.0f};
    // Draw builds the same key, so asking for the bounds and then drawing with unchanged settings
    // measures only once.
    MeasureFor(KeyAt(left, top, frameWidth, frameHeight), layout);
    *bounds = measuredBounds_;
    return !bounds->Empty();
}

// Measured near-aligned and placed by the alignment here: for a layout box of no size the library measures every
// alignment as near (Wine's GDI+ does), while it draws a centred or far text around the origin.
void TextStamp::MeasureFor(const LayoutKey& key, const GpRectF& layout) {
    if (measuredKey_ && *measuredKey_ == key) return;
    // The key and the whole-frame answer are stored before anything can fail. Each early return
    // below thus leaves usable bounds and no box, and the failed measurement is not repeated until
    // the key changes.
    measuredKey_ = key;
    measuredBox_.reset();
    measuredBounds_ = PixelRect{0, 0, key.frameWidth, key.frameHeight};
    if (!measureSurface_) {
        measureSurface_.emplace(1, 1, 4, kPixelFormat32bppARGB, reinterpret_cast<BYTE*>(&measurePixel_));
    }
    GpGraphics* graphics = measureSurface_->Graphics();
    if (graphics == nullptr || (!format_ && GdipCreateStringFormat(0, 0, format_.put()) != kGpOk)) return;
    GdipSetStringFormatAlign(format_.get(), kStringAlignmentNear);
    GdipSetTextRenderingHint(graphics, renderingHint_);
    GpRectF box = {};
    if (MeasureText(graphics, text_.data(), font_.get(), layout, format_.get(), &box) != kGpOk) return;
    double left = box.x;
    // With the origin at 100 and a width of 50, a centred text spans 75 to 125 and a far-aligned
    // one 50 to 100.
    if (alignment_ == kStringAlignmentCenter) left -= box.width / 2.0;
    if (alignment_ == kStringAlignmentFar) left -= box.width;
    const double right = left + box.width, bottom = static_cast<double>(box.y) + box.height;
    // Converting a NaN or an out-of-range double to an integer is undefined, so such a box counts
    // as not measured.
    if (!Measurable(left) || !Measurable(box.y) || !Measurable(right) || !Measurable(bottom)) return;
    // A height of 18.4 gives 2 + ceil(9.2) = 12 pixels on each side.
    const auto margin = static_cast<std::int64_t>(kEdgeMargin + std::ceil(kOverhangPerLine * std::fabs(box.height)));
    // The styles reach beyond the measured box by their extent on each side; the layer holds them too.
    const StyleExtent extent = ExtentAroundText(textStyle_);
    // Rounded outward so that no partly covered pixel is lost: 10.3 to 60.2 with a margin of 12
    // and no styles becomes -2 to 73. Negative edges are kept here, and only measuredBounds_ is
    // cut to the frame.
    measuredBox_ = Box{static_cast<std::int64_t>(std::floor(left)) - margin - extent.left,
                       static_cast<std::int64_t>(std::floor(box.y)) - margin - extent.top,
                       static_cast<std::int64_t>(std::ceil(right)) + margin + extent.right,
                       static_cast<std::int64_t>(std::ceil(bottom)) + margin + extent.bottom};
    measuredBounds_ = ClippedRect(measuredBox_->left, measuredBox_->top, measuredBox_->right, measuredBox_->bottom, 0,
                                  key.frameWidth, key.frameHeight);
}

HRESULT TextStamp::SetText(const char16_t* text) {
    if (text == nullptr) return E_OUTOFMEMORY;
    const std::size_t length = BoundedLength(text, kStampTextCapacity);
    // A length of 260 means that no terminator was found within the field's size; 259 units still
    // fit together with their terminator.
    if (length == 0 || length >= kStampTextCapacity) return E_OUTOFMEMORY;
    SetField(text_, text, length);
    ++textVersion_;
    return S_OK;
}

HRESULT TextStamp::GetText(char16_t* buffer, const ULONG* count) const {
    if (buffer == nullptr || count == nullptr) return E_POINTER;
    const std::size_t length = BoundedLength(text_.data(), kStampTextCapacity - 1);
    // A length equal to the count passes: "Orvensoft" with a count of 9 is copied, and its
    // terminator is the tenth unit.
    if (length > *count) return E_OUTOFMEMORY;
    CopyText(buffer, text_.data(), length);
    return S_OK;
}

HRESULT TextStamp::GetFont(StampFontInfo* info) const {
    if (info == nullptr) return E_POINTER;
    static_assert(sizeof(info->faceName) / sizeof(info->faceName[0]) == kStampTextCapacity);
    for (std::size_t i = 0; i < kStampTextCapacity; ++i) info->faceName[i] = static_cast<TessmarkChar>(faceName_[i]);
    info->style = style_;
    // Reported without its unit: the default font's 16 are pixels, a size taken by SetFont is in
    // points.
    info->size = size_;
    info->colour = colour_;
    info->renderingHint = renderingHint_;
    info->alignment = alignment_;
    return S_OK;
}

HRESULT TextStamp::SetFont(const StampFontInfo* info) {
    if (info == nullptr) return E_POINTER;
    size_ = info->size;
    colour_ = info->colour;
    renderingHint_ = info->renderingHint;
    alignment_ = info->alignment;

    HRESULT result = S_OK;
    // Raised on failure as well, because the font changes either way. It also stands for the
    // colour, which LayoutKey does not hold itself.
    ++fontGeneration_;
    const std::size_t faceLength = BoundedLength(info->faceName, kStampTextCapacity);
    TextField face{};
    // Copied to a local field first, so that faceName_ and style_ change only once a font has been
    // made of them.
    if (faceLength < kStampTextCapacity) CopyText(face.data(), info->faceName, faceLength);
    if (faceLength < kStampTextCapacity && MakePointFont(face.data(), size_, info->style)) {
        faceName_ = face;
        style_ = info->style;
    } else {
        // "Arial" with the previous style, and no further fallback.
        SetField(faceName_, kDefaultFace, BoundedLength(kDefaultFace, kStampTextCapacity - 1));
        // style_ still holds the previous style here. If this font cannot be made either, font_
        // stays empty and the stamp draws nothing.
        MakePointFont(kDefaultFace, size_, style_);
        result = E_FAIL;
    }
    brush_.reset();
    GdipCreateSolidFill(colour_, brush_.put());
    return result;
}
