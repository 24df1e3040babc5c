/*
 * Tests how a pin connects, receives a connection, disconnects and reports its state. The fixture
 * takes the output pin of a StubFilter and connects it to DownstreamPinDouble, which records the
 * types it is offered; UpstreamPinDouble stands on the other side when a pin receives a
 * connection. A connection attempt passes through the pin's own checks, then the peer's
 * ReceiveConnection, then a concluding step, and result fields on the stubs make a chosen step
 * fail. After a failure the tests look for leftovers: a remembered peer, an extra reference, or a
 * missing drop call. Connecting and disconnecting need a stopped filter.
 */
#include "framework/pin_base.h"
#include "framework_subjects.h"
#include "support/streaming_doubles.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const GUID kSubtypeA = MEDIASUBTYPE_RGB24;
const GUID kSubtypeB = MEDIASUBTYPE_YUY2;
const GUID kSubtypeC = MEDIASUBTYPE_RGB32;

// Differs from the video types in its major type, and carries subtype C so that it would be
// recognizable in a list of offers.
MediaType AudioType() {
    MediaType type;
    type.majortype = MEDIATYPE_Audio;
    type.subtype = kSubtypeC;
    return type;
}

// Reduces recorded offers to their subtypes, keeping the order, so that a test can compare the
// sequence of attempts in one expectation.
std::vector<GUID> Subtypes(const std::vector<MediaType>& types) {
    std::vector<GUID> subtypes;
    for (const MediaType& type : types) subtypes.push_back(type.subtype);
    return subtypes;
}

// The stub filter's output pin connecting to a downstream double.
class ConnectionTest : public testing::Test {
protected:
    // MakeFilter stores the raw object pointer in object_ while filter_ is being initialized.
    // object_ therefore has to be declared before filter_, or its nullptr initializer would run
    // afterwards and erase the pointer.
    ConnectionTest() : filter_(MakeFilter<StubFilter>(&object_)) {}

    StubPin& Pin() { return object_->Pin(1); }
    void ExpectUnconnected() {
        EXPECT_FALSE(Pin().IsConnected());
        EXPECT_EQ(receiver_.Connected(), nullptr);
        // The double begins with one reference of its own, so a higher number means that the pin
        // still holds one.
        EXPECT_EQ(receiver_.References(), 1);
    }

    // The doubles are declared before filter_ and so destroyed after it, which lets the filter and
    // its pins go while their peers still exist.
    DownstreamPinDouble receiver_;
    UpstreamPinDouble sameDirection_;
    // Borrowed access to the concrete filter; filter_ holds the reference that keeps it alive.
    StubFilter* object_ = nullptr;
    ComPtr<IBaseFilter> filter_;
};

TEST_F(ConnectionTest, ACompleteTypeIsTheOnlyOneTriedAndItsFailureComesBackUnchanged) {
    receiver_.types = {VideoType(kSubtypeA)};
    Pin().proposals = {VideoType(kSubtypeA)};
    receiver_.receiveConnectionResult = VFW_E_NOT_IN_GRAPH;
    // Subtype B is in neither list, both of which contain A. The single recorded offer of B shows
    // that a complete type bypasses the lists.
    MediaType complete = VideoType(kSubtypeB);
    EXPECT_EQ(Pin().Connect(&receiver_, &complete), VFW_E_NOT_IN_GRAPH);
    EXPECT_EQ(Subtypes(receiver_.receiveOffers), std::vector<GUID>{kSubtypeB});
    EXPECT_GE(Pin().drops, 1);
    ExpectUnconnected();
    EXPECT_EQ(Pin().Connect(nullptr, &complete), E_POINTER);
}

TEST_F(ConnectionTest, WithoutTypesAnywhereNothingIsAcceptable) {
    EXPECT_EQ(Pin().Connect(&receiver_, nullptr), VFW_E_NO_ACCEPTABLE_TYPES);
    ExpectUnconnected();
    receiver_.enumMediaTypesFails = true;  // a pass without an enumerator is passed over
    EXPECT_EQ(Pin().Connect(&receiver_, nullptr), VFW_E_NO_ACCEPTABLE_TYPES);
}

