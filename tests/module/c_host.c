/* A host written in C, as one that knows the filter only from its documented binary interface: its own
 * transcription of the records and method tables of IStampStyle and IClockSource, the module loaded by path and
 * the filter made through its class factory. Compiled as C, so nothing of the C++ header can help it. */
#include <windows.h>

#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include "c_host.h"

/* Seven 4-byte fields leave no padding, which gives the 28 bytes asserted below and lets
   CheckFilter compare two whole records with memcmp. */
typedef struct {
    DWORD boxColour;
    LONG boxPadding;
    DWORD outlineColour;
    LONG outlineWidth;
    DWORD shadowColour;
    LONG shadowOffsetX;
    LONG shadowOffsetY;
} HostTextStyle;

/* Two LONGs take 8 bytes and 64 two-byte characters take 128, so the record is 136 bytes with the
   format at offset 8. The format's terminator has to fit within the 64. */
typedef struct {
    LONG source;
    LONG utc;
    WCHAR format[64];
} HostClockSource;

/* These stop the build when a field is added, resized or moved, before a mismatched record could
   reach the module at run time. */
_Static_assert(sizeof(HostTextStyle) == 28, "the style record is 28 bytes");
_Static_assert(offsetof(HostTextStyle, outlineWidth) == 12 && offsetof(HostTextStyle, shadowOffsetY) == 24,
               "style fields");
_Static_assert(sizeof(HostClockSource) == 136 && offsetof(HostClockSource, format) == 8, "clock source fields");

typedef struct HostStampStyle HostStampStyle;
/* Calls go by slot position alone, so the order here is the contract: the three IUnknown methods,
   then SetStyle in slot 3 and GetStyle in slot 4. A swapped pair would still compile and would
   call the wrong method. C passes no hidden object pointer, so each method takes it as its first
   argument. */
typedef struct {
    HRESULT(STDMETHODCALLTYPE* QueryInterface)(HostStampStyle* self, REFIID iid, void** out);
    ULONG(STDMETHODCALLTYPE* AddRef)(HostStampStyle* self);
    ULONG(STDMETHODCALLTYPE* Release)(HostStampStyle* self);
    HRESULT(STDMETHODCALLTYPE* SetStyle)(HostStampStyle* self, LONG stamp, const HostTextStyle* style);
    HRESULT(STDMETHODCALLTYPE* GetStyle)(HostStampStyle* self, LONG stamp, HostTextStyle* style);
} HostStampStyleMethods;
/* An interface pointer leads to a pointer to the method table. That is all the host may assume
   about the object; it must not copy one or allocate one itself. */
struct HostStampStyle {
    const HostStampStyleMethods* methods;
};

typedef struct HostClockSourceInterface HostClockSourceInterface;
typedef struct {
    HRESULT(STDMETHODCALLTYPE* QueryInterface)(HostClockSourceInterface* self, REFIID iid, void** out);
    ULONG(STDMETHODCALLTYPE* AddRef)(HostClockSourceInterface* self);
    ULONG(STDMETHODCALLTYPE* Release)(HostClockSourceInterface* self);
    HRESULT(STDMETHODCALLTYPE* SetSource)(HostClockSourceInterface* self, const HostClockSource* source);
    HRESULT(STDMETHODCALLTYPE* GetSource)(HostClockSourceInterface* self, HostClockSource* source);
} HostClockSourceMethods;
struct HostClockSourceInterface {
    const HostClockSourceMethods* methods;
};

/* The first three slots of every interface. */
typedef struct HostUnknown HostUnknown;
typedef struct {
    HRESULT(STDMETHODCALLTYPE* QueryInterface)(HostUnknown* self, REFIID iid, void** out);
    ULONG(STDMETHODCALLTYPE* AddRef)(HostUnknown* self);
    ULONG(STDMETHODCALLTYPE* Release)(HostUnknown* self);
} HostUnknownMethods;
struct HostUnknown {
    const HostUnknownMethods* methods;
};

typedef struct HostFactory HostFactory;
typedef struct {
    HRESULT(STDMETHODCALLTYPE* QueryInterface)(HostFactory* self, REFIID iid, void** out);
    ULONG(STDMETHODCALLTYPE* AddRef)(HostFactory* self);
    ULONG(STDMETHODCALLTYPE* Release)(HostFactory* self);
    HRESULT(STDMETHODCALLTYPE* CreateInstance)(HostFactory* self, HostUnknown* outer, REFIID iid, void** out);
    HRESULT(STDMETHODCALLTYPE* LockServer)(HostFactory* self, BOOL lock);
} HostFactoryMethods;
struct HostFactory {
    const HostFactoryMethods* methods;
};

