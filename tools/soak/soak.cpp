// tessmark-soak: streams a clip in a loop through a real graph of the platform (file source, AVI splitter, the
// Tessmark filter, sample grabber, null renderer) while one thread changes every stamp setting at random and
// another seeks, pauses, stops and runs the graph at random, and reports what the process holds before and after.
//
//   tessmark-soak [--seconds N] [--warm-up N] [--every N] [--max-growth-kib N] [--max-handle-growth N] [--seed N]
//                 CLIP.avi
//
// --every N measures at a quiet point every N seconds as well and prints each, so that a trend shows apart from
// what one moment holds.
//
// The two measurements are taken at the same kind of quiet point: both threads held between two of their
// operations and the graph stopped, so that no sample buffers are committed and no setting is half made. The
// first comes after the warm-up, when the platform's and the filter's caches and pools have been filled once.
//
// Exit codes: 0 done (and within the bounds given), 1 a failure (a graph step failed, a thread made no progress
// for kHangLimit, growth beyond a bound), 2 bad arguments. Every failure is one line on standard error.
#include "tools/graph/com_apartment.h"
#include "tools/graph/stream_graph.h"
#include "tools/stamp/filter_loader.h"

#include <psapi.h>
#include <tessmark.h>
#include <winternl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <mutex>
#include <random>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFailed = 1;
constexpr int kBadArguments = 2;
// A thread that finishes no operation for this long is hung: every wait of the graph is bounded by far less.
constexpr auto kHangLimit = std::chrono::seconds(60);
constexpr DWORD kStateTimeoutMs = 20000;
constexpr auto kSettleTime = std::chrono::milliseconds(500);

struct Options {
    int seconds = 60;
    int warmUpSeconds = 15;
    int everySeconds = 0;         // no measurements between the first and the last
    long long maxGrowthKib = -1;  // no bound
    long long maxHandleGrowth = -1;
    unsigned seed = 0;
    std::wstring clip;
};

struct Usage {
    SIZE_T privateBytes = 0;
    SIZE_T heapBytes = 0;  // blocks in use in every heap of the process: finer than whole pages
    std::vector<ULONG_PTR> handleValues;
    DWORD handles = 0;
    const char* memorySource = "PrivateUsage";
    const char* handleSource = "GetProcessHandleCount";
};

// Committed private pages, walked region by region: what PrivateUsage counts on Windows.
SIZE_T CommittedPrivateBytes() {
    SIZE_T total = 0;
    MEMORY_BASIC_INFORMATION region = {};
    for (const BYTE* address = nullptr; VirtualQuery(address, &region, sizeof(region)) == sizeof(region);) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) total += region.RegionSize;
        const BYTE* next = static_cast<const BYTE*>(region.BaseAddress) + region.RegionSize;
        if (next <= address) break;
        address = next;
    }
    return total;
}

SIZE_T HeapBytesInUse() {
    std::vector<HANDLE> heaps(GetProcessHeaps(0, nullptr) + 16);
    const DWORD count = std::min<DWORD>(GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data()),
                                        static_cast<DWORD>(heaps.size()));
    SIZE_T total = 0;
    for (DWORD i = 0; i < count; ++i) {
        if (!HeapLock(heaps[i])) continue;
        PROCESS_HEAP_ENTRY entry = {};
        while (HeapWalk(heaps[i], &entry)) {
            if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) total += entry.cbData;
        }
        HeapUnlock(heaps[i]);
    }
    return total;
}

// Handle values are multiples of four; every open one answers GetHandleInformation.
std::vector<ULONG_PTR> OpenHandleValues() {
    constexpr ULONG_PTR kHighestProbed = ULONG_PTR{1} << 18;
    std::vector<ULONG_PTR> values;
    values.reserve(1024);
    for (ULONG_PTR value = 4; value < kHighestProbed; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) values.push_back(value);
    }
    return values;
}

