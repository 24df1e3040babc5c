/*
 * Plays one AVI file through a DirectShow graph and hands each sample that reaches the grabber to
 * a handler. Build works from upstream to downstream, and its steps share one GraphStatus, so the
 * first failure skips those that follow. ConnectSplitter must come before AddMiddle and
 * AddGrabber, because it stores the pin they connect from and the format they ask for or report.
 * Run, Pause and Stop then drive the finished graph and share one bounded wait for the new state.
 * WaitForCompletion reads the graph's event queue until the stream ends, aborts or runs out of
 * time, and Stop empties that queue so the next run starts with no old events.
 */
#include "tools/graph/stream_graph.h"

#include <dvdmedia.h>
#include <qedit.h>

#include <cstdio>
#include <utility>

// In the toolchain's strmiids library, but declared by none of its headers.
extern "C" const CLSID CLSID_SampleGrabber;
extern "C" const CLSID CLSID_NullRenderer;

namespace graph {
namespace {

// Keeps hr as it is, so callers can still compare it with a code, and builds one line such as
// "opening clip.avi: 0x80004005 (E_FAIL)".
GraphStatus Failure(HRESULT hr, const std::string& step) { return {hr, step + ": " + DescribeResult(hr)}; }

// UTF-8, which never fails the way the narrow code page conversion of path::string() can.
std::string PathText(const std::filesystem::path& path) {
    // In C++20 u8string() yields char8_t, which does not convert to std::string, so the bytes are
    // copied one by one and stay UTF-8.
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Frees what a media type record points to (format block, pUnk), not the record itself.
void FreeTypeFields(AM_MEDIA_TYPE& type) {
    if (type.pbFormat != nullptr) CoTaskMemFree(type.pbFormat);
    // Clearing the fields makes a second call on the same record harmless: it finds nothing left
    // to free.
    type.pbFormat = nullptr;
    type.cbFormat = 0;
    if (type.pUnk != nullptr) type.pUnk->Release();
    type.pUnk = nullptr;
}

// Owns a media type record handed out in task memory (by an enumerator).
struct TaskTypeRecord {
    // Null means that nothing is owned. Copying is deleted because two holders would free the same
    // record twice.
    AM_MEDIA_TYPE* type = nullptr;
    TaskTypeRecord() = default;
    TaskTypeRecord(const TaskTypeRecord&) = delete;
    TaskTypeRecord& operator=(const TaskTypeRecord&) = delete;
    ~TaskTypeRecord() { reset(); }
    void reset() {
        if (type == nullptr) return;
        FreeTypeFields(*type);
        // The record goes last, since it holds the pointers that FreeTypeFields needs.
        CoTaskMemFree(std::exchange(type, nullptr));
    }
    // Frees the record of the previous round first, so one holder can be passed to Next again and
    // again in a loop.
    AM_MEDIA_TYPE** put() {
        reset();
        return &type;
    }
};

// Owns the fields of a caller-allocated record filled by a callee (GetConnectedMediaType, ConnectionMediaType).
struct FilledTypeRecord {
    // Zeroed, so the destructor has nothing to free when the callee fails before it fills the
    // record.
    AM_MEDIA_TYPE type = {};
    FilledTypeRecord() = default;
    FilledTypeRecord(const FilledTypeRecord&) = delete;
    FilledTypeRecord& operator=(const FilledTypeRecord&) = delete;
    ~FilledTypeRecord() { FreeTypeFields(type); }
};

// COM guarantees a stable pointer per object only for IID_IUnknown; two other interface pointers
// may differ and still belong to one object. Compare the results of this function, not raw pin
// pointers. Null gives an empty pointer.
ComPtr<IUnknown> Identity(IUnknown* object) {
    ComPtr<IUnknown> identity;
    if (object != nullptr) object->QueryInterface(IID_IUnknown, identity.put_void());
    return identity;
}

// The first pin of `direction` that is not connected and satisfies `wanted`.
template <typename Predicate>
ComPtr<IPin> FindPin(IBaseFilter* filter, PIN_DIRECTION direction, Predicate wanted) {
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(pins.put()))) return {};
    ComPtr<IPin> pin;
    // Compared with S_OK because the end of the list is S_FALSE, which SUCCEEDED would accept.
    while (pins->Next(1, pin.put(), nullptr) == S_OK) {
        PIN_DIRECTION pinDirection;
        if (FAILED(pin->QueryDirection(&pinDirection)) || pinDirection != direction) continue;
        ComPtr<IPin> peer;
        // S_OK means that the pin already has a peer. `wanted` therefore runs only on free pins of
        // the right direction, which matters when it has side effects, as in ConnectSplitter.
        if (pin->ConnectedTo(peer.put()) == S_OK) continue;
        if (wanted(pin.get())) return pin;
    }
    return {};
}

// Empty when no such pin is left. ConnectDirectly accepts that as its output and reports it, so
// callers need no check of their own.
ComPtr<IPin> FindFreePin(IBaseFilter* filter, PIN_DIRECTION direction) {
    return FindPin(filter, direction, [](IPin*) { return true; });
}

// The first video media type that the pin proposes.
bool ProposedVideoFormat(IPin* pin, VideoFormat* format) {
    ComPtr<IEnumMediaTypes> types;
    if (FAILED(pin->EnumMediaTypes(types.put()))) return false;
    TaskTypeRecord type;
    while (types->Next(1, type.put(), nullptr) == S_OK) {
        // Types that are not readable video are passed over. ReadVideoFormat writes to `format`
        // only on success, so a pin without video leaves it unchanged.
        if (ReadVideoFormat(*type.type, format)) return true;
    }
    return false;
}

// Reads the code from its lowest byte up: 0x32595559 gives 0x59, 0x55, 0x59, 0x32, which is
// "YUY2". Bytes outside printable ASCII become '?', so the text stays fit for a message.
std::string FourccText(DWORD fourcc) {
    std::string text;
    for (int shift = 0; shift < 32; shift += 8) {
        char c = static_cast<char>((fourcc >> shift) & 0xFF);
        text += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return text;
}

// The grabber's callback: hands each sample to the handler as a GrabbedFrame.
class GrabberCallback final : public ISampleGrabberCB {
public:
    explicit GrabberCallback(FrameHandler handler) : handler_(std::move(handler)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_ISampleGrabberCB) {
            *object = static_cast<ISampleGrabberCB*>(this);
            // The pointer handed out carries a reference of its own, which the caller must
            // release.
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references_); }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is kept in a local because the object, and references_ with it, is gone after
        // the delete. The interlocked decrement lets only one of several releasing threads see 0.
        LONG left = InterlockedDecrement(&references_);
        if (left == 0) delete this;
        return left;
    }

