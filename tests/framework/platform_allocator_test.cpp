// Our declarations against the real runtime: the platform's memory allocator, created and driven through our
// own IMemAllocator and IMediaSample, must behave as the records and method orders say.
#include "framework/holders.h"
#include "framework/platform/streaming.h"

#include <gtest/gtest.h>

namespace {

// Creates the platform's allocator through COM and takes one buffer through its whole life:
// sizing, commit, writing, describing, reading back, release and decommit. The stages build on
// each other: a buffer can be had only after Commit, and the properties record near the end is
// compared with values set earlier through the sample's single-purpose methods. ASSERT guards the
// steps that later lines depend on, EXPECT the separate facts.
TEST(PlatformAllocatorTest, RoundTripThroughOurDeclarations) {
    ComPtr<IMemAllocator> allocator;
    ASSERT_EQ(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                               allocator.put_void()),
              S_OK);

    // In member order: two buffers of 4096 bytes, aligned to 16, with no prefix.
    ALLOCATOR_PROPERTIES request = {2, 4096, 16, 0};
    ALLOCATOR_PROPERTIES actual = {};
    ASSERT_EQ(allocator->SetProperties(&request, &actual), S_OK);
    EXPECT_EQ(actual.cBuffers, 2);
    // The granted size may be larger than the request, so this is a lower bound and later checks
    // compare with actual.cbBuffer instead of 4096.
    EXPECT_GE(actual.cbBuffer, 4096);
    EXPECT_EQ(actual.cbAlign, 16);
    ALLOCATOR_PROPERTIES reported = {};
    ASSERT_EQ(allocator->GetProperties(&reported), S_OK);
    EXPECT_EQ(reported.cBuffers, actual.cBuffers);
    EXPECT_EQ(reported.cbBuffer, actual.cbBuffer);

    ComPtr<IMediaSample> uncommitted;
    // Sizing alone hands out nothing; GetBuffer fails until Commit has been called.
    EXPECT_EQ(allocator->GetBuffer(uncommitted.put(), nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);

    ASSERT_EQ(allocator->Commit(), S_OK);
    ComPtr<IMediaSample> sample;
    ASSERT_EQ(allocator->GetBuffer(sample.put(), nullptr, nullptr, 0), S_OK);

    BYTE* buffer = nullptr;
    ASSERT_EQ(sample->GetPointer(&buffer), S_OK);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(reinterpret_cast<UINT_PTR>(buffer) % 16, 0u);
    EXPECT_EQ(sample->GetSize(), actual.cbBuffer);
    buffer[0] = 0xAB;
    // Index 4095 is the last byte of the requested size, so both ends of the range are written.
    buffer[4095] = 0xCD;

    REFERENCE_TIME start = 100, stop = 200;
    EXPECT_EQ(sample->SetTime(&start, &stop), S_OK);
    REFERENCE_TIME gotStart = 0, gotStop = 0;
    EXPECT_EQ(sample->GetTime(&gotStart, &gotStop), S_OK);
    EXPECT_EQ(gotStart, 100);
    EXPECT_EQ(gotStop, 200);

    EXPECT_EQ(sample->SetSyncPoint(TRUE), S_OK);
    // These getters answer S_OK for yes and S_FALSE for no. Both are success codes, so only a
    // comparison with S_OK tells them apart.
    EXPECT_EQ(sample->IsSyncPoint(), S_OK);
    EXPECT_EQ(sample->SetPreroll(TRUE), S_OK);
    EXPECT_EQ(sample->IsPreroll(), S_OK);
    EXPECT_EQ(sample->SetDiscontinuity(TRUE), S_OK);
    EXPECT_EQ(sample->IsDiscontinuity(), S_OK);
    EXPECT_EQ(sample->SetActualDataLength(1000), S_OK);
    EXPECT_EQ(sample->GetActualDataLength(), 1000);

    LONGLONG mediaStart = 5, mediaStop = 6;
    EXPECT_EQ(sample->SetMediaTime(&mediaStart, &mediaStop), S_OK);
    LONGLONG gotMediaStart = 0, gotMediaStop = 0;
    EXPECT_EQ(sample->GetMediaTime(&gotMediaStart, &gotMediaStop), S_OK);
    EXPECT_EQ(gotMediaStart, 5);
    EXPECT_EQ(gotMediaStop, 6);

    AM_MEDIA_TYPE* noType = nullptr;
    // S_FALSE with a null pointer means that the sample carries no type change, so there is no
    // record to free.
    EXPECT_EQ(sample->GetMediaType(&noType), S_FALSE);
    EXPECT_EQ(noType, nullptr);

    // IMediaSample2 reports the same state in the 48-byte record.
    ComPtr<IMediaSample2> sample2;
    ASSERT_EQ(sample.query(IID_IMediaSample2, sample2), S_OK);
    AM_SAMPLE2_PROPERTIES properties = {};
    ASSERT_EQ(sample2->GetProperties(sizeof(properties), reinterpret_cast<BYTE*>(&properties)), S_OK);
    EXPECT_EQ(properties.cbData, sizeof(properties));
    EXPECT_EQ(properties.lActual, 1000);
    EXPECT_EQ(properties.tStart, 100);
    EXPECT_EQ(properties.tStop, 200);
    EXPECT_EQ(properties.pbBuffer, buffer);
    EXPECT_EQ(properties.cbBuffer, actual.cbBuffer);
    EXPECT_EQ(properties.dwStreamId, AM_STREAM_MEDIA);
    // The mask keeps the three flags set above; others, such as those for valid times, may be set
    // as well.
    EXPECT_EQ(properties.dwSampleFlags & (AM_SAMPLE_SPLICEPOINT | AM_SAMPLE_PREROLL | AM_SAMPLE_DATADISCONTINUITY),
              static_cast<DWORD>(AM_SAMPLE_SPLICEPOINT | AM_SAMPLE_PREROLL | AM_SAMPLE_DATADISCONTINUITY));

    // Both pointers refer to the same sample, so both must go before the buffer returns to the
    // allocator.
    sample2.reset();
    sample.reset();
    EXPECT_EQ(allocator->Decommit(), S_OK);
}

}  // namespace
