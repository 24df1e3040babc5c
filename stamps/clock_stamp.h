// A text stamp that writes its own text before each draw: the time elapsed since it was enabled (with an optional
// label before or after it), the local date, the local time of day, or both. New clocks are disabled, in mode 0,
// without a label, empty, and white.
//
// A time source other than the modes' (ClockSourceInfo of the public header) makes the clock show its format
// instead, from the elapsed time, the wall clock or the stream time of the frames the pass tells it of.
#pragma once

#include "stamps/clock_format.h"
#include "stamps/text_stamp.h"

#include <array>

// E_INVALIDARG for an unknown source or a format that does not parse or cannot be shown (date fields outside the
// wall clock, no terminator in its field); otherwise S_OK and the record as a clock keeps it in *checked: the
// format and zeros after it, utc 0 or 1.
HRESULT CheckClockSource(const ClockSourceInfo& source, ClockSourceInfo* checked);

class ClockStamp : public TextStamp {
public:
    enum Mode : std::int32_t { kElapsed = 0, kDate = 1, kTimeOfDay = 2, kDateAndTime = 3 };

    ClockStamp();

    // Writes the text of the mode (any other mode keeps the text last written), then draws as a text stamp.
    // Right after FrameBounds it draws the text that FrameBounds wrote and measured.
    void Draw(std::int32_t frameWidth, std::int32_t frameHeight, DrawingSurface& surface) override;
    // Writes the text of the mode for the Draw that follows, then measures it as a text stamp.
    bool FrameBounds(std::int32_t frameWidth, std::int32_t frameHeight, PixelRect* bounds) override;

    // Switches what is shown; the counter runs on.
    void SetMode(std::int32_t mode) { mode_ = mode; }
    // Enabling also restarts the counter from zero, even when the clock already runs; the next drawn frame
    // shows it at once.
    void SetEnabledMode(bool enable, std::int32_t mode);
    // No label (null) removes it. A label of 1 to 251 code units goes before the counter (after false) or right
    // behind it (after true); an empty or longer one is refused with E_OUTOFMEMORY, leaving no label.
    HRESULT SetLabel(const char16_t* label, bool after);

    // Source, time zone and format at once; E_INVALIDARG, changing nothing, for a record CheckClockSource
    // refuses. A new clock's source is TessmarkClockModes with an empty format.
    HRESULT SetSource(const ClockSourceInfo& source);
    void GetSource(ClockSourceInfo* source) const;

    // Follows the stream time: a timed sample sets it, a new segment starts it again from zero.
    void ObserveFrame(const FrameContext& frame) override;

private:
    // The text of the mode, or of the format for a source of its own; counts a change of the text.
    void WriteModeText();
    void ShowMode();
    void UpdateCounter();
    // Writes the label and the value into `text`, the label cut where both would not fit.
    void ComposeWithLabel(const char16_t* value, std::size_t valueLength, char16_t* text) const;
    ClockReading ReadSource() const;
    // The format expanded with the label, written only when it differs from the text shown.
    void ShowFormatted();

    DWORD startTick_ = 0;       // tick count when last enabled
    DWORD nowTick_ = 0;         // tick count of the latest update attempt
    DWORD lastUpdateTick_ = 0;  // tick count of the latest counter update
    bool counterDue_ = true;    // the next drawn frame updates the counter whatever the ticks say
    std::uint32_t hours_ = 0;
    std::uint32_t minutes_ = 0;
    std::uint32_t seconds_ = 0;
    std::array<char16_t, 11> counterText_{};  // up to 10 code units: the tick count caps hours at 1193
    std::array<char16_t, 9> timeText_{};      // HH:MM:SS
    std::array<char16_t, 9> dateText_{};      // MM/DD/YY
    std::array<char16_t, kStampTextCapacity> labelText_{};
    std::int32_t mode_ = kElapsed;
    std::uint32_t labelLength_ = 0;  // 0: no label
    bool labelAfter_ = false;
    bool textWritten_ = false;  // FrameBounds wrote the text for the next Draw
    std::int32_t source_ = TessmarkClockModes;
    bool utc_ = false;
    std::array<char16_t, TessmarkClockFormatCapacity> format_{};  // null-terminated
    std::int64_t streamMilliseconds_ = 0;                         // start of the latest timed sample of the segment
    std::uint32_t segment_ = 0;
};