TEST_F(ConnectionTest, TriesTheReceivingPinsTypesBeforeItsOwn) {
    receiver_.types = {VideoType(kSubtypeA), VideoType(kSubtypeB)};
    Pin().proposals = {VideoType(kSubtypeC)};
    // The double refuses A and B from its own list, so the attempt moves on to the pin's proposals
    // and succeeds with C.
    receiver_.onlySubtype = kSubtypeC;
    ASSERT_EQ(Pin().Connect(&receiver_, nullptr), S_OK);
    EXPECT_EQ(Subtypes(receiver_.receiveOffers), (std::vector<GUID>{kSubtypeA, kSubtypeB, kSubtypeC}));
    EXPECT_EQ(Pin().Peer(), static_cast<IPin*>(&receiver_));
    EXPECT_EQ(receiver_.Connected(), Pin().AsPin());
    EXPECT_EQ(Pin().ConnectionType().subtype, kSubtypeC);
    // One reference belongs to the double itself and one to the connected pin. Disconnect gives
    // the second back.
    EXPECT_EQ(receiver_.References(), 2);
    ASSERT_EQ(Pin().Disconnect(), S_OK);
    // Clears the receiving side by hand, since Disconnect on one pin leaves the other's state as
    // it was.
    receiver_.DropPeer();
    ExpectUnconnected();
}

TEST_F(ConnectionTest, APatternLetsOnlyMatchingCandidatesThroughFromBothLists) {
    receiver_.types = {AudioType(), VideoType(kSubtypeA)};
    Pin().proposals = {AudioType(), VideoType(kSubtypeB)};
    // A plain refusal keeps the search going, so every candidate that passes the pattern is
    // offered. A from the first list and B from the second arrive; the audio type in each list is
    // filtered out before the receiver sees it.
    receiver_.receiveConnectionResult = VFW_E_TYPE_NOT_ACCEPTED;
    MediaType videoOnly;
    videoOnly.majortype = MEDIATYPE_Video;
    ASSERT_TRUE(videoOnly.IsPattern());
    EXPECT_EQ(Pin().Connect(&receiver_, &videoOnly), VFW_E_NO_ACCEPTABLE_TYPES);
    EXPECT_EQ(Subtypes(receiver_.receiveOffers), (std::vector<GUID>{kSubtypeA, kSubtypeB}));
}

TEST_F(ConnectionTest, AnAcceptsTypeRefusalIsReportedAsTheTypeNotAccepted) {
    struct Case {
        HRESULT answer;
        HRESULT expected;
    };
    // S_FALSE and the general failures all become VFW_E_TYPE_NOT_ACCEPTED, while E_OUTOFMEMORY
    // passes through, because it says something other than that the type was unsuitable.
    for (Case c : {Case{S_FALSE, VFW_E_TYPE_NOT_ACCEPTED}, Case{E_FAIL, VFW_E_TYPE_NOT_ACCEPTED},
                   Case{E_INVALIDARG, VFW_E_TYPE_NOT_ACCEPTED}, Case{VFW_E_TYPE_NOT_ACCEPTED, VFW_E_TYPE_NOT_ACCEPTED},
                   Case{E_OUTOFMEMORY, E_OUTOFMEMORY}}) {
        Pin().acceptResult = c.answer;
        MediaType type = VideoType(kSubtypeA);
        // The counter keeps growing over the loop, so each case compares with its own starting
        // value.
        int drops = Pin().drops;
        EXPECT_EQ(Pin().Connect(&receiver_, &type), c.expected) << std::hex << c.answer;
        EXPECT_GT(Pin().drops, drops);
        // The pin checks the type itself before it asks the peer, so a refusal here leaves the
        // peer without an offer.
        EXPECT_TRUE(receiver_.receiveOffers.empty());
        ExpectUnconnected();
    }
}

