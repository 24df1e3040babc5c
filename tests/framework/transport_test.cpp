// The transform filter's plain input and output pins between an upstream and a downstream double: allocators,
// samples, stream events, flushing, quality messages and the filter's state changes.
#include "framework/input_pin.h"
#include "framework/output_pin.h"
#include "framework/transform_filter.h"
#include "framework_subjects.h"
#include "support/streaming_doubles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

// What the quality sink answers, to tell its answer from every other.
constexpr HRESULT E_ABORT_FOR_TEST = static_cast<HRESULT>(0x80004004);

// Places a plain transform filter in a graph between an upstream and a downstream double. The
// doubles come from the FilterPeers base, so they are built before filter_ and destroyed after it,
// and pointers the filter keeps to them stay valid for its whole life.
class TransportTest : public testing::Test, protected FilterPeers {
protected:
    TransportTest() : filter_(MakeFilter<PlainTransform>(&object_)) {
        object_->PinAt(0);
        filter_->JoinFilterGraph(graph_.AsGraph(), u"plain");
    }
    // Runs in the destructor body, while the filter and the doubles both still exist, so
    // connections are taken apart before any member goes.
    ~TransportTest() override { TakeDown(filter_.get(), Input().AsPin(), Output().AsPin()); }

    InputPin& Input() { return *object_->Input(); }
    OutputPin& Output() { return *object_->Output(); }
    // A failed ASSERT in a helper leaves only the helper; the calling test goes on.
    void ConnectInput() { ASSERT_EQ(upstream_.ConnectTo(Input().AsPin(), &type_, &upstreamAllocator_), S_OK); }
    void ConnectBoth() {
        ConnectInput();
        ASSERT_EQ(Output().Connect(&downstream_, &type_), S_OK);
    }
    void DisconnectInput() {
        // Each side drops its own end of the connection: the double here, the pin in the next
        // step.
        upstream_.Forget();
        ASSERT_EQ(Input().Disconnect(), S_OK);
    }

    MediaType type_ = VideoType(MEDIASUBTYPE_RGB24);
    QualitySinkDouble sink_;
    // Must stay ahead of filter_, whose initialiser writes this pointer through MakeFilter.
    PlainTransform* object_ = nullptr;
    ComPtr<IBaseFilter> filter_;
};

TEST_F(TransportTest, PinsAreFoundByTheirIdentifiers) {
    char16_t* id = nullptr;
    ASSERT_EQ(Input().QueryId(&id), S_OK);
    EXPECT_EQ(std::u16string(id), u"In");
    // QueryId hands over a copy in task memory that the caller has to free.
    FreeTaskMemory(id);
    ASSERT_EQ(Output().QueryId(&id), S_OK);
    EXPECT_EQ(std::u16string(id), u"Out");
    FreeTaskMemory(id);
    EXPECT_EQ(Input().QueryId(nullptr), E_POINTER);

    struct Case {
        const char16_t* id;
        HRESULT result;
        IPin* pin;
    };
    // Identifiers match exactly: a different case or a longer word finds nothing.
    for (Case c : {Case{u"In", S_OK, Input().AsPin()}, Case{u"Out", S_OK, Output().AsPin()},
                   Case{u"in", VFW_E_NOT_FOUND, nullptr}, Case{u"Input", VFW_E_NOT_FOUND, nullptr}}) {
        // A non-null start value shows that a failed search really writes null.
        IPin* found = reinterpret_cast<IPin*>(1);
        EXPECT_EQ(filter_->FindPin(c.id, &found), c.result);
        EXPECT_EQ(found, c.pin);
        // A pin that was found comes with a reference for the caller.
        if (found != nullptr) found->Release();
    }
    EXPECT_EQ(filter_->FindPin(u"In", nullptr), E_POINTER);
}

TEST_F(TransportTest, TheInputPinCreatesItsAllocatorOnceAndKeepsWhatItIsTold) {
    ComPtr<IMemAllocator> first, second;
    ASSERT_EQ(Input().GetAllocator(first.put()), S_OK);
    ASSERT_EQ(Input().GetAllocator(second.put()), S_OK);
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(Input().Allocator(), first.get());
#if !defined(_WIN32)
    EXPECT_EQ(first.get(), &platformAllocator_);
    EXPECT_EQ(classes_.AllocatorsCreated(), 1);
#endif
    second.reset();
    // From here on the test owns no reference and the pin's own keeps the allocator alive.
    // Releasing the old allocator before adding a reference to the new one would destroy it when
    // both are the same object.
    IMemAllocator* held = first.get();
    first.reset();
    ASSERT_EQ(Input().NotifyAllocator(held, TRUE), S_OK);  // naming the held allocator keeps it alive
    EXPECT_EQ(Input().Allocator(), held);
    EXPECT_TRUE(Input().ReadOnly());
    ALLOCATOR_PROPERTIES properties = {};
    // A call on the allocator itself shows that it survived being named again.
    EXPECT_EQ(held->GetProperties(&properties), S_OK);

    EXPECT_EQ(Input().NotifyAllocator(nullptr, FALSE), E_POINTER);
    EXPECT_EQ(Input().GetAllocator(nullptr), E_POINTER);
    EXPECT_EQ(Input().GetAllocatorRequirements(&properties), E_NOTIMPL);
}

