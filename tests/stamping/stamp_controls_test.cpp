// The control interfaces as a host sees them: through the filter (and an owner that can go without stamps),
// with the host's texts and bool arguments as they travel, their answers to null pointers, and the reference
// counts they share with the filter or its aggregating outer object.
#include "stamps/stamp_controls.h"

#include "support/drawing_test_support.h"
#include "tessmark_filter_fixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using StampControlsTest = DrawingTest;

// The filter with all three interfaces asked for.
struct FilterWithStamps {
    // Declared first because the three queries below read it and members are initialised in
    // declaration order. Asking for an interface also puts a stamp of its kind into the filter,
    // which the tests rely on when they use CurrentTextStamp() and its siblings without a null
    // check.
    MadeFilter made = MakeTessmarkFilter();
    ComPtr<ITextStamp> text = Query<ITextStamp>(made.filter.get(), IID_ITextStamp);
    ComPtr<IDotStamp> dot = Query<IDotStamp>(made.filter.get(), IID_IDotStamp);
    ComPtr<IClockStamp> clock = Query<IClockStamp>(made.filter.get(), IID_IClockStamp);
};

// An owner of stamps that the test can take away, which the filter itself never does while a host holds an
// interface. It is never counted: the interfaces are only called, never AddRef'd.
class StampHolder final : public ComObject, public StampOwner {
public:
    // There is no outer object, hence the nullptr. Each control gets this twice, once as the
    // object it belongs to and once as the owner it asks for its stamp. lock_ is declared after
    // the controls and so is constructed after them: a control's constructor must not take the
    // stamp lock.
    StampHolder() : ComObject(nullptr), text(this, this), dot(this, this), clock(this, this) {}

    SectionLock* StampLock() override { return &lock_; }
    // The answer is null for as long as the pointer is empty. The tests here fill none of the
    // three, so the holder stands for an owner whose stamps are gone.
    TextStamp* CurrentTextStamp() override { return textStamp.get(); }
    DotStamp* CurrentDotStamp() override { return dotStamp.get(); }
    ClockStamp* CurrentClockStamp() override { return clockStamp.get(); }
    KeptStampSettings& KeptSettings() override { return kept; }

    KeptStampSettings kept;
    std::unique_ptr<TextStamp> textStamp;
    std::unique_ptr<DotStamp> dotStamp;
    std::unique_ptr<ClockStamp> clockStamp;
    TextStampControl text;
    DotStampControl dot;
    ClockStampControl clock;

private:
    SectionLock lock_;
};

// Out values that a call must leave alone.
struct Outputs {
    // The fill covers the whole object, padding included, so that two fresh Outputs are equal byte
    // for byte and memcmp can compare them.
    Outputs() { std::memset(this, 0xA5, sizeof(*this)); }
    // Compares with a newly filled object rather than member by member, because a bool that holds
    // 0xA5 has no valid value to read. A call that wrote even one byte other than 0xA5 shows up.
    bool Untouched() const {
        Outputs fresh;
        return std::memcmp(this, &fresh, sizeof(*this)) == 0;
    }
    bool enabled;
    LONG on, off;
    StampPosition position;
    DotAppearance appearance;
    StampFontInfo font;
    TessmarkChar buffer[kStampTextCapacity];
};

// One row of a table of calls. The function is given all three interfaces and uses the one its
// name starts with, so a single loop can run methods of different interfaces; the name goes into
// the failure message.
struct Call {
    const char* name;
    std::function<HRESULT(ITextStamp*, IDotStamp*, IClockStamp*, Outputs&)> call;
};

