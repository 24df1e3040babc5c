// A minimal host of the Tessmark filter: plays an AVI file through a DirectShow graph with the filter in it and
// stamps a caption, a blinking dot and an elapsed-time clock on every frame.
//
//   regsvr32 tessmark.ax        (once: the filter is created through COM by its class identifier)
//   host.exe clip.avi
//
// The graph is  file source -> AVI splitter -> Tessmark -> null renderer.  A player would let the graph render
// Tessmark's output pin instead (IGraphBuilder::Render) to show the video; the null renderer keeps this example
// free of windows. The filter takes uncompressed RGB24 or YUY2 video.
#include <windows.h>

#include <dshow.h>

#include <tessmark.h>

// The null renderer comes with the platform's editing services (qedit.h); strmiids holds its identifier.
extern "C" const CLSID CLSID_NullRenderer;

#include <cstdio>

namespace {

// Releases a COM interface when it goes out of scope.
template <typename T>
class Ref {
public:
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() {
        if (p_ != nullptr) p_->Release();
    }
    T* operator->() const { return p_; }
    T* get() const { return p_; }
    T** put() { return &p_; }
    void** put_void() { return reinterpret_cast<void**>(&p_); }

private:
    T* p_ = nullptr;
};

int Fail(const char* what, HRESULT hr) {
    std::fprintf(stderr, "host: %s failed (0x%08lX)\n", what, static_cast<unsigned long>(hr));
    return 1;
}

// The first pin of `filter` in `direction` that is not connected yet.
HRESULT FindFreePin(IBaseFilter* filter, PIN_DIRECTION direction, IPin** found) {
    Ref<IEnumPins> pins;
    HRESULT hr = filter->EnumPins(pins.put());
    if (FAILED(hr)) return hr;
    IPin* pin = nullptr;
    while (pins->Next(1, &pin, nullptr) == S_OK) {
        PIN_DIRECTION pinDirection;
        Ref<IPin> peer;
        if (SUCCEEDED(pin->QueryDirection(&pinDirection)) && pinDirection == direction &&
            pin->ConnectedTo(peer.put()) == VFW_E_NOT_CONNECTED) {
            *found = pin;  // the caller takes this reference
            return S_OK;
        }
        pin->Release();
    }
    return VFW_E_NOT_FOUND;
}

// Connects the first free output pin of `from` to the first free input pin of `to`, directly.
HRESULT Link(IGraphBuilder* graph, IBaseFilter* from, IBaseFilter* to) {
    Ref<IPin> output;
    Ref<IPin> input;
    HRESULT hr = FindFreePin(from, PINDIR_OUTPUT, output.put());
    if (SUCCEEDED(hr)) hr = FindFreePin(to, PINDIR_INPUT, input.put());
    if (SUCCEEDED(hr)) hr = graph->ConnectDirect(output.get(), input.get(), nullptr);
    return hr;
}

HRESULT AddFilter(IGraphBuilder* graph, REFCLSID clsid, const wchar_t* name, IBaseFilter** filter) {
    HRESULT hr =
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(filter));
    if (SUCCEEDED(hr)) hr = graph->AddFilter(*filter, name);
    return hr;
}

