// Our declarations of the media streaming runtime (DirectShow) that the framework calls and implements:
// interfaces in the platform's method order, records in the platform's layout, GUIDs with the platform's values
// and the runtime's result and event codes. Nothing here comes from the toolchain's DirectShow headers, and a
// translation unit that includes this file must not include them too.
#pragma once

#include "framework/platform/platform.h"

using REFERENCE_TIME = LONGLONG;

// GUIDs have internal linkage: every translation unit has its own copy and they are compared by value, so they
// can never collide with a library's definition of the same name.
constexpr GUID MakeGuid(std::uint32_t d1, std::uint16_t d2, std::uint16_t d3, std::uint8_t b0, std::uint8_t b1,
                        std::uint8_t b2, std::uint8_t b3, std::uint8_t b4, std::uint8_t b5, std::uint8_t b6,
                        std::uint8_t b7) {
    // Being constexpr, the GUIDs are constants at compile time and don't depend on the order of
    // static initialisation.
    return GUID{d1, d2, d3, {b0, b1, b2, b3, b4, b5, b6, b7}};
}

// Interfaces, all of the 56a868xx family unless noted.
constexpr IID IID_IPin = MakeGuid(0x56a86891, 0x0ad4, 0x11ce, 0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70);
// Members of this family differ only in the first field, here 91 against 92 in its last byte, so a
// slip of one digit asks for another interface.
constexpr IID IID_IEnumPins = MakeGuid(0x56a86892, 0x0ad4, 0x11ce, 0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70);
// Not of the 56a868xx family: its first field and tail are both its own.
constexpr IID IID_IEnumMediaTypes =
    MakeGuid(0x89c31040, 0x846b, 0x11ce, 0x97, 0xd3, 0x00, 0xaa, 0x00, 0x55, 0x59, 0x5a);
constexpr IID IID_IBaseFilter = MakeGuid(0x56a86895, 0x0ad4, 0x11ce, 0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70);
constexpr IID IID_IReferenceClock =
    MakeGuid(0x56a86897, 0x0ad4, 0x11ce, 0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70);
constexpr IID IID_IMediaFilter = MakeGuid(0x56a86899, 0x0ad4, 0x11ce, 0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70);
constexpr IID IID_IMediaSample = MakeGuid(0x56a8689a, 0x0ad4, 0x11ce, 0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70);
constexpr IID IID_IMemAllocator = MakeGuid(0x56a8689c, 0x0ad4, 0x11ce, 0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70);
constexpr IID IID_IMemInputPin = MakeGuid(0x56a8689d, 0x0ad4, 0x11ce, 0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70);
constexpr IID IID_IFilterGraph = MakeGuid(0x56a8689f, 0x0ad4, 0x11ce, 0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70);
constexpr IID IID_IMediaEventSink =
    MakeGuid(0x56a868a2, 0x0ad4, 0x11ce, 0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70);
constexpr IID IID_IFilterMapper = MakeGuid(0x56a868a3, 0x0ad4, 0x11ce, 0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70);
constexpr IID IID_IQualityControl =
    MakeGuid(0x56a868a5, 0x0ad4, 0x11ce, 0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70);
constexpr IID IID_IGraphBuilder = MakeGuid(0x56a868a9, 0x0ad4, 0x11ce, 0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70);
constexpr IID IID_IMediaPosition = MakeGuid(0x56a868b2, 0x0ad4, 0x11ce, 0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70);
// The seeking interface, IFilterGraph2, ISeekingPassThru and IMediaSample2 share this second
// family and again differ only in the first field.
constexpr IID IID_IMediaSeeking = MakeGuid(0x36b73880, 0xc2c8, 0x11cf, 0x8b, 0x46, 0x00, 0x80, 0x5f, 0x6c, 0xef, 0x60);
constexpr IID IID_IFilterGraph2 = MakeGuid(0x36b73882, 0xc2c8, 0x11cf, 0x8b, 0x46, 0x00, 0x80, 0x5f, 0x6c, 0xef, 0x60);
constexpr IID IID_ISeekingPassThru =
    MakeGuid(0x36b73883, 0xc2c8, 0x11cf, 0x8b, 0x46, 0x00, 0x80, 0x5f, 0x6c, 0xef, 0x60);
