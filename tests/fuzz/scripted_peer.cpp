/*
 * Plays the far side of a filter's connections, with results, types, sizes and times drawn from
 * one shared Script over the fuzz input. A connection runs from ScriptedPin::ReceiveConnection
 * through GetAllocator and SetProperties to GetBuffer, whose samples come back through Receive. As
 * the objects share one read position, the order of calls and of reads within a call decides what
 * each byte means; moving a read changes how existing inputs play out. The allocator owns its
 * samples and must outlive their use, while enumerators delete themselves on their last Release.
 */
#include "fuzz/scripted_peer.h"

#include "framework/platform/task_memory.h"

#include <cstring>
#include <limits>

// ---- Script

HRESULT Script::Answer() {
    // The entries are weights: the pick is a byte modulo 17, so 0 to 3 give S_OK, 4 gives S_FALSE
    // and 16 reads a whole HRESULT from the input. S_OK comes first because a spent input reads as
    // zeros and so keeps succeeding.
    const HRESULT answers[] = {S_OK,
                               S_OK,
                               S_OK,
                               S_OK,
                               S_FALSE,
                               E_FAIL,
                               E_NOTIMPL,
                               E_POINTER,
                               E_OUTOFMEMORY,
                               E_UNEXPECTED,
                               E_INVALIDARG,
                               VFW_E_TYPE_NOT_ACCEPTED,
                               VFW_E_NO_ALLOCATOR,
                               VFW_E_NOT_CONNECTED,
                               VFW_E_NOT_COMMITTED,
                               VFW_E_WRONG_STATE};
    return input_.TakeOneOfOrAny(answers);
}

MediaType Script::Type() {
    const GUID majors[] = {MEDIATYPE_Video, MEDIATYPE_Video, GUID_NULL, MEDIATYPE_Audio};
    const GUID subtypes[] = {MEDIASUBTYPE_YUY2, MEDIASUBTYPE_RGB24, GUID_NULL, MEDIASUBTYPE_RGB32};
    const GUID formats[] = {FORMAT_VideoInfo, FORMAT_VideoInfo2, GUID_NULL};
    // 88 and 112 are the sizes of VIDEOINFOHEADER and VIDEOINFOHEADER2; 87 and 111 fall one byte
    // short of them. The length is chosen apart from the format type, so the two may disagree.
    const ULONG lengths[] = {88, 112, 0, 87, 111};
    const LONG dimensions[] = {
        4, 2, 6, 0, -2, 1, 3, 640, -480, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()};
    // With a spent input each choice below takes its first entry: YUY2 video, FORMAT_VideoInfo, 88
    // bytes, 4 by 4.
    AM_MEDIA_TYPE record = {};
    record.majortype = input_.TakeOneOfOrAny(majors);
    record.subtype = input_.TakeOneOfOrAny(subtypes);
    record.formattype = input_.TakeOneOfOrAny(formats);
    record.bFixedSizeSamples = input_.TakeBool();
    record.bTemporalCompression = input_.TakeBool();
    record.lSampleSize = input_.Take<std::uint16_t>();
    // The modulo leaves the listed lengths as they are and holds any other to 256 bytes: a raw 300
    // becomes 43.
    const ULONG length = input_.TakeOneOfOrAny(lengths) % 257;
    std::vector<BYTE> block(length);
    for (BYTE& byte : block) byte = 0;
    // The offset of biWidth: the BITMAPINFOHEADER lies 48 bytes into VIDEOINFOHEADER and 72 into
    // VIDEOINFOHEADER2, and biWidth follows its 4-byte size field. biHeight is the next 4 bytes.
    const std::size_t at = record.formattype == FORMAT_VideoInfo2 ? 76 : 52;
    for (std::size_t field = 0; field < 2; ++field) {
        const LONG value = input_.TakeOneOfOrAny(dimensions);
        // A field that would run past the block is left out, though its value has been read
        // already, so the length does not shift later choices. At offset 52 a block of 58 bytes
        // gets its width (ending at 56) but not its height (ending at 60).
        if (at + 4 * field + 4 <= length) std::memcpy(block.data() + at + 4 * field, &value, sizeof(value));
    }
    record.cbFormat = length;
    record.pbFormat = length > 0 ? block.data() : nullptr;
    return MediaType(record);
}

