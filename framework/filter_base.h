// The part of every filter that the graph talks to around streaming: IBaseFilter (answering for IMediaFilter and
// IPersist too) and IAMovieSetup, the state machine, the reference clock, the run start time, graph membership,
// the filter's name and the pin enumerator. The filter knows its pins only through PinCount and PinAt.
#pragma once

#include "framework/holders.h"
#include "framework/object_model.h"
#include "framework/platform/streaming.h"

#include <atomic>

class PinBase;
struct FilterSetupRecord;

class FilterBase : public ComObject, public ForwardingInterface<IBaseFilter>, public ForwardingInterface<IAMovieSetup> {
public:
    // The lock belongs to the concrete filter, which passes its address; the pins share it.
    FilterBase(IUnknown* outer, SectionLock* lock, REFCLSID classId);
    ~FilterBase() override;

    HRESULT InnerQueryInterface(REFIID iid, void** out) override;

    // Stream time now: the clock's time less the run start time.
    virtual HRESULT CurrentStreamTime(REFERENCE_TIME* time);
    virtual LONG PinListVersion();
    virtual int PinCount() = 0;
    // The pin at index, or null; no reference is added.
    virtual PinBase* PinAt(int index) = 0;
    // The registration record that IAMovieSetup would write; no filter of this module has one.
    virtual const FilterSetupRecord* SetupRecord();

    // IPersist
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* classId) override;
    // IMediaFilter (Stop is the transform level's)
    HRESULT STDMETHODCALLTYPE Pause() override;
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override;
    HRESULT STDMETHODCALLTYPE GetState(DWORD timeoutMs, FILTER_STATE* state) override;
    HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* clock) override;
    HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** clock) override;
    // IBaseFilter (FindPin is the transform level's)
    HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** enumerator) override;
    HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* info) override;
    HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* graph, const char16_t* name) override;
    HRESULT STDMETHODCALLTYPE QueryVendorInfo(char16_t** vendorInfo) override;
    // IAMovieSetup
    HRESULT STDMETHODCALLTYPE Register() override;
    HRESULT STDMETHODCALLTYPE Unregister() override;

    // Tells the graph; EC_COMPLETE always names this filter as its second parameter. E_NOTIMPL without a sink.
    HRESULT RaiseEvent(LONG code, LONG_PTR param1, LONG_PTR param2);
    // Asks the graph to reconnect pin, with type where the graph takes one (IFilterGraph2).
    HRESULT RequestReconnect(IPin* pin, const AM_MEDIA_TYPE* type);

    IBaseFilter* BaseFilter() { return static_cast<IBaseFilter*>(this); }
    FILTER_STATE State() const { return state_.load(); }
    bool IsStopped() const { return State() == State_Stopped; }
    SectionLock* FilterLock() const { return lock_; }
    IFilterGraph* Graph() const { return graph_; }
    REFERENCE_TIME StartTime() const { return startTime_; }

protected:
    void SetState(FILTER_STATE state) { state_.store(state); }

private:
    // Read on streaming threads without the filter lock, written under it.
    std::atomic<FILTER_STATE> state_{State_Stopped};
    ComPtr<IReferenceClock> clock_;
    REFERENCE_TIME startTime_ = 0;
    CLSID classId_;
    SectionLock* lock_;
    TaskMemPtr<char16_t> name_;
    IFilterGraph* graph_ = nullptr;         // does not hold a reference: the graph holds the filter
    IMediaEventSink* eventSink_ = nullptr;  // does not hold a reference
    LONG pinListVersion_ = 1;
};