// Every method, with arguments it would take.
std::vector<Call> EveryMethod() {
    // The arguments are static so that the lambdas below can name them without capturing, and so
    // that they still exist when the calls run, after this function has returned.
    static const StampPosition position = {0.5f, 0.5f};
    static const DotAppearance appearance = {0xFF00FF00, 4, 4};
    static const std::basic_string<TessmarkChar> text = HostText(u"caption");
    // The count leaves out the terminator: Outputs::buffer has kStampTextCapacity units, so one is
    // left over for it.
    static const ULONG count = kStampTextCapacity - 1;
    // The record starts zeroed and std::copy brings only the five units of the name without a
    // terminator, so the zeros behind them end the string.
    static StampFontInfo font = [] {
        StampFontInfo info = {};
        const std::basic_string<TessmarkChar> face = HostText(u"Arial");
        std::copy(face.begin(), face.end(), info.faceName);
        info.size = 12.0f;
        info.colour = 0xFFFFFFFF;
        return info;
    }();
    // Run against a filter, the rows act on the same stamps from top to bottom: GetText reads the
    // caption that SetText has just left, and each GetFont follows its SetFont.
    // EveryMethodReachesTheStampOfItsKind reads the values set here back from the stamps, so a
    // change to position, periods, colour or caption has to be made there too.
    return {
        {"text GetEnabled",
         [](ITextStamp* t, IDotStamp*, IClockStamp*, Outputs& o) { return t->GetEnabled(&o.enabled); }},
        {"text SetEnabled", [](ITextStamp* t, IDotStamp*, IClockStamp*, Outputs&) { return t->SetEnabled(true); }},
        {"text SetBlink", [](ITextStamp* t, IDotStamp*, IClockStamp*, Outputs&) { return t->SetBlink(true); }},
        {"text GetBlinkPeriods",
         [](ITextStamp* t, IDotStamp*, IClockStamp*, Outputs& o) { return t->GetBlinkPeriods(&o.on, &o.off); }},
        {"text SetBlinkPeriods",
         [](ITextStamp* t, IDotStamp*, IClockStamp*, Outputs&) { return t->SetBlinkPeriods(1, 2); }},
        {"text GetPosition",
         [](ITextStamp* t, IDotStamp*, IClockStamp*, Outputs& o) { return t->GetPosition(&o.position); }},
        {"text SetPosition",
         [](ITextStamp* t, IDotStamp*, IClockStamp*, Outputs&) { return t->SetPosition(&position); }},
        {"text SetText", [](ITextStamp* t, IDotStamp*, IClockStamp*, Outputs&) { return t->SetText(text.c_str()); }},
        {"text GetText",
         [](ITextStamp* t, IDotStamp*, IClockStamp*, Outputs& o) { return t->GetText(o.buffer, &count); }},
        {"text SetFont", [](ITextStamp* t, IDotStamp*, IClockStamp*, Outputs&) { return t->SetFont(&font); }},
        {"text GetFont", [](ITextStamp* t, IDotStamp*, IClockStamp*, Outputs& o) { return t->GetFont(&o.font); }},
        {"dot SetReserved", [](ITextStamp*, IDotStamp* d, IClockStamp*, Outputs&) { return d->SetReserved(7); }},
        {"dot GetEnabled",
         [](ITextStamp*, IDotStamp* d, IClockStamp*, Outputs& o) { return d->GetEnabled(&o.enabled); }},
        {"dot SetEnabled", [](ITextStamp*, IDotStamp* d, IClockStamp*, Outputs&) { return d->SetEnabled(true); }},
        {"dot SetBlink", [](ITextStamp*, IDotStamp* d, IClockStamp*, Outputs&) { return d->SetBlink(true); }},
        {"dot GetBlinkPeriods",
         [](ITextStamp*, IDotStamp* d, IClockStamp*, Outputs& o) { return d->GetBlinkPeriods(&o.on, &o.off); }},
        {"dot SetBlinkPeriods",
         [](ITextStamp*, IDotStamp* d, IClockStamp*, Outputs&) { return d->SetBlinkPeriods(1, 2); }},
        {"dot GetPosition",
         [](ITextStamp*, IDotStamp* d, IClockStamp*, Outputs& o) { return d->GetPosition(&o.position); }},
        {"dot SetPosition",
         [](ITextStamp*, IDotStamp* d, IClockStamp*, Outputs&) { return d->SetPosition(&position); }},
        {"dot GetAppearance",
         [](ITextStamp*, IDotStamp* d, IClockStamp*, Outputs& o) { return d->GetAppearance(&o.appearance); }},
        {"dot SetAppearance",
         [](ITextStamp*, IDotStamp* d, IClockStamp*, Outputs&) { return d->SetAppearance(&appearance); }},
        {"clock SetMode", [](ITextStamp*, IDotStamp*, IClockStamp* c, Outputs&) { return c->SetMode(2); }},
        {"clock GetEnabled",
         [](ITextStamp*, IDotStamp*, IClockStamp* c, Outputs& o) { return c->GetEnabled(&o.enabled); }},
        {"clock SetEnabledMode",
         [](ITextStamp*, IDotStamp*, IClockStamp* c, Outputs&) { return c->SetEnabledMode(true, 0); }},
        {"clock GetPosition",
         [](ITextStamp*, IDotStamp*, IClockStamp* c, Outputs& o) { return c->GetPosition(&o.position); }},
        {"clock SetPosition",
         [](ITextStamp*, IDotStamp*, IClockStamp* c, Outputs&) { return c->SetPosition(&position); }},
        {"clock SetFont", [](ITextStamp*, IDotStamp*, IClockStamp* c, Outputs&) { return c->SetFont(&font); }},
        {"clock GetFont", [](ITextStamp*, IDotStamp*, IClockStamp* c, Outputs& o) { return c->GetFont(&o.font); }},
        {"clock SetLabel",
         [](ITextStamp*, IDotStamp*, IClockStamp* c, Outputs&) { return c->SetLabel(text.c_str(), true); }},
    };
}