// The caller owns the record and its format block, and frees both as task memory.
AM_MEDIA_TYPE* Script::TaskType() {
    const MediaType type = Type();
    auto* record = static_cast<AM_MEDIA_TYPE*>(AllocateTaskMemory(sizeof(AM_MEDIA_TYPE)));
    if (record == nullptr) return nullptr;
    std::memset(record, 0, sizeof(*record));
    if (FAILED(CopyTypeRecord(record, &type))) {
        // Only the record itself is freed here, as the copy did not succeed.
        FreeTaskMemory(record);
        return nullptr;
    }
    return record;
}

ALLOCATOR_PROPERTIES Script::Properties() {
    const LONG values[] = {
        1, 2, 0, -1, 4096, 1 << 20, std::numeric_limits<LONG>::max(), std::numeric_limits<LONG>::min()};
    // The four fields are drawn independently, so contradictory sets such as no buffers of the
    // largest size do occur.
    ALLOCATOR_PROPERTIES properties;
    properties.cBuffers = input_.TakeOneOfOrAny(values);
    properties.cbBuffer = input_.TakeOneOfOrAny(values);
    properties.cbAlign = input_.TakeOneOfOrAny(values);
    properties.cbPrefix = input_.TakeOneOfOrAny(values);
    return properties;
}

LONG Script::Long() {
    const LONG values[] = {0, 1, -1, 4096, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()};
    return input_.TakeOneOfOrAny(values);
}

REFERENCE_TIME Script::Time() {
    // In units of 100 ns, 400000 is 40 ms.
    const REFERENCE_TIME values[] = {0, 400000, -1, std::numeric_limits<REFERENCE_TIME>::min(),
                                     std::numeric_limits<REFERENCE_TIME>::max()};
    return input_.TakeOneOfOrAny(values);
}

// ---- ScriptedSample

ScriptedSample::ScriptedSample(Script& script, std::size_t size)
    : script_(script), size_(size), buffer_(new BYTE[size == 0 ? 1 : size]) {
    // Gives the bytes a defined value before Receive reads them. A sample of size 0 still owns one
    // byte, which stays unset and lies outside what GetSize reports.
    std::memset(buffer_.get(), 0x80, size_);
}

void* ScriptedSample::Find(REFIID iid) {
    return iid == IID_IUnknown || iid == IID_IMediaSample ? static_cast<IMediaSample*>(this) : nullptr;
}

HRESULT ScriptedSample::GetPointer(BYTE** buffer) {
    if (buffer == nullptr) return E_POINTER;
    const HRESULT hr = script_.Answer();
    *buffer = FAILED(hr) ? nullptr : buffer_.get();
    return hr;
}

HRESULT ScriptedSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) {
    if (start == nullptr || stop == nullptr) return E_POINTER;
    const HRESULT hr = script_.Answer();
    // A failure leaves both outputs untouched. The two times are drawn separately, so the stop may
    // lie before the start.
    if (SUCCEEDED(hr)) {
        *start = script_.Time();
        *stop = script_.Time();
    }
    return hr;
}

HRESULT ScriptedSample::GetMediaTime(LONGLONG* start, LONGLONG* stop) {
    if (start == nullptr || stop == nullptr) return E_POINTER;
    const HRESULT hr = script_.Answer();
    if (SUCCEEDED(hr)) {
        *start = script_.Time();
        *stop = script_.Time();
    }
    return hr;
}

// Mostly no type of its own (S_FALSE); otherwise a format change in task memory, or a failure.
HRESULT ScriptedSample::GetMediaType(AM_MEDIA_TYPE** type) {
    if (type == nullptr) return E_POINTER;
    *type = nullptr;
    // 0 hands out a type, 1 fails, and 2 and 3 report no change. A spent input therefore offers a
    // type on each call.
    switch (script_.Input().TakeIndex(4)) {
        case 0: {
            *type = script_.TaskType();
            return *type != nullptr ? S_OK : E_OUTOFMEMORY;
        }
        case 1:
            return E_OUTOFMEMORY;
        default:
            return S_FALSE;
    }
}

// ---- ScriptedAllocator

void* ScriptedAllocator::Find(REFIID iid) {
    return iid == IID_IUnknown || iid == IID_IMemAllocator ? static_cast<IMemAllocator*>(this) : nullptr;
}

bool ScriptedAllocator::SamplesReturned() const {
    for (const auto& sample : samples_) {
        // The one reference left is the double's own; a higher count means a sample is still held.
        // With no samples made the answer is true.
        if (sample->References() != 1) return false;
    }
    return true;
}

