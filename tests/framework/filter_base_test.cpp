/*
 * Drives the base filter through a bare filter with two stub pins, the input at index 0 and the
 * output at index 1. Calls go in through filter_, as a COM client would make them, and effects are
 * read from object_, which points at the same object, and from the counters of the stub pins and
 * doubles. A stub pin takes part in state changes once Connect has given it a peer, so each test
 * chooses its connected pins before it pauses or runs. Graph and clock doubles count references,
 * which shows what the filter owns and what it merely points at.
 */
#include "framework/filter_base.h"
#include "framework/text.h"
#include "framework_subjects.h"
#include "support/streaming_doubles.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/platform/task_memory.h"

namespace {

class FilterBaseTest : public testing::Test {
protected:
    // MakeFilter writes the concrete object into object_ and returns the one lasting reference, so
    // object_ is valid for as long as filter_ holds it.
    FilterBaseTest() : filter_(MakeFilter<StubFilter>(&object_)) {}

    // Gives a stub pin a peer, as if connected.
    void Connect(int index) {
        // The index picks both pin and peer: 0 meets the upstream double, 1 the downstream one. A
        // failed assertion leaves this helper but not the calling test.
        ASSERT_EQ(object_->Pin(index).ReceiveConnection(peers_[static_cast<std::size_t>(index)], &type_), S_OK);
    }