// Each request for a stamp interface makes that stamp afresh with its defaults (disabled), so ask once per stamp
// and keep the pointer while configuring it.
HRESULT ConfigureStamps(IBaseFilter* tessmark) {
    // A caption in the top-left corner: 14-point bold white Arial, anti-aliased.
    Ref<ITextStamp> text;
    HRESULT hr = tessmark->QueryInterface(IID_ITextStamp, text.put_void());
    if (FAILED(hr)) return hr;
    StampFontInfo font = {};
    lstrcpynW(font.faceName, L"Arial", TessmarkTextCapacity);
    font.style = 1;            // bold
    font.size = 14.0f;         // points
    font.colour = 0xFFFFFFFF;  // ARGB
    font.renderingHint = 4;    // TextRenderingHintAntiAlias
    font.alignment = 0;        // the text starts at the position
    // Positions are fractions of the frame's width and height, from the picture's top-left corner.
    const StampPosition captionAt = {0.05f, 0.05f};
    text->SetText(L"Tessmark example");
    text->SetPosition(&captionAt);
    if (text->SetFont(&font) == E_FAIL) std::fprintf(stderr, "host: no Arial here, the caption uses a stand-in\n");
    text->SetEnabled(true);

    // A red dot of 12 x 12 pixels near the top-right corner, shown 9 frames, hidden 9 (periods count from 0).
    Ref<IDotStamp> dot;
    hr = tessmark->QueryInterface(IID_IDotStamp, dot.put_void());
    if (FAILED(hr)) return hr;
    const DotAppearance red = {0xFFFF0000, 12, 12};
    const StampPosition dotAt = {0.85f, 0.05f};  // the dot's top-left corner
    dot->SetAppearance(&red);
    dot->SetPosition(&dotAt);
    dot->SetBlinkPeriods(8, 8);
    dot->SetBlink(true);
    dot->SetEnabled(true);

    // The time since the clock was enabled, behind a label, near the bottom. Enabling starts it at 00:00:00.
    Ref<IClockStamp> clock;
    hr = tessmark->QueryInterface(IID_IClockStamp, clock.put_void());
    if (FAILED(hr)) return hr;
    const StampPosition clockAt = {0.05f, 0.8f};
    clock->SetPosition(&clockAt);
    clock->SetLabel(L"Running ", false);
    // The stamp interfaces share the filter's reference count; releasing them on return leaves the stamps as set.
    return clock->SetEnabledMode(true, 0);  // mode 0: elapsed time
}

int Play(const wchar_t* file) {
    Ref<IGraphBuilder> graph;
    HRESULT hr =
        CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.put_void());
    if (FAILED(hr)) return Fail("creating the filter graph", hr);

    Ref<IBaseFilter> tessmark;
    hr = AddFilter(graph.get(), CLSID_TessmarkFilter, L"Tessmark", tessmark.put());
    if (hr == REGDB_E_CLASSNOTREG) {
        std::fprintf(stderr, "host: the Tessmark filter is not registered; run regsvr32 tessmark.ax first\n");
        return 1;
    }
    if (FAILED(hr)) return Fail("adding the Tessmark filter", hr);

    Ref<IBaseFilter> source;
    Ref<IBaseFilter> splitter;
    Ref<IBaseFilter> renderer;
    hr = graph->AddSourceFilter(file, L"Source", source.put());
    if (FAILED(hr)) return Fail("opening the file", hr);
    if (FAILED(hr = AddFilter(graph.get(), CLSID_AviSplitter, L"AVI splitter", splitter.put())) ||
        FAILED(hr = AddFilter(graph.get(), CLSID_NullRenderer, L"Null renderer", renderer.put()))) {
        return Fail("adding the splitter and the renderer", hr);
    }
    if (FAILED(hr = Link(graph.get(), source.get(), splitter.get()))) return Fail("reading the file as AVI", hr);
    // The splitter's first output is the video stream; Tessmark refuses anything but RGB24 and YUY2 video.
    if (FAILED(hr = Link(graph.get(), splitter.get(), tessmark.get()))) return Fail("connecting Tessmark", hr);
    if (FAILED(hr = Link(graph.get(), tessmark.get(), renderer.get()))) return Fail("connecting the renderer", hr);

    // The stamps can be configured before the graph runs, as here, or while it runs, from any thread.
    if (FAILED(hr = ConfigureStamps(tessmark.get()))) return Fail("configuring the stamps", hr);

    Ref<IMediaControl> control;
    Ref<IMediaEvent> events;
    if (FAILED(hr = graph->QueryInterface(IID_IMediaControl, control.put_void())) ||
        FAILED(hr = graph->QueryInterface(IID_IMediaEvent, events.put_void()))) {
        return Fail("getting the graph's controls", hr);
    }
    if (FAILED(hr = control->Run())) return Fail("running the graph", hr);
    long code = 0;
    hr = events->WaitForCompletion(60000, &code);  // milliseconds; never wait for ever
    control->Stop();
    if (FAILED(hr)) return Fail("playing to the end", hr);
    if (code != EC_COMPLETE) return Fail("playing to the end", static_cast<HRESULT>(code));

    std::printf("host: played the file to the end with a caption, a blinking dot and a clock\n");
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: host FILE.avi\n");
        return 2;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return Fail("starting COM", E_FAIL);
    const int result = Play(argv[1]);  // every interface is released before COM ends
    CoUninitialize();
    return result;
}