// "Event", "Thread", ...: what kind of object a handle holds, for naming handles left over.
std::string HandleKind(ULONG_PTR value) {
    alignas(8) BYTE buffer[512] = {};
    ULONG length = 0;
    if (NtQueryObject(reinterpret_cast<HANDLE>(value), ObjectTypeInformation, buffer, sizeof(buffer), &length) != 0) {
        return "?";
    }
    const auto* type = reinterpret_cast<const PUBLIC_OBJECT_TYPE_INFORMATION*>(buffer);
    std::string kind;
    for (USHORT i = 0; i < type->TypeName.Length / sizeof(WCHAR); ++i)
        kind += static_cast<char>(type->TypeName.Buffer[i]);
    return kind;
}

// The platform's own figures; where it leaves them 0 (Wine does, for both), the same quantities counted directly.
Usage MeasureProcess() {
    Usage usage;
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof(counters);
    if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                             sizeof(counters))) {
        usage.privateBytes = counters.PrivateUsage;
    }
    usage.heapBytes = HeapBytesInUse();
    if (usage.privateBytes == 0) {
        usage.privateBytes = CommittedPrivateBytes();
        usage.memorySource = "committed private pages";
    }
    usage.handleValues = OpenHandleValues();
    if (!GetProcessHandleCount(GetCurrentProcess(), &usage.handles) || usage.handles == 0) {
        usage.handles = static_cast<DWORD>(usage.handleValues.size());
        usage.handleSource = "open handle values";
    }
    return usage;
}

// A reader-writer lock of the system's own, which holds no handle: the C++ library's mutexes create an event the
// first time a thread has to wait on one, which would count as the process's growth, not the filter's.
class SlimLock {
public:
    SlimLock() = default;
    SlimLock(const SlimLock&) = delete;
    SlimLock& operator=(const SlimLock&) = delete;
    void lock() { AcquireSRWLockExclusive(&lock_); }
    void unlock() { ReleaseSRWLockExclusive(&lock_); }
    void lock_shared() { AcquireSRWLockShared(&lock_); }
    void unlock_shared() { ReleaseSRWLockShared(&lock_); }

private:
    SRWLOCK lock_ = SRWLOCK_INIT;
};

// What the threads share: the stop request, the first failure, progress for the watchdog, and the gate that
// holds both workers between two operations while the main thread measures.
struct Shared {
    std::atomic<bool> stop{false};
    SlimLock gate;  // workers hold it shared for each operation; the measurement holds it alone
    SlimLock failureLock;
    std::string failure;
    std::atomic<long long> frames{0};
    std::atomic<long long> reconfigurations{0};
    std::atomic<long long> stateChanges{0};
    std::atomic<long long> seeks{0};
    std::atomic<long long> loops{0};
    std::atomic<Clock::rep> settingsBeat{0};
    std::atomic<Clock::rep> controlBeat{0};

    void Fail(const std::string& message) {
        std::lock_guard<SlimLock> guard(failureLock);
        if (failure.empty()) failure = message;
        stop.store(true);
    }
    std::string Failure() {
        std::lock_guard<SlimLock> guard(failureLock);
        return failure;
    }
};

Clock::rep Now() { return Clock::now().time_since_epoch().count(); }

// ---- The settings thread: every method of the stamps' control interfaces with random arguments.

class RandomSettings {
public:
    RandomSettings(IUnknown* filter, unsigned seed) : filter_(filter), random_(seed) {}

    HRESULT Start() {
        HRESULT hr = filter_->QueryInterface(IID_ITextStamp, text_.put_void());
        if (SUCCEEDED(hr)) hr = filter_->QueryInterface(IID_IDotStamp, dot_.put_void());
        if (SUCCEEDED(hr)) hr = filter_->QueryInterface(IID_IClockStamp, clock_.put_void());
        if (SUCCEEDED(hr)) hr = filter_->QueryInterface(IID_IStampStyle, style_.put_void());
        if (SUCCEEDED(hr)) hr = filter_->QueryInterface(IID_IClockSource, source_.put_void());
        return hr;
    }

