/*
 * Exercises ComObject's reference counting, interface lookup and aggregation, and the mutual
 * exclusion of SectionLock. TwoInterfaceObject is the subject: lookups go through
 * InnerQueryInterface, while calls on a returned interface are forwarded to the owner, which is
 * the object itself or an outer unknown. A new object starts with a count of zero, so each test
 * takes a first reference with InnerAddRef and ends by dropping it, which destroys the object.
 */
#include "framework/object_model.h"
#include "framework/platform/streaming.h"
#include "support/counting_unknown.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// A framework object with two interfaces mixed in as sub-objects.
class TwoInterfaceObject : public ComObject, public ForwardingInterface<IAMovieSetup>,
                           public ForwardingInterface<ISeekingPassThru> {
public:
    // With a null outer the object is its own owner. destroyed is borrowed and has to outlive the
    // object, because the destructor writes through it.
    explicit TwoInterfaceObject(IUnknown* outer, bool* destroyed = nullptr)
        : ComObject(outer), ForwardingInterface<IAMovieSetup>(this), ForwardingInterface<ISeekingPassThru>(this),
          destroyed_(destroyed) {}
    ~TwoInterfaceObject() override {
        if (destroyed_ != nullptr) *destroyed_ = true;
        // The count is already zero here, so this pair takes it to one and back to zero, the same
        // change that normally triggers destruction.
        if (touchInDestructor) {
            // A reference taken and dropped while the object dies must not destroy it again.
            InnerAddRef();
            InnerRelease();
        }
    }

    // Handles the two mixed-in interfaces and leaves the rest, IUnknown included, to ComObject.
    // Each cast selects the matching sub-object, whose address differs from the other's, so
    // passing the wrong one would give callers the wrong method table.
    HRESULT InnerQueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        if (iid == IID_IAMovieSetup) return ReturnInterface(static_cast<IAMovieSetup*>(this), out);
        if (iid == IID_ISeekingPassThru) return ReturnInterface(static_cast<ISeekingPassThru*>(this), out);
        return ComObject::InnerQueryInterface(iid, out);
    }

    HRESULT STDMETHODCALLTYPE Register() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Unregister() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Init(BOOL, IPin*) override { return S_OK; }

    bool touchInDestructor = false;

private:
    bool* destroyed_;
};

TEST(ComObjectTest, CountsReferencesAndDiesAtZero) {
    // The module count covers other live objects too, so the test compares against a starting
    // value and not against zero.
    LONG before = ModuleObjectCount();
    bool destroyed = false;
    auto* object = new TwoInterfaceObject(nullptr, &destroyed);
    EXPECT_EQ(ModuleObjectCount(), before + 1);
    EXPECT_EQ(object->InnerAddRef(), 1u);
    EXPECT_EQ(object->InnerAddRef(), 2u);
    EXPECT_EQ(object->InnerRelease(), 1u);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(object->InnerRelease(), 0u);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(ModuleObjectCount(), before);
}

TEST(ComObjectTest, ReferenceTakenInDestructorDoesNotDestroyTwice) {
    auto* object = new TwoInterfaceObject(nullptr);
    object->touchInDestructor = true;
    object->InnerAddRef();
    EXPECT_EQ(object->InnerRelease(), 0u);  // ASan reports a second destruction
}

TEST(ComObjectTest, UnknownIsTheSameInnerUnknownThroughEveryInterface) {
    auto* object = new TwoInterfaceObject(nullptr);
    object->InnerAddRef();
    IAMovieSetup* setup = nullptr;
    ISeekingPassThru* seeking = nullptr;
    ASSERT_EQ(object->InnerQueryInterface(IID_IAMovieSetup, reinterpret_cast<void**>(&setup)), S_OK);
    ASSERT_EQ(setup->QueryInterface(IID_ISeekingPassThru, reinterpret_cast<void**>(&seeking)), S_OK);
    IUnknown* fromSetup = nullptr;
    IUnknown* fromSeeking = nullptr;
    ASSERT_EQ(setup->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&fromSetup)), S_OK);
    ASSERT_EQ(seeking->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&fromSeeking)), S_OK);
    EXPECT_EQ(fromSetup, object->InnerUnknown());
    EXPECT_EQ(fromSeeking, object->InnerUnknown());
    // Six references: the first InnerAddRef, the four successful queries, and this call. The loop
    // drops five of them, using InnerUnknown for the one taken here, and the last InnerRelease
    // brings the count to zero.
    EXPECT_EQ(object->InnerAddRef(), 6u);
    for (IUnknown* reference : {static_cast<IUnknown*>(setup), static_cast<IUnknown*>(seeking), fromSetup,
                                fromSeeking, object->InnerUnknown()}) {
        reference->Release();
    }
    EXPECT_EQ(object->InnerRelease(), 0u);
}

TEST(ComObjectTest, LookupAnswers) {
    auto* object = new TwoInterfaceObject(nullptr);
    object->InnerAddRef();
    const IID* ids[] = {&IID_IUnknown, &IID_IAMovieSetup, &IID_IPin};
    for (const IID* iid : ids) EXPECT_EQ(object->InnerQueryInterface(*iid, nullptr), E_POINTER);
    // Starts as a non-null value, so the later check proves that a failed lookup clears the
    // pointer.
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(object->InnerQueryInterface(IID_IPin, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    object->InnerRelease();
}

TEST(ComObjectTest, AggregatedInterfacesCountOnTheOuterObject) {
    CountingUnknown outer;
    auto* object = new TwoInterfaceObject(&outer);
    object->InnerAddRef();  // the outer object's hold on the inner unknown
    EXPECT_EQ(object->Owner(), &outer);
    IAMovieSetup* setup = nullptr;
    ASSERT_EQ(object->InnerQueryInterface(IID_IAMovieSetup, reinterpret_cast<void**>(&setup)), S_OK);
    // The query counted on outer, from 1 to 2, and not on the object. AddRef makes it 3 and the
    // two releases return it to 1. The inner count stays at 1 throughout, which is why the final
    // InnerRelease answers 0.
    EXPECT_EQ(outer.count, 2u);
    setup->AddRef();
    EXPECT_EQ(outer.count, 3u);
    setup->Release();
    setup->Release();
    EXPECT_EQ(outer.count, 1u);
    EXPECT_EQ(object->InnerRelease(), 0u);
}

TEST(ComObjectTest, ConcurrentReferencesKeepTheCount) {
    bool destroyed = false;
    auto* object = new TwoInterfaceObject(nullptr, &destroyed);
    // This reference keeps the count above zero while the threads run 40000 balanced pairs. A lost
    // update would leave the final InnerRelease with something other than 0, or destroy the object
    // early.
    object->InnerAddRef();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([object] {
            for (int i = 0; i < 10000; ++i) {
                object->InnerUnknown()->AddRef();
                object->InnerUnknown()->Release();
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(object->InnerRelease(), 0u);
    EXPECT_TRUE(destroyed);
}

TEST(SectionLockTest, IsReentrantAndExcludesOtherThreads) {
    SectionLock lock;
    std::atomic<bool> entered{false};
    // Declared outside the block so that it can be joined after both guards are gone. Joining
    // while they are held would deadlock, because the thread is waiting for the same lock.
    std::thread other;
    {
        SectionGuard outer(&lock);
        SectionGuard inner(&lock);  // the owning thread may enter again
        other = std::thread([&] {
            SectionGuard guard(&lock);
            entered = true;
        });
        // Gives the other thread time to reach the lock, so that entered would be true by now if
        // the lock let it in.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(entered.load());
    }
    other.join();
    EXPECT_TRUE(entered.load());
}

}  // namespace
