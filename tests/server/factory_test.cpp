// The class factory and the entry points behind DllGetClassObject, DllCanUnloadNow and DllMain, over a table of
// test classes.
#include "framework/holders.h"
#include "framework/object_model.h"
#include "framework/platform/streaming.h"
#include "server/class_factory.h"
#include "server/entry_points.h"
#include "server/module_state.h"
#include "support/counting_unknown.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The three identifiers differ only in their last byte, so a lookup has to compare the whole GUID
// to tell them apart. The third is in no template and stands for a class the module does not
// serve.
constexpr CLSID kFirstClass = {0x5E1F0C01, 0x2B7A, 0x4C1D, {0x9A, 0x11, 0x42, 0x6E, 0x01, 0x7F, 0x30, 0x01}};
constexpr CLSID kSecondClass = {0x5E1F0C01, 0x2B7A, 0x4C1D, {0x9A, 0x11, 0x42, 0x6E, 0x01, 0x7F, 0x30, 0x02}};
constexpr CLSID kUnknownClass = {0x5E1F0C01, 0x2B7A, 0x4C1D, {0x9A, 0x11, 0x42, 0x6E, 0x01, 0x7F, 0x30, 0x03}};

// A served object answering IPersist (with the class it was made for) besides IUnknown.
class TestObject final : public ComObject, public ForwardingInterface<IPersist> {
public:
    // A non-null outer makes the object part of an aggregate. The class identifier is kept as a
    // copy, so that a test can ask the object which creation function made it.
    TestObject(IUnknown* outer, const CLSID& classId)
        : ComObject(outer), ForwardingInterface<IPersist>(this), classId_(classId) {}
    ~TestObject() override { ++destroyed; }

    // Adds IPersist to what ComObject answers. The cast picks the IPersist base, whose address is
    // the one a caller must receive; other identifiers go on to the base class.
    HRESULT InnerQueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        if (iid == IID_IPersist) return ReturnInterface(static_cast<IPersist*>(this), out);
        return ComObject::InnerQueryInterface(iid, out);
    }
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* classId) override {
        *classId = classId_;
        return S_OK;
    }

    // Counts destructions over all instances, so a test can see that an object is gone without
    // touching it. SetUp sets it back to zero.
    static inline int destroyed = 0;

private:
    CLSID classId_;
};

// How the creation functions answer, set by each test.
struct CreationPlan {
    bool giveObject = true;
    HRESULT result = S_OK;  // stored through the result pointer
};
// Shared by both creation functions, which have no parameter through which a test could steer
// them.
CreationPlan plan;
// One entry for each call of Create, null outers included, so its size also tells how many
// creations were tried. The pointers are only compared.
std::vector<IUnknown*> outersSeen;

// Writes the result only when the plan holds something other than S_OK. With an S_OK plan the
// caller's own initial value stays, as it does for a creation function that never reports
// anything. An object and a failure can be given together.
ComObject* Create(const CLSID& classId, IUnknown* outer, HRESULT* result) {
    outersSeen.push_back(outer);
    if (plan.result != S_OK) *result = plan.result;
    return plan.giveObject ? new TestObject(outer, classId) : nullptr;
}
ComObject* CreateFirst(IUnknown* outer, HRESULT* result) { return Create(kFirstClass, outer, result); }
ComObject* CreateSecond(IUnknown* outer, HRESULT* result) { return Create(kSecondClass, outer, result); }

std::vector<std::string> initCalls;
// Appends one word pair for each call, such as "load first", so that one vector shows both the
// order and the direction of the calls.
void RecordInit(bool loading, const CLSID* classId) {
    initCalls.push_back(std::string(loading ? "load " : "unload ") + (*classId == kFirstClass ? "first" : "second"));
}