#if !defined(_WIN32)
TEST_F(TransportTest, AnAllocatorThatCannotBeCreatedIsNotHeld) {
    // With the class gone, creation fails; the pin passes the error on and stores nothing.
    host_platform::UnregisterClass(CLSID_MemoryAllocator);
    ComPtr<IMemAllocator> allocator;
    EXPECT_EQ(Input().GetAllocator(allocator.put()), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(Input().Allocator(), nullptr);
}
#endif

TEST_F(TransportTest, SamplesAndEndsOfStreamPassOnlyWhenTheyMay) {
    SampleDouble sample(16);
    ConnectInput();
    // The filter is stopped as well, yet the missing output connection is what gets reported, so
    // connections are tested before the state.
    EXPECT_EQ(Input().Receive(&sample), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(Input().EndOfStream(), VFW_E_NOT_CONNECTED);
    ASSERT_EQ(Output().Connect(&downstream_, &type_), S_OK);
    EXPECT_EQ(Input().Receive(&sample), VFW_E_WRONG_STATE);
    EXPECT_EQ(Input().EndOfStream(), VFW_E_WRONG_STATE);
    // Flushing is tested before the state.
    ASSERT_EQ(Input().BeginFlush(), S_OK);
    EXPECT_EQ(Input().Receive(&sample), S_FALSE);
    ASSERT_EQ(Input().EndFlush(), S_OK);
    // The filter is still stopped, so this answer shows that the null check also comes before the
    // state check.
    EXPECT_EQ(Input().Receive(nullptr), E_POINTER);
    EXPECT_EQ(object_->processed, 0);
    EXPECT_EQ(downstream_.EndOfStreams(), 0);

    ASSERT_EQ(filter_->Pause(), S_OK);
    EXPECT_EQ(Input().Receive(&sample), S_OK);
    // This transform sends on the very sample it received, not a copy.
    EXPECT_EQ(downstream_.LastSample(), static_cast<IMediaSample*>(&sample));
    EXPECT_EQ(Input().EndOfStream(), S_OK);
    EXPECT_EQ(downstream_.EndOfStreams(), 1);
    // The one reference left is the test's own; the pass through the filter kept none.
    EXPECT_EQ(sample.References(), 1);
}

TEST_F(TransportTest, NothingPassesWhileFlushing) {
    ConnectBoth();
    ASSERT_EQ(filter_->Pause(), S_OK);
    SampleDouble sample(16);
    ASSERT_EQ(Input().BeginFlush(), S_OK);
    // The flush is passed on downstream as well as noted in the input pin.
    EXPECT_EQ(downstream_.BeginFlushes(), 1);
    EXPECT_TRUE(Input().IsFlushing());
    EXPECT_EQ(Input().Receive(&sample), S_FALSE);
    EXPECT_EQ(Input().EndOfStream(), S_FALSE);
    EXPECT_EQ(object_->processed, 0);
    EXPECT_EQ(downstream_.EndOfStreams(), 0);

    // An end of flush that fails downstream leaves the pin flushing.
    downstream_.endFlushResult = E_OUTOFMEMORY;
    EXPECT_EQ(Input().EndFlush(), E_OUTOFMEMORY);
    EXPECT_EQ(Input().Receive(&sample), S_FALSE);
    downstream_.endFlushResult = S_OK;
    ASSERT_EQ(Input().EndFlush(), S_OK);
    // The failed attempt reached the downstream pin too, so both calls count.
    EXPECT_EQ(downstream_.EndFlushes(), 2);
    EXPECT_EQ(Input().Receive(&sample), S_OK);
}

TEST_F(TransportTest, FlushesNeedBothConnections) {
    EXPECT_EQ(Input().BeginFlush(), VFW_E_NOT_CONNECTED);
    ConnectInput();
    EXPECT_EQ(Input().BeginFlush(), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(Input().EndFlush(), VFW_E_NOT_CONNECTED);
    // A refused BeginFlush must not set the flag, or the pin would turn samples away once it is
    // connected.
    EXPECT_FALSE(Input().IsFlushing());
}

TEST_F(TransportTest, ARefusedTypeChangeAbortsUntilTheNextFlush) {
    MediaType changed = VideoType(MEDIASUBTYPE_YUY2);
    // The type change is announced once by a sample with IMediaSample2 and once by a sample
    // without it; both must lead to the same outcome.
    for (bool hasSample2 : {true, false}) {
        SCOPED_TRACE(hasSample2 ? "IMediaSample2" : "IMediaSample only");
        ConnectBoth();
        ASSERT_EQ(filter_->Pause(), S_OK);
        // The graph keeps its events across the rounds, so each round compares with its own
        // starting count.
        int errors = graph_.CountEvents(EC_ERRORABORT);
        SampleDouble announcing(16, hasSample2);
        announcing.SetMediaType(&changed);
        object_->acceptInputResult = VFW_E_TYPE_NOT_ACCEPTED;

        // Two codes are in play: upstream receives VFW_E_INVALIDMEDIATYPE, while the graph event
        // carries the filter's own reason for the refusal.
        EXPECT_EQ(Input().Receive(&announcing), VFW_E_INVALIDMEDIATYPE);
        ASSERT_EQ(graph_.CountEvents(EC_ERRORABORT), errors + 1);
        GraphDouble::Event event = graph_.Events().back();
        EXPECT_EQ(event.param1, VFW_E_TYPE_NOT_ACCEPTED);
        EXPECT_EQ(event.param2, 0);
        EXPECT_EQ(downstream_.EndOfStreams(), 0);  // the pin's own end of stream stopped at its check
        EXPECT_EQ(object_->processed, 0);

        SampleDouble plain(16, hasSample2);
        // The pin remembers the error, so even a sample without a type change is refused until a
        // flush has begun and ended.
        EXPECT_EQ(Input().Receive(&plain), VFW_E_RUNTIME_ERROR);
        EXPECT_EQ(Input().EndOfStream(), VFW_E_RUNTIME_ERROR);
        ASSERT_EQ(Input().BeginFlush(), S_OK);
        ASSERT_EQ(Input().EndFlush(), S_OK);
        EXPECT_EQ(Input().Receive(&plain), S_OK);
        EXPECT_EQ(announcing.References(), 1);

        object_->acceptInputResult = S_OK;
        // Takes the connections apart by hand, since the next round connects the same pins again.
        filter_->Stop();
        upstream_.Forget();
        Input().Disconnect();
        downstream_.DropPeer();
        Output().Disconnect();
        // The next round again expects that nothing was processed, so the sample that passed after
        // the flush must not be carried over.
        object_->processed = 0;
    }
}

TEST_F(TransportTest, AnAcceptedTypeChangeIsProcessedAndLeavesTheConnectionType) {
    ConnectBoth();
    ASSERT_EQ(filter_->Pause(), S_OK);
    MediaType changed = VideoType(MEDIASUBTYPE_YUY2);
    SampleDouble announcing(16, false);
    announcing.SetMediaType(&changed);
    EXPECT_EQ(Input().Receive(&announcing), S_OK);
    EXPECT_EQ(object_->processed, 1);
    // The new type goes to the filter, but the type agreed at connection is not overwritten.
    EXPECT_TRUE(Input().ConnectionType().Equals(type_));
}

TEST_F(TransportTest, StopAndDeactivationClearTheRuntimeError) {
    ConnectBoth();
    ASSERT_EQ(filter_->Pause(), S_OK);
    MediaType changed = VideoType(MEDIASUBTYPE_YUY2);
    SampleDouble announcing(16);
    announcing.SetMediaType(&changed);
    // S_FALSE is a success code, yet here it counts as a refusal: only S_OK accepts a type.
    object_->acceptInputResult = S_FALSE;
    EXPECT_EQ(Input().Receive(&announcing), VFW_E_INVALIDMEDIATYPE);
    object_->acceptInputResult = S_OK;
    // No flush takes place here; stopping and pausing again is enough to clear the remembered
    // error.
    ASSERT_EQ(filter_->Stop(), S_OK);
    ASSERT_EQ(filter_->Pause(), S_OK);
    SampleDouble plain(16);
    EXPECT_EQ(Input().Receive(&plain), S_OK);
}

TEST_F(TransportTest, ReceiveMultipleStopsAtTheFirstAnswerThatIsNotSOk) {
    ConnectBoth();
    ASSERT_EQ(filter_->Pause(), S_OK);
    SampleDouble first(8), second(8), third(8);
    IMediaSample* samples[] = {&first, &second, &third};
    // The second sample is handled but answered with S_FALSE, which ends the batch.
    object_->answerFalseFor = &second;
    LONG processed = -1;
    EXPECT_EQ(Input().ReceiveMultiple(samples, 3, &processed), S_FALSE);
    // The caller's count covers only samples answered with S_OK, so it is 1, while the filter has
    // handled two: the first and the one that stopped the batch. The third was never offered.
    EXPECT_EQ(processed, 1);
    EXPECT_EQ(object_->processed, 2);
    // An empty batch succeeds and still writes the count.
    EXPECT_EQ(Input().ReceiveMultiple(samples, 0, &processed), S_OK);
    EXPECT_EQ(processed, 0);
    EXPECT_EQ(Input().ReceiveMultiple(nullptr, 1, &processed), E_POINTER);
    object_->answerFalseFor = nullptr;
    EXPECT_EQ(Input().ReceiveMultiple(samples, 3, &processed), S_OK);
    EXPECT_EQ(processed, 3);
}

TEST_F(TransportTest, ReceiveCanBlockAsksTheConnectedOutputsPeer) {
    // Without an output connection there is no peer to ask, and the pin gives the cautious answer
    // that it may block.
    EXPECT_EQ(Input().ReceiveCanBlock(), S_OK);
    ConnectBoth();
    EXPECT_EQ(Input().ReceiveCanBlock(), S_FALSE);
    downstream_.receiveCanBlockResult = S_OK;
    EXPECT_EQ(Input().ReceiveCanBlock(), S_OK);
    // The peer would say no, so the S_OK below can only come from the pin's own default when it
    // finds no IMemInputPin to ask.
    downstream_.receiveCanBlockResult = S_FALSE;
    downstream_.HideMemInputPin();
    EXPECT_EQ(Input().ReceiveCanBlock(), S_OK);
}

TEST_F(TransportTest, QualityMessagesGoToTheFilterThenUpstream) {
    struct Case {
        const char* what;
        HRESULT adjusted;
        bool sink;
        bool upstreamTakesThem;
        HRESULT expected;
        int atSink, atUpstream;
    };
    // Each row gives the filter's answer, whether a sink is set, whether upstream accepts
    // messages, the expected result and the number of messages at sink and upstream. S_FALSE from
    // the filter means not handled, so the message travels on; any other answer ends its way
    // there.
    const Case cases[] = {
        {"upstream", S_FALSE, false, true, S_OK, 0, 1},
        {"sink first", S_FALSE, true, true, E_ABORT_FOR_TEST, 1, 0},
        {"taken by the filter", S_OK, true, true, S_OK, 0, 0},
        {"failed in the filter", E_FAIL, false, true, E_FAIL, 0, 0},
        {"nobody", S_FALSE, false, false, VFW_E_NOT_FOUND, 0, 0},
    };
    ConnectInput();
    ComPtr<IQualityControl> outputQuality;
    ASSERT_EQ(Output().AsPin()->QueryInterface(IID_IQualityControl, outputQuality.put_void()), S_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QualitySinkDouble sink;
        sink.result = E_ABORT_FOR_TEST;
        upstream_.qualityMessages.clear();
        upstream_.qualitySenders.clear();
        upstream_.hasQualityControl = c.upstreamTakesThem;
        object_->adjustQualityResult = c.adjusted;
        // A sink replaces the upstream peer: in the second row both are available and only the
        // sink is called.
        Input().SetSink(c.sink ? &sink : nullptr);
        Quality quality = {Flood, 800, -5000, 123456};
        EXPECT_EQ(outputQuality->Notify(nullptr, quality), c.expected);
        ASSERT_EQ(static_cast<int>(sink.messages.size()), c.atSink);
        ASSERT_EQ(static_cast<int>(upstream_.qualityMessages.size()), c.atUpstream);
        // At most one of the two received the message, so the checks below look at that one.
        const std::vector<Quality>& got = c.atSink ? sink.messages : upstream_.qualityMessages;
        const std::vector<IBaseFilter*>& senders = c.atSink ? sink.senders : upstream_.qualitySenders;
        if (!got.empty()) {
            EXPECT_EQ(got[0].Proportion, 800);
            EXPECT_EQ(got[0].Late, -5000);
            EXPECT_EQ(senders[0], filter_.get());  // the filter, not the pin
        }
        // Checked while the sink is still set: the pin adds no reference to it. The pointer
        // therefore has to be cleared before the local sink goes out of scope at the end of the
        // round.
        EXPECT_EQ(sink.References(), 1);
        Input().SetSink(nullptr);
    }
    // All five messages passed the filter first, including the one that ended at the sink.
    ASSERT_EQ(object_->log.adjusted.size(), 5u);
    EXPECT_EQ(object_->log.adjusted[0].TimeStamp, 123456);
}

TEST_F(TransportTest, AMessageToTheInputPinGoesNowhere) {
    ConnectInput();
    ComPtr<IQualityControl> inputQuality;
    ASSERT_EQ(Input().AsPin()->QueryInterface(IID_IQualityControl, inputQuality.put_void()), S_OK);
    Quality quality = {Famine, 1000, 0, 0};
    // Unlike the output pin, the input pin insists on a sender.
    EXPECT_EQ(inputQuality->Notify(nullptr, quality), E_POINTER);
    // The message is accepted but reaches neither the filter nor upstream, as the two empty lists
    // show.
    EXPECT_EQ(inputQuality->Notify(filter_.get(), quality), S_OK);
    EXPECT_TRUE(upstream_.qualityMessages.empty());
    EXPECT_TRUE(object_->log.adjusted.empty());
}

TEST_F(TransportTest, TheOutputSideConnectsOnlyAfterTheInput) {
    // What the output offers depends on the input's type, so nothing can be agreed before the
    // input is connected.
    EXPECT_EQ(Output().Connect(&downstream_, &type_), E_UNEXPECTED);
    EXPECT_EQ(Output().QueryAccept(&type_), S_FALSE);
    object_->outputTypes = {VideoType(MEDIASUBTYPE_RGB24)};
    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(Output().EnumMediaTypes(types.put()), S_OK);
    AM_MEDIA_TYPE* type = nullptr;
    ULONG fetched = 9;
    // The type is set on the filter, yet the enumerator offers none while the input is
    // unconnected.
    EXPECT_EQ(types->Next(1, &type, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    // The refused connection left no reference on the peer.
    EXPECT_EQ(downstream_.References(), 1);

    ConnectInput();
    // The same enumerator now delivers a type, so its list was not fixed when it was created.
    ASSERT_EQ(types->Reset(), S_OK);
    ASSERT_EQ(types->Next(1, &type, &fetched), S_OK);
    DeleteTypeRecord(type);
    // With no type given, the pin has to propose one from the filter's own list.
    EXPECT_EQ(Output().Connect(&downstream_, nullptr), S_OK);
    EXPECT_EQ(object_->log.made, (std::vector<PIN_DIRECTION>{PINDIR_INPUT, PINDIR_OUTPUT}));
    EXPECT_EQ(object_->log.chosen, (std::vector<PIN_DIRECTION>{PINDIR_INPUT, PINDIR_OUTPUT}));
}

TEST_F(TransportTest, TheDownstreamAllocatorIsUsedWhenItTakesTheSizing) {
    struct Case {
        bool hasRequirements;
        ALLOCATOR_PROPERTIES requirements;
        ALLOCATOR_PROPERTIES sizedWith;
    };
    // An alignment of 0 is raised to 1 before sizing, other values pass unchanged: {3, 100, 0, 4}
    // becomes {3, 100, 1, 4}, while an alignment of 16 stays. A peer without requirements counts
    // as all zeros, which gives {0, 0, 1, 0}.
    const Case cases[] = {
        {false, {}, {0, 0, 1, 0}},
        {true, {3, 100, 0, 4}, {3, 100, 1, 4}},
        {true, {2, 50, 16, 0}, {2, 50, 16, 0}},
    };
    for (const Case& c : cases) {
        ConnectInput();
        downstream_.hasRequirements = c.hasRequirements;
        downstream_.requirements = c.requirements;
        object_->sizingRequests.clear();
        ASSERT_EQ(Output().Connect(&downstream_, &type_), S_OK);
        // One request means that the peer's allocator was taken at the first attempt and no second
        // one was sized.
        ASSERT_EQ(object_->sizingRequests.size(), 1u);
        const ALLOCATOR_PROPERTIES& sized = object_->sizingRequests[0];
        EXPECT_EQ(sized.cBuffers, c.sizedWith.cBuffers);
        EXPECT_EQ(sized.cbBuffer, c.sizedWith.cbBuffer);
        EXPECT_EQ(sized.cbAlign, c.sizedWith.cbAlign);
        EXPECT_EQ(sized.cbPrefix, c.sizedWith.cbPrefix);
        EXPECT_EQ(downstream_.NotifiedAllocator(), &downstreamAllocator_);
        EXPECT_FALSE(downstream_.NotifiedReadOnly());
        EXPECT_EQ(Output().Allocator(), &downstreamAllocator_);
        EXPECT_EQ(Output().Transport(), static_cast<IMemInputPin*>(&downstream_));

        // The double lets go of the pin and the allocator first, so the counts of 1 below show
        // that the output pin released its references too.
        downstream_.DropPeer();
        downstream_.ForgetAllocator();
        ASSERT_EQ(Output().Disconnect(), S_OK);
        EXPECT_EQ(Output().Allocator(), nullptr);
        EXPECT_EQ(Output().Transport(), nullptr);
        EXPECT_EQ(downstream_.References(), 1);
        EXPECT_EQ(downstreamAllocator_.References(), 1);
        DisconnectInput();
    }
}

TEST_F(TransportTest, WithoutAUsableDownstreamAllocatorThePinUsesAPlatformOne) {
    // The code selects the setup: in the first round the peer has no allocator, in the second it
    // has one but fails to hand it out. Both must end with an allocator of the platform's.
    for (HRESULT getAllocator : {VFW_E_NO_ALLOCATOR, E_OUTOFMEMORY}) {
        ConnectInput();
        downstream_.ownAllocator = getAllocator == VFW_E_NO_ALLOCATOR ? nullptr : &downstreamAllocator_;
        downstream_.getAllocatorResult = getAllocator == VFW_E_NO_ALLOCATOR ? S_OK : getAllocator;
        ASSERT_EQ(Output().Connect(&downstream_, &type_), S_OK);
        IMemAllocator* chosen = Output().Allocator();
        ASSERT_NE(chosen, nullptr);
        EXPECT_NE(chosen, &downstreamAllocator_);
        EXPECT_EQ(downstream_.NotifiedAllocator(), chosen);
#if !defined(_WIN32)
        EXPECT_EQ(chosen, &platformAllocator_);
#endif
        ALLOCATOR_PROPERTIES granted = {};
        ASSERT_EQ(chosen->GetProperties(&granted), S_OK);
        // The number of buffers is granted exactly, while the size may be larger than asked.
        EXPECT_EQ(granted.cBuffers, object_->sizing.cBuffers);
        EXPECT_GE(granted.cbBuffer, object_->sizing.cbBuffer);
        downstream_.DropPeer();
        downstream_.ForgetAllocator();
        ASSERT_EQ(Output().Disconnect(), S_OK);
        DisconnectInput();
    }
}

TEST_F(TransportTest, AConnectionWithoutAnyUsableAllocatorIsUndone) {
    ConnectInput();
    downstream_.notifyAllocatorResult = E_OUTOFMEMORY;
    EXPECT_EQ(Output().Connect(&downstream_, &type_), E_OUTOFMEMORY);
    EXPECT_EQ(downstream_.NotifyAllocatorCalls(), 2);  // its own allocator, then one of the platform's
    EXPECT_EQ(Output().Allocator(), nullptr);
    EXPECT_FALSE(Output().IsConnected());
    // The peer had already accepted the connection, so it must be told once that it is over.
    EXPECT_EQ(downstream_.disconnects, 1);
    EXPECT_EQ(downstream_.References(), 1);
    EXPECT_EQ(downstreamAllocator_.References(), 1);

    // A peer without the sample transport is refused too, and no reference to it stays behind.
    DownstreamPinDouble withoutTransport(false);
    EXPECT_EQ(Output().Connect(&withoutTransport, &type_), E_NOINTERFACE);
    EXPECT_EQ(withoutTransport.References(), 1);
}

TEST_F(TransportTest, AnAllocatorThatWillNotDecommitKeepsTheConnection) {
    ConnectBoth();
    downstreamAllocator_.FailDecommit(E_UNEXPECTED);
    // The allocator is decommitted before anything is given up, so a failure leaves the
    // connection, the allocator and the transport all in place.
    EXPECT_EQ(Output().Disconnect(), E_UNEXPECTED);
    EXPECT_TRUE(Output().IsConnected());
    EXPECT_EQ(Output().Allocator(), &downstreamAllocator_);
    EXPECT_NE(Output().Transport(), nullptr);
    // Lets the decommit succeed again, so the fixture can take the connection apart.
    downstreamAllocator_.FailDecommit(S_OK);
}

TEST_F(TransportTest, PausingFromStoppedStartsStreamingOnceAndCommits) {
    ConnectBoth();
    EXPECT_EQ(filter_->Stop(), S_OK);  // stopped already: nothing is called
    EXPECT_EQ(object_->log.endStreaming, 0);

    ASSERT_EQ(filter_->Pause(), S_OK);
    EXPECT_EQ(object_->log.beginStreaming, 1);
    EXPECT_EQ(downstreamAllocator_.Commits(), 1);
    ASSERT_EQ(filter_->Run(0), S_OK);
    ASSERT_EQ(filter_->Pause(), S_OK);
    // Coming back from running is not a new start, so streaming is not begun and nothing is
    // committed a second time.
    EXPECT_EQ(object_->log.beginStreaming, 1);
    EXPECT_EQ(downstreamAllocator_.Commits(), 1);

    ASSERT_EQ(filter_->Stop(), S_OK);
    EXPECT_EQ(object_->log.endStreaming, 1);
    // Stopping decommits the allocators on both sides, the input's as well as the output's.
    EXPECT_EQ(upstreamAllocator_.Decommits(), 1);
    EXPECT_EQ(downstreamAllocator_.Decommits(), 1);
    EXPECT_EQ(Output().Allocator(), &downstreamAllocator_);  // still held

    ASSERT_EQ(filter_->Run(0), S_OK);  // through Pause
    EXPECT_EQ(object_->log.beginStreaming, 2);
    EXPECT_EQ(downstreamAllocator_.Commits(), 2);
    EXPECT_EQ(object_->State(), State_Running);
}

TEST_F(TransportTest, FailuresWhileStartingAndEndingStreaming) {
    ConnectBoth();
    object_->beginStreamingResult = E_OUTOFMEMORY;
    EXPECT_EQ(filter_->Pause(), E_OUTOFMEMORY);
    EXPECT_TRUE(object_->IsStopped());
    // Streaming is begun before the commit, so a failure there leaves the allocator untouched.
    EXPECT_EQ(downstreamAllocator_.Commits(), 0);
    // Running from stopped goes through the same start, so it fails the same way and counts as the
    // second attempt.
    EXPECT_EQ(filter_->Run(0), E_OUTOFMEMORY);

    object_->beginStreamingResult = S_OK;
    downstreamAllocator_.FailCommit(VFW_E_NO_ALLOCATOR);
    EXPECT_EQ(filter_->Pause(), VFW_E_NO_ALLOCATOR);
    EXPECT_TRUE(object_->IsStopped());
    EXPECT_EQ(object_->log.beginStreaming, 3);  // ran, and is not undone

    downstreamAllocator_.FailCommit(S_OK);
    ASSERT_EQ(filter_->Pause(), S_OK);
    object_->endStreamingResult = E_UNEXPECTED;
    EXPECT_EQ(filter_->Stop(), E_UNEXPECTED);
    // A failed end of streaming leaves the filter paused, although the output's allocator has been
    // decommitted by then.
    EXPECT_EQ(object_->State(), State_Paused);
    EXPECT_EQ(downstreamAllocator_.Decommits(), 1);
    // Lets the fixture stop the filter normally.
    object_->endStreamingResult = S_OK;
}

TEST_F(TransportTest, WithoutAnInputOnePauseEndsTheStreamUntilTheNextStop) {
    ConnectBoth();
    DisconnectInput();
    ASSERT_EQ(filter_->Pause(), S_OK);
    // With no input connected nobody upstream can end the stream, so the filter sends the end
    // itself when it pauses.
    EXPECT_EQ(downstream_.EndOfStreams(), 1);
    ASSERT_EQ(filter_->Run(0), S_OK);
    ASSERT_EQ(filter_->Pause(), S_OK);
    // Neither the run nor the second pause repeats it; only a stop allows it to be sent again, as
    // the count of 2 below shows.
    EXPECT_EQ(downstream_.EndOfStreams(), 1);
    ASSERT_EQ(filter_->Stop(), S_OK);
    EXPECT_EQ(object_->log.endStreaming, 0);  // no pin deactivated with a side unconnected
    EXPECT_EQ(downstreamAllocator_.Decommits(), 0);
    ASSERT_EQ(filter_->Pause(), S_OK);
    EXPECT_EQ(downstream_.EndOfStreams(), 2);
    filter_->Stop();
}

// Stop waits for a Receive in progress. With both pins connected it decommits the input allocator first (which
// releases an upstream thread waiting for a buffer) and then waits on the streaming lock. With one pin unconnected
// there is nothing to deactivate, but a frame pushed at the input may still be on its way out: once Stop returns
// the graph may connect the other pin under it, so Stop waits for that frame too.
class StopWhileStreamingTest : public TransportTest, public testing::WithParamInterface<bool> {};

TEST_P(StopWhileStreamingTest, StopWaitsForAReceiveInProgress) {
    const bool bothConnected = GetParam();
    ConnectBoth();
    if (!bothConnected) DisconnectInput();
    ASSERT_EQ(filter_->Pause(), S_OK);
    // The closed gate holds the downstream pin inside its Receive, so the streaming thread stays
    // in the middle of the filter's.
    downstream_.CloseGate();
    SampleDouble sample(16);
    std::atomic<HRESULT> received{E_FAIL};
    std::thread streaming([&] { received = Input().Receive(&sample); });
    downstream_.WaitUntilBlocked();

    std::atomic<bool> stopped{false};
    std::thread control([&] {
        filter_->Stop();
        stopped = true;
    });
    // With both pins connected, the input's decommit is the sign that Stop has begun. The other
    // case has no such sign and relies on the wait below.
    if (bothConnected) {
        while (upstreamAllocator_.Decommits() == 0) std::this_thread::yield();
    }
    // A fixed wait cannot make a correct Stop fail here: if the control thread is slow, stopped is
    // still false. It can only miss a Stop that returns too early.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(stopped.load());
    // The output's allocator must not be decommitted while the frame is still on its way through
    // it.
    EXPECT_EQ(downstreamAllocator_.Decommits(), 0);

    downstream_.OpenGate();
    streaming.join();
    control.join();
    EXPECT_EQ(received.load(), S_OK);
    EXPECT_TRUE(stopped.load());
    // With one side unconnected no pin is deactivated, so both counts stay at 0 although Stop
    // waited all the same.
    EXPECT_EQ(downstreamAllocator_.Decommits(), bothConnected ? 1 : 0);
    EXPECT_EQ(object_->log.endStreaming, bothConnected ? 1 : 0);
    EXPECT_TRUE(object_->IsStopped());
}

INSTANTIATE_TEST_SUITE_P(Connections, StopWhileStreamingTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                             // Names the two runs by connection instead of by index.
                             return info.param ? "BothPins" : "OutputPinOnly";
                         });

TEST_F(TransportTest, StreamEventsTravelFromTheInputToTheOutputsPeer) {
    ConnectBoth();
    ASSERT_EQ(Input().NewSegment(10, 20, 0.5), S_OK);
    EXPECT_EQ(Input().SegmentStop(), 20);
    EXPECT_EQ(downstream_.NewSegments(), 1);
    EXPECT_EQ(downstream_.segmentStart, 10);
    EXPECT_EQ(downstream_.segmentStop, 20);
    EXPECT_EQ(downstream_.segmentRate, 0.5);

    // These events enter at the input pin and leave through the output, so a call on the output
    // pin itself is refused.
    EXPECT_EQ(Output().EndOfStream(), E_UNEXPECTED);
    EXPECT_EQ(Output().BeginFlush(), E_UNEXPECTED);
    EXPECT_EQ(Output().EndFlush(), E_UNEXPECTED);
    // A segment given to the output pin is only stored: the peer's count below stays at 1.
    EXPECT_EQ(Output().NewSegment(1, 2, 3.0), S_OK);
    EXPECT_EQ(Output().SegmentRate(), 3.0);
    EXPECT_EQ(downstream_.NewSegments(), 1);
}

TEST_F(TransportTest, AnUnconnectedOutputHasNowhereToSend) {
    SampleDouble sample(8);
    ComPtr<IMediaSample> buffer;
    // Asking for a buffer needs an allocator, and its absence has a different code from the
    // missing connection reported by the sends.
    EXPECT_EQ(Output().ObtainBuffer(buffer.put(), nullptr, nullptr, 0), E_NOINTERFACE);
    EXPECT_EQ(Output().SendSample(&sample), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(Output().SendEndOfStream(), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(Output().SendBeginFlush(), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(Output().SendEndFlush(), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(Output().SendNewSegment(0, 1, 1.0), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(Output().Activate(), VFW_E_NO_ALLOCATOR);
    EXPECT_EQ(Output().Deactivate(), VFW_E_NO_ALLOCATOR);
    // The input pin has none either, since an allocator is held only once one was requested or
    // named.
    EXPECT_EQ(Input().Deactivate(), VFW_E_NO_ALLOCATOR);
}

}  // namespace