    // One change; false when the interface refused a setting it must take.
    bool ChangeOne(std::string* refused) {
        switch (Pick(23)) {
            case 0:
                return Check(text_->SetEnabled(Chance(3, 4)), "ITextStamp::SetEnabled", refused);
            case 1:
                return Check(text_->SetBlink(Chance(1, 2)), "ITextStamp::SetBlink", refused);
            case 2:
                return Check(text_->SetBlinkPeriods(Period(), Period()), "ITextStamp::SetBlinkPeriods", refused);
            case 3: {
                const StampPosition position = Position();
                return Check(text_->SetPosition(&position), "ITextStamp::SetPosition", refused);
            }
            case 4: {
                const std::wstring text = Text(TessmarkTextCapacity - 1);
                return Check(text_->SetText(text.c_str()), "ITextStamp::SetText", refused);
            }
            case 5:
                return SetFont(text_.get(), "ITextStamp::SetFont", refused);
            case 6:
                return Check(dot_->SetEnabled(Chance(3, 4)), "IDotStamp::SetEnabled", refused);
            case 7:
                return Check(dot_->SetBlink(Chance(1, 2)), "IDotStamp::SetBlink", refused);
            case 8:
                return Check(dot_->SetBlinkPeriods(Period(), Period()), "IDotStamp::SetBlinkPeriods", refused);
            case 9: {
                const StampPosition position = Position();
                return Check(dot_->SetPosition(&position), "IDotStamp::SetPosition", refused);
            }
            case 10: {
                const DotAppearance appearance = {Colour(), Between(-8, 160), Between(-8, 160)};
                return Check(dot_->SetAppearance(&appearance), "IDotStamp::SetAppearance", refused);
            }
            case 11:
                return Check(dot_->SetReserved(static_cast<LONG>(random_())), "IDotStamp::SetReserved", refused);
            case 12:
                return Check(clock_->SetEnabledMode(Chance(3, 4), Between(0, 3)), "IClockStamp::SetEnabledMode",
                             refused);
            case 13:
                return Check(clock_->SetMode(Between(0, 3)), "IClockStamp::SetMode", refused);
            case 14: {
                const StampPosition position = Position();
                return Check(clock_->SetPosition(&position), "IClockStamp::SetPosition", refused);
            }
            case 15:
                return SetFont(clock_.get(), "IClockStamp::SetFont", refused);
            case 16: {
                if (Chance(1, 5)) return Check(clock_->SetLabel(nullptr, false), "IClockStamp::SetLabel", refused);
                const std::wstring label = Text(251);
                return Check(clock_->SetLabel(label.c_str(), Chance(1, 2)), "IClockStamp::SetLabel", refused);
            }
            case 17:
                return ReadBack(refused);
            case 18:
                return SetStyle(refused);
            case 19:
                return SetSource(refused);
            case 20:
                return ReadStyleAndSource(refused);
            default:
                // Now and then a new request, which replaces that stamp with a fresh one of default settings.
                if (!Chance(1, 10)) return Check(text_->SetEnabled(true), "ITextStamp::SetEnabled", refused);
                return Renew(refused);
        }
    }

private:
    bool Check(HRESULT hr, const char* what, std::string* refused) {
        if (SUCCEEDED(hr)) return true;
        *refused = std::string(what) + " failed: " + graph::DescribeResult(hr);
        return false;
    }

    template <typename Interface>
    bool SetFont(Interface* stamp, const char* what, std::string* refused) {
        static const wchar_t* const kFaces[] = {L"Arial", L"Liberation Sans", L"Courier New", L"No Such Face"};
        StampFontInfo font = {};
        const wchar_t* face = kFaces[Pick(sizeof(kFaces) / sizeof(kFaces[0]))];
        std::wcsncpy(font.faceName, face, TessmarkTextCapacity - 1);
        font.style = Between(0, 15);
        font.size = static_cast<float>(Between(4, 64));
        font.colour = Colour();
        font.renderingHint = Between(0, 5);
        font.alignment = Between(0, 2);
        const HRESULT hr = stamp->SetFont(&font);
        // A face the system does not have (Wine's prefix may lack some) is refused with E_FAIL, and "Arial" takes
        // its place; the other settings still apply.
        if (hr == E_FAIL) return true;
        return Check(hr, what, refused);
    }