// Only the first template has an init routine, so the table covers both a routine that is called
// and an empty entry that must be skipped.
const FactoryTemplate kTemplates[] = {
    {u"First", &kFirstClass, CreateFirst, RecordInit, nullptr},
    {u"Second", &kSecondClass, CreateSecond, nullptr, nullptr},
};
// The count is written by hand and must follow the number of entries in kTemplates.
const TemplateTable kTable = {kTemplates, 2};

// A non-null marker for out pointers: it tells a call that left the pointer alone from one that
// set it to null. It must not be dereferenced.
void* const kUntouched = reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x5A5A5A5A));

class FactoryTest : public testing::Test {
protected:
    // Resets this file's own globals only. The module's object count and lock count carry over
    // between tests, so each test has to bring them back to where they were.
    void SetUp() override {
        plan = {};
        outersSeen.clear();
        initCalls.clear();
        TestObject::destroyed = 0;
    }

    // Uses EXPECT because the ASSERT macros cannot be used in a function that returns a value.
    ComPtr<IClassFactory> FactoryFor(const CLSID& classId) {
        ComPtr<IClassFactory> factory;
        EXPECT_EQ(GetClassObject(kTable, classId, IID_IClassFactory, factory.put_void()), S_OK);
        return factory;
    }
};

// The cases with two faults show the order of the checks. A wrong interface with a null out gives
// E_NOINTERFACE, so the interface comes before the pointer; an unserved class with a null out
// gives E_POINTER, so the pointer comes before the class.
TEST_F(FactoryTest, GetClassObjectChecksTheInterfaceFirstThenTheOutPointerThenTheClass) {
    struct Case {
        const char* name;
        const CLSID* classId;
        const IID* iid;
        bool nullOut;
        HRESULT expected;
    };
    const Case cases[] = {
        {"factory", &kFirstClass, &IID_IClassFactory, false, S_OK},
        {"unknown", &kSecondClass, &IID_IUnknown, false, S_OK},
        {"other interface", &kFirstClass, &IID_IPersist, false, E_NOINTERFACE},
        {"other interface, null out", &kFirstClass, &IID_IPersist, true, E_NOINTERFACE},
        {"null out", &kFirstClass, &IID_IClassFactory, true, E_POINTER},
        {"class not served", &kUnknownClass, &IID_IClassFactory, false, CLASS_E_CLASSNOTAVAILABLE},
        {"class not served, null out", &kUnknownClass, &IID_IClassFactory, true, E_POINTER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LONG before = ModuleObjectCount();
        void* out = kUntouched;
        HRESULT result = GetClassObject(kTable, *c.classId, *c.iid, c.nullOut ? nullptr : &out);
        EXPECT_EQ(result, c.expected);
        if (result == S_OK) {
            EXPECT_EQ(ModuleObjectCount(), before + 1);
            EXPECT_EQ(static_cast<IUnknown*>(out)->Release(), 0u);  // handed out with exactly one reference
        } else if (!c.nullOut) {
            // A refused GetClassObject leaves the caller's pointer as it was, unlike the factory's
            // QueryInterface, which sets it to null.
            EXPECT_EQ(out, kUntouched);
        }
        EXPECT_EQ(ModuleObjectCount(), before);
    }
}

TEST_F(FactoryTest, EachCallMakesANewFactoryForTheClassAsked) {
    ComPtr<IClassFactory> first = FactoryFor(kFirstClass);
    ComPtr<IClassFactory> again = FactoryFor(kFirstClass);
    ComPtr<IClassFactory> second = FactoryFor(kSecondClass);
    // Both factories are still alive here, so different addresses prove different objects.
    EXPECT_NE(first.get(), again.get());

    ComPtr<IPersist> object;
    ASSERT_EQ(second->CreateInstance(nullptr, IID_IPersist, object.put_void()), S_OK);
    CLSID made = GUID_NULL;
    object->GetClassID(&made);
    EXPECT_EQ(made, kSecondClass);
}

TEST_F(FactoryTest, AnOutstandingFactoryKeepsTheModuleLoaded) {
    // The starting point must be an unloadable module: an object or a positive lock count left by
    // an earlier test would show up here.
    ASSERT_EQ(CanUnloadNow(), S_OK);
    // A raw pointer, so that the test sees the count returned by each AddRef and Release.
    IClassFactory* factory = nullptr;
    ASSERT_EQ(GetClassObject(kTable, kFirstClass, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    EXPECT_EQ(CanUnloadNow(), S_FALSE);
    EXPECT_EQ(factory->AddRef(), 2u);
    EXPECT_EQ(factory->Release(), 1u);
    EXPECT_EQ(CanUnloadNow(), S_FALSE);
    EXPECT_EQ(factory->Release(), 0u);
    EXPECT_EQ(CanUnloadNow(), S_OK);
}

TEST_F(FactoryTest, QueryInterfaceAnswersUnknownAndClassFactoryOnly) {
    ComPtr<IClassFactory> factory = FactoryFor(kFirstClass);
    for (const IID* iid : {&IID_IUnknown, &IID_IClassFactory}) {
        void* out = nullptr;
        ASSERT_EQ(factory->QueryInterface(*iid, &out), S_OK);
        EXPECT_EQ(out, static_cast<void*>(factory.get()));
        // Gives back the reference QueryInterface just added, which leaves the one the holder
        // owns.
        EXPECT_EQ(factory->Release(), 1u);
    }
    void* out = kUntouched;
    EXPECT_EQ(factory->QueryInterface(IID_IPersist, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(factory->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
}

// Two locks and one unlock leave a count of 1, which must outlive the factory that took the locks.
TEST_F(FactoryTest, ServerLocksKeepTheModuleLoadedAndHaveNoBound) {
    ComPtr<IClassFactory> factory = FactoryFor(kFirstClass);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    factory.reset();
    EXPECT_EQ(ServerLockCount(), 1);
    EXPECT_EQ(CanUnloadNow(), S_FALSE);  // no object lives, one lock does

    ChangeServerLock(false);
    EXPECT_EQ(CanUnloadNow(), S_OK);
    ChangeServerLock(false);  // below zero is allowed, and still unloadable
    EXPECT_EQ(ServerLockCount(), -1);
    EXPECT_EQ(CanUnloadNow(), S_OK);
    // Raises the count from -1 back to 0, so that later tests start with balanced locks.
    ChangeServerLock(true);
}

TEST_F(FactoryTest, CreateInstanceHandsOutTheObjectsOwnLookup) {
    ComPtr<IClassFactory> factory = FactoryFor(kFirstClass);
    // Taken while the factory lives, so the factory is already in this count and only the created
    // object changes it.
    LONG before = ModuleObjectCount();

    ComPtr<IPersist> persist;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPersist, persist.put_void()), S_OK);
    EXPECT_EQ(ModuleObjectCount(), before + 1);
    EXPECT_EQ(outersSeen, std::vector<IUnknown*>{nullptr});
    EXPECT_EQ(persist->AddRef(), 2u);  // the lookup's reference is the only one
    persist->Release();
    persist.reset();
    EXPECT_EQ(TestObject::destroyed, 1);

    void* out = kUntouched;
    // The object is made before its lookup fails, so it has to be destroyed again; that is why the
    // counter goes from 1 to 2.
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(TestObject::destroyed, 2);  // a failed lookup leaves nothing behind
    EXPECT_EQ(ModuleObjectCount(), before);

    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPersist, nullptr), E_POINTER);
    // The two entries are the successful creation and the failed lookup. The null out was refused
    // before the creation function ran.
    EXPECT_EQ(outersSeen.size(), 2u);  // nothing made for a null out
}

TEST_F(FactoryTest, AggregationGoesThroughTheInnerUnknownOnly) {
    ComPtr<IClassFactory> factory = FactoryFor(kFirstClass);
    CountingUnknown outer;

    void* out = kUntouched;
    // An aggregated object may be asked only for IUnknown at creation, since the outer object
    // needs the inner, non-forwarding unknown to control its lifetime.
    EXPECT_EQ(factory->CreateInstance(&outer, IID_IPersist, &out), E_NOINTERFACE);
    EXPECT_EQ(out, kUntouched);
    EXPECT_TRUE(outersSeen.empty());  // refused before anything is made

    IUnknown* inner = nullptr;
    ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&inner)), S_OK);
    EXPECT_EQ(outersSeen, std::vector<IUnknown*>{&outer});
    EXPECT_NE(inner, static_cast<IUnknown*>(&outer));
    EXPECT_EQ(outer.count, 1u);  // the inner unknown's reference is not the outer object's

    // Interfaces of the inner object forward to the outer one.
    IPersist* persist = nullptr;
    // The inner unknown finds the interface, but the reference is counted on the outer object: its
    // count goes from 1 to 2 and falls back when persist is released.
    ASSERT_EQ(inner->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&persist)), S_OK);
    EXPECT_EQ(outer.count, 2u);
    persist->Release();
    // The inner unknown's own single reference keeps the object alive, so persist has to be
    // released before this line destroys it.
    EXPECT_EQ(inner->Release(), 0u);
    EXPECT_EQ(TestObject::destroyed, 1);
}

