// Frames in the steady state cost no allocation: through the real filter, with a caption, a dot and a running
// clock configured through their interfaces, no frame after the first few takes heap memory, task memory or a
// VirtualAlloc block, and no drawing object is made, in either format, also while the clock's text changes every
// second. This executable counts every operator new of the process; the replacement drawing layer is kept from
// noting its calls, so that it allocates only when it makes an object.
#include "framework/platform/task_memory.h"
#include "stamps/drawing/host/host_gdiplus.h"
#include "support/drawing_test_support.h"
#include "support/streaming_doubles.h"
#include "tessmark_filter_fixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long> heapAllocations{0};

void* CountedAllocation(std::size_t size) {
    heapAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return CountedAllocation(size); }
void* operator new[](std::size_t size) { return CountedAllocation(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    heapAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace {

struct Counts {
    long heap, taskMemory, virtualAllocs, drawingObjects;
    bool operator==(const Counts&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Counts& counts) {
    return out << counts.heap << " heap, " << counts.taskMemory << " task memory, " << counts.virtualAllocs
               << " VirtualAlloc, " << counts.drawingObjects << " drawing objects";
}

Counts Now() {
    return {heapAllocations.load(), task_memory_testing::AllocationCount(), host_platform::VirtualAllocCount(),
            host_gdiplus::Creations()};
}

class SteadyStateTest : public DrawingTest, public testing::WithParamInterface<GUID> {};

TEST_P(SteadyStateTest, FramesAfterTheFirstAllocateNothing) {
    ConnectedFilter rig(VideoType(GetParam(), 640, 360));
    ASSERT_TRUE(rig.Connected());
    auto text = Query<ITextStamp>(rig.Filter(), IID_ITextStamp);
    auto dot = Query<IDotStamp>(rig.Filter(), IID_IDotStamp);
    auto clock = Query<IClockStamp>(rig.Filter(), IID_IClockStamp);
    const StampPosition textAt = {0.05f, 0.05f}, dotAt = {0.9f, 0.05f}, clockAt = {0.05f, 0.9f};
    ASSERT_EQ(text->SetPosition(&textAt), S_OK);
    ASSERT_EQ(text->SetEnabled(true), S_OK);
    ASSERT_EQ(dot->SetPosition(&dotAt), S_OK);
    ASSERT_EQ(dot->SetBlink(true), S_OK);
    ASSERT_EQ(dot->SetEnabled(true), S_OK);
    ASSERT_EQ(clock->SetPosition(&clockAt), S_OK);
    ASSERT_EQ(clock->SetEnabledMode(true, 0), S_OK);
    ASSERT_EQ(rig.Run(), S_OK);
    SampleDouble sample(rig.Type().lSampleSize, true, 0x80);
    DWORD ticks = 5000;
    auto frame = [&] {
        host_platform::SetTickCount(ticks += 40);
        return rig.Receive(&sample);
    };
    // Long enough for the dot to have shown once: its brush is made on its first visible frame.
    for (int i = 0; i < 20; ++i) ASSERT_EQ(frame(), S_OK);

    host_gdiplus::SetRecording(false);
    const Counts before = Now();
    // 100 frames of 40 ms: the clock's text changes four times, the dot blinks on and off.
    for (int i = 0; i < 100; ++i) ASSERT_EQ(frame(), S_OK);
    const Counts after = Now();
    host_gdiplus::SetRecording(true);
    EXPECT_EQ(after, before);
    EXPECT_EQ(rig.Object().CurrentClockStamp() != nullptr, true);
}

INSTANTIATE_TEST_SUITE_P(Formats, SteadyStateTest, testing::Values(MEDIASUBTYPE_RGB24, MEDIASUBTYPE_YUY2),
                         [](const auto& info) { return info.param == MEDIASUBTYPE_RGB24 ? "Rgb24" : "Yuy2"; });

}  // namespace