    // Runs on the streaming thread, and the sample waits until the handler returns, so a slow
    // handler slows the stream. The frame holds plain pointers without references; a handler that
    // needs the bytes later must copy them.
    HRESULT STDMETHODCALLTYPE SampleCB(double, IMediaSample* sample) override {
        if (sample == nullptr) return E_POINTER;
        GrabbedFrame frame;
        BYTE* data = nullptr;
        // A sample without an accessible buffer is passed over: the handler is not called, and the
        // grabber still gets S_OK.
        if (FAILED(sample->GetPointer(&data))) return S_OK;
        frame.data = data;
        frame.length = sample->GetActualDataLength();
        frame.sample = sample;
        HRESULT timeResult = sample->GetTime(&frame.start, &frame.stop);
        // VFW_S_NO_STOP_TIME still brings a valid start time. A sample with no time at all gives a
        // failure code, and timeValid stays false.
        frame.timeValid = timeResult == S_OK || timeResult == VFW_S_NO_STOP_TIME;
        // "No" is S_FALSE, itself a success code, so only the comparison with S_OK tells the two
        // answers apart.
        frame.discontinuity = sample->IsDiscontinuity() == S_OK;
        handler_(frame);
        return S_OK;
    }
    // Not selected: AddGrabber registers the callback with method 0, which is SampleCB.
    HRESULT STDMETHODCALLTYPE BufferCB(double, BYTE*, LONG) override { return E_NOTIMPL; }

private:
    // Private, so the object can live only on the heap and end only through Release.
    ~GrabberCallback() = default;

    // Starts at 1 for the creator. AddGrabber attaches that reference to a ComPtr, which adds no
    // second one.
    LONG references_ = 1;
    FrameHandler handler_;
};

}  // namespace

