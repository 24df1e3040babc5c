// tessmark-stamp: stamps every frame of an uncompressed AVI file through a real graph of the platform
// (file source, AVI splitter, the Tessmark filter, sample grabber, null renderer) and writes the stamped frames to
// an AVI file of the same format and frame rate.
//
// Exit codes: 0 done, 2 bad arguments (an output that names a file the tool uses among them), 1 anything else (a
// file that cannot be read or written, a format the filter does not accept, a damaged file, a stream that fails
// or a platform call that does not return). Every error is one line on standard error; frame counts that do not
// add up are warning lines.
#include "tools/graph/com_apartment.h"
#include "tools/graph/stream_graph.h"
#include "tools/stamp/avi_probe.h"
#include "tools/stamp/avi_writer.h"
#include "tools/stamp/bounded_call.h"
#include "tools/stamp/delivery.h"
#include "tools/stamp/file_identity.h"
#include "tools/stamp/filter_loader.h"
#include "tools/stamp/progress.h"
#include "tools/stamp/stamp_formats.h"
#include "tools/stamp/stamp_options.h"
#include "tools/stamp/stamp_setup.h"

#include <io.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cwchar>
#include <functional>
#include <memory>
#include <mutex>

namespace {

constexpr int kFailed = 1;
constexpr int kBadArguments = 2;
const std::string kAcceptedFormats = "the filter accepts uncompressed " + StampFormatNames() + " video in an AVI file";
// A stream that delivers no frame for this long is given up.
constexpr auto kStallLimit = std::chrono::seconds(30);
// A call into the platform (building the graph, a state change, releasing it) that takes longer is given up;
// TESSMARK_STAMP_PLATFORM_LIMIT_MS sets another limit, for a slow machine or a test of the limit itself.
constexpr std::chrono::milliseconds kPlatformLimit = std::chrono::seconds(30);

std::chrono::milliseconds PlatformLimit() {
    wchar_t text[16] = {};
    const DWORD length = GetEnvironmentVariableW(L"TESSMARK_STAMP_PLATFORM_LIMIT_MS", text, 16);
    if (length == 0 || length >= 16) return kPlatformLimit;
    const long milliseconds = std::wcstol(text, nullptr, 10);
    return milliseconds > 0 ? std::chrono::milliseconds(milliseconds) : kPlatformLimit;
}

int Fail(int code, const std::string& message) {
    std::fprintf(stderr, "tessmark-stamp: %s\n", message.c_str());
    return code;
}

void Warn(const std::string& message) { std::fprintf(stderr, "tessmark-stamp: warning: %s\n", message.c_str()); }

std::string Utf8(const wchar_t* text) { return Utf16ToUtf8(reinterpret_cast<const char16_t*>(text)); }

std::string PathText(const std::filesystem::path& path) { return Utf8(path.c_str()); }

std::filesystem::path PathOf(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

bool Accepted(const graph::VideoFormat& format) { return IsStampFormat(format.compression, format.bitCount); }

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
        if (!log_.Accept(frame.timeValid, frame.start)) return;
        if (!writer_.WriteFrame(frame.data, static_cast<std::uint32_t>(frame.length), &error_)) return;
        frames_.store(writer_.FramesWritten());
    }
    // Removes the unfinished output; frames that still come are dropped. Any thread may call it.
    void Abandon() {
        std::lock_guard<std::mutex> guard(lock_);
        if (error_.empty()) error_ = "the output was abandoned";
        writer_.Abandon();
    }
    // Under the same lock as Abandon, which an interrupt may call at any time.
    bool Finish(std::string* error) {
        std::lock_guard<std::mutex> guard(lock_);
        return error_.empty() && writer_.Finish(error);
    }
    std::uint32_t Frames() const { return frames_.load(); }
    std::string Error() {
        std::lock_guard<std::mutex> guard(lock_);
        return error_;
    }
    DeliveryLog Log() {
        std::lock_guard<std::mutex> guard(lock_);
        return log_;
    }

private:
    AviWriter& writer_;
    std::mutex lock_;
    std::string error_;
    DeliveryLog log_;
    std::atomic<std::uint32_t> frames_{0};
};