// Every null out, record or count pointer a method takes.
std::vector<Call> EveryNullPointer() {
    // These are the good partners of a null argument in the two-pointer methods. With the other
    // pointer valid, E_POINTER can only be the answer to the null one.
    static LONG period = 0;
    static TessmarkChar buffer[kStampTextCapacity];
    static const ULONG count = kStampTextCapacity - 1;
    // SetText and SetLabel are left out because a null text is not answered with E_POINTER:
    // SetText gives E_OUTOFMEMORY and SetLabel S_OK, as TextsKeepTheirLimitsAcrossTheInterface
    // checks.
    return {
        {"text GetEnabled", [](ITextStamp* t, IDotStamp*, IClockStamp*, Outputs&) { return t->GetEnabled(nullptr); }},
        {"text GetBlinkPeriods on",
         [](ITextStamp* t, IDotStamp*, IClockStamp*, Outputs&) { return t->GetBlinkPeriods(nullptr, &period); }},
        {"text GetBlinkPeriods off",
         [](ITextStamp* t, IDotStamp*, IClockStamp*, Outputs&) { return t->GetBlinkPeriods(&period, nullptr); }},
        {"text GetPosition", [](ITextStamp* t, IDotStamp*, IClockStamp*, Outputs&) { return t->GetPosition(nullptr); }},
        {"text SetPosition", [](ITextStamp* t, IDotStamp*, IClockStamp*, Outputs&) { return t->SetPosition(nullptr); }},
        {"text GetText buffer",
         [](ITextStamp* t, IDotStamp*, IClockStamp*, Outputs&) { return t->GetText(nullptr, &count); }},
        {"text GetText count",
         [](ITextStamp* t, IDotStamp*, IClockStamp*, Outputs&) { return t->GetText(buffer, nullptr); }},
        {"text SetFont", [](ITextStamp* t, IDotStamp*, IClockStamp*, Outputs&) { return t->SetFont(nullptr); }},
        {"text GetFont", [](ITextStamp* t, IDotStamp*, IClockStamp*, Outputs&) { return t->GetFont(nullptr); }},
        {"dot GetEnabled", [](ITextStamp*, IDotStamp* d, IClockStamp*, Outputs&) { return d->GetEnabled(nullptr); }},
        {"dot GetBlinkPeriods on",
         [](ITextStamp*, IDotStamp* d, IClockStamp*, Outputs&) { return d->GetBlinkPeriods(nullptr, &period); }},
        {"dot GetBlinkPeriods off",
         [](ITextStamp*, IDotStamp* d, IClockStamp*, Outputs&) { return d->GetBlinkPeriods(&period, nullptr); }},
        {"dot GetPosition", [](ITextStamp*, IDotStamp* d, IClockStamp*, Outputs&) { return d->GetPosition(nullptr); }},
        {"dot SetPosition", [](ITextStamp*, IDotStamp* d, IClockStamp*, Outputs&) { return d->SetPosition(nullptr); }},
        {"dot GetAppearance",
         [](ITextStamp*, IDotStamp* d, IClockStamp*, Outputs&) { return d->GetAppearance(nullptr); }},
        {"dot SetAppearance",
         [](ITextStamp*, IDotStamp* d, IClockStamp*, Outputs&) { return d->SetAppearance(nullptr); }},
        {"clock GetEnabled", [](ITextStamp*, IDotStamp*, IClockStamp* c, Outputs&) { return c->GetEnabled(nullptr); }},
        {"clock GetPosition",
         [](ITextStamp*, IDotStamp*, IClockStamp* c, Outputs&) { return c->GetPosition(nullptr); }},
        {"clock SetPosition",
         [](ITextStamp*, IDotStamp*, IClockStamp* c, Outputs&) { return c->SetPosition(nullptr); }},
        {"clock SetFont", [](ITextStamp*, IDotStamp*, IClockStamp* c, Outputs&) { return c->SetFont(nullptr); }},
        {"clock GetFont", [](ITextStamp*, IDotStamp*, IClockStamp* c, Outputs&) { return c->GetFont(nullptr); }},
    };
}

