// Times both pixel conversions, every row variant this processor runs, on 720p and 1080p frames, each beside a
// memcpy of the same number of destination bytes measured in the same run, and prints the ratio to that copy. The
// goal is a ratio of at most 2.0 for the fastest variant of each conversion.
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

using RowFunction = void (*)(const std::uint8_t*, std::uint8_t*, std::int32_t);

struct FrameSize {
    const char* name;
    std::int32_t width;
    std::int32_t height;
};

constexpr FrameSize kFrameSizes[] = {{"720p", 1280, 720}, {"1080p", 1920, 1080}};

struct Conversion {
    const char* name;
    std::int32_t sourcePixelBytes;
    std::int32_t destinationPixelBytes;
    RowFunction PixelRowVariant::*row;
};

constexpr Conversion kConversions[] = {
    {"YUY2 -> ARGB", 2, 4, &PixelRowVariant::yuy2ToArgb},
    {"ARGB -> YUY2", 4, 2, &PixelRowVariant::argbToYuy2},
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

// One conversion at one frame size: a random source frame, the destination, and a second frame of the
// destination's size for the copy to read from.
class Workload {
public:
    Workload(const FrameSize& size, const Conversion& conversion)
        : size_(size),
          sourceStride_(conversion.sourcePixelBytes * size.width),
          destinationStride_(conversion.destinationPixelBytes * size.width),
          source_(static_cast<std::size_t>(sourceStride_) * size.height),
          destination_(static_cast<std::size_t>(destinationStride_) * size.height),
          copySource_(destination_.size()) {
        std::mt19937 random(7);
        for (std::uint8_t* p = source_.data(); p != source_.data() + source_.size(); ++p) *p = random() >> 24;
        std::memset(copySource_.data(), 0x5A, copySource_.size());
        std::memset(destination_.data(), 0, destination_.size());
    }

    // Frame by frame as the frame functions do it: the row function over every row.
    void Convert(RowFunction row) {
        for (std::int32_t y = 0; y < size_.height; ++y) {
            row(source_.data() + static_cast<std::size_t>(y) * sourceStride_,
                destination_.data() + static_cast<std::size_t>(y) * destinationStride_, size_.width);
        }
        KeepWritten(destination_.data());
    }

    void Copy() {
        std::memcpy(destination_.data(), copySource_.data(), destination_.size());
        KeepWritten(destination_.data());
    }

    std::size_t DestinationBytes() const { return destination_.size(); }

private:
    FrameSize size_;
    std::int32_t sourceStride_;
    std::int32_t destinationStride_;
    AlignedBytes source_;
    AlignedBytes destination_;
    AlignedBytes copySource_;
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

void Register(const std::string& name, std::shared_ptr<Workload> workload, void (*body)(Workload&, RowFunction),
              RowFunction row) {
    benchmark::RegisterBenchmark(name.c_str(),
                                 [workload, body, row](benchmark::State& state) {
                                     for (auto _ : state) body(*workload, row);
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
            Register(CaseName(conversion, size, "memcpy"), workload, [](Workload& w, RowFunction) { w.Copy(); },
                     nullptr);
            for (const PixelRowVariant& variant : SupportedPixelRowVariants()) {
                Register(CaseName(conversion, size, variant.name), workload,
                         [](Workload& w, RowFunction row) { w.Convert(row); }, variant.*conversion.row);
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
                const RowFunction row = variant.*conversion.row;
                timings.seconds.emplace_back(CaseName(conversion, size, variant.name),
                                             SecondsPerFrame([&] { workload.Convert(row); }));
            }
        }
    }
    PrintRatioTables(timings);
    return 0;
}

#endif
