// The control interfaces through which a host configures the stamps: ITextStamp, IDotStamp and IClockStamp of
// the public header, and IStampStyle and IClockSource, whose settings the owner keeps for stamps to come. Each is an
// interface sub-object of the object that owns the stamps; its IUnknown goes to that object's owner, so a stamp
// interface keeps the whole object alive and leads to all its other interfaces. The interface stays the same while the
// stamp behind it may be replaced: every call looks up the stamp the owner holds at that moment.
//
// Every method answers E_POINTER for a null out, record or count pointer, then E_NOINTERFACE while the owner
// holds no stamp of the interface's kind (changing nothing), and otherwise the result of the stamp's operation of
// the same name. A bool argument travels as 32 bits of which only the lowest byte counts (0 false, anything else
// true); a bool result is written as one byte.
#pragma once

#include "framework/object_model.h"
#include "stamps/clock_stamp.h"
#include "stamps/dot_stamp.h"
#include "stamps/text_stamp.h"
#include "tessmark.h"

// What IStampStyle and IClockSource set: kept by the owner whether or not a stamp of their kind exists, and given
// to every stamp of that kind it makes.
struct KeptStampSettings {
    StampTextStyle textStyle{};
    StampTextStyle clockStyle{};
    ClockSourceInfo clockSource{};
};

// What the control interfaces reach their stamps through: the object that owns the stamps.
class StampOwner {
public:
    // Serialises the stamps between the control methods, their creation and their drawing. A control method holds
    // it while it looks up and uses its stamp and calls nothing but that stamp meanwhile.
    virtual SectionLock* StampLock() = 0;
    // The stamp of the kind held now, or null. Valid only under the stamp lock: a new request for the
    // interface replaces the stamp.
    virtual TextStamp* CurrentTextStamp() = 0;
    virtual DotStamp* CurrentDotStamp() = 0;
    virtual ClockStamp* CurrentClockStamp() = 0;
    // The settings kept for stamps to come; valid only under the stamp lock.
    virtual KeptStampSettings& KeptSettings() = 0;

protected:
    ~StampOwner() = default;
};

// What every control interface shares: its forwarding IUnknown, the way to its stamp, and the methods on the
// stamp's enabled byte and position.
template <typename Interface, typename StampType, StampType* (StampOwner::*Current)()>
class StampControl : public ForwardingInterface<Interface> {
public:
    // object: the COM object the interface belongs to; owner: the same object as the holder of the stamps.
    // Neither is counted: the interface is part of the object.
    StampControl(ComObject* object, StampOwner* owner) : ForwardingInterface<Interface>(object), owner_(*owner) {}

    HRESULT STDMETHODCALLTYPE GetEnabled(bool* enabled) override;
    HRESULT STDMETHODCALLTYPE GetPosition(StampPosition* position) override;
    HRESULT STDMETHODCALLTYPE SetPosition(const StampPosition* position) override;

protected:
    // Runs operation(stamp) under the stamp lock on the stamp held now; E_NOINTERFACE without one.
    template <typename Operation>
    HRESULT WithStamp(Operation operation);

private:
    StampOwner& owner_;
};

// The text and the dot stamp also switch on and off directly and blink.
template <typename Interface, typename StampType, StampType* (StampOwner::*Current)()>
class BlinkingStampControl : public StampControl<Interface, StampType, Current> {
public:
    using StampControl<Interface, StampType, Current>::StampControl;

    HRESULT STDMETHODCALLTYPE SetEnabled(bool enabled) override;
    HRESULT STDMETHODCALLTYPE SetBlink(bool blink) override;
    HRESULT STDMETHODCALLTYPE GetBlinkPeriods(LONG* onPeriod, LONG* offPeriod) override;
    HRESULT STDMETHODCALLTYPE SetBlinkPeriods(LONG onPeriod, LONG offPeriod) override;
};

class TextStampControl final : public BlinkingStampControl<ITextStamp, TextStamp, &StampOwner::CurrentTextStamp> {
public:
    using BlinkingStampControl::BlinkingStampControl;

    HRESULT STDMETHODCALLTYPE SetText(const TessmarkChar* text) override;
    HRESULT STDMETHODCALLTYPE GetText(TessmarkChar* buffer, const ULONG* count) override;
    HRESULT STDMETHODCALLTYPE SetFont(const StampFontInfo* font) override;
    HRESULT STDMETHODCALLTYPE GetFont(StampFontInfo* font) override;
};

class DotStampControl final : public BlinkingStampControl<IDotStamp, DotStamp, &StampOwner::CurrentDotStamp> {
public:
    using BlinkingStampControl::BlinkingStampControl;

    HRESULT STDMETHODCALLTYPE SetReserved(LONG value) override;
    HRESULT STDMETHODCALLTYPE GetAppearance(DotAppearance* appearance) override;
    HRESULT STDMETHODCALLTYPE SetAppearance(const DotAppearance* appearance) override;
};

// A clock is switched on only together with its mode (which restarts its counter), and does not blink.
class ClockStampControl final : public StampControl<IClockStamp, ClockStamp, &StampOwner::CurrentClockStamp> {
public:
    using StampControl::StampControl;

    HRESULT STDMETHODCALLTYPE SetMode(LONG mode) override;
    HRESULT STDMETHODCALLTYPE SetEnabledMode(bool enable, LONG mode) override;
    HRESULT STDMETHODCALLTYPE SetFont(const StampFontInfo* font) override;
    HRESULT STDMETHODCALLTYPE GetFont(StampFontInfo* font) override;
    HRESULT STDMETHODCALLTYPE SetLabel(const TessmarkChar* label, bool after) override;
};

// Box, outline and shadow of the caption or the clock. A call never creates a stamp: the style is kept and the
// stamp of the kind, now or later, draws with it.
class StampStyleControl final : public ForwardingInterface<IStampStyle> {
public:
    StampStyleControl(ComObject* object, StampOwner* owner)
        : ForwardingInterface<IStampStyle>(object), owner_(*owner) {}

    // E_INVALIDARG for a stamp other than the caption or the clock, or a style out of range.
    HRESULT STDMETHODCALLTYPE SetStyle(LONG stamp, const StampTextStyle* style) override;
    HRESULT STDMETHODCALLTYPE GetStyle(LONG stamp, StampTextStyle* style) override;

private:
    StampOwner& owner_;
};

// The clock's time source and format, kept like the styles.
class ClockSourceControl final : public ForwardingInterface<IClockSource> {
public:
    ClockSourceControl(ComObject* object, StampOwner* owner)
        : ForwardingInterface<IClockSource>(object), owner_(*owner) {}

    HRESULT STDMETHODCALLTYPE SetSource(const ClockSourceInfo* source) override;
    HRESULT STDMETHODCALLTYPE GetSource(ClockSourceInfo* source) override;

private:
    StampOwner& owner_;
};