// The receiver's list is the first pass and the pin's proposals are the second. In these cases
// E_FAIL and E_INVALIDARG count as plain refusals, while E_OUTOFMEMORY and VFW_E_NOT_IN_GRAPH are
// kept as telling failures.
TEST_F(ConnectionTest, AMoreTellingFailureIsNeverHiddenByPlainRefusals) {
    struct Case {
        std::vector<MediaType> receiverTypes;
        std::vector<MediaType> ownTypes;
        HRESULT refusalOfA;  // the stub pin refuses subtype A with this
        HRESULT expected;
    };
    // The receiving pin fails every type it gets with VFW_E_NOT_IN_GRAPH.
    const Case cases[] = {
        // A plain refusal of A, then the telling failure for B.
        {{VideoType(kSubtypeA), VideoType(kSubtypeB)}, {}, E_FAIL, VFW_E_NOT_IN_GRAPH},
        // Within one list the first telling failure is kept.
        {{VideoType(kSubtypeA), VideoType(kSubtypeB)}, {}, E_OUTOFMEMORY, E_OUTOFMEMORY},
        // A telling failure of the second pass replaces that of the first.
        {{VideoType(kSubtypeA)}, {VideoType(kSubtypeB)}, E_OUTOFMEMORY, VFW_E_NOT_IN_GRAPH},
        // Plain refusals in the second pass leave the first pass's failure.
        {{VideoType(kSubtypeB)}, {VideoType(kSubtypeA)}, E_INVALIDARG, VFW_E_NOT_IN_GRAPH},
    };
    for (const Case& c : cases) {
        // Every setting is assigned again in each round, because the pin and the receiver are
        // shared by all cases.
        receiver_.types = c.receiverTypes;
        Pin().proposals = c.ownTypes;
        // The pin accepts B alone, so A fails inside the pin with refusalOfA and B goes on to the
        // receiver, which fails it. Both kinds of failure can thus meet in one Connect call.
        Pin().onlySubtype = kSubtypeB;
        Pin().acceptRefusal = c.refusalOfA;
        receiver_.receiveConnectionResult = VFW_E_NOT_IN_GRAPH;
        EXPECT_EQ(Pin().Connect(&receiver_, nullptr), c.expected);
        ExpectUnconnected();
    }
}

TEST_F(ConnectionTest, APeerOfTheSameDirectionIsRefused) {
    MediaType type = VideoType(kSubtypeA);
    // Both pins are outputs, so the connection is refused whichever of the two calls starts it.
    // The reference count of 1 shows that the refused peer was not kept.
    EXPECT_EQ(Pin().Connect(&sameDirection_, &type), VFW_E_INVALID_DIRECTION);
    EXPECT_EQ(Pin().ReceiveConnection(&sameDirection_, &type), VFW_E_INVALID_DIRECTION);
    EXPECT_FALSE(Pin().IsConnected());
    EXPECT_EQ(sameDirection_.References(), 1);
}

TEST_F(ConnectionTest, AFailedAttemptIsUndoneAtEveryStep) {
    struct Case {
        const char* step;
        // Selects the StubPin result field that the case sets to a failure, so one loop body can
        // break each step in turn.
        HRESULT StubPin::*knob;
        bool receiverSawIt;
        int receiverDisconnects;
    };
    // Vetting and adopting come before the peer is asked, so a failure there leaves it with no
    // offer and nothing to undo. Concluding comes after the peer has accepted, so the pin also has
    // to disconnect it, once.
    const Case cases[] = {
        {"vet", &StubPin::vetResult, false, 0},
        {"adopt", &StubPin::adoptResult, false, 0},
        {"conclude", &StubPin::concludeResult, true, 1},
    };
    for (const Case& c : cases) {
        // A fresh receiver per case starts with no offers and no disconnects, which lets the
        // expected numbers be absolute.
        DownstreamPinDouble receiver;
        StubPin& pin = Pin();
        pin.*c.knob = E_OUTOFMEMORY;
        int drops = pin.drops;
        MediaType type = VideoType(kSubtypeA);
        EXPECT_EQ(pin.Connect(&receiver, &type), E_OUTOFMEMORY) << c.step;
        EXPECT_EQ(receiver.receiveOffers.size(), c.receiverSawIt ? 1u : 0u) << c.step;
        EXPECT_EQ(receiver.disconnects, c.receiverDisconnects) << c.step;
        EXPECT_GT(pin.drops, drops) << c.step;
        EXPECT_FALSE(pin.IsConnected()) << c.step;
        EXPECT_EQ(receiver.Connected(), nullptr) << c.step;
        EXPECT_EQ(receiver.References(), 1) << c.step;
        // The pin outlives the round, so its step has to succeed again before the next one is
        // broken.
        pin.*c.knob = S_OK;
    }
}