// A console interrupt (Ctrl+C, a closing window) removes the unfinished output before the process ends.
class InterruptCleanup {
public:
    explicit InterruptCleanup(FrameSink& sink) {
        sink_.store(&sink);
        SetConsoleCtrlHandler(OnInterrupt, TRUE);
    }
    InterruptCleanup(const InterruptCleanup&) = delete;
    InterruptCleanup& operator=(const InterruptCleanup&) = delete;
    ~InterruptCleanup() {
        SetConsoleCtrlHandler(OnInterrupt, FALSE);
        sink_.store(nullptr);
    }

private:
    static BOOL WINAPI OnInterrupt(DWORD) {
        if (FrameSink* sink = sink_.load()) sink->Abandon();
        return FALSE;  // the default handler then ends the process
    }
    static inline std::atomic<FrameSink*> sink_{nullptr};
};

// Calls into the platform, each on a thread of its own within the platform limit. One that does not return ends the
// process with one line, after removing the unfinished output: the stuck call's threads may hold locks that
// unwinding would wait for.
class PlatformCalls {
public:
    PlatformCalls(const std::string& input, FrameSink& sink) : input_(input), sink_(sink), limit_(PlatformLimit()) {}

    graph::GraphStatus Call(const char* what, const std::function<graph::GraphStatus()>& call) {
        graph::GraphStatus status;
        const bool returned = RunWithin(limit_, [&status, &call] {
            graph::ComApartment com;
            status = call();
        });
        if (!returned) {
            sink_.Abandon();
            Fail(kFailed, "cannot stamp " + input_ + ": " + what + " did not return within " +
                              std::to_string(limit_.count()) + " ms");
            std::fflush(stderr);
            TerminateProcess(GetCurrentProcess(), kFailed);
        }
        return status;
    }

private:
    const std::string& input_;
    FrameSink& sink_;
    const std::chrono::milliseconds limit_;
};

// The graph, released within the limit as well: its filters end their threads as they go.
class BoundedGraph {
public:
    explicit BoundedGraph(PlatformCalls& calls) : calls_(calls), graph_(std::make_unique<graph::StreamGraph>()) {}
    BoundedGraph(const BoundedGraph&) = delete;
    BoundedGraph& operator=(const BoundedGraph&) = delete;
    ~BoundedGraph() {
        calls_.Call("releasing the graph", [this] {
            graph_.reset();
            return graph::GraphStatus{};
        });
    }
    graph::StreamGraph* operator->() { return graph_.get(); }

private:
    PlatformCalls& calls_;
    std::unique_ptr<graph::StreamGraph> graph_;
};

// Which file the tool uses the output names, by identity: "the input", "the tool itself", ... Empty for none.
std::string UsedFileNamed(const std::filesystem::path& output, const std::filesystem::path& input,
                          const std::filesystem::path& moduleBeside) {
    FileIdentity target, used;
    if (!IdentifyFile(output, &target)) return {};
    if (IdentifyFile(input, &used) && used == target) return "the input";
    if (IdentifyFile(moduleBeside, &used) && used == target) return "the filter's module";
    const std::vector<std::filesystem::path> modules = LoadedModules();
    for (std::size_t i = 0; i < modules.size(); ++i) {
        if (IdentifyFile(modules[i], &used) && used == target) {
            return i == 0 ? "the tool itself" : "a module the tool has loaded (" + PathText(modules[i]) + ")";
        }
    }
    return {};
}

void DescribeInput(const std::string& input, const AviProbe& probe) {
    std::string line = input + ": " + probe.Describe();
    for (const AviProbe::Count& count : probe.counts) {
        line += "; ";
        line += count.source;
        line += ' ';
        line += std::to_string(count.frames);
    }
    std::fprintf(stderr, "tessmark-stamp: %s\n", line.c_str());
}