// The holder owns no stamp, so the controls have nothing to pass the call to. The arguments are
// ones that succeed on a real filter, which leaves the absent stamp as the only reason to refuse.
TEST_F(StampControlsTest, WithoutItsStampEveryMethodAnswersNoInterfaceAndWritesNothing) {
    StampHolder holder;
    for (const Call& c : EveryMethod()) {
        // Filled anew for each call, so that a stray write is reported under the name of the
        // method that made it.
        Outputs outputs;
        EXPECT_EQ(c.call(&holder.text, &holder.dot, &holder.clock, outputs), E_NOINTERFACE) << c.name;
        EXPECT_TRUE(outputs.Untouched()) << c.name;
    }
}

// The order of the checks matters here: without a stamp the same controls answer E_NOINTERFACE to
// good arguments, so E_POINTER from the holder shows that the pointer is looked at before the
// stamp.
TEST_F(StampControlsTest, NullPointersAreRefusedWithOrWithoutAStamp) {
    StampHolder holder;
    FilterWithStamps stamped;
    for (const Call& c : EveryNullPointer()) {
        // Only fills the parameter; no row of the null table uses it.
        Outputs outputs;
        EXPECT_EQ(c.call(&holder.text, &holder.dot, &holder.clock, outputs), E_POINTER) << c.name << " without stamp";
        EXPECT_EQ(c.call(stamped.text.get(), stamped.dot.get(), stamped.clock.get(), outputs), E_POINTER)
            << c.name << " with stamp";
    }
}