// The RGB subtypes are GUIDs of their own without the FOURCC tail, so they are named first;
// otherwise they would come out as bare GUID text.
std::string VideoFormat::SubtypeName() const {
    if (subtype == MEDIASUBTYPE_RGB24) return "RGB24";
    if (subtype == MEDIASUBTYPE_RGB32) return "RGB32";
    if (subtype == MEDIASUBTYPE_RGB565) return "RGB565";
    if (subtype == MEDIASUBTYPE_RGB555) return "RGB555";
    if (subtype == MEDIASUBTYPE_RGB8) return "RGB8";
    // FOURCC subtypes are {XXXXXXXX-0000-0010-8000-00AA00389B71}.
    static constexpr BYTE kFourccTail[8] = {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    if (subtype.Data2 == 0x0000 && subtype.Data3 == 0x0010 && memcmp(subtype.Data4, kFourccTail, 8) == 0) {
        return FourccText(subtype.Data1);
    }
    // A GUID in braces takes 38 characters and a terminator, so 40 are enough. It is plain ASCII,
    // and the narrowing below loses nothing.
    wchar_t text[40] = {};
    StringFromGUID2(subtype, text, 40);
    std::string narrow;
    for (const wchar_t* c = text; *c != 0; ++c) narrow += static_cast<char>(*c);
    return narrow;
}

// The rate has three significant digits: a frame duration of 333667 is about 29.97 fps and prints
// as "30 fps". An unknown duration prints as "0 fps".
std::string VideoFormat::Describe() const {
    char text[96];
    std::snprintf(text, sizeof(text), "%s %ldx%ld, %.3g fps", SubtypeName().c_str(), static_cast<long>(width),
                  static_cast<long>(height), framesPerSecond());
    return text;
}

// All checks come before the first write, so a false result leaves `format` as it was.
bool ReadVideoFormat(const AM_MEDIA_TYPE& type, VideoFormat* format) {
    if (type.majortype != MEDIATYPE_Video || type.pbFormat == nullptr) return false;
    const BITMAPINFOHEADER* header = nullptr;
    REFERENCE_TIME frameDuration = 0;
    // The size is checked before the cast, because the block is only as long as cbFormat says and
    // a shorter one would be read past its end.
    if (type.formattype == FORMAT_VideoInfo && type.cbFormat >= sizeof(VIDEOINFOHEADER)) {
        auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
        header = &info->bmiHeader;
        frameDuration = info->AvgTimePerFrame;
    } else if (type.formattype == FORMAT_VideoInfo2 && type.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
        // VIDEOINFOHEADER2 has extra fields before bmiHeader, so it needs its own cast; the
        // offsets of the older structure would read the wrong data.
        auto* info = reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat);
        header = &info->bmiHeader;
        frameDuration = info->AvgTimePerFrame;
    } else {
        return false;
    }
    format->subtype = type.subtype;
    format->formatType = type.formattype;
    format->width = header->biWidth;
    format->height = header->biHeight;
    format->bitCount = header->biBitCount;
    format->compression = header->biCompression;
    format->imageSize = header->biSizeImage;
    format->frameDuration = frameDuration;
    return true;
}