    // Box, outline and shadow now and then out of range, which must be refused.
    bool SetStyle(std::string* refused) {
        const bool inRange = !Chance(1, 10);
        // An outline is drawn from the glyphs' path, which Wine's GDI+ widens at some 0.5 s a draw for a long text
        // in a large font: now and then, and thin, so that the soak keeps its pace.
        const LONG outline = !inRange ? Between(65, 70) : Chance(1, 8) ? Between(1, 2) : 0;
        const StampTextStyle style = {Colour(), Between(0, 24), Colour(),      outline,
                                      Colour(), Between(-8, 8), Between(-8, 8)};
        const HRESULT hr = style_->SetStyle(Between(0, 1), &style);
        if (!inRange) {
            if (hr == E_INVALIDARG) return true;
            *refused = "IStampStyle::SetStyle took an outline of " + std::to_string(style.outlineWidth);
            return false;
        }
        return Check(hr, "IStampStyle::SetStyle", refused);
    }

    // Every source with formats of every kind, also some that do not parse or ask a date of a duration: those
    // are refused with E_INVALIDARG.
    bool SetSource(std::string* refused) {
        static const wchar_t* const kFormats[] = {L"",       L"%H:%M:%S", L"%h:%M:%S.%f", L"%Y-%m-%d %I:%M:%S %p",
                                                  L"%y%m%d", L"100%%",    L"%q",          L"at %H"};
        ClockSourceInfo source = {Between(0, 3), Between(0, 1), {}};
        std::wcsncpy(source.format, kFormats[Pick(sizeof(kFormats) / sizeof(kFormats[0]))],
                     TessmarkClockFormatCapacity - 1);
        const HRESULT hr = source_->SetSource(&source);
        return hr == E_INVALIDARG || Check(hr, "IClockSource::SetSource", refused);
    }

    bool ReadStyleAndSource(std::string* refused) {
        StampTextStyle style = {};
        ClockSourceInfo source = {};
        return Check(style_->GetStyle(Between(0, 1), &style), "IStampStyle::GetStyle", refused) &&
               Check(source_->GetSource(&source), "IClockSource::GetSource", refused);
    }

    bool ReadBack(std::string* refused) {
        bool enabled = false;
        LONG on = 0, off = 0;
        StampPosition position = {};
        DotAppearance appearance = {};
        StampFontInfo font = {};
        wchar_t text[TessmarkTextCapacity] = {};
        const ULONG count = TessmarkTextCapacity - 1;
        return Check(text_->GetEnabled(&enabled), "ITextStamp::GetEnabled", refused) &&
               Check(text_->GetBlinkPeriods(&on, &off), "ITextStamp::GetBlinkPeriods", refused) &&
               Check(text_->GetText(text, &count), "ITextStamp::GetText", refused) &&
               Check(text_->GetFont(&font), "ITextStamp::GetFont", refused) &&
               Check(dot_->GetAppearance(&appearance), "IDotStamp::GetAppearance", refused) &&
               Check(dot_->GetPosition(&position), "IDotStamp::GetPosition", refused) &&
               Check(clock_->GetFont(&font), "IClockStamp::GetFont", refused) &&
               Check(clock_->GetEnabled(&enabled), "IClockStamp::GetEnabled", refused);
    }

    bool Renew(std::string* refused) {
        switch (Pick(3)) {
            case 0:
                return Check(filter_->QueryInterface(IID_ITextStamp, text_.put_void()), "ITextStamp", refused);
            case 1:
                return Check(filter_->QueryInterface(IID_IDotStamp, dot_.put_void()), "IDotStamp", refused);
            default:
                return Check(filter_->QueryInterface(IID_IClockStamp, clock_.put_void()), "IClockStamp", refused);
        }
    }

