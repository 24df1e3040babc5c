/*
 * Runs the filter's stopped, paused and running states and keeps its clock, start time, name and
 * graph pointers. Pause activates the connected pins when leaving the stopped state; Run goes
 * through Pause first if needed, then tells the pins to begin, and CurrentStreamTime subtracts the
 * start time that Run stored. The state changes, the clock accessors and JoinFilterGraph take the
 * filter lock. JoinFilterGraph supplies the graph and event sink that RaiseEvent and
 * RequestReconnect depend on, so both fail until the filter is in a graph.
 */
#include "framework/filter_base.h"

#include "framework/enumerators.h"
#include "framework/pin_base.h"
#include "framework/text.h"

FilterBase::FilterBase(IUnknown* outer, SectionLock* lock, REFCLSID classId)
    : ComObject(outer),
      ForwardingInterface<IBaseFilter>(this),
      ForwardingInterface<IAMovieSetup>(this),
      classId_(classId),
      lock_(lock) {}

FilterBase::~FilterBase() = default;

HRESULT FilterBase::InnerQueryInterface(REFIID iid, void** out) {
    // One pointer answers for all three, since IBaseFilter derives from IMediaFilter and that from
    // IPersist.
    if (iid == IID_IBaseFilter || iid == IID_IMediaFilter || iid == IID_IPersist) {
        return ReturnInterface(BaseFilter(), out);
    }
    if (iid == IID_IAMovieSetup) return ReturnInterface(static_cast<IAMovieSetup*>(this), out);
    return ComObject::InnerQueryInterface(iid, out);
}

// In 100 ns units: a clock at 50,000,000 and a start time of 30,000,000 give 20,000,000, two
// seconds into the stream.
HRESULT FilterBase::CurrentStreamTime(REFERENCE_TIME* time) {
    if (!clock_) return VFW_E_NO_CLOCK;
    HRESULT hr = clock_->GetTime(time);
    if (FAILED(hr)) return hr;
    *time -= startTime_;
    return S_OK;
}

LONG FilterBase::PinListVersion() { return pinListVersion_; }

const FilterSetupRecord* FilterBase::SetupRecord() { return nullptr; }

HRESULT FilterBase::GetClassID(CLSID* classId) {
    if (classId == nullptr) return E_POINTER;
    *classId = classId_;
    return S_OK;
}

HRESULT FilterBase::Pause() {
    SectionGuard guard(lock_);
    // From running, nothing is asked of the pins here and only the state changes. A pin that fails
    // to activate ends the call before SetState, so the state still reads stopped.
    if (State() == State_Stopped) {
        for (int index = 0; index < PinCount(); ++index) {
            PinBase* pin = PinAt(index);
            if (pin == nullptr || !pin->IsConnected()) continue;
            HRESULT hr = pin->Activate();
            if (FAILED(hr)) return hr;
        }
    }
    SetState(State_Paused);
    return S_OK;
}

HRESULT FilterBase::Run(REFERENCE_TIME start) {
    SectionGuard guard(lock_);
    startTime_ = start;
    if (State() == State_Stopped) {
        // Through the interface, so that the transform level's Pause runs.
        HRESULT hr = BaseFilter()->Pause();
        if (FAILED(hr)) return hr;
    }
    // A Run while already running replaces the start time but does not begin the pins a second
    // time.
    if (State() != State_Running) {
        for (int index = 0; index < PinCount(); ++index) {
            PinBase* pin = PinAt(index);
            if (pin == nullptr || !pin->IsConnected()) continue;
            HRESULT hr = pin->BeginRunning(start);
            if (FAILED(hr)) return hr;
        }
    }
    SetState(State_Running);
    return S_OK;
}

// The timeout is ignored because there is no intermediate state to wait for; the atomic is read
// without the filter lock.
HRESULT FilterBase::GetState(DWORD, FILTER_STATE* state) {
    if (state == nullptr) return E_POINTER;
    *state = State();
    return S_OK;
}

HRESULT FilterBase::SetSyncSource(IReferenceClock* clock) {
    SectionGuard guard(lock_);
    clock_ = ComPtr<IReferenceClock>(clock);  // the new reference is taken before the old one is dropped
    return S_OK;
}

HRESULT FilterBase::GetSyncSource(IReferenceClock** clock) {
    if (clock == nullptr) return E_POINTER;
    // The temporary holder adds the reference that detach then hands to the caller. With no clock
    // set the result is null and still S_OK.
    SectionGuard guard(lock_);
    *clock = ComPtr<IReferenceClock>(clock_).detach();
    return S_OK;
}

HRESULT FilterBase::EnumPins(IEnumPins** enumerator) {
    if (enumerator == nullptr) return E_POINTER;
    *enumerator = PinEnumerator::Create(this, nullptr);
    return *enumerator != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT FilterBase::QueryFilterInfo(FILTER_INFO* info) {
    if (info == nullptr) return E_POINTER;
    CopyTextLimited(info->achName, name_.get(), sizeof(info->achName) / sizeof(info->achName[0]));
    // The caller receives a counted reference and must release it, although the filter's own graph
    // pointer is uncounted.
    info->pGraph = graph_;
    if (graph_ != nullptr) graph_->AddRef();
    return S_OK;
}

// A null graph means leaving: both uncounted pointers are cleared, so neither outlives the
// membership. A null name leaves the filter unnamed.
HRESULT FilterBase::JoinFilterGraph(IFilterGraph* graph, const char16_t* name) {
    SectionGuard guard(lock_);
    graph_ = graph;
    eventSink_ = nullptr;
    if (graph != nullptr) {
        ComPtr<IMediaEventSink> sink;
        if (SUCCEEDED(graph->QueryInterface(IID_IMediaEventSink, sink.put_void()))) {
            eventSink_ = sink.get();  // held without a reference, as the graph is
        }
    }
    name_.reset();
    if (name != nullptr) name_.attach(DuplicateText(name).detach());
    return S_OK;
}

HRESULT FilterBase::QueryVendorInfo(char16_t**) { return E_NOTIMPL; }

HRESULT FilterBase::Register() { return SetupRecord() == nullptr ? S_FALSE : E_NOTIMPL; }

HRESULT FilterBase::Unregister() { return SetupRecord() == nullptr ? S_FALSE : E_NOTIMPL; }

HRESULT FilterBase::RaiseEvent(LONG code, LONG_PTR param1, LONG_PTR param2) {
    if (eventSink_ == nullptr) return E_NOTIMPL;
    if (code == EC_COMPLETE) param2 = reinterpret_cast<LONG_PTR>(BaseFilter());
    return eventSink_->Notify(code, param1, param2);
}

HRESULT FilterBase::RequestReconnect(IPin* pin, const AM_MEDIA_TYPE* type) {
    if (graph_ == nullptr) return E_NOINTERFACE;
    ComPtr<IFilterGraph2> graph2;
    if (SUCCEEDED(graph_->QueryInterface(IID_IFilterGraph2, graph2.put_void()))) {
        return graph2->ReconnectEx(pin, type);
    }
    // Plain Reconnect cannot carry a type, so the requested one is dropped on this route.
    return graph_->Reconnect(pin);
}