/* Identifiers are written out as values, so no C++ header or identifier library has a part in the
   match. A single wrong digit makes the class lookup or a QueryInterface call fail. */
static const GUID kFilterClass = {0x28B050BF, 0x57E1, 0x4510, {0xA1, 0x5E, 0x5A, 0x11, 0xD1, 0x1B, 0xFF, 0x64}};
static const GUID kStampStyle = {0x146C8AA0, 0xFB1F, 0x452A, {0xA1, 0x3F, 0x1F, 0x7D, 0xFE, 0xB6, 0x40, 0xE2}};
static const GUID kClockSource = {0x5A0C13B8, 0x9DF4, 0x4451, {0xA1, 0x02, 0xCA, 0xE0, 0xD4, 0xFA, 0x1F, 0xEC}};
static const GUID kUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
static const GUID kClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
static const GUID kBaseFilter = {0x56A86895, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};

typedef HRESULT(STDAPICALLTYPE* GetClassObjectEntry)(REFCLSID, REFIID, void**);
typedef HRESULT(STDAPICALLTYPE* CanUnloadEntry)(void);

/* A record between two guards, so that a write past its end shows. */
typedef struct {
    /* The record needs only 4-byte alignment, so no padding separates it from the guards: it
       starts at 16 and `after` starts at 152. A write just past the record therefore lands in a
       guard byte. */
    unsigned char before[16];
    HostClockSource record;
    unsigned char after[16];
} GuardedSource;

static int Guarded(const unsigned char* bytes) {
    int i;
    for (i = 0; i < 16; ++i) {
        if (bytes[i] != 0xA5) return 0;
    }
    return 1;
}

/* Needs `why` and `whySize` in the calling function and returns 0 from it at the first failure, so
   the later steps never run and the message is not overwritten. The do-while makes it a single
   statement that takes a semicolon. */
#define CHECK(condition, what)                                      \
    do {                                                            \
        if (!(condition)) {                                         \
            snprintf(why, whySize, "%s (line %d)", what, __LINE__); \
            return 0;                                               \
        }                                                           \
    } while (0)