constexpr IID IID_IMediaSample2 = MakeGuid(0x36b73884, 0xc2c8, 0x11cf, 0x8b, 0x46, 0x00, 0x80, 0x5f, 0x6c, 0xef, 0x60);
constexpr IID IID_IAMovieSetup = MakeGuid(0xa3d8cec0, 0x7e5a, 0x11cf, 0xbb, 0xc5, 0x00, 0x80, 0x5f, 0x6c, 0xef, 0x20);
constexpr IID IID_IFilterMapper2 = MakeGuid(0xb79bb0b0, 0x33c1, 0x11d1, 0xab, 0xe1, 0x00, 0xa0, 0xc9, 0x05, 0xf3, 0x75);

// Classes of the runtime that the system creates.
constexpr CLSID CLSID_MemoryAllocator =
    MakeGuid(0x1e651cc0, 0xb199, 0x11d0, 0x82, 0x12, 0x00, 0xc0, 0x4f, 0xc3, 0x2c, 0x45);
// The class whose object offers ISeekingPassThru. The CLSID goes to CoCreateInstance and the IID
// to the interface request, and the two are not interchangeable.
constexpr CLSID CLSID_SeekingPassThru =
    MakeGuid(0x060af76c, 0x68dd, 0x11d0, 0x8f, 0xc1, 0x00, 0xc0, 0x4f, 0xd9, 0x18, 0x9d);
constexpr CLSID CLSID_FilterMapper2 =
    MakeGuid(0xcda42200, 0xbd88, 0x11d0, 0xbd, 0x4e, 0x00, 0xa0, 0xc9, 0x11, 0xce, 0x86);
constexpr CLSID CLSID_FilterMapper =
    MakeGuid(0xe436ebb2, 0x524f, 0x11ce, 0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70);

// Media types and formats.
constexpr GUID MEDIATYPE_Video = MakeGuid(0x73646976, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71);
constexpr GUID MEDIATYPE_Audio = MakeGuid(0x73647561, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71);
constexpr GUID MEDIASUBTYPE_YUY2 = MakeGuid(0x32595559, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71);
constexpr GUID MEDIASUBTYPE_RGB24 =
    MakeGuid(0xe436eb7d, 0x524f, 0x11ce, 0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70);
// Also 32 bits a pixel, like MEDIASUBTYPE_ARGB32, but the fourth byte has no meaning here, while
// there it is alpha. Comparing bit counts alone can't tell the two apart.
constexpr GUID MEDIASUBTYPE_RGB32 =
    MakeGuid(0xe436eb7e, 0x524f, 0x11ce, 0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70);
constexpr GUID MEDIASUBTYPE_ARGB32 =
    MakeGuid(0x773c9ac0, 0x3274, 0x11d0, 0xb7, 0x24, 0x00, 0xaa, 0x00, 0x6c, 0x1a, 0x01);
// The YUV subtypes are their FOURCC in the first field of the common video GUID.
constexpr GUID MEDIASUBTYPE_UYVY = MakeGuid(0x59565955, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71);
// The FOURCC is read from the low byte up: 0x3231564e is 4e 56 31 32 in memory, which spells
// "NV12".
constexpr GUID MEDIASUBTYPE_NV12 = MakeGuid(0x3231564e, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71);
constexpr GUID MEDIASUBTYPE_I420 = MakeGuid(0x30323449, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71);
// The same planar layout as MEDIASUBTYPE_I420 under another FOURCC, so code that takes one can
// treat the other alike.
constexpr GUID MEDIASUBTYPE_IYUV = MakeGuid(0x56555949, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71);
// Planar 4:2:0 like I420, but with the V plane before the U plane. Handling it as I420 swaps the
// two colour planes.
constexpr GUID MEDIASUBTYPE_YV12 = MakeGuid(0x32315659, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71);
// Says that a media type's format block is a VIDEOINFOHEADER. FORMAT_VideoInfo2 says
// VIDEOINFOHEADER2, whose bitmap header lies 24 bytes further on.
constexpr GUID FORMAT_VideoInfo = MakeGuid(0x05589f80, 0xc356, 0x11ce, 0xbf, 0x01, 0x00, 0xaa, 0x00, 0x55, 0x59, 0x5a);
constexpr GUID FORMAT_VideoInfo2 = MakeGuid(0xf72a76a0, 0xeb0a, 0x11d0, 0xac, 0xe4, 0x00, 0x00, 0xc0, 0xcc, 0x16, 0xba);