    unsigned Pick(unsigned count) { return static_cast<unsigned>(random_() % count); }
    bool Chance(unsigned in, unsigned of) { return Pick(of) < in; }
    LONG Between(LONG low, LONG high) { return low + static_cast<LONG>(Pick(static_cast<unsigned>(high - low + 1))); }
    LONG Period() { return Between(0, 30); }
    DWORD Colour() { return static_cast<DWORD>(random_()); }
    StampPosition Position() {
        std::uniform_real_distribution<float> fraction(-0.2f, 1.2f);
        return {fraction(random_), fraction(random_)};
    }
    std::wstring Text(std::size_t longest) {
        static const wchar_t kAlphabet[] = L"Tessmark 0123456789 abcdefghijklmnopqrstuvwxyz\u00e9\u00df\u4e2d:-";
        const std::size_t length = 1 + Pick(static_cast<unsigned>(longest));
        std::wstring text;
        for (std::size_t i = 0; i < length; ++i) text += kAlphabet[Pick(sizeof(kAlphabet) / sizeof(wchar_t) - 1)];
        return text;
    }

    IUnknown* filter_;
    std::mt19937 random_;
    ComPtr<ITextStamp> text_;
    ComPtr<IDotStamp> dot_;
    ComPtr<IClockStamp> clock_;
    ComPtr<IStampStyle> style_;
    ComPtr<IClockSource> source_;
};

void RunSettings(Shared& shared, IUnknown* filter, unsigned seed) {
    graph::ComApartment com;
    RandomSettings settings(filter, seed);
    if (FAILED(com.Result()) || FAILED(settings.Start())) return shared.Fail("the settings thread cannot start");
    std::mt19937 pause(seed ^ 0x5eed);
    while (!shared.stop.load()) {
        {
            std::shared_lock<SlimLock> gate(shared.gate);
            if (shared.stop.load()) break;
            std::string refused;
            if (!settings.ChangeOne(&refused)) return shared.Fail(refused);
            ++shared.reconfigurations;
        }
        shared.settingsBeat.store(Now());
        std::this_thread::sleep_for(std::chrono::milliseconds(pause() % 10));
    }
}

// ---- The control thread: the graph's state and position at random; the end of the clip seeks back to its start.

class RandomControl {
public:
    RandomControl(graph::StreamGraph& graph, Shared& shared, unsigned seed)
        : graph_(graph), shared_(shared), random_(seed) {
        const REFERENCE_TIME frame =
            graph.SourceFormat().frameDuration > 0 ? graph.SourceFormat().frameDuration : 400000;
        duration_ = graph.FrameCount() > 1 ? graph.FrameCount() * frame : 10 * frame;
    }

    // One step; false (with the failure recorded) when the graph failed.
    bool Step() {
        switch (random_() % 10) {
            case 0:
            case 1:
            case 2:
                return Seek(std::uniform_int_distribution<REFERENCE_TIME>(0, duration_ - 1)(random_));
            case 3:
                return Change(graph_.Pause(kStateTimeoutMs)) && Wait() && Change(graph_.Run(kStateTimeoutMs));
            case 4:
                return Change(graph_.Stop(kStateTimeoutMs)) && Wait() && Change(graph_.Run(kStateTimeoutMs));
            case 5:
                return Change(graph_.Pause(kStateTimeoutMs)) && Seek(0) && Change(graph_.Run(kStateTimeoutMs));
            default:
                return Play();
        }
    }

private:
    // Lets the stream move for a while; at the end of the clip it starts again from the beginning.
    bool Play() {
        const graph::GraphStatus status = graph_.WaitForCompletion(10 + random_() % 150);
        // The graph keeps every event code it waited through: that record is ours, not the filter's, to grow.
        graph_.ForgetEvents();
        if (status.hr == graph::kTimedOut) return true;
        if (!status.ok()) return Fail(status);
        ++shared_.loops;
        return Seek(0);
    }
    bool Seek(REFERENCE_TIME position) {
        const graph::GraphStatus status = graph_.Seek(position);
        if (!status.ok()) return Fail(status);
        ++shared_.seeks;
        return true;
    }
    bool Change(const graph::GraphStatus& status) {
        if (!status.ok()) return Fail(status);
        ++shared_.stateChanges;
        return true;
    }
    bool Wait() {
        std::this_thread::sleep_for(std::chrono::milliseconds(random_() % 50));
        return true;
    }
    bool Fail(const graph::GraphStatus& status) {
        shared_.Fail(status.message);
        return false;
    }