// Puts the hex code first, then the first explanation found: a name from the table, else the
// system's message text. With neither, the code stands alone.
std::string DescribeResult(HRESULT hr) {
    struct Named {
        HRESULT hr;
        const char* name;
    };
// Pairs the value with its own spelling, so TESSMARK_NAMED(E_FAIL) becomes { E_FAIL, "E_FAIL" }
// and the two cannot drift apart.
#define TESSMARK_NAMED(code) \
    { code, #code }
    static constexpr Named kNames[] = {
        TESSMARK_NAMED(E_ABORT),
        TESSMARK_NAMED(E_FAIL),
        TESSMARK_NAMED(E_NOINTERFACE),
        TESSMARK_NAMED(E_POINTER),
        TESSMARK_NAMED(E_UNEXPECTED),
        TESSMARK_NAMED(E_OUTOFMEMORY),
        TESSMARK_NAMED(REGDB_E_CLASSNOTREG),
        TESSMARK_NAMED(VFW_E_CANNOT_CONNECT),
        TESSMARK_NAMED(VFW_E_NO_ACCEPTABLE_TYPES),
        TESSMARK_NAMED(VFW_E_TYPE_NOT_ACCEPTED),
        TESSMARK_NAMED(VFW_E_INVALID_FILE_FORMAT),
        TESSMARK_NAMED(VFW_E_UNKNOWN_FILE_TYPE),
        TESSMARK_NAMED(VFW_E_UNSUPPORTED_STREAM),
        TESSMARK_NAMED(VFW_E_NOT_CONNECTED),
        TESSMARK_NAMED(VFW_E_ALREADY_CONNECTED),
        TESSMARK_NAMED(VFW_E_WRONG_STATE),
        TESSMARK_NAMED(VFW_E_NOT_FOUND),
    };
#undef TESSMARK_NAMED
    char text[320];
    std::snprintf(text, sizeof(text), "0x%08lX", static_cast<unsigned long>(hr));
    // Copied out here because FormatMessageA reuses the same buffer below.
    std::string result = text;
    for (const Named& named : kNames) {
        if (named.hr == hr) return result + " (" + named.name + ")";
    }
    // IGNORE_INSERTS is needed because no arguments are passed for placeholders such as %1 in a
    // system message.
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                  static_cast<DWORD>(hr), 0, text, sizeof(text), nullptr);
    // System messages usually end in a full stop and a line break. Without them the text fits in
    // the parentheses and the message stays one line.
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == '.')) {
        --length;
    }
    if (length > 0) result += " (" + std::string(text, length) + ")";
    return result;
}

// Runs before the members release their interfaces, so the filters are stopped while the graph
// still holds them. The status is dropped, as a destructor cannot return it.
StreamGraph::~StreamGraph() {
    if (control_) Stop(kDefaultTimeoutMs);
}

GraphStatus StreamGraph::Build(const std::filesystem::path& file, IUnknown* middle, FrameHandler handler) {
    // graph_ stays set when a later step fails, so an object whose Build failed part-way is
    // refused here too; a new attempt needs a new StreamGraph.
    if (graph_) return {E_UNEXPECTED, "the graph is already built"};
    HRESULT hr =
        CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph_.put_void());
    if (FAILED(hr)) return Failure(hr, "creating the filter graph manager");
    if (FAILED(hr = graph_.query(IID_IMediaControl, control_))) return Failure(hr, "IMediaControl on the graph");
    if (FAILED(hr = graph_.query(IID_IMediaEvent, mediaEvent_))) return Failure(hr, "IMediaEvent on the graph");
    if (FAILED(hr = graph_.query(IID_IMediaSeeking, seeking_))) return Failure(hr, "IMediaSeeking on the graph");

    GraphStatus status = AddSource(file);
    if (status.ok()) status = AddFilter(CLSID_AviSplitter, L"AVI Splitter", &splitter_);
    if (status.ok()) status = ConnectSplitter();
    if (status.ok() && middle != nullptr) status = AddMiddle(middle);
    if (status.ok()) status = AddGrabber(std::move(handler));
    if (status.ok()) status = AddFilter(CLSID_NullRenderer, L"Null Renderer", &renderer_);
    if (status.ok()) {
        ComPtr<IPin> grabberOutput = FindFreePin(grabber_.get(), PINDIR_OUTPUT);
        status = ConnectDirectly(grabberOutput.get(), renderer_.get(), "the sample grabber to the null renderer");
    }
    if (status.ok()) status = ReadFormats();
    if (!status.ok()) return status;

    // Without a clock the renderer presents every sample at once: the stream runs as fast as it can.
    ComPtr<IMediaFilter> mediaFilter;
    if (FAILED(hr = graph_.query(IID_IMediaFilter, mediaFilter))) return Failure(hr, "IMediaFilter on the graph");
    if (FAILED(hr = mediaFilter->SetSyncSource(nullptr))) return Failure(hr, "switching the graph clock off");
    return {};
}

GraphStatus StreamGraph::AddSource(const std::filesystem::path& file) {
    GraphStatus status = AddFilter(CLSID_AsyncReader, L"File Source", &source_);
    if (!status.ok()) return status;
    ComPtr<IFileSourceFilter> loader;
    HRESULT hr = source_.query(IID_IFileSourceFilter, loader);
    if (FAILED(hr)) return Failure(hr, "IFileSourceFilter on the file source");
    // Loading comes before ConnectSplitter looks for the output pin, since the file source offers
    // one only once it has a file. The null type leaves it to the source to determine the file's
    // type.
    if (FAILED(hr = loader->Load(file.c_str(), nullptr))) return Failure(hr, "opening " + PathText(file));
    return {};
}

