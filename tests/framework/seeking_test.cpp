// Seeking requests on the output pin, answered by the aggregated seeking pass-through: the platform's on win32,
// a double of our own on the host.
#include "framework/in_place_transform_filter.h"
#include "framework/seeking_pass_through.h"
#include "framework_subjects.h"
#include "support/streaming_doubles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Asks a filter's output pin for its seeking interfaces and checks that one aggregated object
// answers them, is created on demand, counts its references on the filter and goes away with it.
// The tests reach it through QueryInterface on the pin, except the last, which calls
// CreateSeekingPassThrough directly. On the host a ScopedPlatformClasses must be in place before
// the first request, and the double's counters then show how many objects were made and are still
// alive. CountOf includes the reference it adds itself, so its result is useful only in comparison
// with another.
ULONG CountOf(IUnknown* object) {
    ULONG count = object->AddRef();
    object->Release();
    return count;
}

class SeekingTest : public testing::Test {
protected:
    SeekingTest() : filter_(MakeFilter<ProbeInPlace>(&object_, true)) { object_->PinAt(0); }

    IPin* Output() { return object_->Output()->AsPin(); }

#if !defined(_WIN32)
    // Declared before filter_, so the classes are registered before the filter exists and outlive
    // it.
    ScopedPlatformClasses classes_;
#endif
    // Must stay declared before filter_: MakeFilter writes this pointer while filter_ is
    // initialised, and a later null initialiser would wipe it.
    ProbeInPlace* object_ = nullptr;
    ComPtr<IBaseFilter> filter_;
};

TEST_F(SeekingTest, OneObjectAnswersBothSeekingInterfaces) {
    ComPtr<IUnknown> seeking, position;
    ASSERT_EQ(Output()->QueryInterface(IID_IMediaSeeking, seeking.put_void()), S_OK);
    ASSERT_EQ(Output()->QueryInterface(IID_IMediaPosition, position.put_void()), S_OK);
    ASSERT_TRUE(seeking && position);
    // Aggregated into the pin: its interfaces lead back to the pin and to each other.
    ComPtr<IUnknown> positionAgain, pin;
    ASSERT_EQ(seeking->QueryInterface(IID_IMediaPosition, positionAgain.put_void()), S_OK);
    // The addresses must match: a second pass-through would also answer the query, but with
    // another pointer.
    EXPECT_EQ(positionAgain.get(), position.get());
    ASSERT_EQ(seeking->QueryInterface(IID_IPin, pin.put_void()), S_OK);
    EXPECT_EQ(pin.get(), static_cast<IUnknown*>(Output()));
#if !defined(_WIN32)
    EXPECT_EQ(SeekingPassThroughDouble::Created(), 1);
    // The pass-through is given the input pin, because a seek asked of the output has to travel
    // upstream through the input's connection.
    EXPECT_EQ(SeekingPassThroughDouble::LastInitPin(), object_->Input()->AsPin());
    EXPECT_EQ(SeekingPassThroughDouble::LastInitRenderer(), FALSE);
#endif
}

TEST_F(SeekingTest, SeekingReferencesAreTheFiltersReferences) {
    ComPtr<IUnknown> seeking;
    ASSERT_EQ(Output()->QueryInterface(IID_IMediaSeeking, seeking.put_void()), S_OK);
    // Read after the query, so the reference held by seeking is already included and only the
    // explicit AddRef makes the difference.
    ULONG before = CountOf(filter_.get());
    seeking->AddRef();
    EXPECT_EQ(CountOf(filter_.get()), before + 1);
    seeking->Release();
    EXPECT_EQ(CountOf(filter_.get()), before);
}

TEST_F(SeekingTest, TheInputPinDoesNotSeek) {
    ComPtr<IUnknown> seeking;
    EXPECT_EQ(object_->Input()->AsPin()->QueryInterface(IID_IMediaSeeking, seeking.put_void()), E_NOINTERFACE);
    EXPECT_EQ(object_->Input()->AsPin()->QueryInterface(IID_IMediaPosition, seeking.put_void()), E_NOINTERFACE);
    // A null out pointer is refused before anything is created, as the count of 0 below confirms.
    EXPECT_EQ(Output()->QueryInterface(IID_IMediaSeeking, nullptr), E_POINTER);
#if !defined(_WIN32)
    EXPECT_EQ(SeekingPassThroughDouble::Created(), 0);
#endif
}

