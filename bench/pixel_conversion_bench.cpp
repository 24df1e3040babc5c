// Times both directions of every frame format's conversion, every row variant this processor runs, on 720p and
// 1080p frames, each beside a memcpy of the same number of destination bytes measured in the same run, and prints
// the ratio to that copy. The goal is a ratio of at most 2.0 for the fastest variant of each conversion.
//
// Host: Google Benchmark (the usual --benchmark_* flags apply). Win32, where there is no Google Benchmark: the same
// cases under a small timing loop of its own. Both report the fastest of several repetitions, which is the figure
// least disturbed by whatever else the machine is doing.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "stamping/pixel_rows.h"

#if defined(TESSMARK_GOOGLE_BENCHMARK)
#include <benchmark/benchmark.h>
#endif

namespace {

struct FrameSize {
    const char* name;
    std::int32_t width;
    std::int32_t height;
};

constexpr FrameSize kFrameSizes[] = {{"720p", 1280, 720}, {"1080p", 1920, 1080}};

// A plane of a frame: its bytes per pixel pair along a row, and its rows per call of the row function (a 4:2:0 row
// function takes two luma rows and one chroma row).
struct Plane {
    std::int32_t pairBytes;
    std::int32_t rowsPerCall;
};

// The rows of every plane for one call: the first row and the stride of each.
struct PlaneRows {
    std::uint8_t* row[3];
    std::int32_t stride[3];
};

struct Conversion {
    const char* name;
    std::vector<Plane> source;
    std::vector<Plane> destination;
    std::int32_t pictureRowsPerCall;
    void (*run)(const PixelRowVariant& variant, const PlaneRows& source, const PlaneRows& destination,
                std::int32_t width);
};

constexpr Plane kPacked{4, 1};
constexpr Plane kArgb{8, 1};
constexpr Plane kArgbPair{8, 2};
constexpr Plane kLumaPair{2, 2};
constexpr Plane kInterleavedChroma{2, 1};
constexpr Plane kChroma{1, 1};

// Two picture rows of a plane that has two rows per call.
ArgbRows ArgbRowsOf(const PlaneRows& rows) { return {rows.row[0], rows.row[0] + rows.stride[0]}; }
Yuv420Rows Yuv420RowsOf(const PlaneRows& rows, bool interleaved) {
    return {rows.row[0], rows.row[0] + rows.stride[0], rows.row[1], interleaved ? nullptr : rows.row[2]};
}

const Conversion kConversions[] = {
    {"YUY2 -> ARGB",
     {kPacked},
     {kArgb},
     1,
     [](const PixelRowVariant& v, const PlaneRows& s, const PlaneRows& d, std::int32_t w) {
         v.yuy2ToArgb(s.row[0], d.row[0], w);
     }},
    {"ARGB -> YUY2",
     {kArgb},
     {kPacked},
     1,
     [](const PixelRowVariant& v, const PlaneRows& s, const PlaneRows& d, std::int32_t w) {
         v.argbToYuy2(s.row[0], d.row[0], w);
     }},
    {"UYVY -> ARGB",
     {kPacked},
     {kArgb},
     1,
     [](const PixelRowVariant& v, const PlaneRows& s, const PlaneRows& d, std::int32_t w) {
         v.uyvyToArgb(s.row[0], d.row[0], w);
     }},
    {"ARGB -> UYVY",
     {kArgb},
     {kPacked},
     1,
     [](const PixelRowVariant& v, const PlaneRows& s, const PlaneRows& d, std::int32_t w) {
         v.argbToUyvy(s.row[0], d.row[0], w);
     }},
    {"NV12 -> ARGB",
     {kLumaPair, kInterleavedChroma},
     {kArgbPair},
     2,
     [](const PixelRowVariant& v, const PlaneRows& s, const PlaneRows& d, std::int32_t w) {
         v.nv12ToArgb(Yuv420RowsOf(s, true), ArgbRowsOf(d), w);
     }},
    {"ARGB -> NV12",
     {kArgbPair},
     {kLumaPair, kInterleavedChroma},
     2,
     [](const PixelRowVariant& v, const PlaneRows& s, const PlaneRows& d, std::int32_t w) {
         v.argbToNv12(ArgbRowsOf(s), Yuv420RowsOf(d, true), w);
     }},
    {"I420 -> ARGB",
     {kLumaPair, kChroma, kChroma},
     {kArgbPair},
     2,
     [](const PixelRowVariant& v, const PlaneRows& s, const PlaneRows& d, std::int32_t w) {
         v.i420ToArgb(Yuv420RowsOf(s, false), ArgbRowsOf(d), w);
     }},
    {"ARGB -> I420",
     {kArgbPair},
     {kLumaPair, kChroma, kChroma},
     2,
     [](const PixelRowVariant& v, const PlaneRows& s, const PlaneRows& d, std::int32_t w) {
         v.argbToI420(ArgbRowsOf(s), Yuv420RowsOf(d, false), w);
     }},
    {"RGB32 -> ARGB",
     {kArgb},
     {kArgb},
     1,
     [](const PixelRowVariant& v, const PlaneRows& s, const PlaneRows& d, std::int32_t w) {
         v.xrgbToArgb(s.row[0], d.row[0], w);
     }},
    {"ARGB -> RGB32",
     {kArgb},
     {kArgb},
     1,
     [](const PixelRowVariant& v, const PlaneRows& s, const PlaneRows& d, std::int32_t w) {
         v.argbToXrgb(s.row[0], d.row[0], w);
     }},
};

// The written bytes count as used, so that neither the copy nor a conversion can be left out by the optimiser.
void KeepWritten(void* bytes) { __asm__ volatile("" : : "r"(bytes) : "memory"); }

// 64-byte aligned bytes, as a committed work buffer or a sample buffer would be at least.
class AlignedBytes {
public:
    explicit AlignedBytes(std::size_t size) : storage_(new std::uint8_t[size + 63]), size_(size) {}
    std::uint8_t* data() const {
        const auto address = reinterpret_cast<std::uintptr_t>(storage_.get());
        return storage_.get() + ((64 - address % 64) % 64);
    }
    std::size_t size() const { return size_; }

private:
    std::unique_ptr<std::uint8_t[]> storage_;
    std::size_t size_;
};

// The planes of one side of a frame, each its own aligned block of rows.
class FramePlanes {
public:
    FramePlanes(const std::vector<Plane>& planes, const FrameSize& size, std::int32_t pictureRowsPerCall) {
        for (const Plane& plane : planes) {
            const std::int32_t stride = plane.pairBytes * size.width / 2;
            const std::int32_t rows = size.height / pictureRowsPerCall * plane.rowsPerCall;
            strides_.push_back(stride);
            rowsPerCall_.push_back(plane.rowsPerCall);
            blocks_.emplace_back(static_cast<std::size_t>(stride) * rows);
        }
    }
    PlaneRows RowsOfCall(std::int32_t call) const {
        PlaneRows rows{};
        for (std::size_t i = 0; i < blocks_.size(); ++i) {
            rows.row[i] = blocks_[i].data() + static_cast<std::size_t>(call) * rowsPerCall_[i] * strides_[i];
            rows.stride[i] = strides_[i];
        }
        return rows;
    }
    std::vector<AlignedBytes>& Blocks() { return blocks_; }
    std::size_t Bytes() const {
        std::size_t bytes = 0;
        for (const AlignedBytes& block : blocks_) bytes += block.size();
        return bytes;
    }

private:
    std::vector<std::int32_t> strides_;
    std::vector<std::int32_t> rowsPerCall_;
    std::vector<AlignedBytes> blocks_;
};

// One conversion at one frame size: a random source frame, the destination, and a block of the destination's size
// for the copy to read from.
class Workload {
public:
    Workload(const FrameSize& size, const Conversion& conversion)
        : size_(size),
          conversion_(conversion),
          source_(conversion.source, size, conversion.pictureRowsPerCall),
          destination_(conversion.destination, size, conversion.pictureRowsPerCall),
          copySource_(destination_.Bytes()),
          copyDestination_(destination_.Bytes()) {
        std::mt19937 random(7);
        for (AlignedBytes& block : source_.Blocks()) {
            for (std::uint8_t* p = block.data(); p != block.data() + block.size(); ++p) *p = random() >> 24;
        }
        for (AlignedBytes& block : destination_.Blocks()) std::memset(block.data(), 0, block.size());
        std::memset(copySource_.data(), 0x5A, copySource_.size());
    }