// First runs the whole table through the interfaces, then reads the results from the stamp objects
// directly. Going round the controls on the way back reveals one that passes its call to a stamp
// of another kind, which a matching getter would hide.
TEST_F(StampControlsTest, EveryMethodReachesTheStampOfItsKind) {
    FilterWithStamps stamped;
    for (const Call& c : EveryMethod()) {
        Outputs outputs;
        EXPECT_EQ(c.call(stamped.text.get(), stamped.dot.get(), stamped.clock.get(), outputs), S_OK) << c.name;
    }
    TessmarkFilter& filter = *stamped.made.object;
    EXPECT_TRUE(filter.CurrentTextStamp()->IsEnabled());
    EXPECT_TRUE(filter.CurrentDotStamp()->IsEnabled());
    EXPECT_TRUE(filter.CurrentClockStamp()->IsEnabled());

    StampPosition position = {};
    LONG on = 0, off = 0;
    // Caption and dot both have blink periods and can be checked through their common base. The
    // clock's interface sets none in the table, so its position is checked by itself below.
    for (Stamp* stamp : std::vector<Stamp*>{filter.CurrentTextStamp(), filter.CurrentDotStamp()}) {
        ASSERT_EQ(stamp->GetPosition(&position), S_OK);
        EXPECT_EQ(position.x, 0.5f);
        ASSERT_EQ(stamp->GetBlinkPeriods(&on, &off), S_OK);
        EXPECT_EQ(on, 1);
        EXPECT_EQ(off, 2);
    }
    ASSERT_EQ(filter.CurrentClockStamp()->GetPosition(&position), S_OK);
    EXPECT_EQ(position.y, 0.5f);
    DotAppearance appearance = {};
    ASSERT_EQ(filter.CurrentDotStamp()->GetAppearance(&appearance), S_OK);
    EXPECT_EQ(appearance.colour, 0xFF00FF00u);
    // The stamp is read in its own char16_t units here, not in the host's TessmarkChar. This shows
    // that the caption was converted on the way in.
    std::array<char16_t, kStampTextCapacity> text{};
    const ULONG count = kStampTextCapacity - 1;
    ASSERT_EQ(filter.CurrentTextStamp()->GetText(text.data(), &count), S_OK);
    EXPECT_EQ(std::u16string(text.data()), u"caption");
}

// The host's texts cross into the stamps' own code units, and the stamps' limits still hold across.
TEST_F(StampControlsTest, TextsKeepTheirLimitsAcrossTheInterface) {
    FilterWithStamps stamped;
    // The longest caption leaves one unit of the capacity for the terminator. The other text is 41
    // units longer than that.
    const std::basic_string<TessmarkChar> longest(kStampTextCapacity - 1, TessmarkChar{'a'});
    const std::basic_string<TessmarkChar> tooLong(kStampTextCapacity + 40, TessmarkChar{'b'});
    EXPECT_EQ(stamped.text->SetText(longest.c_str()), S_OK);
    // Too long, empty and null captions are refused with the same code, and null does not get
    // E_POINTER. None of the three replaces the caption: the GetText calls below still find the
    // longest one.
    EXPECT_EQ(stamped.text->SetText(tooLong.c_str()), E_OUTOFMEMORY);
    EXPECT_EQ(stamped.text->SetText(HostText(u"").c_str()), E_OUTOFMEMORY);
    EXPECT_EQ(stamped.text->SetText(nullptr), E_OUTOFMEMORY);

    // The eight units past the capacity are there to catch an overrun. The caption fills indexes 0
    // to kStampTextCapacity - 2 and its terminator goes to kStampTextCapacity - 1, so the '#' at
    // kStampTextCapacity is the first that must survive.
    std::vector<TessmarkChar> buffer(kStampTextCapacity + 8, TessmarkChar{'#'});
    ULONG count = kStampTextCapacity - 2;  // one short of the text's length
    // A count that is too small refuses the whole request instead of cutting the text short, so
    // not even the first unit is written.
    EXPECT_EQ(stamped.text->GetText(buffer.data(), &count), E_OUTOFMEMORY);
    EXPECT_EQ(buffer[0], TessmarkChar{'#'});
    // A count equal to the text's length is enough, although one more unit is written for the
    // terminator. The caller has to provide that extra unit.
    count = kStampTextCapacity - 1;
    ASSERT_EQ(stamped.text->GetText(buffer.data(), &count), S_OK);
    EXPECT_EQ(std::basic_string<TessmarkChar>(buffer.data()), longest);
    EXPECT_EQ(buffer[kStampTextCapacity], TessmarkChar{'#'});  // length + 1 units written, no more

    // The last two characters lie outside ASCII, and the second needs more than one byte, so a
    // conversion that narrowed the units would lose it.
    ASSERT_EQ(stamped.text->SetText(HostText(u"Orvensoft \u00e9\u4e2d").c_str()), S_OK);
    // The count is an upper limit and not a number of units to fill: this caption has 12 units and
    // takes 13 with its terminator, whatever the count says.
    count = 100000;
    ASSERT_EQ(stamped.text->GetText(buffer.data(), &count), S_OK);
    EXPECT_EQ(std::basic_string<TessmarkChar>(buffer.data()), HostText(u"Orvensoft \u00e9\u4e2d"));

    // A label has a limit of its own: 251 units are taken and 252 are refused.
    const std::basic_string<TessmarkChar> longestLabel(251, TessmarkChar{'c'});
    const std::basic_string<TessmarkChar> labelTooLong(252, TessmarkChar{'c'});
    EXPECT_EQ(stamped.clock->SetLabel(longestLabel.c_str(), false), S_OK);
    EXPECT_EQ(stamped.clock->SetLabel(labelTooLong.c_str(), false), E_OUTOFMEMORY);
    // Unlike a null caption, a null label is accepted.
    EXPECT_EQ(stamped.clock->SetLabel(nullptr, false), S_OK);
}