GraphStatus StreamGraph::AddFilter(REFCLSID clsid, const wchar_t* name, ComPtr<IBaseFilter>* filter) {
    std::string what;
    // The names passed in are ASCII literals, so cutting each character to a char is lossless.
    for (const wchar_t* c = name; *c != 0; ++c) what += static_cast<char>(*c);
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter->put_void());
    if (FAILED(hr)) return Failure(hr, "creating the " + what);
    if (FAILED(hr = graph_->AddFilter(filter->get(), name))) return Failure(hr, "adding the " + what);
    return {};
}

GraphStatus StreamGraph::ConnectSplitter() {
    ComPtr<IPin> sourceOutput = FindFreePin(source_.get(), PINDIR_OUTPUT);
    GraphStatus status = ConnectDirectly(sourceOutput.get(), splitter_.get(), "the file source to the AVI splitter");
    if (!status.ok()) return status;
    // The splitter creates its output pins from the file's headers, so this search must follow the
    // connection above. The predicate also fills sourceFormat_. Audio pins fail it, and the first
    // video stream wins.
    videoPin_ =
        FindPin(splitter_.get(), PINDIR_OUTPUT, [this](IPin* pin) { return ProposedVideoFormat(pin, &sourceFormat_); });
    if (!videoPin_) return {VFW_E_UNSUPPORTED_STREAM, "the file has no video stream"};
    return {};
}

GraphStatus StreamGraph::AddMiddle(IUnknown* middle) {
    HRESULT hr = middle->QueryInterface(IID_IBaseFilter, middle_.put_void());
    if (FAILED(hr)) return Failure(hr, "IBaseFilter on the middle filter");
    if (FAILED(hr = graph_->AddFilter(middle_.get(), L"Middle"))) return Failure(hr, "adding the middle filter");
    GraphStatus status = ConnectDirectly(videoPin_.get(), middle_.get(), "the AVI splitter to the middle filter");
    // A refused connection is often a matter of format, so the message also says what was offered,
    // for example "; the stream is YUY2 640x480, 25 fps".
    if (!status.ok()) {
        status.message += "; the stream is " + sourceFormat_.Describe();
    }
    return status;
}

GraphStatus StreamGraph::AddGrabber(FrameHandler handler) {
    GraphStatus status = AddFilter(CLSID_SampleGrabber, L"Sample Grabber", &grabber_);
    if (!status.ok()) return status;
    ComPtr<ISampleGrabber> grabber;
    HRESULT hr = grabber_.query(IID_ISampleGrabber, grabber);
    if (FAILED(hr)) return Failure(hr, "ISampleGrabber on the sample grabber");
    // Without a video type the grabber also accepts the splitter's raw stream type.
    AM_MEDIA_TYPE wanted = {};
    wanted.majortype = MEDIATYPE_Video;
    // Applies behind a middle filter as well: its output must have the same subtype as the
    // splitter's stream, or the connection fails.
    wanted.subtype = sourceFormat_.subtype;
    if (FAILED(hr = grabber->SetMediaType(&wanted))) return Failure(hr, "setting the sample grabber's type");
    if (FAILED(hr = grabber->SetBufferSamples(FALSE))) return Failure(hr, "SetBufferSamples on the sample grabber");
    // In one-shot mode the grabber would end the stream after its first sample.
    if (FAILED(hr = grabber->SetOneShot(FALSE))) return Failure(hr, "SetOneShot on the sample grabber");
    ComPtr<ISampleGrabberCB> callback;
    callback.attach(new GrabberCallback(std::move(handler)));
    // 0: SampleCB, which sees the sample itself. The grabber holds a reference to the callback.
    if (FAILED(hr = grabber->SetCallback(callback.get(), 0))) return Failure(hr, "setting the grabber's callback");

    ComPtr<IPin> upstream = videoPin_;
    // Searched only now, after AddMiddle has connected the input, because many filters offer
    // output types only once their input type is known.
    if (middle_) upstream = FindFreePin(middle_.get(), PINDIR_OUTPUT);
    return ConnectDirectly(
        upstream.get(), grabber_.get(),
        middle_ ? "the middle filter to the sample grabber" : "the AVI splitter to the sample grabber");
}