    graph::StreamGraph& graph_;
    Shared& shared_;
    std::mt19937 random_;
    REFERENCE_TIME duration_;
};

void RunControl(Shared& shared, graph::StreamGraph& graph, unsigned seed) {
    graph::ComApartment com;
    if (FAILED(com.Result())) return shared.Fail("the control thread cannot start COM");
    RandomControl control(graph, shared, seed);
    while (!shared.stop.load()) {
        {
            std::shared_lock<SlimLock> gate(shared.gate);
            if (shared.stop.load() || !control.Step()) return;
        }
        shared.controlBeat.store(Now());
    }
}

// ---- The main thread.

bool ParseNumber(const wchar_t* text, long long low, long long* value) {
    wchar_t* end = nullptr;
    const long long parsed = std::wcstoll(text, &end, 10);
    if (end == text || *end != 0 || parsed < low) return false;
    *value = parsed;
    return true;
}

bool ParseOptions(int argc, wchar_t** argv, Options* options) {
    for (int i = 1; i < argc; ++i) {
        const std::wstring option = argv[i];
        long long value = 0;
        if (option.rfind(L"--", 0) != 0) {
            if (!options->clip.empty()) return false;
            options->clip = option;
            continue;
        }
        if (i + 1 >= argc || !ParseNumber(argv[++i], 0, &value)) return false;
        if (option == L"--seconds") {
            options->seconds = static_cast<int>(value);
        } else if (option == L"--warm-up") {
            options->warmUpSeconds = static_cast<int>(value);
        } else if (option == L"--every") {
            options->everySeconds = static_cast<int>(value);
        } else if (option == L"--max-growth-kib") {
            options->maxGrowthKib = value;
        } else if (option == L"--max-handle-growth") {
            options->maxHandleGrowth = value;
        } else if (option == L"--seed") {
            options->seed = static_cast<unsigned>(value);
        } else {
            return false;
        }
    }
    return !options->clip.empty();
}

int Fail(int code, const std::string& message) {
    std::fprintf(stderr, "tessmark-soak: %s\n", message.c_str());
    std::fflush(stderr);
    return code;
}

std::filesystem::path ModuleBesideUs() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::filesystem::path(path).parent_path() / L"tessmark.ax";
}

// Ends the process when a worker stops making progress: a hang is a failure, never a wait without end.
void WatchForHangs(Shared& shared, const std::atomic<bool>& finished) {
    while (!finished.load()) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const Clock::rep now = Now();
        const Clock::rep limit = std::chrono::duration_cast<Clock::duration>(kHangLimit).count();
        const char* hung = now - shared.settingsBeat.load() > limit  ? "the settings thread"
                           : now - shared.controlBeat.load() > limit ? "the graph control thread"
                                                                     : nullptr;
        if (hung != nullptr) {
            Fail(kFailed,
                 std::string(hung) + " made no progress for " + std::to_string(kHangLimit.count()) + " s: hung");
            std::_Exit(kFailed);
        }
    }
}

