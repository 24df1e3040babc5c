// The object model that every framework object stands on: a module-wide count of live objects, a COM object
// with its own inner (non-delegating) unknown and reference count, interfaces whose IUnknown forwards to one
// owner, and the scoped critical-section lock.
#pragma once

#include "framework/platform/platform.h"

// Live framework objects in the process (filters, pins, class factories). The module may unload only at 0.
LONG ModuleObjectCount();

// Counts itself in ModuleObjectCount for its lifetime.
class CountedObject {
public:
    CountedObject();
    CountedObject(const CountedObject&) = delete;
    CountedObject& operator=(const CountedObject&) = delete;
    ~CountedObject();
};

// A COM object: its owner is the aggregating outer unknown, or its own inner unknown when it stands alone.
// References taken through any of its interfaces reach the owner; the inner unknown keeps the count.
class ComObject : public CountedObject {
public:
    explicit ComObject(IUnknown* outer);
    virtual ~ComObject();

    virtual HRESULT InnerQueryInterface(REFIID iid, void** out);
    virtual ULONG InnerAddRef();
    virtual ULONG InnerRelease();

    // Where every interface of the object sends its IUnknown calls. Not a counted reference.
    IUnknown* Owner() const { return owner_; }
    // The non-delegating unknown: what an aggregator holds, and what the object answers for IID_IUnknown.
    IUnknown* InnerUnknown() { return &inner_; }

private:
    class NonDelegatingUnknown final : public IUnknown {
    public:
        explicit NonDelegatingUnknown(ComObject& object) : object_(object) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
            return object_.InnerQueryInterface(iid, out);
        }
        ULONG STDMETHODCALLTYPE AddRef() override { return object_.InnerAddRef(); }
        ULONG STDMETHODCALLTYPE Release() override { return object_.InnerRelease(); }

    private:
        ComObject& object_;
    };

    NonDelegatingUnknown inner_;
    IUnknown* owner_;  // does not hold a reference
    LONG volatile referenceCount_ = 0;
};

// One interface of a ComObject, as a sub-object of the same allocation: its QueryInterface, AddRef and Release
// go to the object's owner unchanged. Interfaces are mixed in as bases of the object or kept as members.
template <typename Interface>
class ForwardingInterface : public Interface {
public:
    explicit ForwardingInterface(ComObject* object) : object_(*object) {}
    ForwardingInterface(const ForwardingInterface&) = delete;
    ForwardingInterface& operator=(const ForwardingInterface&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        return object_.Owner()->QueryInterface(iid, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return object_.Owner()->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return object_.Owner()->Release(); }

private:
    ComObject& object_;
};

// Hands out an interface: stores it and adds a reference through it (so the reference reaches its owner).
HRESULT ReturnInterface(IUnknown* pointer, void** out);

// A Win32 critical section, re-entrant for the thread that holds it.
class SectionLock {
public:
    SectionLock();
    SectionLock(const SectionLock&) = delete;
    SectionLock& operator=(const SectionLock&) = delete;
    ~SectionLock();

    void Enter();
    void Leave();

private:
    CRITICAL_SECTION section_;
};

// Holds a SectionLock for its scope, on every return path.
class SectionGuard {
public:
    explicit SectionGuard(SectionLock* lock) : lock_(lock) { lock_->Enter(); }
    SectionGuard(const SectionGuard&) = delete;
    SectionGuard& operator=(const SectionGuard&) = delete;
    ~SectionGuard() { lock_->Leave(); }

private:
    SectionLock* lock_;
};