// The runtime's result codes (its "VFW" facility) that the framework returns or tests for.
constexpr HRESULT MakeStreamingResult(std::uint32_t value) { return static_cast<HRESULT>(value); }
// The top bit makes the value negative as a 32-bit HRESULT, which is what FAILED tests.
constexpr HRESULT VFW_E_INVALIDMEDIATYPE = MakeStreamingResult(0x80040200);
// Returned by an enumerator when the list it walks has changed since it was made; the caller
// resets it and starts again.
constexpr HRESULT VFW_E_ENUM_OUT_OF_SYNC = MakeStreamingResult(0x80040203);
constexpr HRESULT VFW_E_ALREADY_CONNECTED = MakeStreamingResult(0x80040204);
constexpr HRESULT VFW_E_NO_ACCEPTABLE_TYPES = MakeStreamingResult(0x80040207);
constexpr HRESULT VFW_E_INVALID_DIRECTION = MakeStreamingResult(0x80040208);
constexpr HRESULT VFW_E_NOT_CONNECTED = MakeStreamingResult(0x80040209);
constexpr HRESULT VFW_E_NO_ALLOCATOR = MakeStreamingResult(0x8004020A);
constexpr HRESULT VFW_E_RUNTIME_ERROR = MakeStreamingResult(0x8004020B);
constexpr HRESULT VFW_E_NO_CLOCK = MakeStreamingResult(0x80040213);
constexpr HRESULT VFW_E_NOT_FOUND = MakeStreamingResult(0x80040216);
constexpr HRESULT VFW_E_NOT_STOPPED = MakeStreamingResult(0x80040224);
constexpr HRESULT VFW_E_WRONG_STATE = MakeStreamingResult(0x80040227);
constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = MakeStreamingResult(0x8004022A);
constexpr HRESULT VFW_E_CIRCULAR_GRAPH = MakeStreamingResult(0x80040231);
constexpr HRESULT VFW_E_NOT_IN_GRAPH = MakeStreamingResult(0x8004025F);
// A success code: 0x00040103 has the top bit clear, so SUCCEEDED is true for it. Code that must
// notice the end of a list has to compare with this value.
constexpr HRESULT VFW_S_NO_MORE_ITEMS = MakeStreamingResult(0x00040103);
// What an allocator gives for a buffer request while it is decommitted, which is how a streaming
// thread learns that it should stop.
constexpr HRESULT VFW_E_NOT_COMMITTED = MakeStreamingResult(0x80040211);

// Graph events.
constexpr LONG EC_COMPLETE = 0x01;
// Its first parameter carries the HRESULT of the error that stopped the stream.
constexpr LONG EC_ERRORABORT = 0x03;
constexpr LONG EC_QUALITY_CHANGE = 0x0B;

// Filters registered with this merit or a lower one are passed over when the graph picks filters
// by itself; they can still be created by CLSID.
constexpr DWORD MERIT_DO_NOT_USE = 0x00200000;
// A flag for IMemAllocator::GetBuffer.
constexpr DWORD AM_GBF_PREVFRAMESKIPPED = 1;

// Bits to be combined in AM_SAMPLE2_PROPERTIES::dwSampleFlags. A sample with both times set
// carries 0x10 | 0x100 = 0x110. The stop flag does not follow the start flag directly, so the
// values can't be derived by shifting from one to the next.
enum AM_SAMPLE_PROPERTY_FLAGS : DWORD {
    AM_SAMPLE_SPLICEPOINT = 0x1,
    AM_SAMPLE_PREROLL = 0x2,
    AM_SAMPLE_DATADISCONTINUITY = 0x4,
    // Tells the receiver to look at pMediaType: the format changes with this sample.
    AM_SAMPLE_TYPECHANGED = 0x8,
    // tStart has a meaning only with this bit, and tStop only with AM_SAMPLE_STOPVALID.
    AM_SAMPLE_TIMEVALID = 0x10,
    AM_SAMPLE_STOPVALID = 0x100,
};
// The dwStreamId of ordinary media data.
constexpr DWORD AM_STREAM_MEDIA = 0;

