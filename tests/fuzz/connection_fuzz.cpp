// The connection protocol, the transport and the enumerators of the overlay filter against peers whose every
// answer comes from the input (scripted_peer.h): connections made and refused on either side in any order, the
// allocator granted anything or nothing, state changes, samples of any size with any properties and format
// changes, flushes and segments, quality messages, and the filter's pin and media type enumerators stepped,
// skipped, reset and cloned while the connections change under them.
//
// Checked beyond the sanitizers: once the filter is stopped, disconnected and released, no object of it is left
// and every peer, allocator and sample has been given back every reference it lent.
#include "framework/input_pin.h"
#include "framework/output_pin.h"
#include "fuzz/fuzz_checks.h"
#include "fuzz/scripted_peer.h"
#include "stamping/tessmark_filter.h"
#include "tessmark.h"

#include <limits>
#include <memory>

namespace {

class Rig {
public:
    explicit Rig(FuzzInput& input) : script_(input), input_(input) {
        HRESULT created = S_OK;
        object_ = static_cast<TessmarkFilter*>(CreateTessmarkFilter(nullptr, &created));
        Require(object_ != nullptr);
        object_->InnerAddRef();
        object_->InnerQueryInterface(IID_IBaseFilter, filter_.put_void());
        object_->InnerRelease();
        // The host build's stand-in for the platform's allocator makes its buffers as it hands them out: a
        // request for gigabytes, which the platform would refuse at Commit, is granted 64 KiB.
        platformAllocator_.GrantInstead({-1, 1 << 16, -1, -1});
        object_->PinAt(0);
        filter_->JoinFilterGraph(graph_.AsGraph(), u"overlay");
        // A host that asks for a stamp makes every frame go through the pass.
        if (input.TakeBool()) filter_->QueryInterface(IID_IDotStamp, dot_.put_void());
    }

    void Step() {
        switch (input_.TakeIndex(14)) {
            case 0:
                return ConnectUpstream();
            case 1:
                return ConnectDownstream();
            case 2:
                return DisconnectInput();
            case 3:
                return DisconnectOutput();
            case 4:
                return ChangeState();
            case 5:
                return Stream();
            case 6:
                return StreamEvent();
            case 7:
                return QualityMessage();
            case 8:
                return StepTypes();
            case 9:
                return StepPins();
            case 10:
                return Ask();
            case 11:
                return Misuse();
            case 12:
                return Enable();
            default:
                return Stream();
        }
    }

    // Stops, disconnects and releases the filter, then checks that nothing of it is left and nothing is held.
    void Finish() {
        types_.reset();
        pins_.reset();
        dot_.reset();
        filter_->Stop();
        DisconnectInput();
        DisconnectOutput();
        filter_->JoinFilterGraph(nullptr, nullptr);
        filter_.reset();
        RequireNothingLeft();
        Require(upstream_.References() == 1 && downstream_.References() == 1);
        Require(upstreamAllocator_.References() == 1 && downstreamAllocator_.References() == 1);
        Require(upstreamAllocator_.SamplesReturned() && downstreamAllocator_.SamplesReturned());
        Require(graph_.References() == 1);
    }

private:
    IPin* Input() { return object_->Input()->AsPin(); }
    IPin* Output() { return object_->Output()->AsPin(); }
    IPin* Either() { return input_.TakeBool() ? Input() : Output(); }
    IMemInputPin* Transport() { return static_cast<IMemInputPin*>(object_->Input()); }

    // What an upstream output pin does: the input's ReceiveConnection, then the allocator.
    void ConnectUpstream() {
        const MediaType type = script_.Type();
        if (FAILED(Input()->ReceiveConnection(&upstream_, &type))) return;
        ALLOCATOR_PROPERTIES requirements = {};
        Transport()->GetAllocatorRequirements(&requirements);
        ComPtr<IMemAllocator> allocator;
        if (input_.TakeBool()) {
            if (FAILED(Transport()->GetAllocator(allocator.put()))) return;
        } else {
            allocator = ComPtr<IMemAllocator>(&upstreamAllocator_);
        }
        ALLOCATOR_PROPERTIES request = script_.Properties(), actual = {};
        if (input_.TakeBool()) allocator->SetProperties(&request, &actual);
        Transport()->NotifyAllocator(allocator.get(), input_.TakeBool());
    }

    void ConnectDownstream() {
        const MediaType pattern = script_.Type();
        Output()->Connect(&downstream_, input_.TakeBool() ? &pattern : nullptr);
    }

    void DisconnectInput() {
        Input()->Disconnect();
        upstream_.Forget();
    }
    void DisconnectOutput() {
        Output()->Disconnect();
        downstream_.Forget();
    }

    void ChangeState() {
        switch (input_.TakeIndex(3)) {
            case 0:
                filter_->Pause();
                break;
            case 1:
                filter_->Run(script_.Time());
                break;
            default:
                filter_->Stop();
                break;
        }
    }

    void Stream() {
        ScriptedSample* sample = upstreamAllocator_.MakeSample();
        if (input_.TakeIndex(4) == 0) {
            IMediaSample* samples[2] = {sample, upstreamAllocator_.MakeSample()};
            LONG processed = -1;
            Transport()->ReceiveMultiple(samples, 2, &processed);
        } else {
            Transport()->Receive(sample);
        }
    }

    void StreamEvent() {
        switch (input_.TakeIndex(4)) {
            case 0:
                Input()->EndOfStream();
                break;
            case 1:
                Input()->BeginFlush();
                break;
            case 2:
                Input()->EndFlush();
                break;
            default: {
                const double rates[] = {1.0, 0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), 1e300};
                Input()->NewSegment(script_.Time(), script_.Time(), input_.TakeOneOfOrAny(rates));
                break;
            }
        }
    }

