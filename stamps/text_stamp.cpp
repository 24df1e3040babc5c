#include "stamps/text_stamp.h"

#include "stamps/bounded_text.h"
#include "stamps/drawing/gdiplus_session.h"

namespace {

constexpr char16_t kDefaultFace[] = u"Arial";
constexpr float kDefaultSize = 16.0f;
constexpr GpArgb kOpaqueRed = 0xFFFF0000;

using TextField = std::array<char16_t, kStampTextCapacity>;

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
    GpFontFamily* generic = GenericSansSerifFamily();
    if (generic != nullptr) GdipCreateFont(generic, kDefaultSize, kFontStyleRegular, kUnitPixel, font_.put());
}

bool TextStamp::MakePointFont(const char16_t* face, float size, std::int32_t style) {
    font_.reset();
    fontUnit_ = kUnitPoint;
    FontFamilyHolder family;
    if (CreateFontFamily(face, family) != kGpOk) return false;
    FontHolder first;
    if (GdipCreateFont(family.get(), size, style, kUnitPoint, first.put()) != kGpOk) return false;
    return GdipCloneFont(first.get(), font_.put()) == kGpOk;
}

bool TextStamp::PrepareLayout(std::int32_t frameWidth, std::int32_t frameHeight, DrawingSurface& surface,
                              GpRectF* layout, StringFormatHolder& format) {
    double left = 0, top = 0;
    if (!PixelOrigin(frameWidth, frameHeight, &left, &top)) return false;
    GpGraphics* graphics = surface.Graphics();
    if (graphics == nullptr || !font_ || !brush_) return false;
    GdipSetTextRenderingHint(graphics, renderingHint_);
    if (GdipCreateStringFormat(0, 0, format.put()) != kGpOk) return false;
    GdipSetStringFormatAlign(format.get(), alignment_);
    // A layout box of no size: the text is placed at a point, neither wrapped nor clipped.
    *layout = {static_cast<float>(left), static_cast<float>(top), 0.0f, 0.0f};
    return true;
}

void TextStamp::Draw(std::int32_t frameWidth, std::int32_t frameHeight, DrawingSurface& surface) {
    if (!enabled_) return;
    GpRectF layout = {};
    StringFormatHolder format;
    if (!PrepareLayout(frameWidth, frameHeight, surface, &layout, format)) return;
    if (!AnyStyleShown(textStyle_)) {
        DrawText(surface.Graphics(), text_.data(), font_.get(), layout, format.get(), brush_.get());
        return;
    }
    const TextFont font = {font_.get(), style_, size_, fontUnit_};
    DrawStyledText(surface.Graphics(), text_.data(), font, layout, format.get(), alignment_, brush_.get(), textStyle_);
}

HRESULT TextStamp::SetStyle(const StampTextStyle& style) {
    const HRESULT checked = CheckTextStyle(style);
    if (SUCCEEDED(checked)) textStyle_ = style;
    return checked;
}

bool TextStamp::StyledBounds(std::int32_t frameWidth, std::int32_t frameHeight, DrawingSurface& surface,
                             GpRectF* bounds) {
    if (!enabled_ || bounds == nullptr) return false;
    GpRectF layout = {}, measured = {};
    StringFormatHolder format;
    if (!PrepareLayout(frameWidth, frameHeight, surface, &layout, format) ||
        !MeasureTextBox(surface.Graphics(), text_.data(), font_.get(), layout, alignment_, &measured)) {
        return false;
    }
    *bounds = ExtendBox(measured, ExtentAroundText(textStyle_));
    return true;
}

HRESULT TextStamp::SetText(const char16_t* text) {
    if (text == nullptr) return E_OUTOFMEMORY;
    const std::size_t length = BoundedLength(text, kStampTextCapacity);
    if (length == 0 || length >= kStampTextCapacity) return E_OUTOFMEMORY;
    SetField(text_, text, length);
    ++textVersion_;
    return S_OK;
}

HRESULT TextStamp::GetText(char16_t* buffer, const ULONG* count) const {
    if (buffer == nullptr || count == nullptr) return E_POINTER;
    const std::size_t length = BoundedLength(text_.data(), kStampTextCapacity - 1);
    if (length > *count) return E_OUTOFMEMORY;
    CopyText(buffer, text_.data(), length);
    return S_OK;
}

HRESULT TextStamp::GetFont(StampFontInfo* info) const {
    if (info == nullptr) return E_POINTER;
    static_assert(sizeof(info->faceName) / sizeof(info->faceName[0]) == kStampTextCapacity);
    for (std::size_t i = 0; i < kStampTextCapacity; ++i) info->faceName[i] = static_cast<TessmarkChar>(faceName_[i]);
    info->style = style_;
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
    const std::size_t faceLength = BoundedLength(info->faceName, kStampTextCapacity);
    TextField face{};
    if (faceLength < kStampTextCapacity) CopyText(face.data(), info->faceName, faceLength);
    if (faceLength < kStampTextCapacity && MakePointFont(face.data(), size_, info->style)) {
        faceName_ = face;
        style_ = info->style;
    } else {
        // "Arial" with the previous style, and no further fallback.
        SetField(faceName_, kDefaultFace, BoundedLength(kDefaultFace, kStampTextCapacity - 1));
        MakePointFont(kDefaultFace, size_, style_);
        result = E_FAIL;
    }
    brush_.reset();
    GdipCreateSolidFill(colour_, brush_.put());
    return result;
}