TEST_F(ConnectionTest, ConnectionChangesNeedAStoppedFilterAndNoPeer) {
    MediaType type = VideoType(kSubtypeA);
    ASSERT_EQ(Pin().Connect(&receiver_, &type), S_OK);
    EXPECT_EQ(Pin().Connect(&receiver_, &type), VFW_E_ALREADY_CONNECTED);
    EXPECT_EQ(Pin().ReceiveConnection(&receiver_, &type), VFW_E_ALREADY_CONNECTED);

    ASSERT_EQ(filter_->Pause(), S_OK);
    EXPECT_EQ(Pin().Disconnect(), VFW_E_NOT_STOPPED);
    // Pin 0 is not connected, so the running filter is the reason for these refusals. It also
    // faces the same way as receiver_, which shows that the state is checked before the direction.
    StubPin& other = object_->Pin(0);
    EXPECT_EQ(other.Connect(&receiver_, &type), VFW_E_NOT_STOPPED);
    EXPECT_EQ(other.ReceiveConnection(&sameDirection_, &type), VFW_E_NOT_STOPPED);
    filter_->Stop();

    // When the drop step fails, Disconnect returns that failure and the connection stays in place.
    // A later call can still succeed, and one more finds nothing to disconnect and answers
    // S_FALSE.
    Pin().dropResult = E_OUTOFMEMORY;
    EXPECT_EQ(Pin().Disconnect(), E_OUTOFMEMORY);
    EXPECT_TRUE(Pin().IsConnected());
    Pin().dropResult = S_OK;
    EXPECT_EQ(Pin().Disconnect(), S_OK);
    EXPECT_EQ(Pin().Disconnect(), S_FALSE);
    EXPECT_EQ(receiver_.disconnects, 0);  // the peer is not told: the graph disconnects each pin
    receiver_.DropPeer();
}

TEST_F(ConnectionTest, ReceivingAConnectionChecksAndUndoes) {
    // Pin 0 is the filter's input side, so sameDirection_, an output, is a valid peer for it.
    StubPin& pin = object_->Pin(0);
    MediaType type = VideoType(kSubtypeA);
    EXPECT_EQ(pin.ReceiveConnection(nullptr, &type), E_POINTER);
    EXPECT_EQ(pin.ReceiveConnection(&sameDirection_, nullptr), E_POINTER);

    pin.acceptResult = S_FALSE;
    EXPECT_EQ(pin.ReceiveConnection(&sameDirection_, &type), VFW_E_TYPE_NOT_ACCEPTED);
    pin.acceptResult = S_OK;
    // The type is now accepted and the last step fails instead. The pin has to drop the peer it
    // had already taken, which the drop counter, IsConnected and the reference count each confirm.
    pin.concludeResult = VFW_E_NOT_IN_GRAPH;
    int drops = pin.drops;
    EXPECT_EQ(pin.ReceiveConnection(&sameDirection_, &type), VFW_E_NOT_IN_GRAPH);
    EXPECT_GT(pin.drops, drops);
    EXPECT_FALSE(pin.IsConnected());
    EXPECT_EQ(sameDirection_.References(), 1);

    pin.concludeResult = S_OK;
    ASSERT_EQ(pin.ReceiveConnection(&sameDirection_, &type), S_OK);
    EXPECT_EQ(sameDirection_.References(), 2);
    EXPECT_TRUE(pin.ConnectionType().Equals(type));
}