// A bool argument is 32 bits of which only the lowest byte counts, so hosts are called here through the method
// tables with a 32-bit value, at the slots the interfaces' method order gives.
using FlagSlot = HRESULT(STDMETHODCALLTYPE*)(void* self, std::uint32_t flag);
using FlagAndModeSlot = HRESULT(STDMETHODCALLTYPE*)(void* self, std::uint32_t flag, LONG mode);

// Fetches a method by its place in the interface's method table, so that it can be called with a
// signature of the test's choosing. The object must be the interface pointer itself, and Slot must
// match the method in everything but the width of the flag.
template <typename Slot>
Slot SlotOf(void* object, int index) {
    // A COM interface pointer points at a pointer to its method table, so one dereference gives
    // the table and the index picks the entry.
    return reinterpret_cast<Slot>((*reinterpret_cast<void***>(object))[index]);
}

TEST_F(StampControlsTest, OnlyTheLowestByteOfABoolArgumentCounts) {
    FilterWithStamps stamped;
    TessmarkFilter& filter = *stamped.made.object;
    // Rows that differ only above the lowest byte show that the rest is ignored: 256 is 0x100 with
    // a lowest byte of 0 and means false, while 0x101 means true. Any nonzero lowest byte is true,
    // not just 1, as 0x02 and 0xFF show.
    const struct {
        std::uint32_t flag;
        bool expected;
    } flags[] = {{0, false},   {1, true},    {256, false},        {0x101, true},
                 {0x02, true}, {0xFF, true}, {0xFFFFFF00, false}, {0xFFFFFFFF, true}};
    for (const auto& f : flags) {
        // IUnknown takes slots 0 to 2. In ITextStamp GetEnabled is 3 and SetEnabled 4; IDotStamp
        // has SetReserved and IClockStamp has SetMode in front, which moves theirs to 5. A method
        // added or moved ahead of these changes the numbers.
        ASSERT_EQ(SlotOf<FlagSlot>(stamped.text.get(), 4)(stamped.text.get(), f.flag), S_OK);  // SetEnabled
        ASSERT_EQ(SlotOf<FlagSlot>(stamped.dot.get(), 5)(stamped.dot.get(), f.flag), S_OK);    // SetEnabled
        ASSERT_EQ(SlotOf<FlagAndModeSlot>(stamped.clock.get(), 5)(stamped.clock.get(), f.flag, 1),
                  S_OK);  // SetEnabledMode
        EXPECT_EQ(filter.CurrentTextStamp()->IsEnabled(), f.expected) << f.flag;
        EXPECT_EQ(filter.CurrentDotStamp()->IsEnabled(), f.expected) << f.flag;
        EXPECT_EQ(filter.CurrentClockStamp()->IsEnabled(), f.expected) << f.flag;

        // GetEnabled writes one byte, 0 or 1, and nothing beside it.
        for (IUnknown* control : std::vector<IUnknown*>{stamped.text.get(), stamped.dot.get(), stamped.clock.get()}) {
            // The bool to be written is the first of four marked bytes. A call that stored a
            // 32-bit value would overwrite the three behind it.
            std::array<BYTE, 4> bytes = {0xA5, 0xA5, 0xA5, 0xA5};
            bool* enabled = reinterpret_cast<bool*>(bytes.data());
            // IUnknown has no GetEnabled, so the pointer is compared to find out which interface
            // to call.
            HRESULT hr = control == stamped.text.get()  ? stamped.text->GetEnabled(enabled)
                         : control == stamped.dot.get() ? stamped.dot->GetEnabled(enabled)
                                                        : stamped.clock->GetEnabled(enabled);
            ASSERT_EQ(hr, S_OK);
            // With flag 0x02 the first byte must be 1, not 2: what is read back is a proper bool
            // and not the byte that was passed in.
            EXPECT_EQ(bytes, (std::array<BYTE, 4>{static_cast<BYTE>(f.expected ? 1 : 0), 0xA5, 0xA5, 0xA5})) << f.flag;
        }
    }
}

