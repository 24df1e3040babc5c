// The overlay filter's own cost per frame, under Wine with the real GDI+: the filter made as the module makes it,
// connected between an upstream and a downstream double, its caption (16-pixel Arial), blinking dot and elapsed
// clock configured through their control interfaces, and every frame handed to its input pin's Receive after the
// sample was restored from a moving test pattern (untimed). Beside it, in the same process: the same filter with
// its stamps disabled (requested, nothing visible), a filter no stamp was requested of (bypass), and the floor,
// one read and one write of the frame's bytes from memory not in cache.
//
//   stamp_frame_bench.exe rgb24|yuy2 WIDTH HEIGHT SOURCE FRAMES TIMED
// SOURCE holds FRAMES raw frames of the format (RGB24 rows bottom-up as DirectShow keeps them, or packed YUY2).
// Prints one line: stamped_ms=... hidden_ms=... bypass_ms=... floor_ms=... (medians of TIMED frames each).
#include "support/streaming_doubles.h"
#include "tessmark_filter_fixtures.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kWarmUpFrames = 30;
// Twice the last-level cache of any machine this runs on, and then some: copies from it come from memory.
constexpr std::size_t kUncachedBytes = 160u << 20;

double Milliseconds(LARGE_INTEGER start, LARGE_INTEGER stop) {
    static const double frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    return 1000.0 * static_cast<double>(stop.QuadPart - start.QuadPart) / frequency;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Source {
    std::vector<std::vector<BYTE>> frames;
};

bool ReadSource(const char* path, std::size_t frameBytes, int count, Source* source) {
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    source->frames.assign(count, std::vector<BYTE>(frameBytes));
    bool whole = true;
    for (auto& frame : source->frames) whole = whole && std::fread(frame.data(), 1, frameBytes, file) == frameBytes;
    std::fclose(file);
    return whole;
}

// Times Receive over `timed` frames after the warm-up, each frame restored from the source first.
double TimeFrames(ConnectedFilter& rig, SampleDouble& sample, const Source& source, int timed) {
    std::vector<double> times;
    const std::size_t bytes = source.frames[0].size();
    for (int i = 0; i < kWarmUpFrames + timed; ++i) {
        std::memcpy(sample.Inner().Data(), source.frames[i % source.frames.size()].data(), bytes);
        LARGE_INTEGER start, stop;
        QueryPerformanceCounter(&start);
        const HRESULT hr = rig.Receive(&sample);
        QueryPerformanceCounter(&stop);
        if (hr != S_OK) std::fprintf(stderr, "Receive: 0x%08lx\n", static_cast<unsigned long>(hr));
        if (i >= kWarmUpFrames) times.push_back(Milliseconds(start, stop));
    }
    return Median(times);
}

// One copy of a frame's bytes between buffers that take turns through more memory than any cache holds.
double TimeFloor(std::size_t bytes, int timed) {
    const std::size_t buffers = std::max<std::size_t>(4, kUncachedBytes / bytes);
    std::vector<BYTE> from(buffers * bytes, 0x5A), to(buffers * bytes, 0);
    std::vector<double> times;
    for (int i = 0; i < kWarmUpFrames + timed; ++i) {
        const std::size_t at = (i % buffers) * bytes;
        LARGE_INTEGER start, stop;
        QueryPerformanceCounter(&start);
        std::memcpy(to.data() + at, from.data() + at, bytes);
        QueryPerformanceCounter(&stop);
        if (i >= kWarmUpFrames) times.push_back(Milliseconds(start, stop));
    }
    return Median(times);
}

void ConfigureStamps(IBaseFilter* filter, bool visible, int width, int height) {
    auto text = Query<ITextStamp>(filter, IID_ITextStamp);
    auto dot = Query<IDotStamp>(filter, IID_IDotStamp);
    auto clock = Query<IClockStamp>(filter, IID_IClockStamp);
    const StampPosition textAt = {0.02f, 0.02f}, clockAt = {0.02f, 0.92f};
    const StampPosition dotAt = {static_cast<float>(width - 24) / width, 16.0f / height};
    text->SetPosition(&textAt);
    dot->SetPosition(&dotAt);
    dot->SetBlink(true);
    clock->SetPosition(&clockAt);
    text->SetEnabled(visible);
    dot->SetEnabled(visible);
    clock->SetEnabledMode(visible, 0);
}

double TimeFilter(const MediaType& type, const Source& source, int timed, int stamps, int width, int height) {
    ConnectedFilter rig(type);
    if (!rig.Connected()) {
        std::fprintf(stderr, "the filter did not connect\n");
        std::exit(1);
    }
    if (stamps != 0) ConfigureStamps(rig.Filter(), stamps > 0, width, height);
    rig.Run();
    SampleDouble sample(type.lSampleSize, true, 0);
    return TimeFrames(rig, sample, source, timed);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: stamp_frame_bench rgb24|yuy2 WIDTH HEIGHT SOURCE FRAMES TIMED\n");
        return 2;
    }
    const bool yuy2 = std::string(argv[1]) == "yuy2";
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
    const int frames = std::atoi(argv[5]), timed = std::atoi(argv[6]);
    const MediaType type = VideoType(yuy2 ? MEDIASUBTYPE_YUY2 : MEDIASUBTYPE_RGB24, width, height);
    Source source;
    if (!ReadSource(argv[4], type.lSampleSize, frames, &source)) {
        std::fprintf(stderr, "cannot read %d frames of %lu bytes from %s\n", frames,
                     static_cast<unsigned long>(type.lSampleSize), argv[4]);
        return 1;
    }
    CoInitialize(nullptr);
    const double stamped = TimeFilter(type, source, timed, 1, width, height);
    const double hidden = TimeFilter(type, source, timed, -1, width, height);
    const double bypass = TimeFilter(type, source, timed, 0, width, height);
    const double floor = TimeFloor(type.lSampleSize, timed);
    CoUninitialize();
    std::printf("stamped_ms=%.4f hidden_ms=%.4f bypass_ms=%.4f floor_ms=%.4f\n", stamped, hidden, bypass, floor);
    return 0;
}
