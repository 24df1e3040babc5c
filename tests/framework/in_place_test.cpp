// The in-place transform between an upstream and a downstream double: types and allocators reaching through,
// reconnection, the shared path where one sample travels through, and the copy path.
#include "framework/in_place_transform_filter.h"
#include "framework_subjects.h"
#include "support/streaming_doubles.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <thread>

namespace {

// Covers the record up to and including pMediaType. The buffer pointer and size come after it and
// stay out, since the copy has to keep its own buffer.
constexpr DWORD kCopiedPropertiesLength = offsetof(AM_SAMPLE2_PROPERTIES, pMediaType) + sizeof(AM_MEDIA_TYPE*);
// Two buffers of 4096 bytes, alignment 1, no prefix: the yardstick for what the output allocator
// has to grant.
constexpr ALLOCATOR_PROPERTIES kUpstreamSizing = {2, 4096, 1, 0};

// The doubles live in the FilterPeers base, which is built before the members here and destroyed
// after them, so the filter never outlives its peers, graph or allocators.
class InPlaceTest : public testing::Test, protected FilterPeers {
protected:
    explicit InPlaceTest(bool modifiesData = true) : filter_(MakeFilter<ProbeInPlace>(&object_, modifiesData)) {
        // Asking for one pin creates both. Input() and Output() dereference the pins without a
        // check, so this has to come before their first use.
        object_->PinAt(0);
        // Joining comes before any connection, because the pins refuse to connect outside a graph.
        filter_->JoinFilterGraph(graph_.AsGraph(), u"in place");
    }
    // Runs while filter_ and its pins still exist, and also after an assertion has ended a test
    // early.
    ~InPlaceTest() override { TakeDown(filter_.get(), Input().AsPin(), Output().AsPin()); }

    InPlaceInputPin& Input() { return *object_->InPlaceInput(); }
    InPlaceOutputPin& Output() { return *object_->InPlaceOutput(); }

    // The platform's order: the input connects first, then the output, whose connection asks the graph to
    // reconnect the input; the test plays the graph and the upstream filter.
    void ConnectInThePlatformsOrder(IMemAllocator* upstreamAllocator = nullptr, bool readOnly = false) {
        // With no downstream peer yet, this first connection is provisional: its allocator is
        // settled again by the reconnection below.
        ASSERT_EQ(upstream_.ConnectTo(Input().AsPin(), &type_, nullptr, false, kUpstreamSizing), S_OK);
        ASSERT_EQ(Output().Connect(&downstream_, &type_), S_OK);
        // The graph double just records the request. Nothing reconnects by itself, which is why
        // the test does it here.
        ASSERT_EQ(graph_.reconnected.size(), 1u);
        ASSERT_EQ(graph_.reconnected[0], Input().AsPin());
        EXPECT_TRUE(graph_.reconnectTypes[0].Equals(type_));
        ASSERT_EQ(Reconnect(upstreamAllocator, readOnly), S_OK);
    }
    HRESULT Reconnect(IMemAllocator* upstreamAllocator, bool readOnly, const MediaType* type = nullptr) {
        // The upstream double has to drop its side of the old connection as well, or it would meet
        // ConnectTo with stale state.
        upstream_.Forget();
        HRESULT hr = Input().Disconnect();
        if (FAILED(hr)) return hr;
        // A null type means the fixture's type. Passing a different one makes the input disagree
        // with the connected output.
        return upstream_.ConnectTo(Input().AsPin(), type != nullptr ? type : &type_, upstreamAllocator, readOnly,
                                   kUpstreamSizing);
    }
    // Back to where the fixture started, so that a loop can connect again.
    void StopAndDisconnect() {
        // Stopping comes first, because a pin refuses to disconnect while its filter is active.
        filter_->Stop();
        // ConnectInThePlatformsOrder expects exactly one recorded request, so those of the last
        // round have to go.
        graph_.reconnected.clear();
        graph_.reconnectTypes.clear();
        DisconnectPeers(Input().AsPin(), Output().AsPin());
    }
    // A read-only upstream allocator with a filter that writes: every sample is copied.
    void ConnectCopying() {
        // The filter may not write into read-only samples, so it needs a second allocator on the
        // output side, and the pins cannot share.
        ConnectInThePlatformsOrder(&upstreamAllocator_, true);
        ASSERT_FALSE(object_->PinsShare());
    }
    // A sample as the upstream filter would send it.
    static void Describe(SampleDouble& sample, LONG length) {
        // Times 1000 to 2000, a sync point, neither preroll nor discontinuity. The copy tests
        // check these values again on the other side.
        sample.Describe(1000, 2000, true, false, false);
        LONGLONG mediaStart = 5, mediaStop = 6;
        sample.SetMediaTime(&mediaStart, &mediaStop);
        sample.SetActualDataLength(length);
        // Bytes count up from 1, so byte 0 holds 1 and can be told from the mark 0xEE. The length
        // must fit the sample's buffer.
        for (LONG i = 0; i < length; ++i) sample.Inner().Data()[i] = static_cast<BYTE>(i + 1);
    }