// The fixed underlying type keeps this and the following enums at 4 bytes, as the records and
// method signatures that hold them need.
enum PIN_DIRECTION : std::int32_t { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };
// A filter passes through paused on its way between stopped and running, in both directions.
enum FILTER_STATE : std::int32_t { State_Stopped = 0, State_Paused = 1, State_Running = 2 };
enum QualityMessageType : std::int32_t { Famine = 0, Flood = 1 };

// Describes a stream's format. formattype says how to read the block at pbFormat, so check it, a
// non-null pointer and cbFormat before casting: a VIDEOINFOHEADER needs at least 88 bytes. The
// record owns the block, allocated as task memory, and a reference on pUnk when that is set. Plain
// assignment copies just the pointers; a real copy needs its own block and its own reference.
struct AM_MEDIA_TYPE {
    GUID majortype;
    GUID subtype;
    BOOL bFixedSizeSamples;
    BOOL bTemporalCompression;
    ULONG lSampleSize;
    GUID formattype;
    IUnknown* pUnk;
    ULONG cbFormat;
    BYTE* pbFormat;
};

// Used both for what is asked of an allocator and for what it grants, and the two may differ.
// cbBuffer is the usable size of one buffer; the cbPrefix bytes lie in front of it and are not
// part of it.
struct ALLOCATOR_PROPERTIES {
    LONG cBuffers;
    LONG cbBuffer;
    LONG cbAlign;
    LONG cbPrefix;
};

// The whole state of a sample in one block, exchanged through IMediaSample2. cbData holds the
// block's own size, so that the two sides can agree on how much of it is present.
struct AM_SAMPLE2_PROPERTIES {
    DWORD cbData;
    DWORD dwTypeSpecificFlags;
    DWORD dwSampleFlags;
    LONG lActual;
    REFERENCE_TIME tStart;
    REFERENCE_TIME tStop;
    DWORD dwStreamId;
    AM_MEDIA_TYPE* pMediaType;
    BYTE* pbBuffer;
    LONG cbBuffer;
};

// A quality report from a renderer. Proportion is in thousandths of the present rate: 1000 asks
// for no change, 800 for a fifth less. Late and TimeStamp are in units of 100 nanoseconds.
struct Quality {
    QualityMessageType Type;
    LONG Proportion;
    REFERENCE_TIME Late;
    REFERENCE_TIME TimeStamp;
};

// Declared ahead because the info records below hold pointers to these interfaces.
struct IBaseFilter;
struct IFilterGraph;

// The filter pointer handed out here carries a reference that the caller must release. The name is
// a fixed array, so 127 characters and the terminator are the limit, and longer names have to be
// cut.
struct PIN_INFO {
    IBaseFilter* pFilter;
    PIN_DIRECTION dir;
    char16_t achName[128];
};

// pGraph is null when the filter is in no graph; otherwise the caller has a reference to release.
struct FILTER_INFO {
    char16_t achName[128];
    IFilterGraph* pGraph;
};

// AvgTimePerFrame is in 100-nanosecond units: 25 frames a second is 10,000,000 / 25 = 400,000.
// Colour masks or a palette can follow the record in the format block, so cbFormat may be larger
// than this struct.
struct VIDEOINFOHEADER {
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate;
    DWORD dwBitErrorRate;
    REFERENCE_TIME AvgTimePerFrame;
    BITMAPINFOHEADER bmiHeader;
};

// The first five fields match VIDEOINFOHEADER. The six DWORDs after them move bmiHeader from
// offset 48 to 72, so the two records can't be read through one pointer type.
struct VIDEOINFOHEADER2 {
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate;
    DWORD dwBitErrorRate;
    REFERENCE_TIME AvgTimePerFrame;
    DWORD dwInterlaceFlags;
    DWORD dwCopyProtectFlags;
    DWORD dwPictAspectRatioX;
    DWORD dwPictAspectRatioY;
    DWORD dwControlFlags;
    DWORD dwReserved2;
    BITMAPINFOHEADER bmiHeader;
};

// Filter mapper records, as IFilterMapper2::RegisterFilter reads them.
struct REGPINTYPES {
    // Pointers, not GUIDs, so the constants they refer to must live until the registration call
    // returns.
    const CLSID* clsMajorType;
    const CLSID* clsMinorType;
};

