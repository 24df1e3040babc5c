// The overlay filter as the tests make and connect it: created as the class factory creates it, and streaming
// between an upstream and a downstream double in a graph double, both connections on the downstream allocator
// so that a received sample is itself stamped and delivered.
#pragma once

#include "framework/holders.h"
#include "framework/input_pin.h"
#include "framework/output_pin.h"
#include "stamping/tessmark_filter.h"
#include "support/streaming_doubles.h"
#include "tessmark.h"

#include <gtest/gtest.h>

#include <string>

// A filter with the one reference that its IBaseFilter holds, as the class factory would hand it out.
struct MadeFilter {
    TessmarkFilter* object = nullptr;  // lives as long as `filter` or any other interface holds it
    ComPtr<IBaseFilter> filter;
};

inline MadeFilter MakeTessmarkFilter() {
    HRESULT result = S_OK;
    MadeFilter made;
    made.object = static_cast<TessmarkFilter*>(CreateTessmarkFilter(nullptr, &result));
    if (made.object == nullptr) return made;
    made.object->InnerAddRef();
    made.object->InnerQueryInterface(IID_IBaseFilter, made.filter.put_void());
    made.object->InnerRelease();
    return made;
}

// The object behind any IBaseFilter of an overlay filter.
inline TessmarkFilter* FilterObject(IBaseFilter* filter) {
    return static_cast<TessmarkFilter*>(
        static_cast<FilterBase*>(static_cast<ForwardingInterface<IBaseFilter>*>(filter)));
}

template <typename Interface>
ComPtr<Interface> Query(IUnknown* object, REFIID iid) {
    ComPtr<Interface> result;
    EXPECT_EQ(object->QueryInterface(iid, result.put_void()), S_OK);
    return result;
}

// Texts in the host's code units, as the interfaces take them.
inline std::basic_string<TessmarkChar> HostText(const std::u16string& text) {
    return std::basic_string<TessmarkChar>(text.begin(), text.end());
}

// The filter running between the doubles with a connection of `type`.
class ConnectedFilter : private FilterPeers {
public:
    explicit ConnectedFilter(const MediaType& type) : made_(MakeTessmarkFilter()) {
        Object().PinAt(0);
        made_.filter->JoinFilterGraph(graph_.AsGraph(), u"overlay");
        connected_ = Connect(type);
    }
    ~ConnectedFilter() { TakeDown(made_.filter.get(), Object().Input()->AsPin(), Object().Output()->AsPin()); }

    // Both connections made, on one allocator.
    bool Connected() const { return connected_; }
    // What the graph does with the filter stopped: both connections taken down, and made again with `type`.
    void Disconnect() { DisconnectPeers(Object().Input()->AsPin(), Object().Output()->AsPin()); }
    bool Connect(const MediaType& type) {
        type_ = type;
        const ALLOCATOR_PROPERTIES sizing = {2, static_cast<LONG>(type.lSampleSize), 1, 0};
        return upstream_.ConnectTo(Object().Input()->AsPin(), &type_, &upstreamAllocator_, false, sizing) == S_OK &&
               Object().Output()->Connect(&downstream_, &type_) == S_OK &&
               upstream_.NegotiateAllocator(nullptr, false, sizing) == S_OK && Object().PinsShare();
    }
    HRESULT Run() {
        const HRESULT hr = made_.filter->Pause();
        return FAILED(hr) ? hr : made_.filter->Run(0);
    }
    HRESULT Receive(IMediaSample* sample) { return Object().Input()->Receive(sample); }

    TessmarkFilter& Object() { return *made_.object; }
    IBaseFilter* Filter() { return made_.filter.get(); }
    DownstreamPinDouble& Downstream() { return downstream_; }
    const MediaType& Type() const { return type_; }

private:
    MediaType type_;
    MadeFilter made_;  // goes before the peers, its base
    bool connected_ = false;
};
