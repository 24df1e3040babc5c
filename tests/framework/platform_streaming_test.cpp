// Samples of the platform's memory allocator through the in-place filter, on the shared path and on the copy
// path. Every allocator here comes from CoCreateInstance: the platform's own on win32, doubles on the host.
#include "framework/in_place_transform_filter.h"
#include "framework_subjects.h"
#include "support/streaming_doubles.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr ALLOCATOR_PROPERTIES kSizing = {3, 1024, 16, 0};

ComPtr<IMemAllocator> CreatePlatformAllocator() {
    ComPtr<IMemAllocator> allocator;
    EXPECT_EQ(
        CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator, allocator.put_void()),
        S_OK);
    return allocator;
}

// What the downstream pin saw of the last sample, read while the sample was still lent to it.
struct Seen {
    IMediaSample* sample = nullptr;
    LONG length = -1;
    BYTE first = 0, second = 0;
    REFERENCE_TIME start = 0, stop = 0;
    HRESULT sync = E_FAIL, discontinuity = E_FAIL;
};

class PlatformStreamingTest : public testing::Test {
protected:
    PlatformStreamingTest() : filter_(MakeFilter<ProbeInPlace>(&object_, true)) {
        object_->PinAt(0);
        filter_->JoinFilterGraph(graph_.AsGraph(), u"platform");
        downstream_.onReceive = [this](IMediaSample* sample) {
            seen_.sample = sample;
            seen_.length = sample->GetActualDataLength();
            BYTE* data = nullptr;
            if (SUCCEEDED(sample->GetPointer(&data))) {
                seen_.first = data[0];
                seen_.second = data[1];
            }
            sample->GetTime(&seen_.start, &seen_.stop);
            seen_.sync = sample->IsSyncPoint();
            seen_.discontinuity = sample->IsDiscontinuity();
        };
    }
    ~PlatformStreamingTest() override {
        filter_->Stop();
        upstream_.Forget();
        object_->Input()->Disconnect();
        downstream_.DropPeer();
        downstream_.ForgetAllocator();
        object_->Output()->Disconnect();
        filter_->JoinFilterGraph(nullptr, nullptr);
    }

    // Connects in the platform's order and plays the graph's reconnection of the input, with upstream's own
    // allocator (read-only) or, without one, whatever the input pin offers.
    void Connect(IMemAllocator* upstreamAllocator, bool readOnly) {
        IPin* input = object_->Input()->AsPin();
        ASSERT_EQ(upstream_.ConnectTo(input, &type_, nullptr, false, kSizing), S_OK);
        ASSERT_EQ(object_->Output()->Connect(&downstream_, &type_), S_OK);
        upstream_.Forget();
        ASSERT_EQ(object_->Input()->Disconnect(), S_OK);
        ASSERT_EQ(upstream_.ConnectTo(input, &type_, upstreamAllocator, readOnly, kSizing), S_OK);
    }

    // A buffer of upstream's allocator, filled as upstream would.
    ComPtr<IMediaSample> Fill(IMemAllocator* allocator, REFERENCE_TIME start) {
        ComPtr<IMediaSample> sample;
        EXPECT_EQ(allocator->GetBuffer(sample.put(), nullptr, nullptr, 0), S_OK);
        if (!sample) return sample;
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        data[0] = 0x11;
        data[1] = 0x22;
        sample->SetActualDataLength(600);
        REFERENCE_TIME stop = start + 400000;
        sample->SetTime(&start, &stop);
        sample->SetSyncPoint(TRUE);
        sample->SetDiscontinuity(FALSE);
        return sample;
    }

    MediaType type_ = VideoType(MEDIASUBTYPE_RGB24, 16, 16);
#if !defined(_WIN32)
    AllocatorDouble first_, second_, third_;
    ScopedPlatformClasses classes_{{&first_, &second_, &third_}};
#endif
    GraphDouble graph_;
    UpstreamPinDouble upstream_;
    DownstreamPinDouble downstream_;
    Seen seen_;
    ProbeInPlace* object_ = nullptr;
    ComPtr<IBaseFilter> filter_;
};

TEST_F(PlatformStreamingTest, OnePlatformAllocatorCarriesEachSampleThrough) {
    ComPtr<IMemAllocator> downstreamOwn = CreatePlatformAllocator();
    downstream_.ownAllocator = downstreamOwn.get();
    Connect(nullptr, false);
    ASSERT_TRUE(object_->PinsShare());
    ASSERT_EQ(upstream_.Allocator(), downstreamOwn.get());

    ASSERT_EQ(filter_->Run(0), S_OK);  // commits the shared allocator
    for (REFERENCE_TIME start : {0, 400000, 800000}) {
        ComPtr<IMediaSample> sample = Fill(upstream_.Allocator(), start);
        ASSERT_TRUE(sample);
        ASSERT_EQ(upstream_.Transport()->Receive(sample.get()), S_OK);
        EXPECT_EQ(seen_.sample, sample.get());
        EXPECT_EQ(seen_.first, ProbeInPlace::kMark);
        EXPECT_EQ(seen_.second, 0x22);
        EXPECT_EQ(seen_.start, start);
    }
    ASSERT_EQ(filter_->Stop(), S_OK);
    ComPtr<IMediaSample> afterStop;
    EXPECT_EQ(upstream_.Allocator()->GetBuffer(afterStop.put(), nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);
}

TEST_F(PlatformStreamingTest, APlatformSampleIsCopiedIntoAnotherPlatformAllocator) {
    // Upstream keeps its own allocator, read-only; the downstream pin has none, so the output pin makes one.
    ComPtr<IMemAllocator> upstreamOwn = CreatePlatformAllocator();
    Connect(upstreamOwn.get(), true);
    ASSERT_FALSE(object_->PinsShare());
    ALLOCATOR_PROPERTIES granted = {};
    ASSERT_EQ(object_->Output()->Allocator()->GetProperties(&granted), S_OK);
    EXPECT_GE(granted.cBuffers, kSizing.cBuffers);
    EXPECT_GE(granted.cbBuffer, kSizing.cbBuffer);

    ASSERT_EQ(filter_->Pause(), S_OK);
    ASSERT_EQ(upstreamOwn->Commit(), S_OK);  // upstream commits its own allocator
    for (REFERENCE_TIME start : {1200000, 1600000}) {
        ComPtr<IMediaSample> source = Fill(upstreamOwn.get(), start);
        ASSERT_TRUE(source);
        ASSERT_EQ(upstream_.Transport()->Receive(source.get()), S_OK);
        EXPECT_NE(seen_.sample, source.get());
        EXPECT_EQ(seen_.length, 600);
        EXPECT_EQ(seen_.first, ProbeInPlace::kMark);
        EXPECT_EQ(seen_.second, 0x22);
        EXPECT_EQ(seen_.start, start);
        EXPECT_EQ(seen_.stop, start + 400000);
        EXPECT_EQ(seen_.sync, S_OK);
        EXPECT_EQ(seen_.discontinuity, S_FALSE);
        BYTE* sourceData = nullptr;
        ASSERT_EQ(source->GetPointer(&sourceData), S_OK);
        EXPECT_EQ(sourceData[0], 0x11);  // the source is not modified
    }
    filter_->Stop();
    EXPECT_EQ(upstreamOwn->Decommit(), S_OK);
}

}  // namespace