// One pin of a filter as registered. lpMediaType points to nMediaTypes entries and is borrowed,
// like the names.
struct REGFILTERPINS {
    const char16_t* strName;
    BOOL bRendered;
    BOOL bOutput;
    BOOL bZero;
    BOOL bMany;
    const CLSID* clsConnectsToFilter;
    const char16_t* strConnectsToPin;
    UINT nMediaTypes;
    const REGPINTYPES* lpMediaType;
};

// The pin list in this form belongs to version 1 of the record; dwVersion tells the mapper how to
// read what follows dwMerit.
struct REGFILTER2 {
    DWORD dwVersion;
    DWORD dwMerit;
    ULONG cPins;
    const REGFILTERPINS* rgPins;
};

// The layouts that bind: these records cross into the runtime as they are, so each architecture's sizes and
// offsets are pinned to the platform's. The host build, 64-bit with the platform's 32-bit LONG and HRESULT, has
// the x64 layouts as well: a type of the wrong width there would be one on Windows too.
#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(AM_MEDIA_TYPE) == 72);
// Fifteen 4-byte words would be too many here: four DWORD-sized fields take 16 bytes, the two
// times 16, the stream id, two pointers and cbBuffer 4 each, 48 in total.
static_assert(sizeof(AM_SAMPLE2_PROPERTIES) == 48);
static_assert(offsetof(AM_SAMPLE2_PROPERTIES, pMediaType) == 36);
static_assert(sizeof(PIN_INFO) == 264);
static_assert(sizeof(FILTER_INFO) == 260);
static_assert(sizeof(REGFILTERPINS) == 36);
static_assert(sizeof(REGFILTER2) == 16);
#elif defined(__x86_64__)
// The fields before pUnk take 60 bytes, padded to 64; pUnk ends at 72, cbFormat with its padding
// at 80 and pbFormat at 88.
static_assert(sizeof(AM_MEDIA_TYPE) == 88);
static_assert(sizeof(AM_SAMPLE2_PROPERTIES) == 64);
// The stream id ends at 36, and the 8-byte alignment of the pointer moves it to 40. With 4-byte
// pointers it stays at 36.
static_assert(offsetof(AM_SAMPLE2_PROPERTIES, pMediaType) == 40);
// 8 + 4 + 256 = 268 bytes, rounded up to 272 for the pointer's alignment. A 4-byte character type
// would make the name 512 bytes and fail here.
static_assert(sizeof(PIN_INFO) == 272);
static_assert(sizeof(FILTER_INFO) == 264);
static_assert(sizeof(REGFILTERPINS) == 56);
static_assert(sizeof(REGFILTER2) == 24);
#endif
// These records hold no pointers, so one set of numbers serves both architectures.
static_assert(sizeof(ALLOCATOR_PROPERTIES) == 16);
static_assert(sizeof(Quality) == 24);
static_assert(sizeof(VIDEOINFOHEADER) == 88);
// The width is at 48 + 4 = 52, and in the second record at 72 + 4 = 76.
static_assert(offsetof(VIDEOINFOHEADER, bmiHeader) + offsetof(BITMAPINFOHEADER, biWidth) == 52);
static_assert(sizeof(VIDEOINFOHEADER2) == 112);
static_assert(offsetof(VIDEOINFOHEADER2, bmiHeader) + offsetof(BITMAPINFOHEADER, biWidth) == 76);

// The interfaces name each other in their signatures, so they are declared before the first
// definition.
struct IPin;
struct IEnumPins;
struct IEnumMediaTypes;
struct IMemAllocator;
struct IMediaSample;
struct IReferenceClock;
// This type and the two below are used through pointers alone and stay incomplete here.
struct IEnumFilters;
struct IEnumRegFilters;
struct REGPINMEDIUM;