// With a start to compare with, the growth since then instead of the sources.
void PrintUsage(const char* when, const Usage& usage, const Usage* start = nullptr) {
    std::printf("%-26s private memory %8llu KiB, heap blocks in use %8llu KiB, handles %5lu", when,
                static_cast<unsigned long long>(usage.privateBytes / 1024),
                static_cast<unsigned long long>(usage.heapBytes / 1024), static_cast<unsigned long>(usage.handles));
    if (start == nullptr) {
        std::printf(" (%s; %s)\n", usage.memorySource, usage.handleSource);
    } else {
        std::printf(" (%+lld KiB, %+lld KiB, %+ld)\n",
                    (static_cast<long long>(usage.privateBytes) - static_cast<long long>(start->privateBytes)) / 1024,
                    (static_cast<long long>(usage.heapBytes) - static_cast<long long>(start->heapBytes)) / 1024,
                    static_cast<long>(usage.handles) - static_cast<long>(start->handles));
    }
    std::fflush(stdout);
}

class Soak {
public:
    Soak(Shared& shared, graph::StreamGraph& graph, IUnknown* filter, const Options& options)
        : shared_(shared), graph_(graph), filter_(filter), options_(options) {}

    // Both workers between two operations, the graph stopped: the measurement, then the stream runs on, or (the
    // last time) the workers end, so that both measurements see the same threads.
    Usage QuietMeasurement(bool last) {
        std::unique_lock<SlimLock> gate(shared_.gate);
        const graph::GraphStatus stopped = graph_.Stop(kStateTimeoutMs);
        if (!stopped.ok()) shared_.Fail(stopped.message);
        // The platform's streaming threads end just after the stop: their stacks and handles are not counted.
        std::this_thread::sleep_for(kSettleTime);
        const Usage usage = MeasureProcess();
        if (last) {
            shared_.stop.store(true);
        } else if (shared_.Failure().empty()) {
            const graph::GraphStatus running = graph_.Run(kStateTimeoutMs);
            if (!running.ok()) shared_.Fail(running.message);
        }
        return usage;
    }

    int Run() {
        graph::GraphStatus status = graph_.Run(kStateTimeoutMs);
        if (!status.ok()) return Fail(kFailed, status.message);
        shared_.settingsBeat.store(Now());
        shared_.controlBeat.store(Now());
        std::atomic<bool> finished{false};
        std::thread watchdog(WatchForHangs, std::ref(shared_), std::cref(finished));
        std::thread settings(RunSettings, std::ref(shared_), filter_, options_.seed * 2 + 1);
        std::thread control(RunControl, std::ref(shared_), std::ref(graph_), options_.seed * 2 + 2);

        SleepWhileRunning(options_.warmUpSeconds);
        const Usage start = QuietMeasurement(false);
        const long long framesAtStart = shared_.frames.load();
        const Counts countsAtStart = Snapshot();
        RunMeasuringEvery(options_.seconds, options_.everySeconds, start);
        const Usage end = QuietMeasurement(true);
        settings.join();
        control.join();
        finished.store(true);
        watchdog.join();

        const std::string failure = shared_.Failure();
        if (!failure.empty()) return Fail(kFailed, failure);
        return Report(start, end, shared_.frames.load() - framesAtStart, Difference(Snapshot(), countsAtStart));
    }

private:
    struct Counts {
        long long reconfigurations, stateChanges, seeks, loops;
    };

    Counts Snapshot() const {
        return {shared_.reconfigurations.load(), shared_.stateChanges.load(), shared_.seeks.load(),
                shared_.loops.load()};
    }
    static Counts Difference(const Counts& a, const Counts& b) {
        return {a.reconfigurations - b.reconfigurations, a.stateChanges - b.stateChanges, a.seeks - b.seeks,
                a.loops - b.loops};
    }

    // Runs for that long, measuring at a quiet point every `every` seconds (never, for 0).
    void RunMeasuringEvery(int seconds, int every, const Usage& start) {
        int elapsed = 0;
        while (every > 0 && elapsed + every < seconds && !shared_.stop.load()) {
            SleepWhileRunning(every);
            elapsed += every;
            const Usage now = QuietMeasurement(false);
            char when[32];
            std::snprintf(when, sizeof(when), "  after %d s:", elapsed);
            PrintUsage(when, now, &start);
        }
        SleepWhileRunning(seconds - elapsed);
    }