/* The steps after the filter is made; every reference it takes is handed back on success. */
static int CheckFilter(HostUnknown* filter, CanUnloadEntry canUnload, char* why, size_t whySize) {
    HostStampStyle* style = NULL;
    HostClockSourceInterface* source = NULL;
    HostUnknown* identity = NULL;
    HostUnknown* baseFilter = NULL;
    /* The seven values all differ and one is negative, so swapped fields or a lost sign would show
       in the comparison. */
    const HostTextStyle set = {0x80112233, 7, 0xFF000000, 3, 0x40FFFFFF, -5, 6};
    HostTextStyle got;
    GuardedSource read;
    HostClockSource stream;

    /* The filter arrives with one reference and a successful QueryInterface adds another, so the
       count is 2 from here. */
    CHECK(filter->methods->QueryInterface(filter, &kStampStyle, (void**)&style) == S_OK, "IStampStyle");
    /* One count for the filter's own pointer, one for the style interface: they share the filter's. */
    CHECK(style->methods->AddRef(style) == 3, "AddRef counts the filter's references");
    CHECK(style->methods->Release(style) == 2, "Release counts the filter's references");

    /* Slot 3 sets, slot 4 gets, byte for byte. */
    CHECK(style->methods->SetStyle(style, 1, &set) == S_OK, "SetStyle on the clock");
    /* Cleared first, so that a GetStyle that succeeds without writing cannot pass on leftover
       stack bytes. */
    memset(&got, 0, sizeof(got));
    CHECK(style->methods->GetStyle(style, 1, &got) == S_OK, "GetStyle of the clock");
    CHECK(memcmp(&got, &set, sizeof(set)) == 0, "the style comes back as it was set");
    /* `got` still holds the clock's nonzero values from the last call, so the zeros must have been
       written by this one. They also show that setting stamp 1 left stamp 0 alone. */
    CHECK(style->methods->GetStyle(style, 0, &got) == S_OK && got.boxColour == 0 && got.outlineWidth == 0,
          "the caption's style is its own");
    CHECK(style->methods->SetStyle(style, 2, &set) == E_INVALIDARG, "an unknown stamp is refused");

    CHECK(style->methods->QueryInterface(style, &kClockSource, (void**)&source) == S_OK, "IClockSource");
    memset(&stream, 0, sizeof(stream));
    stream.source = 3;
    /* Any nonzero value counts as true; 5 goes in so that the check below can tell a normalised 1
       from a plain copy. */
    stream.utc = 5;
    wcscpy(stream.format, L"%h:%M:%S.%f");
    CHECK(source->methods->SetSource(source, &stream) == S_OK, "SetSource");
    /* Fills the guards and the record alike, so a field that GetSource leaves out reads back as
       0xA5 bytes and fails the comparison. */
    memset(&read, 0xA5, sizeof(read));
    CHECK(source->methods->GetSource(source, &read.record) == S_OK, "GetSource");
    CHECK(Guarded(read.before) && Guarded(read.after), "GetSource writes its 136 bytes only");
    CHECK(read.record.source == 3 && read.record.utc == 1 && wcscmp(read.record.format, L"%h:%M:%S.%f") == 0,
          "the source comes back with utc as 0 or 1");
    /* Only the format changes from the accepted call, so the refusal can come from nothing else. */
    wcscpy(stream.format, L"%q");
    CHECK(source->methods->SetSource(source, &stream) == E_INVALIDARG, "a bad format is refused");

    /* Both lead to the filter's identity and its other interfaces. */
    CHECK(source->methods->QueryInterface(source, &kUnknown, (void**)&identity) == S_OK && identity == filter,
          "IUnknown through IClockSource is the filter's");
    /* Given back at once, as is the base filter below: the countdown that follows relies on
       exactly three references being held, those of `filter`, `style` and `source`. */
    identity->methods->Release(identity);
    CHECK(style->methods->QueryInterface(style, &kBaseFilter, (void**)&baseFilter) == S_OK, "IBaseFilter");
    baseFilter->methods->Release(baseFilter);

    /* The filter lives as long as any of its interfaces. */
    CHECK(filter->methods->Release(filter) == 2, "the filter's own pointer goes");
    CHECK(style->methods->Release(style) == 1, "the style interface goes");
    /* RunCHost has already released the factory, so the clock source is the only reference this
       host still holds. */
    CHECK(canUnload() == S_FALSE, "the module stays while the clock source is held");
    CHECK(source->methods->GetSource(source, &read.record) == S_OK && read.record.source == 3,
          "the filter still answers through the last interface");
    CHECK(source->methods->Release(source) == 0, "the last reference destroys the filter");
    CHECK(canUnload() == S_OK, "nothing of the filter is left");
    return 1;
}

/* Runs in a fixed order: load, find the two exports, make the filter, release the factory, check,
   unload. Both `factory` and `filter` start as NULL, so the cleanup can tell what was made. */
int RunCHost(const wchar_t* modulePath, char* why, size_t whySize) {
    HMODULE module = LoadLibraryW(modulePath);
    GetClassObjectEntry getClassObject;
    CanUnloadEntry canUnload;
    HostFactory* factory = NULL;
    HostUnknown* filter = NULL;
    int passed;
    CHECK(module != NULL, "the module loads");
    getClassObject = (GetClassObjectEntry)(void*)GetProcAddress(module, "DllGetClassObject");
    canUnload = (CanUnloadEntry)(void*)GetProcAddress(module, "DllCanUnloadNow");
    /* The chain stops at the first failure, so a missing export is not called and a factory that
       was not made is not used. */
    passed = getClassObject != NULL && canUnload != NULL &&
             getClassObject(&kFilterClass, &kClassFactory, (void**)&factory) == S_OK &&
             factory->methods->CreateInstance(factory, NULL, &kUnknown, (void**)&filter) == S_OK;
    /* Released whether or not a filter was made, and before CheckFilter, whose canUnload checks
       are about the filter's references alone. */
    if (factory != NULL) factory->methods->Release(factory);
    if (!passed) {
        snprintf(why, whySize, "the module made no filter");
    } else {
        passed = CheckFilter(filter, canUnload, why, whySize);
    }
    /* Must come last, since the method tables and the code behind them lie in the module. */
    FreeLibrary(module);
    return passed;
}