// The order of methods is the binary contract: IUnknown takes the first three slots, so Connect is
// the fourth. Adding, removing or reordering a method, or adding a virtual destructor, would send
// calls to the wrong slot. The same holds for the interfaces below, and objects are let go through
// Release, not delete.
struct IPin : IUnknown {
    // Called on the output pin, which then calls ReceiveConnection on the input pin. A null type
    // leaves the choice to the two pins.
    virtual HRESULT STDMETHODCALLTYPE Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT STDMETHODCALLTYPE Disconnect() = 0;
    // The pin comes with a reference for the caller to release.
    virtual HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pin) = 0;
    // Fills the caller's record with a copy, whose format block the caller must free.
    virtual HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* info) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* direction) = 0;
    // The text is task memory that the caller frees. IBaseFilter::FindPin takes the same id back
    // to the pin.
    virtual HRESULT STDMETHODCALLTYPE QueryId(char16_t** id) = 0;
    // A refusal may be S_FALSE, which passes SUCCEEDED, so compare the result with S_OK.
    virtual HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** enumerator) = 0;
    // E_NOTIMPL is a meaningful answer: each input pin is taken to feed each output pin. Otherwise
    // count is the array's capacity on entry and the number of pins on return.
    virtual HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin** pins, ULONG* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE EndOfStream() = 0;
    // From here until EndFlush the pin refuses samples, and a thread blocked in delivery has to be
    // let go. The call travels downstream ahead of queued data.
    virtual HRESULT STDMETHODCALLTYPE BeginFlush() = 0;
    virtual HRESULT STDMETHODCALLTYPE EndFlush() = 0;
    virtual HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) = 0;
};

struct IEnumPins : IUnknown {
    // S_FALSE means fewer than count were delivered, so a loop should test for S_OK. Delivered
    // pins carry references. A null fetched is acceptable only when count is 1.
    virtual HRESULT STDMETHODCALLTYPE Next(ULONG count, IPin** pins, ULONG* fetched) = 0;
    virtual HRESULT STDMETHODCALLTYPE Skip(ULONG count) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
    virtual HRESULT STDMETHODCALLTYPE Clone(IEnumPins** enumerator) = 0;
};

struct IEnumMediaTypes : IUnknown {
    // Each record returned is task memory of its own, with its own format block; the caller frees
    // the block first and then the record.
    virtual HRESULT STDMETHODCALLTYPE Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) = 0;
    virtual HRESULT STDMETHODCALLTYPE Skip(ULONG count) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
    virtual HRESULT STDMETHODCALLTYPE Clone(IEnumMediaTypes** enumerator) = 0;
};

struct IMediaSample : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetPointer(BYTE** buffer) = 0;
    // Returns a size directly, not an HRESULT, as GetActualDataLength does. This is the buffer's
    // capacity; the other is how much of it is filled.
    virtual LONG STDMETHODCALLTYPE GetSize() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) = 0;
    // Null pointers clear the times. The values are stream times, relative to the start given to
    // Run.
    virtual HRESULT STDMETHODCALLTYPE SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) = 0;
    // Answers with S_OK for yes and S_FALSE for no, as do IsPreroll and IsDiscontinuity, so
    // SUCCEEDED is true either way.
    virtual HRESULT STDMETHODCALLTYPE IsSyncPoint() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSyncPoint(BOOL isSyncPoint) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsPreroll() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPreroll(BOOL isPreroll) = 0;
    virtual LONG STDMETHODCALLTYPE GetActualDataLength() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetActualDataLength(LONG length) = 0;
    // S_FALSE with a null type means that the format has not changed. Otherwise the caller gets a
    // copy to free.
    virtual HRESULT STDMETHODCALLTYPE GetMediaType(AM_MEDIA_TYPE** type) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetMediaType(AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsDiscontinuity() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDiscontinuity(BOOL isDiscontinuity) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMediaTime(LONGLONG* start, LONGLONG* stop) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetMediaTime(LONGLONG* start, LONGLONG* stop) = 0;
};

// Adds its methods after those of IMediaSample, so a pointer to it also serves where the older
// interface is expected.
struct IMediaSample2 : IMediaSample {
    // The byte block is an AM_SAMPLE2_PROPERTIES or the leading part of one, and size says how
    // many bytes of it the caller has.
    virtual HRESULT STDMETHODCALLTYPE GetProperties(DWORD size, BYTE* properties) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetProperties(DWORD size, const BYTE* properties) = 0;
};