// Not aggregated, a stamp interface leads to the filter's other interfaces and keeps the filter alive on its own.
TEST_F(StampControlsTest, StampInterfacesShareTheFiltersLifetime) {
    // Later counts are compared with this one instead of with zero, so objects that already exist
    // do not disturb the test.
    const LONG before = ModuleObjectCount();
    MadeFilter made = MakeTessmarkFilter();
    auto dot = Query<IDotStamp>(made.filter.get(), IID_IDotStamp);
    auto baseFilter = Query<IBaseFilter>(dot.get(), IID_IBaseFilter);
    // Asking through the dot's interface has to give the very pointer the filter was made with,
    // not just some interface that works.
    EXPECT_EQ(baseFilter.get(), made.filter.get());
    auto text = Query<ITextStamp>(dot.get(), IID_ITextStamp);
    auto unknown = Query<IUnknown>(text.get(), IID_IUnknown);
    // COM identifies an object by its IUnknown pointer. With no outer object, that is the filter's
    // own inner one, whichever interface is asked.
    EXPECT_EQ(unknown.get(), made.object->InnerUnknown());

    // Everything but dot is released, which leaves it as the only reference. made.object stays set
    // but holds no count, so it must not be used once dot is gone.
    made.filter.reset();
    baseFilter.reset();
    unknown.reset();
    text.reset();
    EXPECT_GT(ModuleObjectCount(), before);
    EXPECT_EQ(dot->SetEnabled(true), S_OK);
    dot.reset();
    // The last release through a stamp interface destroys the filter, which brings the count back
    // to where it began.
    EXPECT_EQ(ModuleObjectCount(), before);
}

