/*
 * Checks the doubly linked pointer list and the two enumerators a filter graph uses: one for a
 * filter's pins, one for the media types a pin proposes. The enumerator fixtures build a stub
 * filter, hold it through a COM reference, and reach behind the interface through a raw pointer to
 * change its versions, pin count or proposals while an enumerator is open. The two enumerators
 * follow different rules after a version change, on skipping past the end and on a count of zero,
 * so an expectation from one can't be carried over to the other. Pins handed out are references to
 * release; media types are records to free.
 */
#include "framework/enumerators.h"
#include "framework/pointer_list.h"
#include "framework_subjects.h"
#include "support/streaming_doubles.h"

#include <gtest/gtest.h>

#include "framework/platform/task_memory.h"

namespace {

TEST(PointerListTest, AppendsFindsAndCopiesInOrder) {
    int a = 0, b = 0, c = 0;
    PointerList list;
    ASSERT_NE(list.Append(&a), nullptr);
    ASSERT_NE(list.Append(&b), nullptr);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Contains(&b)->item, &b);
    EXPECT_EQ(list.Contains(&c), nullptr);

    // The copy starts with an entry of its own, so AppendAll has to add behind it: c, then a and b
    // in their old order.
    PointerList copy;
    copy.Append(&c);
    ASSERT_TRUE(copy.AppendAll(list));
    ASSERT_EQ(copy.Count(), 3);
    EXPECT_EQ(copy.Head()->item, &c);
    EXPECT_EQ(copy.Head()->next->item, &a);
    EXPECT_EQ(copy.Head()->next->next->item, &b);
    // Two steps forward from c reach b and one step back must reach a, which shows that the
    // appended nodes are linked both ways.
    EXPECT_EQ(copy.Head()->next->next->previous->item, &a);

    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Head(), nullptr);
    EXPECT_EQ(list.Contains(&a), nullptr);
}

// The count a filter reports while the test holds exactly one reference.
ULONG CountOf(IBaseFilter* filter) {
    // AddRef returns the count with the new reference included, so one is taken off: a filter at 2
    // answers 3 here and 2 is returned.
    ULONG count = filter->AddRef();
    filter->Release();
    return count - 1;
}

// The enumerator is opened in the constructor, so whatever a test changes on the stub comes after
// the enumerator's first look at it.
class PinEnumeratorTest : public testing::Test {
protected:
    PinEnumeratorTest() : filter_(MakeFilter<StubFilter>(&object_)) {
        EXPECT_EQ(filter_->EnumPins(enumerator_.put()), S_OK);
    }

    // Fetches up to count pins, keeping their references in pins_.
    HRESULT Fetch(ULONG count, ULONG* fetched) {
        // One slot more than asked for, so that the array pointer is not null even for a count of
        // 0.
        std::vector<IPin*> got(count + 1, nullptr);
        HRESULT hr = enumerator_->Next(count, got.data(), fetched);
        // attach takes over the reference that Next added, without adding another. Pins are kept
        // only when fetched is given, as it alone tells how many slots were filled.
        for (ULONG i = 0; fetched != nullptr && i < *fetched; ++i) pins_.emplace_back().attach(got[i]);
        return hr;
    }

    // Must stay declared before filter_: members are initialised in this order, and MakeFilter
    // writes the pointer while filter_ is being made. Declared later, it would be set back to
    // null.
    StubFilter* object_ = nullptr;
    ComPtr<IBaseFilter> filter_;
    ComPtr<IEnumPins> enumerator_;
    std::vector<ComPtr<IPin>> pins_;
};

