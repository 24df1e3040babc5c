// tessmark-stamp: stamps every frame of an uncompressed AVI file through a real graph of the platform
// (file source, AVI splitter, the Tessmark filter, sample grabber, null renderer) and writes the stamped frames to
// an AVI file of the same format and frame rate.
//
// Exit codes: 0 done, 2 bad arguments, 1 anything else (a file that cannot be read or written, a format the filter
// does not accept, a stream that fails). Every error is one line on standard error.
#include "tools/graph/stream_graph.h"
#include "tools/stamp/avi_probe.h"
#include "tools/stamp/avi_writer.h"
#include "tools/stamp/filter_loader.h"
#include "tools/stamp/progress.h"
#include "tools/stamp/stamp_options.h"
#include "tools/stamp/stamp_setup.h"

#include <io.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>

namespace {

constexpr int kFailed = 1;
constexpr int kBadArguments = 2;
constexpr const char* kAcceptedFormats = "the filter accepts uncompressed RGB24 or YUY2 video in an AVI file";
// A stream that delivers no frame for this long is given up.
constexpr auto kStallLimit = std::chrono::seconds(30);

int Fail(int code, const std::string& message) {
    std::fprintf(stderr, "tessmark-stamp: %s\n", message.c_str());
    return code;
}

std::string Utf8(const wchar_t* text) { return Utf16ToUtf8(reinterpret_cast<const char16_t*>(text)); }

std::filesystem::path PathOf(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

class ComApartment {
public:
    ComApartment() : hr_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    ~ComApartment() {
        if (SUCCEEDED(hr_)) CoUninitialize();
    }
    HRESULT Result() const { return hr_; }

private:
    HRESULT hr_;
};

bool Accepted(const graph::VideoFormat& format) {
    return format.subtype == MEDIASUBTYPE_RGB24 || format.subtype == MEDIASUBTYPE_YUY2;
}

AviVideoFormat OutputFormat(const graph::VideoFormat& format) {
    return AviVideoFormat{format.width, format.height, format.compression, format.bitCount, format.frameDuration};
}

// Frames arrive on the streaming thread; the main thread watches progress and errors.
class FrameSink {
public:
    explicit FrameSink(AviWriter& writer) : writer_(writer) {}

    void Write(const graph::GrabbedFrame& frame) {
        std::lock_guard<std::mutex> guard(lock_);
        if (!error_.empty()) return;
        if (!writer_.WriteFrame(frame.data, static_cast<std::uint32_t>(frame.length), &error_)) return;
        frames_.store(writer_.FramesWritten());
    }
    std::uint32_t Frames() const { return frames_.load(); }
    std::string Error() {
        std::lock_guard<std::mutex> guard(lock_);
        return error_;
    }

private:
    AviWriter& writer_;
    std::mutex lock_;
    std::string error_;
    std::atomic<std::uint32_t> frames_{0};
};

int StampFile(const StampOptions& options, const std::filesystem::path& moduleBeside) {
    ComApartment com;
    if (FAILED(com.Result())) return Fail(kFailed, "COM cannot start: " + graph::DescribeResult(com.Result()));

    std::filesystem::path input = PathOf(options.input);
    std::filesystem::path output = PathOf(options.output);
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(input, ignored)) return Fail(kFailed, "cannot read " + options.input);
    if (std::filesystem::equivalent(input, output, ignored)) {
        return Fail(kBadArguments, "the output " + options.output + " is the input");
    }
    // The file's own headers name a format that the platform's splitter would not even offer.
    AviProbe probe;
    if (!ProbeAviFile(input, &probe)) return Fail(kFailed, "cannot read " + options.input);
    if (!probe.Accepted()) return Fail(kFailed, options.input + " holds " + probe.Describe() + "; " + kAcceptedFormats);

    FilterLoader loader;
    ComPtr<IUnknown> filter;
    std::string error;
    if (FAILED(loader.Create(moduleBeside, filter.put(), &error))) return Fail(kFailed, error);
    std::vector<std::string> warnings;
    if (FAILED(ConfigureStamps(filter.get(), options, &error, &warnings))) return Fail(kFailed, error);
    for (const std::string& warning : warnings) std::fprintf(stderr, "tessmark-stamp: warning: %s\n", warning.c_str());

    AviWriter writer;
    FrameSink sink(writer);
    graph::StreamGraph graph;
    graph::GraphStatus status = graph.Build(input, filter.get(), [&sink](const graph::GrabbedFrame& frame) {
        sink.Write(frame);
    });
    if (!status.ok()) {
        const graph::VideoFormat& found = graph.SourceFormat();
        if (found.subtype != GUID_NULL && !Accepted(found)) {
            return Fail(kFailed, options.input + " holds " + found.Describe() +
                                     "; " + kAcceptedFormats);
        }
        return Fail(kFailed, "cannot stamp " + options.input + ": " + status.message);
    }
    if (options.realtime && !(status = graph.UseGraphClock()).ok()) return Fail(kFailed, status.message);
    if (!writer.Open(output, OutputFormat(graph.GrabbedFormat()), &error)) return Fail(kFailed, error);

    ProgressLine progress(stderr, _isatty(_fileno(stderr)) != 0, options.quiet);
    const auto started = std::chrono::steady_clock::now();
    auto seconds = [&started] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    const std::uint32_t total = static_cast<std::uint32_t>(graph.FrameCount());
    status = graph.Run();
    std::uint32_t lastFrames = 0;
    auto lastProgress = std::chrono::steady_clock::now();
    // Short waits, so that the progress line moves; the stream is given up only when frames stop coming.
    while (status.ok()) {
        status = graph.WaitForCompletion(100);
        std::uint32_t frames = sink.Frames();
        progress.Update(frames, total, seconds());
        if (status.ok() || status.hr != graph::kTimedOut || !sink.Error().empty()) break;
        auto now = std::chrono::steady_clock::now();
        if (frames != lastFrames) {
            lastFrames = frames;
            lastProgress = now;
        } else if (now - lastProgress > kStallLimit) {
            status = {graph::kTimedOut, "the stream stalled after " + std::to_string(frames) + " frames"};
            break;
        }
        status = {};
    }
    graph.Stop();
    if (!sink.Error().empty()) return Fail(kFailed, sink.Error());
    if (!status.ok()) return Fail(kFailed, "cannot stamp " + options.input + ": " + status.message);
    if (writer.FramesWritten() == 0) return Fail(kFailed, "no frame could be read from " + options.input);
    if (!writer.Finish(&error)) return Fail(kFailed, error);
    progress.Finish(writer.FramesWritten(), total, seconds());
    if (writer.FramesWritten() < total) {
        // The splitter ends a damaged file where it stops making sense; what was read is written whole.
        std::fprintf(stderr, "tessmark-stamp: warning: %s ended after %u of its %u frames\n", options.input.c_str(),
                     writer.FramesWritten(), total);
    }
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(Utf8(argv[i]));
    StampOptions options;
    std::string error;
    if (!ParseStampOptions(args, &options, &error)) return Fail(kBadArguments, error);
    if (options.help) {
        std::fputs(StampUsage().c_str(), stdout);
        return 0;
    }
    wchar_t self[MAX_PATH] = {};
    DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (length == 0 || length == MAX_PATH) return Fail(kFailed, "cannot find where the tool lies");
    return StampFile(options, std::filesystem::path(self).parent_path() / L"tessmark.ax");
}