    // Frame by frame as the frame functions do it: the row function over every row (or pair of rows).
    void Convert(const PixelRowVariant& variant) {
        for (std::int32_t call = 0; call < size_.height / conversion_.pictureRowsPerCall; ++call) {
            conversion_.run(variant, source_.RowsOfCall(call), destination_.RowsOfCall(call), size_.width);
        }
        KeepWritten(destination_.Blocks().front().data());
    }

    void Copy() {
        std::memcpy(copyDestination_.data(), copySource_.data(), copyDestination_.size());
        KeepWritten(copyDestination_.data());
    }

    std::size_t DestinationBytes() const { return destination_.Bytes(); }

private:
    FrameSize size_;
    const Conversion& conversion_;
    FramePlanes source_;
    FramePlanes destination_;
    AlignedBytes copySource_;
    AlignedBytes copyDestination_;
};

constexpr int kRepetitions = 5;

std::string CaseName(const Conversion& conversion, const FrameSize& size, const char* what) {
    return std::string(conversion.name) + "/" + size.name + "/" + what;
}

// Seconds per frame of every case, by CaseName; filled by the driver.
struct Timings {
    std::vector<std::pair<std::string, double>> seconds;
    double Of(const std::string& name) const {
        for (const auto& [caseName, value] : seconds) {
            if (caseName == name) return value;
        }
        return 0;
    }
};

void PrintRatioTables(const Timings& timings) {
    const std::span<const PixelRowVariant> variants = SupportedPixelRowVariants();
    std::printf("\nTime per frame and its ratio to a memcpy of the same destination bytes (fastest of %d runs):\n",
                kRepetitions);
    for (const Conversion& conversion : kConversions) {
        std::printf("\n%-14s", conversion.name);
        for (const FrameSize& size : kFrameSizes) std::printf("%24s", size.name);
        std::printf("\n%-14s", "  memcpy");
        for (const FrameSize& size : kFrameSizes) {
            std::printf("%14.3f ms       ", 1e3 * timings.Of(CaseName(conversion, size, "memcpy")));
        }
        for (const PixelRowVariant& variant : variants) {
            std::printf("\n  %-12s", variant.name);
            for (const FrameSize& size : kFrameSizes) {
                const double copy = timings.Of(CaseName(conversion, size, "memcpy"));
                const double convert = timings.Of(CaseName(conversion, size, variant.name));
                std::printf("%14.3f ms %5.2fx", 1e3 * convert, copy > 0 ? convert / copy : 0.0);
            }
        }
        std::printf("\n");
    }
}

#if defined(TESSMARK_GOOGLE_BENCHMARK)

// Shows and keeps only the fastest repetition of each case.
class MinimumReporter : public benchmark::ConsoleReporter {
public:
    explicit MinimumReporter(Timings* timings) : timings_(timings) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        std::vector<Run> minimums;
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "min") continue;
            // Seconds per frame: the accumulated time over the iterations, as the console divides it too.
            timings_->seconds.emplace_back(run.run_name.function_name, run.real_accumulated_time / run.iterations);
            minimums.push_back(run);
        }
        if (!minimums.empty()) ConsoleReporter::ReportRuns(minimums);
    }