// Makes one link and proves that it is direct. `output` may be null, which is reported as a
// missing pin; `what` completes the phrase "connecting ..." in every message.
GraphStatus StreamGraph::ConnectDirectly(IPin* output, IBaseFilter* downstream, const char* what) {
    const std::string step = std::string("connecting ") + what;
    if (output == nullptr) return {VFW_E_NOT_FOUND, step + ": no free output pin"};
    ComPtr<IPin> input = FindFreePin(downstream, PINDIR_INPUT);
    if (!input) return {VFW_E_NOT_FOUND, step + ": no free input pin"};
    HRESULT hr = graph_->Connect(output, input.get());
    if (FAILED(hr)) return Failure(hr, step);
    // Connect may put converters of its own in between; the stream must go straight from pin to pin.
    ComPtr<IPin> peer;
    if (FAILED(hr = output->ConnectedTo(peer.put()))) return Failure(hr, step);
    // With a converter in between, the peer is the converter's input pin and not ours. Connect has
    // succeeded in that case, so only this comparison reveals it.
    if (Identity(peer.get()).get() != Identity(input.get()).get()) {
        return {VFW_E_CANNOT_CONNECT, step + ": the graph put a filter of its own in between"};
    }
    return {};
}

GraphStatus StreamGraph::ReadFormats() {
    ComPtr<ISampleGrabber> grabber;
    HRESULT hr = grabber_.query(IID_ISampleGrabber, grabber);
    if (FAILED(hr)) return Failure(hr, "ISampleGrabber on the sample grabber");
    FilledTypeRecord connected;
    if (FAILED(hr = grabber->GetConnectedMediaType(&connected.type))) {
        return Failure(hr, "reading the sample grabber's connection type");
    }
    // Differs from sourceFormat_ when the middle filter changes the size or rate, for example;
    // this one describes what the handler receives.
    if (!ReadVideoFormat(connected.type, &grabbedFormat_)) {
        return {VFW_E_INVALID_MEDIA_TYPE, "the sample grabber is connected with a type that is not video"};
    }
    LONGLONG duration = 0;
    // The first test also protects the division below from a zero frame duration. When either test
    // fails, frameCount_ keeps its 0.
    if (grabbedFormat_.frameDuration > 0 && seeking_->GetDuration(&duration) == S_OK) {
        // Adding half a frame rounds to the nearest count. Ten seconds at 333667 per frame:
        // (100000000 + 166833) / 333667 gives 300, where plain division would give 299.
        frameCount_ = (duration + grabbedFormat_.frameDuration / 2) / grabbedFormat_.frameDuration;
    }
    return {};
}

GraphStatus StreamGraph::UseGraphClock() {
    if (!graph_) return {E_UNEXPECTED, "the graph is not built"};
    HRESULT hr = graph_->SetDefaultSyncSource();
    if (FAILED(hr)) return Failure(hr, "giving the graph its clock");
    return {};
}

// GetState itself does the waiting, for at most timeoutMs. `what` is the wording for the messages,
// such as "the paused state".
GraphStatus StreamGraph::WaitForState(OAFilterState wanted, DWORD timeoutMs, const char* what) {
    OAFilterState state = State_Stopped;
    HRESULT hr = control_->GetState(static_cast<LONG>(timeoutMs), &state);
    // Must be tested on its own: it is a success code, so the FAILED check below would let an
    // unfinished change through.
    if (hr == VFW_S_STATE_INTERMEDIATE) {
        return {kTimedOut,
                std::string("the graph did not reach ") + what + " within " + std::to_string(timeoutMs) + " ms"};
    }
    if (FAILED(hr)) return Failure(hr, std::string("waiting for ") + what);
    if (state != wanted) return {E_FAIL, std::string("the graph did not reach ") + what};
    return {};
}

GraphStatus StreamGraph::Run(DWORD timeoutMs) {
    if (!control_) return {E_UNEXPECTED, "the graph is not built"};
    // A success here may only mean that the change has begun, so WaitForState decides whether the
    // graph really runs.
    HRESULT hr = control_->Run();
    if (FAILED(hr)) return Failure(hr, "running the graph");
    return WaitForState(State_Running, timeoutMs, "the running state");
}