TEST_F(PinEnumeratorTest, HandsOutEachPinOnceWithAReference) {
    ULONG before = CountOf(filter_.get());
    ULONG fetched = 99;
    EXPECT_EQ(Fetch(3, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(pins_[0].get(), object_->Pin(0).AsPin());
    EXPECT_EQ(pins_[1].get(), object_->Pin(1).AsPin());
    // References to pins show in the filter's count, so two pins held raise it by two.
    EXPECT_EQ(CountOf(filter_.get()), before + 2);
    EXPECT_EQ(Fetch(1, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);

    pins_.clear();
    enumerator_.reset();
    EXPECT_EQ(CountOf(filter_.get()), before - 1);  // the enumerator's own reference went with it
}

TEST_F(PinEnumeratorTest, CountArgumentRules) {
    IPin* pins[2] = {};
    EXPECT_EQ(enumerator_->Next(1, nullptr, nullptr), E_POINTER);
    // The fetched count may be left out only when a single pin is asked for, as the S_OK below
    // shows.
    EXPECT_EQ(enumerator_->Next(2, pins, nullptr), E_INVALIDARG);
    ULONG fetched = 7;
    EXPECT_EQ(enumerator_->Next(0, pins, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    ASSERT_EQ(enumerator_->Next(1, pins, nullptr), S_OK);
    pins_.emplace_back().attach(pins[0]);
}

TEST_F(PinEnumeratorTest, AfterAVersionChangeOnlyPinsNotYetHandedOutCome) {
    ULONG fetched = 0;
    ASSERT_EQ(Fetch(1, &fetched), S_OK);
    // Stands for a change of the filter's pins behind the enumerator's back. Skip and Clone refuse
    // from here on, while Next recovers by itself.
    object_->version = 2;

    EXPECT_EQ(enumerator_->Skip(1), VFW_E_ENUM_OUT_OF_SYNC);
    ComPtr<IEnumPins> clone;
    EXPECT_EQ(enumerator_->Clone(clone.put()), VFW_E_ENUM_OUT_OF_SYNC);
    EXPECT_FALSE(clone);

    EXPECT_EQ(Fetch(2, &fetched), S_FALSE);  // starts over, passes pin 0 by
    ASSERT_EQ(fetched, 1u);
    EXPECT_EQ(pins_[1].get(), object_->Pin(1).AsPin());

    object_->version = 3;
    EXPECT_EQ(enumerator_->Skip(0), VFW_E_ENUM_OUT_OF_SYNC);
    // Reset takes up the new version and also forgets which pins were handed out, so both pins
    // come again below.
    EXPECT_EQ(enumerator_->Reset(), S_OK);
    EXPECT_EQ(enumerator_->Skip(0), S_OK);
    EXPECT_EQ(Fetch(2, &fetched), S_OK);
    EXPECT_EQ(fetched, 2u);
}

TEST_F(PinEnumeratorTest, SkipPastTheEndKeepsThePosition) {
    // Skipping 3 of 2 pins fails without moving, so the next fetch still gives pin 0.
    EXPECT_EQ(enumerator_->Skip(3), S_FALSE);
    ULONG fetched = 0;
    ASSERT_EQ(Fetch(1, &fetched), S_OK);
    EXPECT_EQ(pins_[0].get(), object_->Pin(0).AsPin());
    EXPECT_EQ(enumerator_->Skip(1), S_OK);
    EXPECT_EQ(Fetch(1, &fetched), S_FALSE);
}

TEST_F(PinEnumeratorTest, CloneContinuesOnItsOwn) {
    ULONG fetched = 0;
    ASSERT_EQ(Fetch(1, &fetched), S_OK);
    ComPtr<IEnumPins> clone;
    ASSERT_EQ(enumerator_->Clone(clone.put()), S_OK);

    IPin* next = nullptr;
    ASSERT_EQ(clone->Next(1, &next, nullptr), S_OK);
    EXPECT_EQ(next, object_->Pin(1).AsPin());
    next->Release();
    // The clone took over position 1 of 2, so it is at its end after one pin.
    EXPECT_EQ(clone->Next(1, &next, nullptr), S_FALSE);
    // The original has not moved.
    ASSERT_EQ(Fetch(1, &fetched), S_OK);
    EXPECT_EQ(pins_[1].get(), object_->Pin(1).AsPin());
}

TEST_F(PinEnumeratorTest, AMissingPinEndsNextOutOfSync) {
    // The stub claims three pins but has two, so Next fails on the third after storing two.
    object_->reportedPinCount = 3;
    ASSERT_EQ(enumerator_->Reset(), S_OK);
    IPin* got[3] = {};
    ULONG fetched = 5;
    EXPECT_EQ(enumerator_->Next(3, got, &fetched), VFW_E_ENUM_OUT_OF_SYNC);
    EXPECT_EQ(fetched, 0u);  // not updated: the pins stored so far keep their references
    // Released by hand because fetched is 0: Fetch would have kept neither pin, and their
    // references would be lost.
    got[0]->Release();
    got[1]->Release();
}

TEST_F(PinEnumeratorTest, AnswersOnlyItsOwnInterfaces) {
    ComPtr<IUnknown> unknown;
    EXPECT_EQ(enumerator_.query(IID_IUnknown, unknown), S_OK);
    EXPECT_EQ(unknown.get(), static_cast<IUnknown*>(enumerator_.get()));
    ComPtr<IEnumMediaTypes> other;
    EXPECT_EQ(enumerator_.query(IID_IEnumMediaTypes, other), E_NOINTERFACE);
    EXPECT_EQ(enumerator_->QueryInterface(IID_IEnumPins, nullptr), E_POINTER);
}

// The enumerator is made by each test rather than here, so that proposals can be set first; a pin
// without any gives an empty list.
class MediaTypeEnumeratorTest : public testing::Test {
protected:
    MediaTypeEnumeratorTest() : filter_(MakeFilter<StubFilter>(&object_)) {}

    StubPin& Pin() { return object_->Pin(1); }
    ComPtr<IEnumMediaTypes> Enumerate() {
        ComPtr<IEnumMediaTypes> enumerator;
        EXPECT_EQ(Pin().EnumMediaTypes(enumerator.put()), S_OK);
        return enumerator;
    }

    StubFilter* object_ = nullptr;
    ComPtr<IBaseFilter> filter_;
};

TEST_F(MediaTypeEnumeratorTest, HandsOutTheProposedTypesAsSeparateRecords) {
    Pin().proposals = {VideoType(MEDIASUBTYPE_RGB24), VideoType(MEDIASUBTYPE_YUY2)};
    ComPtr<IEnumMediaTypes> first = Enumerate();
    ComPtr<IEnumMediaTypes> second = Enumerate();

    AM_MEDIA_TYPE* types[3] = {};
    ULONG fetched = 0;
    EXPECT_EQ(first->Next(3, types, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    // TaskMediaType takes ownership of the records, which are task memory the caller has to free.
    TaskMediaType rgb(types[0]), yuy2(types[1]);
    EXPECT_TRUE(TypeRecordsEqual(*rgb.get(), Pin().proposals[0]));
    EXPECT_TRUE(TypeRecordsEqual(*yuy2.get(), Pin().proposals[1]));

    AM_MEDIA_TYPE* again = nullptr;
    ASSERT_EQ(second->Next(1, &again, nullptr), S_OK);
    TaskMediaType rgbAgain(again);
    // Separate format blocks with equal contents: freeing one record must not touch the other.
    EXPECT_NE(rgbAgain->pbFormat, rgb->pbFormat);
    EXPECT_TRUE(TypeRecordsEqual(*rgbAgain.get(), *rgb.get()));
}

TEST_F(MediaTypeEnumeratorTest, CountsAndEmptyLists) {
    ComPtr<IEnumMediaTypes> enumerator = Enumerate();
    AM_MEDIA_TYPE* types[2] = {};
    ULONG fetched = 9;
    // Asking for nothing succeeds here, where the pin enumerator answers S_FALSE.
    EXPECT_EQ(enumerator->Next(0, types, &fetched), S_OK);
    EXPECT_EQ(enumerator->Next(1, types, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(enumerator->Next(2, types, nullptr), E_INVALIDARG);
    EXPECT_EQ(enumerator->Next(1, nullptr, &fetched), E_POINTER);
}

TEST_F(MediaTypeEnumeratorTest, SkipMovesPastTheEnd) {
    Pin().proposals = {VideoType(MEDIASUBTYPE_RGB24), VideoType(MEDIASUBTYPE_YUY2)};
    ComPtr<IEnumMediaTypes> enumerator = Enumerate();
    EXPECT_EQ(enumerator->Skip(1), S_OK);
    AM_MEDIA_TYPE* type = nullptr;
    ASSERT_EQ(enumerator->Next(1, &type, nullptr), S_OK);
    EXPECT_EQ(type->subtype, MEDIASUBTYPE_YUY2);
    DeleteTypeRecord(type);

    ASSERT_EQ(enumerator->Reset(), S_OK);
    // Skipping 5 of 2 types moves to the end, so nothing is left to fetch; the pin enumerator
    // would have stayed where it was.
    EXPECT_EQ(enumerator->Skip(5), S_FALSE);
    EXPECT_EQ(enumerator->Next(1, &type, nullptr), S_FALSE);
}

TEST_F(MediaTypeEnumeratorTest, AVersionChangeNeedsReset) {
    Pin().proposals = {VideoType(MEDIASUBTYPE_RGB24)};
    ComPtr<IEnumMediaTypes> enumerator = Enumerate();
    Pin().typeVersion = 2;
    AM_MEDIA_TYPE* type = nullptr;
    EXPECT_EQ(enumerator->Next(1, &type, nullptr), VFW_E_ENUM_OUT_OF_SYNC);
    EXPECT_EQ(enumerator->Next(1, &type, nullptr), VFW_E_ENUM_OUT_OF_SYNC);  // no resynchronisation
    EXPECT_EQ(enumerator->Skip(1), VFW_E_ENUM_OUT_OF_SYNC);
    // Skipping nothing passes even with a stale version, unlike in the pin enumerator.
    EXPECT_EQ(enumerator->Skip(0), S_OK);
    ComPtr<IEnumMediaTypes> clone;
    EXPECT_EQ(enumerator->Clone(clone.put()), VFW_E_ENUM_OUT_OF_SYNC);
    EXPECT_FALSE(clone);

    ASSERT_EQ(enumerator->Reset(), S_OK);
    ASSERT_EQ(enumerator->Next(1, &type, nullptr), S_OK);
    DeleteTypeRecord(type);
}

TEST_F(MediaTypeEnumeratorTest, CloneContinuesOnItsOwn) {
    Pin().proposals = {VideoType(MEDIASUBTYPE_RGB24), VideoType(MEDIASUBTYPE_YUY2)};
    ComPtr<IEnumMediaTypes> enumerator = Enumerate();
    ASSERT_EQ(enumerator->Skip(1), S_OK);
    ComPtr<IEnumMediaTypes> clone;
    ASSERT_EQ(enumerator->Clone(clone.put()), S_OK);
    AM_MEDIA_TYPE* type = nullptr;
    ASSERT_EQ(clone->Next(1, &type, nullptr), S_OK);
    EXPECT_EQ(type->subtype, MEDIASUBTYPE_YUY2);
    DeleteTypeRecord(type);
    EXPECT_EQ(clone->Next(1, &type, nullptr), S_FALSE);
    // The clone has run to its end, yet the original still stands at the second type.
    ASSERT_EQ(enumerator->Next(1, &type, nullptr), S_OK);
    EXPECT_EQ(type->subtype, MEDIASUBTYPE_YUY2);
    DeleteTypeRecord(type);
}

TEST_F(MediaTypeEnumeratorTest, ARecordThatCannotBeAllocatedEndsNext) {
    MediaType bare;  // no format block: the record is the only allocation
    bare.majortype = MEDIATYPE_Video;
    Pin().proposals = {bare, bare};
    ComPtr<IEnumMediaTypes> enumerator = Enumerate();
    // Set after the enumerator is made, so that the failure hits the first record Next allocates.
    // Next then stops with 0 of 2 types and reports S_FALSE, not an out-of-memory error.
    task_memory_testing::FailAllocations(1);
    // The first slot holds a non-null marker, never dereferenced, to show that Next itself writes
    // the null.
    AM_MEDIA_TYPE* types[2] = {reinterpret_cast<AM_MEDIA_TYPE*>(1), nullptr};
    ULONG fetched = 3;
    EXPECT_EQ(enumerator->Next(2, types, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(types[0], nullptr);
}

TEST_F(MediaTypeEnumeratorTest, KeepsTheFilterAlive) {
    ComPtr<IEnumMediaTypes> enumerator = Enumerate();
    LONG objects = ModuleObjectCount();
    // Drops the test's own reference; from here the enumerator alone keeps the pin and filter
    // alive, and object_ must not be used once it is gone.
    filter_.reset();
    EXPECT_EQ(ModuleObjectCount(), objects);  // the filter and its pins are still there
    AM_MEDIA_TYPE* type = nullptr;
    // Asks the pin for its types after the test let go of the filter; S_FALSE is simply the empty
    // list.
    EXPECT_EQ(enumerator->Next(1, &type, nullptr), S_FALSE);
    enumerator.reset();
    EXPECT_LT(ModuleObjectCount(), objects);
}

}  // namespace