// Grants what was asked, or anything else, with any result.
HRESULT ScriptedAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) {
    if (request == nullptr || actual == nullptr) return E_POINTER;
    const HRESULT hr = script_.Answer();
    *actual = script_.Input().TakeBool() ? *request : script_.Properties();
    // Kept as granted, even when negative or huge; MakeSample turns what it cannot use into 0.
    if (SUCCEEDED(hr)) bufferSize_ = actual->cbBuffer;
    return hr;
}

HRESULT ScriptedAllocator::GetProperties(ALLOCATOR_PROPERTIES* properties) {
    if (properties == nullptr) return E_POINTER;
    const HRESULT hr = script_.Answer();
    if (SUCCEEDED(hr)) *properties = script_.Properties();
    return hr;
}

ScriptedSample* ScriptedAllocator::MakeSample() {
    // Mostly the granted buffer size (within reason), else any small size.
    const std::size_t granted = bufferSize_ > 0 && bufferSize_ <= (1 << 20) ? static_cast<std::size_t>(bufferSize_) : 0;
    // Sizes not taken from the grant run from 0 to 4095: a raw 5000 becomes 904.
    const std::size_t size = script_.Input().TakeBool() ? granted : script_.Input().Take<std::uint16_t>() % 4096;
    // Samples are never reused or dropped before the allocator goes, so SamplesReturned can still
    // count references on each one.
    samples_.push_back(std::make_unique<ScriptedSample>(script_, size));
    return samples_.back().get();
}

HRESULT ScriptedAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME*, REFERENCE_TIME*, DWORD) {
    if (sample == nullptr) return E_POINTER;
    *sample = nullptr;
    const HRESULT hr = script_.Answer();
    // Without a sample to hand out, a success code such as S_FALSE would mislead the caller, so it
    // becomes E_FAIL.
    if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
    ScriptedSample* made = MakeSample();
    // This reference is the caller's: the count goes from 1 to 2, and the caller's Release brings
    // it back to 1.
    made->AddRef();
    *sample = made;
    return S_OK;
}

// ---- ScriptedTypeEnumerator

HRESULT ScriptedTypeEnumerator::QueryInterface(REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    if (iid != IID_IUnknown && iid != IID_IEnumMediaTypes) {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    *out = static_cast<IEnumMediaTypes*>(this);
    return S_OK;
}

ULONG ScriptedTypeEnumerator::Release() {
    // The count is kept in a local because the object may be gone by the time it is returned.
    const LONG left = --references_;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

// Up to the count asked, any types; S_OK or S_FALSE whatever the number written (when the caller can read that
// number), or a failure with nothing written.
HRESULT ScriptedTypeEnumerator::Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) {
    if (types == nullptr) return E_POINTER;
    if (fetched != nullptr) *fetched = 0;
    const HRESULT hr = script_.Answer();
    if (FAILED(hr)) return hr;
    // At most three types per call, whatever was asked: a count of 5 with 3 offered writes 3.
    const ULONG offered = script_.Input().TakeIndex(4);
    ULONG written = 0;
    for (; written < count && written < offered; ++written) {
        types[written] = script_.TaskType();
        // When memory runs out, the types already written still count and stay the caller's to
        // free.
        if (types[written] == nullptr) break;
    }
    if (fetched != nullptr) *fetched = written;
    // Without a count to write, the result is the only word on how many there are.
    if (fetched == nullptr) return written == count ? S_OK : S_FALSE;
    // The scripted result stands even if it disagrees with the number: S_OK with none written is
    // possible, so the caller has to go by the count.
    return hr;
}

HRESULT ScriptedTypeEnumerator::Clone(IEnumMediaTypes** enumerator) {
    if (enumerator == nullptr) return E_POINTER;
    const HRESULT hr = script_.Answer();
    *enumerator = hr == S_OK ? new ScriptedTypeEnumerator(script_) : nullptr;
    return hr == S_OK ? S_OK : (FAILED(hr) ? hr : E_FAIL);
}

// ---- ScriptedPin

void* ScriptedPin::Find(REFIID iid) {
    // The pointer leaves as void*, so each cast must pick the base the caller will use. IUnknown
    // goes through IPin each time, which keeps the object's COM identity the same.
    if (iid == IID_IUnknown || iid == IID_IPin) return static_cast<IPin*>(this);
    // Goes by the real direction_, not by what QueryDirection may have claimed.
    if (iid == IID_IMemInputPin && direction_ == PINDIR_INPUT) return static_cast<IMemInputPin*>(this);
    if (iid == IID_IQualityControl && direction_ == PINDIR_OUTPUT) return static_cast<IQualityControl*>(this);
    return nullptr;
}

HRESULT ScriptedPin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
    if (connector == nullptr || type == nullptr) return E_POINTER;
    const HRESULT hr = script_.Answer();
    // Only S_OK connects; S_FALSE is passed on with the old state kept. The connector stays
    // referenced until Disconnect or Forget, so one of them must run before its references are
    // counted.
    if (hr == S_OK) {
        connected_ = ComPtr<IPin>(connector);
        connectionType_ = *type;
    }
    return hr;
}