int StampFile(const StampOptions& options, const std::filesystem::path& moduleBeside) {
    graph::ComApartment com;
    if (FAILED(com.Result())) return Fail(kFailed, "COM cannot start: " + graph::DescribeResult(com.Result()));

    std::filesystem::path input = PathOf(options.input);
    std::filesystem::path output = PathOf(options.output);
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(input, ignored)) return Fail(kFailed, "cannot read " + options.input);
    std::string used = UsedFileNamed(output, input, moduleBeside);
    if (!used.empty()) return Fail(kBadArguments, "the output " + options.output + " is " + used);
    // The file's own headers name a format that the platform's splitter would not even offer, and show the
    // damage that would make it wait forever or lose frames without a word.
    AviProbe probe;
    if (!ProbeAviFile(input, &probe)) return Fail(kFailed, "cannot read " + options.input);
    if (!probe.damage.empty()) return Fail(kFailed, options.input + " is damaged: " + probe.damage);
    if (!probe.Accepted()) return Fail(kFailed, options.input + " holds " + probe.Describe() + "; " + kAcceptedFormats);
    if (options.verbose) DescribeInput(options.input, probe);

    FilterLoader loader;
    ComPtr<IUnknown> filter;
    std::string error;
    if (FAILED(loader.Create(moduleBeside, filter.put(), &error))) return Fail(kFailed, error);
    if (options.verbose) std::fprintf(stderr, "tessmark-stamp: the filter: %s\n", loader.Source().c_str());
    std::vector<std::string> warnings;
    if (FAILED(ConfigureStamps(filter.get(), options, &error, &warnings))) return Fail(kFailed, error);
    for (const std::string& warning : warnings) Warn(warning);

    AviWriter writer;
    FrameSink sink(writer);
    InterruptCleanup interrupts(sink);
    PlatformCalls platform(options.input, sink);
    BoundedGraph graph(platform);
    graph::GraphStatus status = platform.Call("building the graph", [&] {
        return graph->Build(input, filter.get(), [&sink](const graph::GrabbedFrame& frame) { sink.Write(frame); });
    });
    if (!status.ok()) {
        const graph::VideoFormat& found = graph->SourceFormat();
        if (found.subtype != GUID_NULL && !Accepted(found)) {
            return Fail(kFailed, options.input + " holds " + found.Describe() + "; " + kAcceptedFormats);
        }
        return Fail(kFailed, "cannot stamp " + options.input + ": " + status.message);
    }
    if (options.realtime &&
        !(status = platform.Call("giving the graph its clock", [&] { return graph->UseGraphClock(); })).ok()) {
        return Fail(kFailed, status.message);
    }
    // Again with every module the graph has loaded, before anything is written.
    used = UsedFileNamed(output, input, moduleBeside);
    if (!used.empty()) return Fail(kBadArguments, "the output " + options.output + " is " + used);
    if (!writer.Open(output, OutputFormat(graph->GrabbedFormat()), &error)) return Fail(kFailed, error);

    ProgressLine progress(stderr, _isatty(_fileno(stderr)) != 0, options.quiet);
    const auto started = std::chrono::steady_clock::now();
    auto seconds = [&started] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    const std::uint32_t total = static_cast<std::uint32_t>(graph->FrameCount());
    status = platform.Call("running the graph", [&] { return graph->Run(); });
    std::uint32_t lastFrames = 0;
    auto lastProgress = std::chrono::steady_clock::now();
    // Short waits, so that the progress line moves; the stream is given up only when frames stop coming.
    while (status.ok()) {
        status = graph->WaitForCompletion(100);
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
    platform.Call("stopping the graph", [&] { return graph->Stop(); });
    if (!sink.Error().empty()) return Fail(kFailed, sink.Error());
    if (!status.ok()) return Fail(kFailed, "cannot stamp " + options.input + ": " + status.message);
    if (writer.FramesWritten() == 0) return Fail(kFailed, "no frame could be read from " + options.input);
    if (!sink.Finish(&error)) return Fail(kFailed, error.empty() ? sink.Error() : error);
    progress.Finish(writer.FramesWritten(), total, seconds());
    const DeliveryLog log = sink.Log();
    const std::uint64_t splitterFrames = static_cast<std::uint64_t>(std::max<LONGLONG>(graph->FrameCount(), 0));
    for (const std::string& warning :
         CountWarnings(options.input, probe, writer.FramesWritten(), splitterFrames,
                       log.TimeSpan(graph->GrabbedFormat().frameDuration), log.Repeated())) {
        Warn(warning);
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
