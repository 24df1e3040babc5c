/*
 * Carries host calls over to the stamps an owner currently has. Null output and record pointers
 * are refused, and host text and bool arguments converted, before the owner's lock is taken. Most
 * calls then go through WithStamp, which looks the stamp up under that lock and fails when there
 * is none. Styles and the clock source take another path: they are stored in the owner's kept
 * settings and passed to the stamp only if it exists, so they can be set and read back without
 * one.
 */
#include "stamps/stamp_controls.h"

#include "stamps/bounded_text.h"

#include <algorithm>
#include <array>

namespace {

// The lowest byte of a bool argument as it came. A host may put any non-zero byte there for true, so the byte is
// read from the argument's memory instead of being trusted, as a bool, to hold 0 or 1.
bool ArgumentTruth(const bool& argument) { return *reinterpret_cast<const volatile unsigned char*>(&argument) != 0; }

// A host's text in our code units. It is cut one unit beyond the stamp's field, so a text too long for the field
// stays too long and the stamp refuses it. Null stays null.
using HostTextCopy = std::array<char16_t, kStampTextCapacity + 1>;

// The result points into copy, so the caller's array must outlive its use. SetText and SetLabel
// declare it beside the WithStamp call, which runs the operation before it returns.
const char16_t* CopyHostText(const TessmarkChar* text, HostTextCopy& copy) {
    if (text == nullptr) return nullptr;
    CopyText(copy.data(), text, BoundedLength(text, kStampTextCapacity));
    return copy.data();
}

}  // namespace

// ---- StampControl

template <typename Interface, typename StampType, StampType* (StampOwner::*Current)()>
template <typename Operation>
HRESULT StampControl<Interface, StampType, Current>::WithStamp(Operation operation) {
    // Taken before the lookup and held until the operation returns, so the stamp pointer is never
    // used outside the lock.
    SectionGuard guard(owner_.StampLock());
    StampType* stamp = (owner_.*Current)();
    // The owner has no stamp of this kind at present; the operation does not run, and a getter's
    // output stays unwritten.
    if (stamp == nullptr) return E_NOINTERFACE;
    return operation(*stamp);
}

template <typename Interface, typename StampType, StampType* (StampOwner::*Current)()>
HRESULT StampControl<Interface, StampType, Current>::GetEnabled(bool* enabled) {
    // Tested ahead of the lookup, so a null pointer gives E_POINTER whether or not there is a
    // stamp.
    if (enabled == nullptr) return E_POINTER;
    return WithStamp([&](StampType& stamp) {
        *enabled = stamp.IsEnabled();
        return S_OK;
    });
}

template <typename Interface, typename StampType, StampType* (StampOwner::*Current)()>
HRESULT StampControl<Interface, StampType, Current>::GetPosition(StampPosition* position) {
    if (position == nullptr) return E_POINTER;
    return WithStamp([&](StampType& stamp) { return stamp.GetPosition(position); });
}

template <typename Interface, typename StampType, StampType* (StampOwner::*Current)()>
HRESULT StampControl<Interface, StampType, Current>::SetPosition(const StampPosition* position) {
    if (position == nullptr) return E_POINTER;
    return WithStamp([&](StampType& stamp) { return stamp.SetPosition(position); });
}

// ---- BlinkingStampControl

template <typename Interface, typename StampType, StampType* (StampOwner::*Current)()>
HRESULT BlinkingStampControl<Interface, StampType, Current>::SetEnabled(bool enabled) {
    // Normalised before the lambda captures it: an argument byte of 2 becomes an ordinary true,
    // and the stamp stores that.
    const bool value = ArgumentTruth(enabled);
    // WithStamp comes from a base that depends on the template parameters, so it is found only
    // through this->.
    return this->WithStamp([&](StampType& stamp) {
        stamp.SetEnabled(value);
        return S_OK;
    });
}

template <typename Interface, typename StampType, StampType* (StampOwner::*Current)()>
HRESULT BlinkingStampControl<Interface, StampType, Current>::SetBlink(bool blink) {
    const bool value = ArgumentTruth(blink);
    return this->WithStamp([&](StampType& stamp) {
        stamp.SetBlink(value);
        return S_OK;
    });
}