GraphStatus StreamGraph::Pause(DWORD timeoutMs) {
    if (!control_) return {E_UNEXPECTED, "the graph is not built"};
    HRESULT hr = control_->Pause();
    if (FAILED(hr)) return Failure(hr, "pausing the graph");
    return WaitForState(State_Paused, timeoutMs, "the paused state");
}

GraphStatus StreamGraph::Stop(DWORD timeoutMs) {
    if (!control_) return {E_UNEXPECTED, "the graph is not built"};
    HRESULT hr = control_->Stop();
    if (FAILED(hr)) return Failure(hr, "stopping the graph");
    GraphStatus status = WaitForState(State_Stopped, timeoutMs, "the stopped state");
    // Emptied after the wait, so events sent during the stop go too. This happens even when the
    // wait failed, and its status is still returned.
    DiscardEvents();
    return status;
}

void StreamGraph::DiscardEvents() {
    long code = 0;
    LONG_PTR first = 0, second = 0;
    // A timeout of 0 polls, so the loop ends as soon as the queue is empty. These events are not
    // added to events_.
    while (mediaEvent_->GetEvent(&code, &first, &second, 0) == S_OK) {
        // Some events carry strings or interface references in their parameters, which would leak
        // without this call.
        mediaEvent_->FreeEventParams(code, first, second);
    }
}

GraphStatus StreamGraph::WaitForCompletion(DWORD timeoutMs) {
    if (!mediaEvent_) return {E_UNEXPECTED, "the graph is not built"};
    // One fixed deadline for the whole wait; a timeout per event would start anew with each one
    // and could go on without end.
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        ULONGLONG now = GetTickCount64();
        // Compared before subtracting, because the values are unsigned: a deadline of 5000 at time
        // 5200 would wrap to a huge wait. It gives 0 instead, so the queue is polled once more
        // before the timeout is reported.
        long left = now < deadline ? static_cast<long>(deadline - now) : 0;
        long code = 0;
        LONG_PTR first = 0, second = 0;
        HRESULT hr = mediaEvent_->GetEvent(&code, &first, &second, left);
        if (hr == E_ABORT) {
            if (left == 0) {
                return {kTimedOut, "the stream did not complete within " + std::to_string(timeoutMs) + " ms"};
            }
            // Wine's queue can answer "empty" at once, before the timeout, while its event handle is still set.
            Sleep(1);
            continue;
        }
        if (FAILED(hr)) return Failure(hr, "reading the graph's events");
        mediaEvent_->FreeEventParams(code, first, second);
        // Recorded before the switch, so the event that ends the wait appears in Events() as well.
        events_.push_back(code);
        // Holds an HRESULT for the completion and error events below, and is used only there; in
        // other events the parameter means something else.
        const HRESULT carried = static_cast<HRESULT>(first);
        switch (code) {
            case EC_COMPLETE:
                if (FAILED(carried)) return Failure(carried, "the stream completed with an error");
                return {};
            case EC_ERRORABORT:
            case EC_ERRORABORTEX:
            case EC_STREAM_ERROR_STOPPED:
                return Failure(carried, "the stream was aborted");
            case EC_USERABORT:
                return {E_ABORT, "the stream was aborted by the user"};
            // Other events do not end the wait; the loop goes on with the time that is left.
            default:
                break;
        }
    }
}

// The timeout applies to each of the two waits, so a call with 10000 can take about 20 seconds.
GraphStatus StreamGraph::RunToCompletion(DWORD timeoutMs) {
    GraphStatus status = Run(timeoutMs);
    if (!status.ok()) return status;
    return WaitForCompletion(timeoutMs);
}

GraphStatus StreamGraph::Seek(REFERENCE_TIME position) {
    if (!seeking_) return {E_UNEXPECTED, "the graph is not built"};
    // SetPositions takes a pointer it may write through, so it gets a local copy. The stop
    // position is null with NoPositioning and stays as it was.
    LONGLONG current = position;
    HRESULT hr = seeking_->SetPositions(&current, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    if (FAILED(hr)) return Failure(hr, "seeking to " + std::to_string(position));
    return {};
}

}  // namespace graph