// The order of use is SetProperties, Commit, GetBuffer, Decommit. Properties can't be changed
// while the allocator is committed or has buffers outstanding.
struct IMemAllocator : IUnknown {
    // The allocator may grant other values than those requested, so the caller must check actual.
    virtual HRESULT STDMETHODCALLTYPE SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetProperties(ALLOCATOR_PROPERTIES* properties) = 0;
    virtual HRESULT STDMETHODCALLTYPE Commit() = 0;
    // Also releases threads waiting in GetBuffer, which then get an error. Memory can be freed
    // only when outstanding samples have come back.
    virtual HRESULT STDMETHODCALLTYPE Decommit() = 0;
    // Waits for a free buffer by default, so a sample that is held too long downstream stalls the
    // thread that fills it.
    virtual HRESULT STDMETHODCALLTYPE GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                                DWORD flags) = 0;
    // Called by the sample when its last reference goes; users of a sample call Release on it
    // instead.
    virtual HRESULT STDMETHODCALLTYPE ReleaseBuffer(IMediaSample* sample) = 0;
};

struct IMemInputPin : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** allocator) = 0;
    // Tells the input pin which allocator was settled on. With readOnly set, the pin must not
    // change the samples' contents in place.
    virtual HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) = 0;
    // A receiver that keeps the sample after returning must add its own reference.
    virtual HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) = 0;
    // processed tells how many samples were taken before a failure, which can be fewer than count.
    virtual HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReceiveCanBlock() = 0;
};

struct IReferenceClock : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* time) = 0;
    // The event is set once when the clock reaches baseTime + streamTime: 10,000,000 + 5,000,000
    // is 1.5 seconds on the clock. The handle travels as a pointer-sized integer, so a DWORD would
    // cut it on 64-bit.
    virtual HRESULT STDMETHODCALLTYPE AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, DWORD_PTR event,
                                                 DWORD_PTR* cookie) = 0;
    virtual HRESULT STDMETHODCALLTYPE AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME periodTime,
                                                     DWORD_PTR semaphore, DWORD_PTR* cookie) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unadvise(DWORD_PTR cookie) = 0;
};

// Derives from IPersist, so GetClassID comes before Stop in the method order.
struct IMediaFilter : IPersist {
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
    virtual HRESULT STDMETHODCALLTYPE Pause() = 0;
    // start is the clock time at which stream time is zero. A sample stamped 400,000 is therefore
    // due at start + 400,000.
    virtual HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) = 0;
    // A state change can finish after Pause or Stop has returned, so this waits up to timeoutMs
    // for it.
    virtual HRESULT STDMETHODCALLTYPE GetState(DWORD timeoutMs, FILTER_STATE* state) = 0;
    // A null clock is valid and means that samples are handled without waiting for their times.
    virtual HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* clock) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** clock) = 0;
};

struct IBaseFilter : IMediaFilter {
    virtual HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** enumerator) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindPin(const char16_t* id, IPin** pin) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* info) = 0;
    // A null graph means the filter is leaving. The filter keeps the graph pointer without a
    // reference, since the graph holds one on the filter and a second would keep both alive for
    // good.
    virtual HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* graph, const char16_t* name) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryVendorInfo(char16_t** vendorInfo) = 0;
};

struct IFilterGraph : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE AddFilter(IBaseFilter* filter, const char16_t* name) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveFilter(IBaseFilter* filter) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumFilters(IEnumFilters** enumerator) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindFilterByName(const char16_t* name, IBaseFilter** filter) = 0;
    // Connects the two pins as they are or fails, whereas IGraphBuilder::Connect may put other
    // filters between them.
    virtual HRESULT STDMETHODCALLTYPE ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reconnect(IPin* pin) = 0;
    virtual HRESULT STDMETHODCALLTYPE Disconnect(IPin* pin) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDefaultSyncSource() = 0;
};

struct IGraphBuilder : IFilterGraph {
    virtual HRESULT STDMETHODCALLTYPE Connect(IPin* out, IPin* in) = 0;
    virtual HRESULT STDMETHODCALLTYPE Render(IPin* out) = 0;
    virtual HRESULT STDMETHODCALLTYPE RenderFile(const char16_t* file, const char16_t* playList) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddSourceFilter(const char16_t* file, const char16_t* filterName,
                                                      IBaseFilter** filter) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetLogFile(DWORD_PTR file) = 0;
    virtual HRESULT STDMETHODCALLTYPE Abort() = 0;
    virtual HRESULT STDMETHODCALLTYPE ShouldOperationContinue() = 0;
};