    MediaType type_ = VideoType(MEDIASUBTYPE_RGB24);
    // Hands out samples without IMediaSample2, which makes the filter copy properties one by one
    // through the older interface.
    AllocatorDouble plainSamplesAllocator_{false};
    // Kept above filter_, whose initializer fills it in; in the other order the nullptr would
    // overwrite the pointer.
    ProbeInPlace* object_ = nullptr;
    ComPtr<IBaseFilter> filter_;
};

// The downstream allocator ends up on both connections. Its buffer request follows the upstream
// sizing, so upstream can fill the very buffers that downstream reads.
TEST_F(InPlaceTest, WithOneAllocatorTheSampleThatArrivesIsTheSampleThatLeaves) {
    ConnectInThePlatformsOrder();
    EXPECT_TRUE(object_->PinsShare());
    EXPECT_EQ(Input().Allocator(), &downstreamAllocator_);
    EXPECT_EQ(upstream_.Allocator(), &downstreamAllocator_);
    EXPECT_EQ(downstream_.NotifiedAllocator(), &downstreamAllocator_);
    EXPECT_FALSE(downstream_.NotifiedReadOnly());
    ALLOCATOR_PROPERTIES sized = downstreamAllocator_.LastRequest();  // sized after the upstream allocator
    EXPECT_EQ(sized.cBuffers, kUpstreamSizing.cBuffers);
    EXPECT_EQ(sized.cbBuffer, kUpstreamSizing.cbBuffer);

    ASSERT_EQ(filter_->Pause(), S_OK);
    ComPtr<IMediaSample> sample;
    ASSERT_EQ(downstreamAllocator_.GetBuffer(sample.put(), nullptr, nullptr, 0), S_OK);
    sample->SetActualDataLength(16);
    ASSERT_EQ(Input().Receive(sample.get()), S_OK);
    EXPECT_EQ(downstream_.LastSample(), sample.get());
    ASSERT_EQ(object_->transformed.size(), 1u);
    EXPECT_EQ(object_->transformed[0], sample.get());
    // The mark appears in the allocator's own buffer, so the transform worked in place.
    EXPECT_EQ(downstreamAllocator_.Handed(0)->Inner().Data()[0], ProbeInPlace::kMark);
    // The one call is the test's own, made above.
    EXPECT_EQ(downstreamAllocator_.GetBufferCalls(), 1);  // no copy
}

TEST_F(InPlaceTest, ConnectionsNeedAGraph) {
    filter_->JoinFilterGraph(nullptr, nullptr);
    // The filter depends on the graph to reconnect its other side, so a connection that could not
    // ask for this is refused at the start.
    EXPECT_EQ(upstream_.ConnectTo(Input().AsPin(), &type_), VFW_E_NOT_IN_GRAPH);
    EXPECT_FALSE(Input().IsConnected());
}

TEST_F(InPlaceTest, AnInputReconnectedWithAnotherTypeHasTheOutputReconnected) {
    ConnectInThePlatformsOrder();
    MediaType other = VideoType(MEDIASUBTYPE_YUY2);
    // The input takes YUY2 while the output still has RGB24. The filter cannot convert, so it asks
    // the graph to bring the output to the new type.
    ASSERT_EQ(Reconnect(nullptr, false, &other), S_OK);
    // Request 0 was for the input during setup; request 1 is the one caused by the new type.
    ASSERT_EQ(graph_.reconnected.size(), 2u);
    EXPECT_EQ(graph_.reconnected[1], Output().AsPin());
    EXPECT_TRUE(graph_.reconnectTypes[1].Equals(other));
    // The downstream pin was asked about the type before the input took it.
    ASSERT_FALSE(downstream_.acceptQueries.empty());
    EXPECT_TRUE(downstream_.acceptQueries.back().Equals(other));
}

// Each side hands questions on to the other side's peer: a pin of the filter itself as a peer would send them
// round without end.
TEST_F(InPlaceTest, ThePinsOfTheFilterItselfAreNoPeers) {
    EXPECT_EQ(Input().ReceiveConnection(Output().AsPin(), &type_), VFW_E_CIRCULAR_GRAPH);
    EXPECT_FALSE(Input().IsConnected());
    ASSERT_EQ(upstream_.ConnectTo(Input().AsPin(), &type_, nullptr, false, kUpstreamSizing), S_OK);
    EXPECT_EQ(Output().Connect(Input().AsPin(), &type_), VFW_E_CIRCULAR_GRAPH);
    EXPECT_FALSE(Output().IsConnected());
    IEnumMediaTypes* types = nullptr;
    // The refused connection must leave nothing behind: with upstream as the input's peer, this
    // question ends there instead of circling between the two pins.
    EXPECT_EQ(Output().EnumMediaTypes(&types), S_OK);
    if (types != nullptr) types->Release();
}

TEST_F(InPlaceTest, TypesAreThoseOfThePinOnTheOtherSide) {
    ComPtr<IEnumMediaTypes> types;
    EXPECT_EQ(Input().EnumMediaTypes(types.put()), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(Output().EnumMediaTypes(types.put()), VFW_E_NOT_CONNECTED);
    // The input is still unconnected here, so this also shows that the null check comes before the
    // connection check.
    EXPECT_EQ(Input().EnumMediaTypes(nullptr), E_POINTER);

    upstream_.types = {VideoType(MEDIASUBTYPE_YUY2)};
    downstream_.types = {VideoType(MEDIASUBTYPE_RGB32), VideoType(MEDIASUBTYPE_RGB24)};
    ConnectInThePlatformsOrder();
    struct Case {
        IPin* pin;
        GUID first;
    };
    // The input lists what downstream offers, first RGB32, and the output lists what upstream
    // offers, first YUY2.
    for (Case c : {Case{Input().AsPin(), MEDIASUBTYPE_RGB32}, Case{Output().AsPin(), MEDIASUBTYPE_YUY2}}) {
        ASSERT_EQ(c.pin->EnumMediaTypes(types.put()), S_OK);
        AM_MEDIA_TYPE* type = nullptr;
        ASSERT_EQ(types->Next(1, &type, nullptr), S_OK);
        EXPECT_EQ(type->subtype, c.first);
        // Next allocates the record and leaves it to the caller to free.
        DeleteTypeRecord(type);
    }
}

TEST_F(InPlaceTest, EachSideAsksThePeerOfTheOther) {
    ConnectInThePlatformsOrder();
    // S_FALSE is a success code, so a refusal has to be compared exactly; a test with SUCCEEDED
    // would miss it.
    upstream_.queryAcceptResult = S_FALSE;
    MediaType other = VideoType(MEDIASUBTYPE_YUY2);
    EXPECT_EQ(Output().QueryAccept(&other), S_FALSE);
    EXPECT_TRUE(upstream_.acceptQueries.back().Equals(other));
    downstream_.queryAcceptResult = S_FALSE;
    EXPECT_EQ(Input().QueryAccept(&other), S_FALSE);
    // The filter itself now refuses YUY2. The unchanged query count proves that downstream was not
    // bothered with a type already ruled out.
    object_->onlySubtype = MEDIASUBTYPE_RGB24;
    std::size_t asked = downstream_.acceptQueries.size();
    EXPECT_EQ(Input().QueryAccept(&other), S_FALSE);  // the filter's own test comes first
    EXPECT_EQ(downstream_.acceptQueries.size(), asked);
}

TEST_F(InPlaceTest, WhileCopyingARunningFilterTakesOnlyItsCurrentOutputType) {
    // Sharing pins would pass the question on to upstream. With separate allocators the output's
    // type is judged on its own while the filter is active.
    ConnectCopying();
    ASSERT_EQ(filter_->Pause(), S_OK);
    MediaType other = VideoType(MEDIASUBTYPE_YUY2);
    std::size_t asked = upstream_.acceptQueries.size();
    // The current type is accepted and YUY2 refused, both without a query reaching upstream.
    EXPECT_EQ(Output().QueryAccept(&type_), S_OK);
    EXPECT_EQ(Output().QueryAccept(&other), S_FALSE);
    EXPECT_EQ(upstream_.acceptQueries.size(), asked);
}

// Source and copy may each lack IMediaSample2. The four combinations cover reading and writing the
// properties as one record or through single calls.
struct CopyCase {
    bool sourceHasSample2;
    bool copyHasSample2;
};

class CopyPathTest : public InPlaceTest, public testing::WithParamInterface<CopyCase> {};

TEST_P(CopyPathTest, TheCopyCarriesTheSourcesDataAndProperties) {
    // Both allocators hand out samples that differ in whether they offer IMediaSample2, so
    // choosing the allocator chooses the kind of copy.
    AllocatorDouble& copies = GetParam().copyHasSample2 ? downstreamAllocator_ : plainSamplesAllocator_;
    // Has to be set before connecting, since the allocator is negotiated as part of the
    // connection.
    downstream_.ownAllocator = &copies;
    ConnectCopying();
    EXPECT_EQ(Input().Allocator(), &upstreamAllocator_);
    EXPECT_EQ(Output().Allocator(), &copies);
    EXPECT_EQ(downstream_.NotifiedAllocator(), &copies);
    ASSERT_EQ(filter_->Pause(), S_OK);

    SampleDouble source(64, GetParam().sourceHasSample2);
    Describe(source, 40);
    // Same subtype as the connection but another picture size, so a copy that lost the announced
    // type would be noticed.
    MediaType announced = VideoType(MEDIASUBTYPE_RGB24, 8, 8);
    source.SetMediaType(&announced);
    ASSERT_EQ(Input().Receive(&source), S_OK);

    ASSERT_EQ(copies.HandedCount(), 1u);
    SampleDouble& copy = *copies.Handed(0);
    EXPECT_EQ(downstream_.LastSample(), static_cast<IMediaSample*>(&copy));
    ASSERT_EQ(object_->transformed.size(), 1u);
    EXPECT_EQ(object_->transformed[0], static_cast<IMediaSample*>(&copy));
    // The source's times are passed to GetBuffer. The flags are 0 because no sample was dropped
    // before this one.
    EXPECT_TRUE(copies.LastGetBufferHadTimes());
    EXPECT_EQ(copies.LastGetBufferFlags(), 0u);
    if (GetParam().copyHasSample2) {
        // A larger size would include the buffer fields, which belong to the copy's allocator.
        EXPECT_EQ(copy.LastSetPropertiesSize(), kCopiedPropertiesLength);
    }

    EXPECT_EQ(copy.GetActualDataLength(), 40);
    // The transform marks byte 0 of the copy, so the source keeps its 1 there and the comparison
    // below covers the other 39 of the 40 bytes.
    EXPECT_EQ(copy.Inner().Data()[0], ProbeInPlace::kMark);
    EXPECT_EQ(source.Inner().Data()[0], 1);  // the source is not modified
    EXPECT_EQ(std::memcmp(copy.Inner().Data() + 1, source.Inner().Data() + 1, 39), 0);
    REFERENCE_TIME start = 0, stop = 0;
    ASSERT_EQ(copy.GetTime(&start, &stop), S_OK);
    EXPECT_EQ(start, 1000);
    EXPECT_EQ(stop, 2000);
    EXPECT_EQ(copy.IsSyncPoint(), S_OK);
    EXPECT_EQ(copy.IsPreroll(), S_FALSE);
    EXPECT_EQ(copy.IsDiscontinuity(), S_FALSE);
    LONGLONG mediaStart = 0, mediaStop = 0;
    ASSERT_EQ(copy.GetMediaTime(&mediaStart, &mediaStop), S_OK);
    EXPECT_EQ(mediaStart, 5);
    EXPECT_EQ(mediaStop, 6);
    // GetMediaType returns an allocated record, which this holder frees.
    TaskMediaType copiedType;
    ASSERT_EQ(copy.GetMediaType(copiedType.put()), S_OK);
    EXPECT_TRUE(TypeRecordsEqual(*copiedType.get(), announced));

    EXPECT_EQ(copy.References(), 1);  // the filter let go of its copy after delivering it
    EXPECT_EQ(source.References(), 1);
}

INSTANTIATE_TEST_SUITE_P(SampleKinds, CopyPathTest,
                         testing::Values(CopyCase{true, true}, CopyCase{true, false}, CopyCase{false, true},
                                         CopyCase{false, false}));

TEST_F(InPlaceTest, AStreamThatIsNotMediaPassesUntouched) {
    for (bool copying : {false, true}) {
        SCOPED_TRACE(copying ? "copying" : "sharing");
        if (copying) {
            ConnectCopying();
        } else {
            ConnectInThePlatformsOrder();
        }
        ASSERT_EQ(filter_->Pause(), S_OK);
        SampleDouble control(16);
        // A stream id other than 0 means that the sample carries no media. It goes on as it is,
        // with neither transform nor copy, even when the pins use two allocators.
        control.SetStreamId(1);
        ASSERT_EQ(Input().Receive(&control), S_OK);
        EXPECT_EQ(downstream_.LastSample(), static_cast<IMediaSample*>(&control));
        EXPECT_TRUE(object_->transformed.empty());
        // The buffer's first byte is still 0, so no mark was written.
        EXPECT_EQ(control.Inner().Data()[0], 0);
        // Ends the sharing round, so that the copying round can connect from the start.
        StopAndDisconnect();
    }
}

TEST_F(InPlaceTest, DroppedSamplesRaiseOneQualityChangePerPause) {
    ConnectInThePlatformsOrder();
    ASSERT_EQ(filter_->Pause(), S_OK);
    // S_FALSE from the transform means drop the sample. The sender still gets S_OK, nothing goes
    // downstream, and just the first of the two drops raises the event.
    object_->transformResults = {S_FALSE, S_FALSE};
    ComPtr<IMediaSample> sample;
    ASSERT_EQ(downstreamAllocator_.GetBuffer(sample.put(), nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(Input().Receive(sample.get()), S_OK);
    EXPECT_EQ(Input().Receive(sample.get()), S_OK);
    EXPECT_EQ(downstream_.Received(), 0);
    EXPECT_EQ(graph_.CountEvents(EC_QUALITY_CHANGE), 1);
    GraphDouble::Event event = graph_.Events().back();
    EXPECT_EQ(event.param1, 0);
    EXPECT_EQ(event.param2, 0);

    // Running and pausing again re-arms the event, so the next drop takes the count from 1 to 2.
    ASSERT_EQ(filter_->Run(0), S_OK);
    ASSERT_EQ(filter_->Pause(), S_OK);
    object_->transformResults = {S_FALSE};
    EXPECT_EQ(Input().Receive(sample.get()), S_OK);
    EXPECT_EQ(graph_.CountEvents(EC_QUALITY_CHANGE), 2);
}

TEST_F(InPlaceTest, TheCopyAfterADropAsksForItsBufferAsAfterASkippedFrame) {
    downstream_.ownAllocator = &plainSamplesAllocator_;
    ConnectCopying();
    ASSERT_EQ(filter_->Pause(), S_OK);
    SampleDouble source(64);
    Describe(source, 32);
    // One queued S_FALSE drops the first copy; the queue is then empty and later samples get S_OK.
    object_->transformResults = {S_FALSE};
    ASSERT_EQ(Input().Receive(&source), S_OK);
    EXPECT_EQ(plainSamplesAllocator_.LastGetBufferFlags(), 0u);

    ASSERT_EQ(Input().Receive(&source), S_OK);
    // The drop is remembered for one sample. The second buffer request carries the flag and its
    // copy is marked discontinuous, because downstream has missed a sample; the third is ordinary
    // again.
    EXPECT_EQ(plainSamplesAllocator_.LastGetBufferFlags(), AM_GBF_PREVFRAMESKIPPED);
    EXPECT_EQ(plainSamplesAllocator_.Handed(1)->IsDiscontinuity(), S_OK);  // the source was none

    ASSERT_EQ(Input().Receive(&source), S_OK);
    EXPECT_EQ(plainSamplesAllocator_.LastGetBufferFlags(), 0u);
    EXPECT_EQ(plainSamplesAllocator_.Handed(2)->IsDiscontinuity(), S_FALSE);
    // Three samples went in and one was dropped.
    EXPECT_EQ(downstream_.Received(), 2);
}

TEST_F(InPlaceTest, ACopyThatCannotBeMadeDeliversNothing) {
    // One round with each kind of copy, since the length check has to hold whichever way the
    // properties are carried over.
    for (AllocatorDouble* copies : {&downstreamAllocator_, &plainSamplesAllocator_}) {
        SCOPED_TRACE(copies == &downstreamAllocator_ ? "IMediaSample2 copies" : "IMediaSample copies");
        downstream_.ownAllocator = copies;
        ConnectCopying();
        ASSERT_EQ(filter_->Pause(), S_OK);
        ALLOCATOR_PROPERTIES granted = {};
        // The test size is derived from the real grant: with a buffer of 4096 bytes the source is
        // 4112 long.
        copies->GetProperties(&granted);

        // Data longer than the copy's buffer is refused, not cut.
        SampleDouble tooLong(static_cast<std::size_t>(granted.cbBuffer) + 16);
        EXPECT_EQ(Input().Receive(&tooLong), E_UNEXPECTED);
        ASSERT_EQ(copies->HandedCount(), 1u);
        // The guard shows that nothing was written past the buffer's end, and the single reference
        // that the rejected copy went back.
        EXPECT_TRUE(copies->Handed(0)->GuardIntact());
        EXPECT_EQ(copies->Handed(0)->References(), 1);

        SampleDouble fits(64);
        // The allocator's own error does not reach the sender: each way of failing to make the
        // copy is reported as E_UNEXPECTED.
        copies->FailGetBuffer(VFW_E_NOT_COMMITTED);
        EXPECT_EQ(Input().Receive(&fits), E_UNEXPECTED);
        // Restores normal answers for the checks and connections that follow.
        copies->FailGetBuffer(S_OK);
        EXPECT_EQ(downstream_.Received(), 0);
        EXPECT_TRUE(object_->transformed.empty());

        StopAndDisconnect();
    }
}

TEST_F(InPlaceTest, ACopyWhosePropertiesWillNotTakeIsReleased) {
    ConnectCopying();
    ASSERT_EQ(filter_->Pause(), S_OK);
    downstreamAllocator_.FailSamplesSetProperties(E_INVALIDARG);
    SampleDouble source(64);
    Describe(source, 16);
    // The buffer was obtained but its properties were refused. The half-made copy is released
    // before the transform sees it.
    EXPECT_EQ(Input().Receive(&source), E_UNEXPECTED);
    ASSERT_EQ(downstreamAllocator_.HandedCount(), 1u);
    EXPECT_EQ(downstreamAllocator_.Handed(0)->References(), 1);
    EXPECT_EQ(downstream_.Received(), 0);
    EXPECT_TRUE(object_->transformed.empty());
}

TEST_F(InPlaceTest, ATransformFailureIsTheResultAndNothingIsDelivered) {
    ConnectCopying();
    ASSERT_EQ(filter_->Pause(), S_OK);
    SampleDouble source(64);
    Describe(source, 16);
    // A success code that is neither S_OK nor S_FALSE. Like an error it is handed to the sender
    // unchanged and stops delivery, whereas S_FALSE would have been turned into S_OK.
    const HRESULT otherSuccess = 2;
    object_->transformResults = {E_OUTOFMEMORY, otherSuccess};
    EXPECT_EQ(Input().Receive(&source), E_OUTOFMEMORY);
    EXPECT_EQ(Input().Receive(&source), otherSuccess);
    EXPECT_EQ(downstream_.Received(), 0);
    ASSERT_EQ(downstreamAllocator_.HandedCount(), 2u);
    // Each call took its own copy, and both are released although neither was delivered.
    EXPECT_EQ(downstreamAllocator_.Handed(0)->References(), 1);
    EXPECT_EQ(downstreamAllocator_.Handed(1)->References(), 1);
}

// The copy of a new media type that a sample without IMediaSample2 hands over lives until ProcessSample for
// that sample has returned, and no longer. The type's pUnk counts the copies alive.
TEST_F(InPlaceTest, TheAnnouncedTypeCopyLivesThroughProcessingOnly) {
    ConnectInThePlatformsOrder();
    ASSERT_EQ(filter_->Pause(), S_OK);
    // Serves purely as a reference counter. It is declared before the type and the sample, so it
    // outlives what points at it.
    QualitySinkDouble counter;
    MediaType announced = VideoType(MEDIASUBTYPE_RGB24, 8, 8);
    announced.pUnk = &counter;
    // The type owns a reference through pUnk, which ReleaseFormat gives up at the end of the test.
    counter.AddRef();

    SampleDouble plain(64, false);
    plain.SetMediaType(&announced);
    // Taken after SetMediaType, so whatever the sample holds is part of the baseline and a later
    // surplus must come from the filter.
    LONG withTypeOnly = counter.References();
    ASSERT_EQ(Input().Receive(&plain), S_OK);
    downstream_.acceptQueries.clear();                 // the downstream double keeps copies of what it was asked
    ASSERT_EQ(object_->announcedSubtypes.size(), 1u);  // readable inside TransformInPlace
    EXPECT_EQ(object_->announcedSubtypes[0], MEDIASUBTYPE_RGB24);
    EXPECT_EQ(counter.References(), withTypeOnly);
    // The recorded properties must not keep pointing at a type copy that has been freed.
    EXPECT_EQ(Input().SampleProperties().pMediaType, nullptr);

    object_->onlySubtype = MEDIASUBTYPE_YUY2;  // refused now
    // The refusal ends Receive before processing, and the type copy has to be freed on this path
    // too.
    EXPECT_EQ(Input().Receive(&plain), VFW_E_INVALIDMEDIATYPE);
    EXPECT_EQ(counter.References(), withTypeOnly);
    plain.SetMediaType(nullptr);
    announced.ReleaseFormat();
    // The sample and the local type have let go, which leaves the counter's own reference.
    EXPECT_EQ(counter.References(), 1);
}

TEST_F(InPlaceTest, PinAtCreatesBothPins) {
    ProbeInPlace* fresh = nullptr;
    ComPtr<IBaseFilter> filter = MakeFilter<ProbeInPlace>(&fresh, true);
    // The fixture already created its pins, so a fresh filter is needed. Even an index without a
    // pin creates the pair, as the next checks show.
    EXPECT_EQ(fresh->PinAt(2), nullptr);
    ASSERT_NE(fresh->Input(), nullptr);
    ASSERT_NE(fresh->Output(), nullptr);
    EXPECT_EQ(fresh->PinAt(0), fresh->Input());
    EXPECT_EQ(fresh->PinAt(1), fresh->Output());
    PIN_INFO info = {};
    ASSERT_EQ(fresh->Output()->QueryPinInfo(&info), S_OK);
    EXPECT_EQ(std::u16string(info.achName), u"Output");
    // QueryPinInfo adds a reference to the filter, which would otherwise stay alive.
    info.pFilter->Release();
    // The hook with separate input and output samples has no place in a filter that works on one
    // sample.
    EXPECT_EQ(fresh->TransformToOutput(nullptr, nullptr), E_UNEXPECTED);
}

TEST_F(InPlaceTest, ThreadsAskingANewFilterForItsPinsAllGetTheSamePair) {
    // Creation happens once per filter, so each round takes a new one to give the race another
    // chance.
    for (int round = 0; round < 20; ++round) {
        ProbeInPlace* fresh = nullptr;
        ComPtr<IBaseFilter> filter = MakeFilter<ProbeInPlace>(&fresh, true);
        std::vector<std::thread> threads;
        // Sized before the threads start. Each thread writes its own element, so the vector needs
        // no lock.
        std::vector<IPin*> found(4, nullptr);
        for (std::size_t t = 0; t < found.size(); ++t) {
            threads.emplace_back([&, t] {
                ComPtr<IPin> pin;
                // The reference ends with the lambda, but the pointer stays good because the
                // filter, held outside, keeps its pins. The id is Out, while the pin's name is
                // Output.
                if (filter->FindPin(u"Out", pin.put()) == S_OK) found[t] = pin.get();
            });
        }
        // All threads must have finished before the results are read.
        for (auto& thread : threads) thread.join();
        for (IPin* pin : found) EXPECT_EQ(pin, fresh->Output()->AsPin());
    }
}

TEST_F(InPlaceTest, TheInputPinLendsTheDownstreamAllocatorAndItsRequirements) {
    ALLOCATOR_PROPERTIES requirements = {};
    // Without a downstream peer there is nobody to ask.
    EXPECT_EQ(Input().GetAllocatorRequirements(&requirements), E_NOTIMPL);
    ConnectInThePlatformsOrder();
    downstream_.hasRequirements = true;
    downstream_.requirements = {4, 256, 16, 8};
    ASSERT_EQ(Input().GetAllocatorRequirements(&requirements), S_OK);
    EXPECT_EQ(requirements.cBuffers, 4);
    EXPECT_EQ(requirements.cbPrefix, 8);

    downstream_.getAllocatorResult = E_OUTOFMEMORY;
    ComPtr<IMemAllocator> allocator;
    // A substitute allocator would hide the downstream failure and break the sharing, so the error
    // itself is returned.
    EXPECT_EQ(Input().GetAllocator(allocator.put()), E_OUTOFMEMORY);  // no fallback
    EXPECT_EQ(Input().GetAllocator(nullptr), E_POINTER);
    EXPECT_EQ(Input().NotifyAllocator(nullptr, FALSE), E_POINTER);
}

TEST_F(InPlaceTest, AReadOnlyUpstreamAllocatorThatIsTheOutputAllocatorIsRefused) {
    ASSERT_EQ(upstream_.ConnectTo(Input().AsPin(), &type_, nullptr, false, kUpstreamSizing), S_OK);
    ASSERT_EQ(Output().Connect(&downstream_, &type_), S_OK);
    // The filter writes, so read-only samples have to be copied, but source and copy would come
    // from the same allocator. The input refuses it and keeps no allocator.
    EXPECT_EQ(Reconnect(&downstreamAllocator_, true), E_FAIL);
    EXPECT_EQ(Input().Allocator(), nullptr);
}

TEST_F(InPlaceTest, AReadOnlyUpstreamAllocatorNeedsAnOutputAllocatorAsGenerous) {
    ASSERT_EQ(upstream_.ConnectTo(Input().AsPin(), &type_, nullptr, false, kUpstreamSizing), S_OK);
    ASSERT_EQ(Output().Connect(&downstream_, &type_), S_OK);
    // One buffer is less than the two of the upstream sizing, so the output allocator cannot match
    // the one feeding it.
    downstreamAllocator_.GrantInstead({1, -1, -1, -1});
    EXPECT_EQ(Reconnect(&upstreamAllocator_, true), E_FAIL);
    EXPECT_EQ(Input().Allocator(), nullptr);

    downstreamAllocator_.GrantInstead({-1, -1, -1, -1});
    // When the upstream allocator cannot state its properties there is nothing to compare, and its
    // own error is the result instead of E_FAIL.
    upstreamAllocator_.FailGetProperties(E_UNEXPECTED);
    EXPECT_EQ(Reconnect(&upstreamAllocator_, true), E_UNEXPECTED);
}

TEST_F(InPlaceTest, ADownstreamAllocatorThatGrantsTooLittleIsReplacedByAPlatformOne) {
    ASSERT_EQ(upstream_.ConnectTo(Input().AsPin(), &type_, nullptr, false, kUpstreamSizing), S_OK);
    // The preferred allocator grants one buffer where two are needed. The connection still
    // succeeds, because the output pin can supply another allocator and announce it to downstream.
    downstreamAllocator_.GrantInstead({1, -1, -1, -1});
    ASSERT_EQ(Output().Connect(&downstream_, &type_), S_OK);
    IMemAllocator* chosen = Output().Allocator();
    ASSERT_NE(chosen, nullptr);
    EXPECT_NE(chosen, &downstreamAllocator_);
    EXPECT_EQ(downstream_.NotifiedAllocator(), chosen);
    ALLOCATOR_PROPERTIES granted = {};
    ASSERT_EQ(chosen->GetProperties(&granted), S_OK);
    // At least as much, not exactly as much: an allocator may grant more than it was asked for.
    EXPECT_GE(granted.cBuffers, kUpstreamSizing.cBuffers);
    EXPECT_GE(granted.cbBuffer, kUpstreamSizing.cbBuffer);
}

class NonModifyingInPlaceTest : public InPlaceTest {
protected:
    // The false tells the filter that its transform leaves the data alone, which lifts the ban on
    // sharing read-only samples.
    NonModifyingInPlaceTest() : InPlaceTest(false) {}
};

TEST_F(NonModifyingInPlaceTest, AReadOnlyUpstreamAllocatorIsSharedAndPassedOnReadOnly) {
    // The same arguments make a modifying filter copy. Here the upstream allocator serves both
    // connections, and downstream is told that it is read-only, since it receives the same
    // samples.
    ConnectInThePlatformsOrder(&upstreamAllocator_, true);
    EXPECT_TRUE(object_->PinsShare());
    EXPECT_EQ(Output().Allocator(), &upstreamAllocator_);
    EXPECT_EQ(downstream_.NotifiedAllocator(), &upstreamAllocator_);
    EXPECT_TRUE(downstream_.NotifiedReadOnly());
    EXPECT_TRUE(Input().ReadOnly());
}

}  // namespace