template <typename Interface, typename StampType, StampType* (StampOwner::*Current)()>
HRESULT BlinkingStampControl<Interface, StampType, Current>::GetBlinkPeriods(LONG* onPeriod, LONG* offPeriod) {
    if (onPeriod == nullptr || offPeriod == nullptr) return E_POINTER;
    return this->WithStamp([&](StampType& stamp) { return stamp.GetBlinkPeriods(onPeriod, offPeriod); });
}

template <typename Interface, typename StampType, StampType* (StampOwner::*Current)()>
HRESULT BlinkingStampControl<Interface, StampType, Current>::SetBlinkPeriods(LONG onPeriod, LONG offPeriod) {
    // The periods go on untested, negative ones included, since the stamp compares them as
    // unsigned values.
    return this->WithStamp([&](StampType& stamp) {
        stamp.SetBlinkPeriods(onPeriod, offPeriod);
        return S_OK;
    });
}

// The member definitions stand in this source file, so other files can link only to the
// combinations instantiated here. The clock has no blinking control; it is enabled through
// SetEnabledMode. WithStamp is a member template, which these lines do not cover: it is
// instantiated by the calls in this file.
template class StampControl<ITextStamp, TextStamp, &StampOwner::CurrentTextStamp>;
template class StampControl<IDotStamp, DotStamp, &StampOwner::CurrentDotStamp>;
template class StampControl<IClockStamp, ClockStamp, &StampOwner::CurrentClockStamp>;
template class BlinkingStampControl<ITextStamp, TextStamp, &StampOwner::CurrentTextStamp>;
template class BlinkingStampControl<IDotStamp, DotStamp, &StampOwner::CurrentDotStamp>;

// ---- TextStampControl

HRESULT TextStampControl::SetText(const TessmarkChar* text) {
    // No text at all is the stamp's to refuse, as an empty one is.
    HostTextCopy copy;
    // Host memory is read here, before the lock is taken; under the lock the stamp sees only the
    // copy.
    const char16_t* units = CopyHostText(text, copy);
    return WithStamp([&](TextStamp& stamp) { return stamp.SetText(units); });
}

HRESULT TextStampControl::GetText(TessmarkChar* buffer, const ULONG* count) {
    if (buffer == nullptr || count == nullptr) return E_POINTER;
    return WithStamp([&](TextStamp& stamp) {
        // Through a field of our code units. A stamp's text is shorter than its field, so a count beyond that
        // asks no more than the field's length does.
        std::array<char16_t, kStampTextCapacity> text{};
        // One unit of the local field is left for the terminator. A count of 0 stays 0, and a huge
        // one comes down to the field's capacity less one.
        const ULONG fits = std::min<ULONG>(*count, kStampTextCapacity - 1);
        const HRESULT hr = stamp.GetText(text.data(), &fits);
        // On failure the host's buffer is left as it was.
        if (FAILED(hr)) return hr;
        // The length is measured again with the same bound, so the read stays inside the local
        // field.
        CopyText(buffer, text.data(), BoundedLength(text.data(), kStampTextCapacity - 1));
        return S_OK;
    });
}

HRESULT TextStampControl::SetFont(const StampFontInfo* font) {
    if (font == nullptr) return E_POINTER;
    return WithStamp([&](TextStamp& stamp) { return stamp.SetFont(font); });
}

HRESULT TextStampControl::GetFont(StampFontInfo* font) {
    if (font == nullptr) return E_POINTER;
    return WithStamp([&](TextStamp& stamp) { return stamp.GetFont(font); });
}

// ---- DotStampControl

HRESULT DotStampControl::SetReserved(LONG value) {
    return WithStamp([&](DotStamp& stamp) {
        stamp.SetReserved(value);
        return S_OK;
    });
}

HRESULT DotStampControl::GetAppearance(DotAppearance* appearance) {
    if (appearance == nullptr) return E_POINTER;
    return WithStamp([&](DotStamp& stamp) { return stamp.GetAppearance(appearance); });
}

HRESULT DotStampControl::SetAppearance(const DotAppearance* appearance) {
    if (appearance == nullptr) return E_POINTER;
    return WithStamp([&](DotStamp& stamp) { return stamp.SetAppearance(appearance); });
}

// ---- ClockStampControl

HRESULT ClockStampControl::SetMode(LONG mode) {
    // The mode is passed on untested, so the result tells only whether there was a clock to
    // receive it.
    return WithStamp([&](ClockStamp& stamp) {
        stamp.SetMode(mode);
        return S_OK;
    });
}