// Its methods follow those of IGraphBuilder, which follow those of IFilterGraph, so a change to
// either base moves the slots here.
struct IFilterGraph2 : IGraphBuilder {
    virtual HRESULT STDMETHODCALLTYPE AddSourceFilterForMoniker(IMoniker* moniker, IBindCtx* context,
                                                                const char16_t* filterName, IBaseFilter** filter) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReconnectEx(IPin* pin, const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT STDMETHODCALLTYPE RenderEx(IPin* out, DWORD flags, DWORD* context) = 0;
};

struct IMediaEventSink : IUnknown {
    // The parameters are pointer-sized because some events pass pointers in them. Their meaning
    // depends on the code.
    virtual HRESULT STDMETHODCALLTYPE Notify(LONG code, LONG_PTR param1, LONG_PTR param2) = 0;
};

struct IQualityControl : IUnknown {
    // The record is passed by value, so its size and layout are part of the call itself.
    virtual HRESULT STDMETHODCALLTYPE Notify(IBaseFilter* sender, Quality quality) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSink(IQualityControl* sink) = 0;
};

struct ISeekingPassThru : IUnknown {
    // pin is the filter's input pin, through which seeking requests go upstream. Call this once,
    // before the object is asked to seek.
    virtual HRESULT STDMETHODCALLTYPE Init(BOOL supportRendering, IPin* pin) = 0;
};

struct IAMovieSetup : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Register() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unregister() = 0;
};

// CLSIDs are passed by value here, while IFilterMapper2 takes references or pointers, so the two
// declarations can't be modelled on each other. A filter is registered before its pins, and a pin
// before its types.
struct IFilterMapper : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE RegisterFilter(CLSID classId, const char16_t* name, DWORD merit) = 0;
    virtual HRESULT STDMETHODCALLTYPE RegisterFilterInstance(CLSID classId, const char16_t* name,
                                                             CLSID* instanceId) = 0;
    virtual HRESULT STDMETHODCALLTYPE RegisterPin(CLSID filter, const char16_t* name, BOOL rendered, BOOL output,
                                                  BOOL zero, BOOL many, CLSID connectsToFilter,
                                                  const char16_t* connectsToPin) = 0;
    virtual HRESULT STDMETHODCALLTYPE RegisterPinType(CLSID filter, const char16_t* pinName, CLSID majorType,
                                                      CLSID subType) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnregisterFilter(CLSID filter) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnregisterFilterInstance(CLSID instanceId) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnregisterPin(CLSID filter, const char16_t* name) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumMatchingFilters(IEnumRegFilters** enumerator, DWORD merit, BOOL inputNeeded,
                                                          CLSID inMajor, CLSID inSub, BOOL render, BOOL outputNeeded,
                                                          CLSID outMajor, CLSID outSub) = 0;
};

// Not derived from IFilterMapper: UnregisterFilter and RegisterFilter share names with it but take
// other arguments, so a pointer to one can't stand for the other.
struct IFilterMapper2 : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CreateCategory(REFCLSID category, DWORD merit, const char16_t* description) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnregisterFilter(const CLSID* category, const char16_t* instance,
                                                       REFCLSID filter) = 0;
    // Takes the pins and types in one REGFILTER2 instead of a call for each. A null category
    // selects the default one for filters, and moniker may be null when the caller has no use for
    // it.
    virtual HRESULT STDMETHODCALLTYPE RegisterFilter(REFCLSID filter, const char16_t* name, IMoniker** moniker,
                                                     const CLSID* category, const char16_t* instance,
                                                     const REGFILTER2* registration) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumMatchingFilters(IEnumMoniker** enumerator, DWORD flags, BOOL exactMatch,
                                                          DWORD merit, BOOL inputNeeded, DWORD inputTypeCount,
                                                          const GUID* inputTypes, const REGPINMEDIUM* inputMedium,
                                                          const CLSID* inputCategory, BOOL render, BOOL outputNeeded,
                                                          DWORD outputTypeCount, const GUID* outputTypes,
                                                          const REGPINMEDIUM* outputMedium,
                                                          const CLSID* outputCategory) = 0;
};