private:
    Timings* timings_;
};

double Minimum(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

void Register(const std::string& name, std::shared_ptr<Workload> workload,
              void (*body)(Workload&, const PixelRowVariant*), const PixelRowVariant* variant) {
    benchmark::RegisterBenchmark(name.c_str(),
                                 [workload, body, variant](benchmark::State& state) {
                                     for (auto _ : state) body(*workload, variant);
                                     state.SetBytesProcessed(state.iterations() * workload->DestinationBytes());
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(0.1)
        ->Repetitions(kRepetitions)
        ->ComputeStatistics("min", Minimum);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (const Conversion& conversion : kConversions) {
        for (const FrameSize& size : kFrameSizes) {
            auto workload = std::make_shared<Workload>(size, conversion);
            Register(
                CaseName(conversion, size, "memcpy"), workload, [](Workload& w, const PixelRowVariant*) { w.Copy(); },
                nullptr);
            for (const PixelRowVariant& variant : SupportedPixelRowVariants()) {
                Register(
                    CaseName(conversion, size, variant.name), workload,
                    [](Workload& w, const PixelRowVariant* v) { w.Convert(*v); }, &variant);
            }
        }
    }
    Timings timings;
    MinimumReporter reporter(&timings);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    PrintRatioTables(timings);
    return 0;
}

#else

// The fastest of kRepetitions runs, each of as many frames as fill about 0.1 s, after one frame to warm up.
template <class Body>
double SecondsPerFrame(Body body) {
    using Clock = std::chrono::steady_clock;
    body();
    const Clock::time_point probeStart = Clock::now();
    body();
    const double probe = std::chrono::duration<double>(Clock::now() - probeStart).count();
    const int frames = std::max(1, static_cast<int>(0.1 / std::max(probe, 1e-6)));
    double fastest = 1e30;
    for (int repetition = 0; repetition < kRepetitions; ++repetition) {
        const Clock::time_point start = Clock::now();
        for (int frame = 0; frame < frames; ++frame) body();
        fastest = std::min(fastest, std::chrono::duration<double>(Clock::now() - start).count() / frames);
    }
    return fastest;
}

}  // namespace

int main() {
    Timings timings;
    for (const Conversion& conversion : kConversions) {
        for (const FrameSize& size : kFrameSizes) {
            Workload workload(size, conversion);
            timings.seconds.emplace_back(CaseName(conversion, size, "memcpy"),
                                         SecondsPerFrame([&] { workload.Copy(); }));
            for (const PixelRowVariant& variant : SupportedPixelRowVariants()) {
                timings.seconds.emplace_back(CaseName(conversion, size, variant.name),
                                             SecondsPerFrame([&] { workload.Convert(variant); }));
            }
        }
    }
    PrintRatioTables(timings);
    return 0;
}

#endif