    void QualityMessage() {
        ComPtr<IQualityControl> quality;
        if (FAILED(Either()->QueryInterface(IID_IQualityControl, quality.put_void()))) return;
        const Quality message = {input_.TakeBool() ? Famine : Flood, script_.Long(), script_.Time(), script_.Time()};
        quality->Notify(filter_.get(), message);
        if (input_.TakeBool()) quality->SetSink(input_.TakeBool() ? &upstream_ : nullptr);
    }

    // The media type enumerator of either pin, kept from step to step while connections change.
    void StepTypes() {
        if (!types_ || input_.TakeIndex(4) == 0) {
            types_.reset();
            if (FAILED(Either()->EnumMediaTypes(types_.put()))) return;
        }
        switch (input_.TakeIndex(4)) {
            case 0: {
                const ULONG count = input_.TakeIndex(5);
                std::unique_ptr<AM_MEDIA_TYPE*[]> records(new AM_MEDIA_TYPE*[count == 0 ? 1 : count]);
                // One record may be asked for without a count: then S_OK alone says it came.
                const bool counted = count != 1 || input_.TakeBool();
                ULONG fetched = 0;
                const HRESULT hr = types_->Next(count, records.get(), counted ? &fetched : nullptr);
                if (FAILED(hr)) return;
                if (!counted) fetched = hr == S_OK ? 1 : 0;
                Require(fetched <= count);
                for (ULONG i = 0; i < fetched; ++i) DeleteTypeRecord(records[i]);
                return;
            }
            case 1:
                types_->Skip(input_.TakeOneOfOrAny({0u, 1u, 2u, 0xFFFFFFFFu}));
                return;
            case 2:
                types_->Reset();
                return;
            default: {
                ComPtr<IEnumMediaTypes> clone;
                if (SUCCEEDED(types_->Clone(clone.put())) && input_.TakeBool()) types_ = clone;
                return;
            }
        }
    }

    void StepPins() {
        if (!pins_ || input_.TakeIndex(4) == 0) {
            pins_.reset();
            if (FAILED(filter_->EnumPins(pins_.put()))) return;
        }
        switch (input_.TakeIndex(4)) {
            case 0: {
                const ULONG count = input_.TakeIndex(4);
                std::unique_ptr<IPin*[]> found(new IPin*[count == 0 ? 1 : count]);
                ULONG fetched = 0;
                if (FAILED(pins_->Next(count, found.get(), &fetched))) return;
                Require(fetched <= count);
                for (ULONG i = 0; i < fetched; ++i) found[i]->Release();
                return;
            }
            case 1:
                pins_->Skip(input_.TakeOneOfOrAny({0u, 1u, 2u, 3u, 0xFFFFFFFFu}));
                return;
            case 2:
                pins_->Reset();
                return;
            default: {
                ComPtr<IEnumPins> clone;
                if (SUCCEEDED(pins_->Clone(clone.put())) && input_.TakeBool()) pins_ = clone;
                return;
            }
        }
    }

    // The questions a graph and other pins ask.
    void Ask() {
        IPin* pin = Either();
        const MediaType type = script_.Type();
        pin->QueryAccept(&type);
        MediaType connection;
        connection.ReleaseFormat();
        if (SUCCEEDED(pin->ConnectionMediaType(&connection))) Require(connection.cbFormat == 0 || connection.pbFormat);
        ComPtr<IPin> peer;
        pin->ConnectedTo(peer.put());
        PIN_INFO info = {};
        if (SUCCEEDED(pin->QueryPinInfo(&info)) && info.pFilter != nullptr) info.pFilter->Release();
        char16_t* id = nullptr;
        if (SUCCEEDED(pin->QueryId(&id))) FreeTaskMemory(id);
        ComPtr<IMemAllocator> allocator;
        Transport()->GetAllocator(allocator.put());
        Transport()->ReceiveCanBlock();
    }

    // Calls a well-behaved graph never makes: a connection offered to the wrong side, the filter's own pin as its
    // peer, or a connection while one is made.
    void Misuse() {
        const MediaType type = script_.Type();
        switch (input_.TakeIndex(4)) {
            case 0:
                Output()->ReceiveConnection(&upstream_, &type);
                break;
            case 1:
                Input()->Connect(&downstream_, &type);
                break;
            case 2:
                Input()->ReceiveConnection(Output(), &type);
                break;
            default:
                Output()->Connect(Input(), nullptr);
                break;
        }
    }

    void Enable() {
        if (dot_) dot_->SetEnabled(input_.TakeBool());
    }

    Script script_;
    FuzzInput& input_;
    // The peers outlive the filter: declared first.
    ScriptedAllocator upstreamAllocator_{script_};
    ScriptedAllocator downstreamAllocator_{script_};
    ScriptedPin upstream_{script_, PINDIR_OUTPUT, upstreamAllocator_};
    ScriptedPin downstream_{script_, PINDIR_INPUT, downstreamAllocator_};
    AllocatorDouble platformAllocator_;
#if !defined(_WIN32)
    ScopedPlatformClasses classes_{{&platformAllocator_}};
#endif
    GraphDouble graph_;
    TessmarkFilter* object_ = nullptr;  // lives while filter_ or an interface of it is held
    ComPtr<IBaseFilter> filter_;
    ComPtr<IDotStamp> dot_;
    ComPtr<IEnumMediaTypes> types_;
    ComPtr<IEnumPins> pins_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    {
        Rig rig(input);
        for (int step = 0; step < 48 && !input.Empty(); ++step) rig.Step();
        rig.Finish();
    }
    return 0;
}