// An aggregating object: its IUnknown is its own, everything else is the inner object's. A test may hook its
// AddRef.
class Aggregator final : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown) {
            *out = this;
            AddRef();
            return S_OK;
        }
        // inner has to be the object's inner unknown, which answers by itself. A delegating
        // interface would send the request back to this method without end.
        return inner->QueryInterface(iid, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        // The hook runs on the thread that asks for the reference and before the count goes up, so
        // whatever it waits for holds up the caller.
        if (onAddRef) onAddRef();
        return static_cast<ULONG>(++references);
    }
    // Reaching zero deletes nothing, because the object lives on the test's stack. The count is
    // only there to be looked at.
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--references); }

    IUnknown* inner = nullptr;  // does not hold a reference: the test holds the inner object
    // Starts at 1 for the test's own reference.
    std::atomic<LONG> references{1};
    std::function<void()> onAddRef;
};

TEST_F(StampControlsTest, AggregatedStampInterfacesCountOnTheOuterObject) {
    Aggregator outer;
    HRESULT result = S_OK;
    ComObject* object = CreateTessmarkFilter(&outer, &result);
    ASSERT_NE(object, nullptr);
    // This is the test's hold on the inner object. References taken through the interfaces are
    // counted on the outer object and would not keep the inner one alive; InnerRelease at the end
    // gives this one back.
    object->InnerAddRef();
    outer.inner = object->InnerUnknown();

    ComPtr<IDotStamp> dot;
    // Asked directly at the inner object, the interface still adds its reference to the outer one,
    // so the count goes from 1 to 2.
    ASSERT_EQ(object->InnerQueryInterface(IID_IDotStamp, dot.put_void()), S_OK);
    EXPECT_EQ(outer.references.load(), 2);
    auto unknown = Query<IUnknown>(dot.get(), IID_IUnknown);
    // Seen from outside, both objects are one, so the dot's IUnknown must be the outer object's.
    EXPECT_EQ(unknown.get(), &outer);
    auto clock = Query<IClockStamp>(dot.get(), IID_IClockStamp);  // through the outer object to the inner one
    EXPECT_EQ(clock->SetEnabledMode(true, 2), S_OK);

    // The reference is added outside the stamp lock: an outer object whose AddRef waits for another thread
    // that uses the stamps does not hang the request.
    std::mutex lock;
    std::condition_variable changed;
    bool finished = false;
    bool finishedInTime = false;
    // Declared outside the hook because the thread may still be running when the hook returns, and
    // a joinable std::thread ends the program if it is destroyed.
    std::thread helper;
    // Plays the outer object that waits inside AddRef. If the request held the stamp lock at this
    // point, SetEnabled in the helper could not finish, the ten seconds would run out and
    // finishedInTime would stay false.
    outer.onAddRef = [&] {
        // The helper gets a raw pointer, because copying the ComPtr would call AddRef and run this
        // hook again.
        helper = std::thread([&, control = dot.get()] {
            control->SetEnabled(true);
            std::lock_guard<std::mutex> guard(lock);
            finished = true;
            changed.notify_one();
        });
        std::unique_lock<std::mutex> guard(lock);
        // The predicate covers a helper that finishes before the wait begins, as well as wakeups
        // without a notification. The mutex is free during the wait, so the helper can set
        // finished.
        finishedInTime = changed.wait_for(guard, std::chrono::seconds(10), [&] { return finished; });
    };
    ComPtr<IDotStamp> again;
    ASSERT_EQ(object->InnerQueryInterface(IID_IDotStamp, again.put_void()), S_OK);
    // The hook is good for one call: a second would assign a new thread to helper while the first
    // is still joinable, which ends the program. It is removed before anything else can add a
    // reference.
    outer.onAddRef = nullptr;
    helper.join();  // one that missed the deadline finishes once the request has let go of the lock
    EXPECT_TRUE(finishedInTime);

    // The interfaces go before InnerRelease, since their Release calls still run through the inner
    // object.
    again.reset();
    clock.reset();
    unknown.reset();
    dot.reset();
    // Only the test's own reference is left, so each one added through a stamp interface was also
    // released on the outer object.
    EXPECT_EQ(outer.references.load(), 1);
    object->InnerRelease();
}

}  // namespace