    void SleepWhileRunning(int seconds) {
        const auto until = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < until && !shared_.stop.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }

    int Report(const Usage& start, const Usage& end, long long frames, const Counts& counts) {
        const long long growthKib =
            (static_cast<long long>(end.privateBytes) - static_cast<long long>(start.privateBytes)) / 1024;
        const long long heapGrowthKib =
            (static_cast<long long>(end.heapBytes) - static_cast<long long>(start.heapBytes)) / 1024;
        const long long handleGrowth = static_cast<long long>(end.handles) - static_cast<long long>(start.handles);
        std::printf("soak of %d s after a warm-up of %d s:\n", options_.seconds, options_.warmUpSeconds);
        std::printf("  frames delivered %lld, reconfigurations %lld, state changes %lld, seeks %lld, loops %lld\n",
                    frames, counts.reconfigurations, counts.stateChanges, counts.seeks, counts.loops);
        PrintUsage("  start (after warm-up):", start);
        PrintUsage("  end:", end);
        std::printf("  growth: private memory %+lld KiB, heap blocks in use %+lld KiB, handles %+lld\n", growthKib,
                    heapGrowthKib, handleGrowth);
        for (ULONG_PTR value : end.handleValues) {
            if (std::find(start.handleValues.begin(), start.handleValues.end(), value) == start.handleValues.end()) {
                std::printf("  opened since the start: handle 0x%lx (%s)\n", static_cast<unsigned long>(value),
                            HandleKind(value).c_str());
            }
        }
        std::fflush(stdout);
        if (frames == 0) return Fail(kFailed, "no frame was delivered");
        if (options_.maxGrowthKib >= 0 && std::max(growthKib, heapGrowthKib) > options_.maxGrowthKib) {
            return Fail(kFailed, "memory grew by " + std::to_string(std::max(growthKib, heapGrowthKib)) +
                                     " KiB, beyond " + std::to_string(options_.maxGrowthKib) + " KiB");
        }
        if (options_.maxHandleGrowth >= 0 && handleGrowth > options_.maxHandleGrowth) {
            return Fail(kFailed, "the handle count grew by " + std::to_string(handleGrowth) + ", beyond " +
                                     std::to_string(options_.maxHandleGrowth));
        }
        return 0;
    }

    Shared& shared_;
    graph::StreamGraph& graph_;
    IUnknown* filter_;
    const Options& options_;
};

int SoakClip(const Options& options) {
    graph::ComApartment com;
    if (FAILED(com.Result())) return Fail(kFailed, "COM cannot start: " + graph::DescribeResult(com.Result()));
    FilterLoader loader;
    int result = 0;
    {
        ComPtr<IUnknown> filter;
        std::string error;
        if (FAILED(loader.Create(ModuleBesideUs(), filter.put(), &error))) return Fail(kFailed, error);
        Shared shared;  // outlives the graph, whose streaming thread counts the frames in it
        graph::StreamGraph graph;
        graph::GraphStatus status =
            graph.Build(options.clip, filter.get(), [&shared](const graph::GrabbedFrame&) { ++shared.frames; });
        if (!status.ok()) return Fail(kFailed, status.message);
        std::printf("tessmark-soak: %s, %lld frames, filter from %s\n", graph.SourceFormat().Describe().c_str(),
                    static_cast<long long>(graph.FrameCount()), loader.Source().c_str());
        Soak soak(shared, graph, filter.get(), options);
        result = soak.Run();
    }
    return result;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        return Fail(
            kBadArguments,
            "usage: tessmark-soak [--seconds N] [--warm-up N] [--every N] [--max-growth-kib N] [--max-handle-growth N] "
            "[--seed N] CLIP.avi");
    }
    return SoakClip(options);
}