HRESULT ScriptedPin::Disconnect() {
    // Noted before the reset clears it. The pin lets go even when the scripted answer is a
    // failure.
    const bool was = static_cast<bool>(connected_);
    connected_.reset();
    const HRESULT hr = script_.Answer();
    return FAILED(hr) ? hr : (was ? S_OK : S_FALSE);
}

HRESULT ScriptedPin::ConnectedTo(IPin** pin) {
    if (pin == nullptr) return E_POINTER;
    *pin = ComPtr<IPin>(connected_).detach();
    // The caller gets a reference of its own, and connected_ keeps the pin's.
    return *pin != nullptr ? S_OK : VFW_E_NOT_CONNECTED;
}

HRESULT ScriptedPin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
    if (type == nullptr) return E_POINTER;
    return CopyTypeRecord(type, &connectionType_);
}

HRESULT ScriptedPin::QueryPinInfo(PIN_INFO* info) {
    if (info == nullptr) return E_POINTER;
    // Zeroing leaves pFilter null, so the caller has no filter reference to release.
    std::memset(info, 0, sizeof(*info));
    info->dir = direction_;
    return script_.Answer() == S_OK ? S_OK : E_NOTIMPL;
}

HRESULT ScriptedPin::QueryDirection(PIN_DIRECTION* direction) {
    if (direction == nullptr) return E_POINTER;
    // Now and then the wrong direction, as a peer that was handed to the wrong pin would say.
    *direction =
        script_.Input().TakeIndex(8) == 0 ? (direction_ == PINDIR_INPUT ? PINDIR_OUTPUT : PINDIR_INPUT) : direction_;
    return S_OK;
}

HRESULT ScriptedPin::EnumMediaTypes(IEnumMediaTypes** enumerator) {
    if (enumerator == nullptr) return E_POINTER;
    // Success codes other than S_OK come without an enumerator, so they are turned into E_FAIL
    // below.
    const HRESULT hr = script_.Answer();
    *enumerator = hr == S_OK ? new ScriptedTypeEnumerator(script_) : nullptr;
    return hr == S_OK ? S_OK : (FAILED(hr) ? hr : E_FAIL);
}

HRESULT ScriptedPin::GetAllocator(IMemAllocator** allocator) {
    if (allocator == nullptr) return E_POINTER;
    const HRESULT hr = script_.Answer();
    *allocator = hr == S_OK ? ComPtr<IMemAllocator>(&allocator_).detach() : nullptr;
    return hr == S_OK ? S_OK : (FAILED(hr) ? hr : VFW_E_NO_ALLOCATOR);
}

HRESULT ScriptedPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) {
    if (properties == nullptr) return E_POINTER;
    const HRESULT hr = script_.Answer();
    if (SUCCEEDED(hr)) *properties = script_.Properties();
    return hr;
}

HRESULT ScriptedPin::Receive(IMediaSample* sample) {
    if (sample == nullptr) return E_POINTER;
    // A renderer reads what it was given.
    BYTE* buffer = nullptr;
    if (SUCCEEDED(sample->GetPointer(&buffer)) && buffer != nullptr) {
        // Being volatile, the sum keeps the compiler from dropping the reads, so a sanitizer sees
        // each byte touched.
        volatile BYTE sink = 0;
        // The whole buffer is read, not GetActualDataLength, which for a ScriptedSample may be any
        // number.
        const LONG size = sample->GetSize();
        for (LONG i = 0; i < size; ++i) sink = sink + buffer[i];
    }
    return script_.Answer();
}