    MediaType type_ = VideoType(MEDIASUBTYPE_RGB24);
    std::unique_ptr<UpstreamPinDouble> upstream_ = std::make_unique<UpstreamPinDouble>();
    std::unique_ptr<DownstreamPinDouble> downstream_ = std::make_unique<DownstreamPinDouble>();
    // Raw pointers into the two owners above, which therefore have to be declared first.
    std::vector<IPin*> peers_ = {upstream_.get(), downstream_.get()};
    GraphDouble graph_;
    ClockDouble clock_;
    // Must stay above filter_: members initialize in declaration order, and a later nullptr
    // initializer would wipe what MakeFilter stored.
    StubFilter* object_ = nullptr;
    // Declared last and so destroyed first, while the peers, graph and clock it may still refer to
    // exist.
    ComPtr<IBaseFilter> filter_;
};

TEST_F(FilterBaseTest, AnswersItsInterfacesInOneSubObject) {
    ComPtr<IUnknown> asMediaFilter, asPersist, asSetup, asUnknown, asPin;
    EXPECT_EQ(filter_.query(IID_IMediaFilter, asMediaFilter), S_OK);
    EXPECT_EQ(filter_.query(IID_IPersist, asPersist), S_OK);
    EXPECT_EQ(asMediaFilter.get(), static_cast<IUnknown*>(filter_.get()));
    EXPECT_EQ(asPersist.get(), static_cast<IUnknown*>(filter_.get()));
    EXPECT_EQ(filter_.query(IID_IAMovieSetup, asSetup), S_OK);
    EXPECT_EQ(filter_.query(IID_IUnknown, asUnknown), S_OK);
    // IUnknown comes from the inner unknown, unlike the interfaces above, which share the
    // IBaseFilter pointer.
    EXPECT_EQ(asUnknown.get(), object_->InnerUnknown());
    EXPECT_EQ(filter_.query(IID_IPin, asPin), E_NOINTERFACE);
    EXPECT_EQ(filter_->QueryInterface(IID_IBaseFilter, nullptr), E_POINTER);

    ComPtr<IAMovieSetup> setup;
    ASSERT_EQ(filter_.query(IID_IAMovieSetup, setup), S_OK);
    EXPECT_EQ(setup->Register(), S_FALSE);
    EXPECT_EQ(setup->Unregister(), S_FALSE);
}

TEST_F(FilterBaseTest, ReportsClassStateAndVendor) {
    CLSID classId = GUID_NULL;
    EXPECT_EQ(filter_->GetClassID(&classId), S_OK);
    EXPECT_EQ(classId, kSubjectClassId);
    EXPECT_EQ(filter_->GetClassID(nullptr), E_POINTER);
    // Starts at a wrong value, so that the check below proves GetState wrote the answer. The
    // infinite timeout must not block either.
    FILTER_STATE state = State_Running;
    EXPECT_EQ(filter_->GetState(0xFFFFFFFF, &state), S_OK);
    EXPECT_EQ(state, State_Stopped);
    EXPECT_EQ(filter_->GetState(0, nullptr), E_POINTER);
    char16_t* vendor = nullptr;
    EXPECT_EQ(filter_->QueryVendorInfo(&vendor), E_NOTIMPL);
    EXPECT_EQ(filter_->EnumPins(nullptr), E_POINTER);
}

TEST_F(FilterBaseTest, RunFromStoppedActivatesThenRunsConnectedPinsOnly) {
    Connect(1);
    // Run on a stopped filter passes through the paused state: Pin 1 is activated, then told to
    // run with the start time. Pin 0 has no peer and is left out of both steps.
    ASSERT_EQ(filter_->Run(5000), S_OK);
    FILTER_STATE state = State_Stopped;
    filter_->GetState(0, &state);
    EXPECT_EQ(state, State_Running);
    EXPECT_EQ(object_->Pin(0).activations, 0);
    EXPECT_EQ(object_->Pin(0).runs, 0);
    EXPECT_EQ(object_->Pin(1).activations, 1);
    EXPECT_EQ(object_->Pin(1).runs, 1);
    EXPECT_EQ(object_->Pin(1).lastRunStart, 5000);

    // A second Run only stores the new start time; Pause from running only changes the state.
    ASSERT_EQ(filter_->Run(7000), S_OK);
    EXPECT_EQ(object_->StartTime(), 7000);
    EXPECT_EQ(object_->Pin(1).runs, 1);
    ASSERT_EQ(filter_->Pause(), S_OK);
    filter_->GetState(0, &state);
    EXPECT_EQ(state, State_Paused);
    EXPECT_EQ(object_->Pin(1).activations, 1);
    // From paused, Run reaches the pins again, so runs goes from 1 to 2 with no further
    // activation.
    ASSERT_EQ(filter_->Run(9000), S_OK);
    EXPECT_EQ(object_->Pin(1).runs, 2);
    filter_->Stop();
}

TEST_F(FilterBaseTest, APinFailureStopsTheStateFromAdvancing) {
    Connect(0);
    Connect(1);
    object_->Pin(1).activateResult = E_OUTOFMEMORY;
    // Pins are activated in index order: Pin 0 succeeds, Pin 1 fails, and its error comes back
    // with the filter still stopped.
    EXPECT_EQ(filter_->Pause(), E_OUTOFMEMORY);
    EXPECT_TRUE(object_->IsStopped());
    EXPECT_EQ(object_->Pin(0).activations, 1);  // stays activated

    object_->Pin(1).activateResult = S_OK;
    object_->Pin(0).runResult = VFW_E_RUNTIME_ERROR;
    // The implied pause now succeeds, then Pin 0 refuses to run. The filter is left paused with
    // start time 42 already stored, and Pin 1 is never asked.
    EXPECT_EQ(filter_->Run(42), VFW_E_RUNTIME_ERROR);
    EXPECT_EQ(object_->State(), State_Paused);
    EXPECT_EQ(object_->StartTime(), 42);
    EXPECT_EQ(object_->Pin(1).runs, 0);
    filter_->Stop();
}

TEST_F(FilterBaseTest, HoldsItsClockAndMeasuresStreamTimeFromTheStart) {
    REFERENCE_TIME time = 0;
    EXPECT_EQ(object_->CurrentStreamTime(&time), VFW_E_NO_CLOCK);

    ASSERT_EQ(filter_->SetSyncSource(&clock_), S_OK);
    // One reference is the double's own, the other the filter's.
    EXPECT_EQ(clock_.References(), 2);
    ASSERT_EQ(filter_->SetSyncSource(&clock_), S_OK);  // the same clock again stays alive and counted once
    EXPECT_EQ(clock_.References(), 2);
    ComPtr<IReferenceClock> held;
    ASSERT_EQ(filter_->GetSyncSource(held.put()), S_OK);
    EXPECT_EQ(held.get(), &clock_);
    EXPECT_EQ(clock_.References(), 3);
    held.reset();
    EXPECT_EQ(filter_->GetSyncSource(nullptr), E_POINTER);

    clock_.now = 1500;
    filter_->Run(1000);
    // Stream time is clock time less start time: 1500 - 1000 = 500.
    ASSERT_EQ(object_->CurrentStreamTime(&time), S_OK);
    EXPECT_EQ(time, 500);
    clock_.getTimeResult = E_FAIL;
    EXPECT_EQ(object_->CurrentStreamTime(&time), E_FAIL);
    filter_->Stop();

    ASSERT_EQ(filter_->SetSyncSource(nullptr), S_OK);
    EXPECT_EQ(clock_.References(), 1);
    // Having no clock is a success with a null pointer, not an error.
    ASSERT_EQ(filter_->GetSyncSource(held.put()), S_OK);
    EXPECT_FALSE(held);
}

TEST_F(FilterBaseTest, FilterInfoCarriesTheNameAndTheGraph) {
    FILTER_INFO info;
    info.achName[0] = u'x';
    ASSERT_EQ(filter_->QueryFilterInfo(&info), S_OK);
    EXPECT_EQ(info.achName[0], u'\0');
    EXPECT_EQ(info.pGraph, nullptr);
    EXPECT_EQ(filter_->QueryFilterInfo(nullptr), E_POINTER);

    // achName holds 128 characters, so a name of 200 is cut to 127 and a terminator.
    std::u16string longName(200, u'n');
    ASSERT_EQ(filter_->JoinFilterGraph(graph_.AsGraph(), longName.c_str()), S_OK);
    EXPECT_EQ(graph_.References(), 1);  // the filter holds the graph without a reference
    ASSERT_EQ(filter_->QueryFilterInfo(&info), S_OK);
    EXPECT_EQ(std::u16string(info.achName), std::u16string(127, u'n'));
    EXPECT_EQ(info.pGraph, graph_.AsGraph());
    EXPECT_EQ(graph_.References(), 2);
    // QueryFilterInfo adds a reference to the graph, which the caller has to release.
    info.pGraph->Release();

    // Losing the copy of the name to a failed allocation does not fail the join: the graph is set
    // and the name reads as empty.
    task_memory_testing::FailAllocations(1);
    ASSERT_EQ(filter_->JoinFilterGraph(graph_.AsGraph(), u"lost"), S_OK);
    ASSERT_EQ(filter_->QueryFilterInfo(&info), S_OK);
    EXPECT_EQ(info.achName[0], u'\0');
    info.pGraph->Release();

    ASSERT_EQ(filter_->JoinFilterGraph(nullptr, nullptr), S_OK);
    EXPECT_EQ(object_->Graph(), nullptr);
    EXPECT_EQ(object_->RaiseEvent(EC_COMPLETE, 0, 0), E_NOTIMPL);
}

TEST_F(FilterBaseTest, EventsGoToTheGraphsSinkAndCompletionNamesTheFilter) {
    ASSERT_EQ(filter_->JoinFilterGraph(graph_.AsGraph(), u"f"), S_OK);
    EXPECT_EQ(object_->RaiseEvent(EC_COMPLETE, 7, 1234), S_OK);
    EXPECT_EQ(object_->RaiseEvent(EC_ERRORABORT, 8, 99), S_OK);
    std::vector<GraphDouble::Event> events = graph_.Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].code, EC_COMPLETE);
    EXPECT_EQ(events[0].param1, 7);
    // For EC_COMPLETE the filter's own pointer replaces the 1234 passed in; the 99 of the other
    // event goes through unchanged.
    EXPECT_EQ(events[0].param2, reinterpret_cast<LONG_PTR>(filter_.get()));
    EXPECT_EQ(events[1].param2, 99);
    EXPECT_EQ(graph_.References(), 1);

    GraphDouble withoutSink(true, false);
    ASSERT_EQ(filter_->JoinFilterGraph(withoutSink.AsGraph(), u"f"), S_OK);
    EXPECT_EQ(object_->RaiseEvent(EC_COMPLETE, 0, 0), E_NOTIMPL);
    // The filter holds no reference to the graph, so it must leave before withoutSink goes out of
    // scope.
    filter_->JoinFilterGraph(nullptr, nullptr);
}