HRESULT ClockStampControl::SetEnabledMode(bool enable, LONG mode) {
    const bool value = ArgumentTruth(enable);
    return WithStamp([&](ClockStamp& stamp) {
        // The flag and the mode go in under one hold of the lock, so no other holder of it can run
        // between the two.
        stamp.SetEnabledMode(value, mode);
        return S_OK;
    });
}

HRESULT ClockStampControl::SetFont(const StampFontInfo* font) {
    if (font == nullptr) return E_POINTER;
    return WithStamp([&](ClockStamp& stamp) { return stamp.SetFont(font); });
}

HRESULT ClockStampControl::GetFont(StampFontInfo* font) {
    if (font == nullptr) return E_POINTER;
    return WithStamp([&](ClockStamp& stamp) { return stamp.GetFont(font); });
}

HRESULT ClockStampControl::SetLabel(const TessmarkChar* label, bool after) {
    // No label removes it.
    HostTextCopy copy;
    const char16_t* units = CopyHostText(label, copy);
    // Read from the argument here, for the same reason as the other bool arguments: the lambda
    // then captures a value that is 0 or 1.
    const bool trailing = ArgumentTruth(after);
    return WithStamp([&](ClockStamp& stamp) { return stamp.SetLabel(units, trailing); });
}

// ---- StampStyleControl

HRESULT StampStyleControl::SetStyle(LONG stamp, const StampTextStyle* style) {
    if (style == nullptr) return E_POINTER;
    // Both tests come before the lock and before anything is stored, so a refused call leaves the
    // kept style as it was. Whatever code CheckTextStyle fails with, the host gets E_INVALIDARG.
    if ((stamp != TessmarkStyleText && stamp != TessmarkStyleClock) || FAILED(CheckTextStyle(*style))) {
        return E_INVALIDARG;
    }
    SectionGuard guard(owner_.StampLock());
    // Stored whether or not the stamp exists, because GetStyle answers from here and not from the
    // stamp.
    KeptStampSettings& kept = owner_.KeptSettings();
    (stamp == TessmarkStyleText ? kept.textStyle : kept.clockStyle) = *style;
    // A ClockStamp converts to a TextStamp pointer, so one SetStyle call serves both kinds.
    TextStamp* current = stamp == TessmarkStyleText ? owner_.CurrentTextStamp() : owner_.CurrentClockStamp();
    // Unlike in WithStamp, a missing stamp is no failure: the style has been kept and the call
    // still returns S_OK.
    if (current != nullptr) current->SetStyle(*style);
    return S_OK;
}

HRESULT StampStyleControl::GetStyle(LONG stamp, StampTextStyle* style) {
    if (style == nullptr) return E_POINTER;
    // The selector is tested here too, since the choice below would take any other value for the
    // clock.
    if (stamp != TessmarkStyleText && stamp != TessmarkStyleClock) return E_INVALIDARG;
    SectionGuard guard(owner_.StampLock());
    const KeptStampSettings& kept = owner_.KeptSettings();
    *style = stamp == TessmarkStyleText ? kept.textStyle : kept.clockStyle;
    return S_OK;
}

// ---- ClockSourceControl

HRESULT ClockSourceControl::SetSource(const ClockSourceInfo* source) {
    if (source == nullptr) return E_POINTER;
    // CheckClockSource fills this separate record, and it is this one, not the host's, that is
    // kept and handed to the clock. A failed check returns its own code with the kept source
    // unchanged.
    ClockSourceInfo checked = {};
    const HRESULT hr = CheckClockSource(*source, &checked);
    if (FAILED(hr)) return hr;
    SectionGuard guard(owner_.StampLock());
    owner_.KeptSettings().clockSource = checked;
    ClockStamp* current = owner_.CurrentClockStamp();
    // Done under the same hold of the lock as the store above, so the kept source and a present
    // clock are updated together.
    if (current != nullptr) current->SetSource(checked);
    return S_OK;
}

HRESULT ClockSourceControl::GetSource(ClockSourceInfo* source) {
    if (source == nullptr) return E_POINTER;
    // The source is copied out under the lock, so a SetSource on another thread cannot change it
    // halfway through. With no clock present the call still succeeds.
    SectionGuard guard(owner_.StampLock());
    *source = owner_.KeptSettings().clockSource;
    return S_OK;
}
