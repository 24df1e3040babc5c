// A real graph of the platform around one video file, for tests and tools that play a host:
//
//   file source (CLSID_AsyncReader) -> AVI splitter -> [a filter of the caller's] -> sample grabber -> null renderer
//
// every link made by the graph's own IGraphBuilder::Connect. The graph clock is switched off, so the stream runs
// as fast as the filters can move it. Every frame that reaches the sample grabber is handed to a FrameHandler on
// the streaming thread. All waits are bounded: a state change or a stream that does not finish in time is a
// failure with kTimedOut, never a hang.
//
// This is host code: it uses the toolchain's <dshow.h> and must not share a translation unit with
// framework/platform/streaming.h. A filter of ours comes in as a plain IUnknown* (the ABI is the same).
#pragma once

#include "framework/holders.h"

#include <dshow.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace graph {

// HRESULT_FROM_WIN32(ERROR_TIMEOUT): a bounded wait ran out. A caller may wait again (a long stream that is still
// moving); every other failure is final.
inline constexpr HRESULT kTimedOut = static_cast<HRESULT>(0x800705B4);

// The result of a step: S_OK, or a failure with one line that names the step and the reason.
struct GraphStatus {
    HRESULT hr = S_OK;
    std::string message;

    bool ok() const { return SUCCEEDED(hr); }
};

// A video media type as the pins report it.
struct VideoFormat {
    GUID subtype = GUID_NULL;
    GUID formatType = GUID_NULL;
    LONG width = 0;
    LONG height = 0;  // as biHeight stands: positive for a bottom-up RGB frame, negative for a top-down one
    WORD bitCount = 0;
    DWORD compression = 0;             // biCompression: BI_RGB (0) or a FOURCC
    DWORD imageSize = 0;               // biSizeImage as the format block gives it (may be 0 for RGB)
    REFERENCE_TIME frameDuration = 0;  // AvgTimePerFrame, 100 ns units; 0 when the stream does not say
    double framesPerSecond() const { return frameDuration > 0 ? 1e7 / static_cast<double>(frameDuration) : 0.0; }
    // "RGB24", "YUY2", or the subtype's FOURCC / GUID for anything else.
    std::string SubtypeName() const;
    // For messages: "YUY2 640x480, 25 fps".
    std::string Describe() const;
};

// Reads a video media type record; false when it is not video or its format block is too short.
bool ReadVideoFormat(const AM_MEDIA_TYPE& type, VideoFormat* format);

// One frame at the grabber, valid only during the handler's call.
struct GrabbedFrame {
    const BYTE* data = nullptr;  // the sample's buffer
    LONG length = 0;             // its actual data length
    // Identity of the sample and of its buffer, for comparing with what an upstream filter saw. Not references.
    const void* sample = nullptr;
    bool timeValid = false;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    bool discontinuity = false;
};

// Called on the streaming thread for every frame the grabber receives.
using FrameHandler = std::function<void(const GrabbedFrame&)>;

class StreamGraph {
public:
    StreamGraph() = default;
    StreamGraph(const StreamGraph&) = delete;
    StreamGraph& operator=(const StreamGraph&) = delete;
    // Stops the graph (bounded) and releases it.
    ~StreamGraph();

    // Builds the graph for `file`. `middle`, when not null, is an IBaseFilter placed between the splitter and the
    // grabber; the graph holds a reference to it. The handler must stay callable until the graph is stopped or
    // destroyed. The grabber takes the splitter's video subtype, so the connection fails instead of taking a
    // converter, and any filter the graph inserts on its own is reported as a failure.
    GraphStatus Build(const std::filesystem::path& file, IUnknown* middle, FrameHandler handler);

    // The video stream as the splitter offers it, and as the grabber is connected (after Build).
    const VideoFormat& SourceFormat() const { return sourceFormat_; }
    const VideoFormat& GrabbedFormat() const { return grabbedFormat_; }
    // Frames in the stream by the graph's duration; 0 when the graph reports no duration.
    LONGLONG FrameCount() const { return frameCount_; }

    // Gives the graph its default reference clock again (Build switches it off), so that the renderer presents
    // every frame at its time and the stream runs at its own frame rate.
    GraphStatus UseGraphClock();

    // Each state change waits up to `timeoutMs` until the graph has reached the state.
    GraphStatus Run(DWORD timeoutMs = kDefaultTimeoutMs);
    GraphStatus Pause(DWORD timeoutMs = kDefaultTimeoutMs);
    // Also discards the events still queued, so a completion of an earlier run cannot end a later wait.
    GraphStatus Stop(DWORD timeoutMs = kDefaultTimeoutMs);
    // Waits for EC_COMPLETE; an abort event or the timeout (kTimedOut) is a failure. Events seen are kept in
    // Events().
    GraphStatus WaitForCompletion(DWORD timeoutMs = kDefaultTimeoutMs);
    // Run, then WaitForCompletion.
    GraphStatus RunToCompletion(DWORD timeoutMs = kDefaultTimeoutMs);
    // Absolute seek of the current position through the graph's IMediaSeeking (media time, 100 ns units).
    GraphStatus Seek(REFERENCE_TIME position);

    // Event codes received so far, in order.
    const std::vector<long>& Events() const { return events_; }
    // Forgets them, for a caller that waits again and again for hours.
    void ForgetEvents() { events_.clear(); }

    static constexpr DWORD kDefaultTimeoutMs = 10000;

private:
    GraphStatus AddSource(const std::filesystem::path& file);
    GraphStatus AddFilter(REFCLSID clsid, const wchar_t* name, ComPtr<IBaseFilter>* filter);
    GraphStatus AddMiddle(IUnknown* middle);
    GraphStatus AddGrabber(FrameHandler handler);
    GraphStatus ConnectSplitter();
    GraphStatus ConnectDirectly(IPin* output, IBaseFilter* downstream, const char* what);
    GraphStatus ReadFormats();
    GraphStatus WaitForState(OAFilterState wanted, DWORD timeoutMs, const char* what);
    void DiscardEvents();

    ComPtr<IGraphBuilder> graph_;
    ComPtr<IMediaControl> control_;
    ComPtr<IMediaEvent> mediaEvent_;
    ComPtr<IMediaSeeking> seeking_;
    ComPtr<IBaseFilter> source_;
    ComPtr<IBaseFilter> splitter_;
    ComPtr<IBaseFilter> middle_;
    ComPtr<IBaseFilter> grabber_;
    ComPtr<IBaseFilter> renderer_;
    ComPtr<IPin> videoPin_;  // the splitter's video output
    VideoFormat sourceFormat_;
    VideoFormat grabbedFormat_;
    LONGLONG frameCount_ = 0;
    std::vector<long> events_;
};

// Formats an HRESULT for a message: "0x80040217 (VFW_E_CANNOT_CONNECT)" or the system's text where it has one.
std::string DescribeResult(HRESULT hr);

}  // namespace graph