TEST_F(ConnectionTest, ConnectionMediaTypeIsACopyOrTheDefaults) {
    AM_MEDIA_TYPE record;
    // Filling the record with 0xCC shows that the defaults are really written. It also means the
    // call must overwrite the old contents without trying to free them, since pbFormat is no valid
    // pointer here.
    std::memset(&record, 0xCC, sizeof(record));
    EXPECT_EQ(Pin().ConnectionMediaType(&record), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(record.majortype, GUID_NULL);
    EXPECT_EQ(record.subtype, GUID_NULL);
    EXPECT_EQ(record.bFixedSizeSamples, TRUE);
    EXPECT_EQ(record.lSampleSize, 1u);
    EXPECT_EQ(Pin().ConnectionMediaType(nullptr), E_POINTER);

    MediaType type = VideoType(kSubtypeA);
    ASSERT_EQ(Pin().Connect(&receiver_, &type), S_OK);
    ASSERT_EQ(Pin().ConnectionMediaType(&record), S_OK);
    EXPECT_TRUE(TypeRecordsEqual(record, type));
    EXPECT_NE(record.pbFormat, Pin().ConnectionType().pbFormat);
    // The returned block is a separate copy that belongs to the caller, and a plain AM_MEDIA_TYPE
    // has no destructor to free it.
    ReleaseFormat(record);
    Pin().Disconnect();
    receiver_.DropPeer();
}

TEST_F(ConnectionTest, QueryAcceptNeverAnswersAFailure) {
    MediaType type = VideoType(kSubtypeA);
    for (HRESULT answer : {S_OK, S_FALSE, E_OUTOFMEMORY, VFW_E_TYPE_NOT_ACCEPTED}) {
        // Success codes pass unchanged, so S_FALSE stays S_FALSE, while E_OUTOFMEMORY and
        // VFW_E_TYPE_NOT_ACCEPTED both turn into S_FALSE. A null type is a caller error and still
        // gives E_POINTER.
        Pin().acceptResult = answer;
        EXPECT_EQ(Pin().QueryAccept(&type), FAILED(answer) ? S_FALSE : answer);
    }
    EXPECT_EQ(Pin().QueryAccept(nullptr), E_POINTER);
}

TEST(PinBaseTest, InformationSegmentAndReferences) {
    StubFilter* object = nullptr;
    ComPtr<IBaseFilter> filter = MakeFilter<StubFilter>(&object);
    // Longer than PIN_INFO can hold: achName has 128 characters, so 127 of the 200 remain,
    // followed by the terminator.
    std::u16string longName(200, u'p');
    StubPin pin(object, object->FilterLock(), longName.c_str(), PINDIR_OUTPUT);

    PIN_INFO info = {};
    // AddRef returns the new count. If before is 2, QueryPinInfo raises it to 3 and the next
    // AddRef answers 4. The three releases below undo all of them, including the reference in
    // info.pFilter that the caller owns.
    ULONG before = filter->AddRef();
    ASSERT_EQ(pin.QueryPinInfo(&info), S_OK);
    EXPECT_EQ(info.pFilter, filter.get());
    EXPECT_EQ(filter->AddRef(), before + 2);  // one from QueryPinInfo, one from this AddRef
    filter->Release();
    info.pFilter->Release();
    filter->Release();
    EXPECT_EQ(info.dir, PINDIR_OUTPUT);
    EXPECT_EQ(std::u16string(info.achName), std::u16string(127, u'p'));
    EXPECT_EQ(pin.QueryPinInfo(nullptr), E_POINTER);

    PIN_DIRECTION direction = PINDIR_INPUT;
    EXPECT_EQ(pin.QueryDirection(&direction), S_OK);
    EXPECT_EQ(direction, PINDIR_OUTPUT);
    EXPECT_EQ(pin.QueryDirection(nullptr), E_POINTER);
    EXPECT_EQ(pin.QueryInternalConnections(nullptr, nullptr), E_NOTIMPL);

    EXPECT_EQ(pin.SegmentStart(), 0);
    // The default segment runs from 0 to the largest signed 64-bit value, so it has no practical
    // end. Times are in units of 100 ns, which makes the 5000000 set below half a second.
    EXPECT_EQ(pin.SegmentStop(), 0x7FFFFFFFFFFFFFFF);
    EXPECT_EQ(pin.SegmentRate(), 1.0);
    ASSERT_EQ(pin.NewSegment(0, 5000000, 2.0), S_OK);
    EXPECT_EQ(pin.SegmentStop(), 5000000);
    EXPECT_EQ(pin.SegmentRate(), 2.0);

    // Every reference to a pin is a reference to its filter; the pin's IUnknown is its own.
    ULONG count = filter->AddRef();
    filter->Release();
    IPin* asPin = pin.AsPin();
    EXPECT_EQ(asPin->AddRef(), count);  // the same count the filter reported
    asPin->Release();
    // This and the pointers below are declared after pin and so released before it is destroyed.
    // That order matters, because references counted on the filter do not extend the life of a
    // local pin.
    ComPtr<IUnknown> unknown;
    ASSERT_EQ(asPin->QueryInterface(IID_IUnknown, unknown.put_void()), S_OK);
    EXPECT_EQ(unknown.get(), pin.InnerUnknown());
    EXPECT_NE(unknown.get(), object->InnerUnknown());
    ComPtr<IQualityControl> quality;
    EXPECT_EQ(asPin->QueryInterface(IID_IQualityControl, quality.put_void()), S_OK);
    EXPECT_EQ(quality->SetSink(nullptr), S_OK);
    ComPtr<IMemInputPin> transport;
    EXPECT_EQ(asPin->QueryInterface(IID_IMemInputPin, transport.put_void()), E_NOINTERFACE);
}

}  // namespace