TEST_F(FilterBaseTest, ReconnectionGoesThroughTheRichestGraphInterface) {
    IPin* pin = object_->Pin(0).AsPin();
    EXPECT_EQ(object_->RequestReconnect(pin, &type_), E_NOINTERFACE);

    struct Case {
        bool hasGraph2;
        HRESULT result;
    };
    // The third case shows that a failure of the richer interface is returned as it is, with no
    // second try through the plain one, which could not carry the type.
    for (Case c : {Case{true, S_OK}, Case{false, S_OK}, Case{true, VFW_E_NOT_CONNECTED}}) {
        GraphDouble graph(c.hasGraph2);
        graph.reconnectResult = c.result;
        filter_->JoinFilterGraph(graph.AsGraph(), nullptr);
        EXPECT_EQ(object_->RequestReconnect(pin, &type_), c.result);
        ASSERT_EQ(graph.reconnected.size(), 1u);
        EXPECT_EQ(graph.reconnected[0], pin);
        EXPECT_EQ(graph.plainReconnects, c.hasGraph2 ? 0 : 1);
        if (c.hasGraph2) {
            EXPECT_TRUE(graph.reconnectTypes[0].Equals(type_));
        }
        EXPECT_EQ(graph.References(), 1);
        filter_->JoinFilterGraph(nullptr, nullptr);
    }
}

}  // namespace