// Several threads ask a new filter's output pin at the same moment: one pass-through serves them all.
TEST_F(SeekingTest, FirstRequestsOnSeveralThreadsLeaveOnePassThrough) {
#if !defined(_WIN32)
    SeekingPassThroughDouble::Options slow;
    // The delay widens the moment in which several threads can find no pass-through yet.
    slow.creationDelayMs = 20;
    ScopedPlatformClasses slowClasses({}, slow);
#endif
    constexpr int kThreads = 6;
    for (int round = 0; round < 3; ++round) {
        // Each round needs a new filter, since the race exists only until the first pass-through
        // is in place.
        ProbeInPlace* object = nullptr;
        ComPtr<IBaseFilter> filter = MakeFilter<ProbeInPlace>(&object, true);
        IPin* output = object->PinAt(1)->AsPin();
        std::atomic<bool> go{false};
        // Sized in advance, so each thread writes its own element without a lock and nothing is
        // reallocated.
        std::vector<IUnknown*> answers(kThreads, nullptr);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i) {
            // The index is captured by value because the loop goes on changing it; the flag holds
            // the threads back until all of them exist.
            threads.emplace_back([&, i] {
                while (!go.load()) std::this_thread::yield();
                output->QueryInterface(IID_IMediaSeeking,
                                       reinterpret_cast<void**>(&answers[static_cast<std::size_t>(i)]));
            });
        }
        go = true;
        for (std::thread& thread : threads) thread.join();
        for (IUnknown* answer : answers) {
            ASSERT_NE(answer, nullptr);
            EXPECT_EQ(answer, answers[0]);
        }
        // Every answer carries its own reference, which would otherwise keep the filter alive past
        // the round.
        for (IUnknown* answer : answers) answer->Release();
    }
#if !defined(_WIN32)
    // Three rounds with six requests each make 18 requests but only three objects, one per filter.
    EXPECT_EQ(SeekingPassThroughDouble::Created(), 3);
    EXPECT_EQ(SeekingPassThroughDouble::Alive(), 0);
#endif
}

#if !defined(_WIN32)
TEST(SeekingCreationTest, AFailedCreationHoldsNothingAndTheNextRequestTriesAgain) {
    struct Case {
        const char* what;
        bool registered;
        SeekingPassThroughDouble::Options options;
        HRESULT expected;
    };
    // The cases fail at successive steps: creating the object, asking it for its interface, and
    // Init. In the last two an object already exists and must be released again.
    const Case cases[] = {
        {"class not registered", false, {}, REGDB_E_CLASSNOTREG},
        {"no ISeekingPassThru", true, {false, S_OK, 0}, E_NOINTERFACE},
        {"Init fails", true, {true, E_FAIL, 0}, E_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProbeInPlace* object = nullptr;
        ComPtr<IBaseFilter> filter = MakeFilter<ProbeInPlace>(&object, true);
        IPin* output = object->PinAt(1)->AsPin();
        // Starts non-null, so a failing query that leaves the pointer untouched is noticed.
        void* seeking = reinterpret_cast<void*>(1);
        {
            // The failing setup ends with this block while the pin lives on, so the next request
            // shows that the failure was not remembered.
            ScopedPlatformClasses classes({}, c.options);
            if (!c.registered) host_platform::UnregisterClass(CLSID_SeekingPassThru);
            EXPECT_EQ(output->QueryInterface(IID_IMediaSeeking, &seeking), c.expected);
            EXPECT_EQ(seeking, nullptr);
            EXPECT_EQ(SeekingPassThroughDouble::Alive(), 0);
        }
        ScopedPlatformClasses working;
        ASSERT_EQ(output->QueryInterface(IID_IMediaPosition, &seeking), S_OK);
        EXPECT_EQ(SeekingPassThroughDouble::Created(), 1);
        // Gives up only the caller's reference; the pass-through stays alive until the filter is
        // reset.
        static_cast<IUnknown*>(seeking)->Release();
        filter.reset();
        EXPECT_EQ(SeekingPassThroughDouble::Alive(), 0);  // released with the filter
    }
}

TEST(SeekingCreationTest, CreationAggregatesAndInitialises) {
    ScopedPlatformClasses classes;
    StubFilter* object = nullptr;
    ComPtr<IBaseFilter> filter = MakeFilter<StubFilter>(&object);
    ComPtr<IUnknown> inner;
    ASSERT_EQ(CreateSeekingPassThrough(object->InnerUnknown(), TRUE, object->Pin(0).AsPin(), inner.put()), S_OK);
    EXPECT_EQ(SeekingPassThroughDouble::LastInitRenderer(), TRUE);
    EXPECT_EQ(SeekingPassThroughDouble::LastInitPin(), object->Pin(0).AsPin());
    // Taken while inner is held: references to inner are the pass-through's own, and only the
    // interfaces queried from it count on the filter.
    ULONG before = CountOf(filter.get());
    ComPtr<IUnknown> seeking;
    ASSERT_EQ(inner->QueryInterface(IID_IMediaSeeking, seeking.put_void()), S_OK);
    EXPECT_EQ(CountOf(filter.get()), before + 1);  // counted on the outer object
    // The interface goes first, because releasing inner destroys the object behind it.
    seeking.reset();
    inner.reset();
    EXPECT_EQ(SeekingPassThroughDouble::Alive(), 0);
}
#endif

}  // namespace