TEST_F(FactoryTest, FailedCreationReportsItsResultAndLeavesNothing) {
    struct Case {
        const char* name;
        CreationPlan plan;
        HRESULT expected;
        int destroyed;
    };
    // Without an object and without a reported failure, the factory falls back to E_OUTOFMEMORY.
    // When an object comes with a failure, the failure wins and the object is destroyed, hence the
    // one destruction in the last case.
    const Case cases[] = {
        {"no object, failure given", {false, E_UNEXPECTED}, E_UNEXPECTED, 0},
        {"no object, no failure given", {false, S_OK}, E_OUTOFMEMORY, 0},
        {"object with a failure", {true, E_UNEXPECTED}, E_UNEXPECTED, 1},
    };
    ComPtr<IClassFactory> factory = FactoryFor(kFirstClass);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plan = c.plan;
        // Reset in each round, because the expected numbers are per case and SetUp runs only once
        // for the whole loop.
        TestObject::destroyed = 0;
        LONG before = ModuleObjectCount();
        void* out = kUntouched;
        EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPersist, &out), c.expected);
        EXPECT_EQ(TestObject::destroyed, c.destroyed);
        EXPECT_EQ(ModuleObjectCount(), before);
    }
}

#if !defined(_WIN32)
// Built only off Windows, where host_platform records the calls that a real loader would receive.
TEST_F(FactoryTest, ProcessEntryStoresTheModuleAndCallsInitRoutinesInTableOrder) {
    // An arbitrary handle value, used here only for comparison.
    HINSTANCE module = reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(0x10000000));
    EXPECT_EQ(HandleProcessEntry(kTable, module, DLL_PROCESS_ATTACH), TRUE);
    EXPECT_EQ(ModuleHandle(), module);
    EXPECT_EQ(host_platform::ThreadLibraryCallsDisabledFor(), module);
    EXPECT_EQ(initCalls, std::vector<std::string>{"load first"});  // the second template has no init routine

    // Thread notifications must succeed without running an init routine or disabling the thread
    // calls a second time.
    for (DWORD reason : {DLL_THREAD_ATTACH, DLL_THREAD_DETACH})
        EXPECT_EQ(HandleProcessEntry(kTable, module, reason), TRUE);
    EXPECT_EQ(initCalls.size(), 1u);
    EXPECT_EQ(host_platform::DisableThreadLibraryCallsCount(), 1);

    EXPECT_EQ(HandleProcessEntry(kTable, module, DLL_PROCESS_DETACH), TRUE);
    EXPECT_EQ(initCalls, (std::vector<std::string>{"load first", "unload first"}));
    // The stored module handle is global, so it is cleared for the tests that follow.
    SetModuleHandle(nullptr);
}
#endif

}  // namespace
