// Small owners for the resources that cross interfaces: COM references and task memory.
//
// Every holder has the same verbs: reset() frees what it holds, detach() gives it up without freeing, attach()
// takes over a value that already carries its ownership, and put() frees the old value before handing out its
// address, so that an out parameter can never leak what the holder had.
#pragma once

#include "framework/platform/platform.h"
#include "framework/platform/task_memory.h"

#include <utility>

// Holds one reference on a COM interface.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    // Adds a reference of its own: the caller keeps the one it had.
    explicit ComPtr(T* pointer) : pointer_(pointer) {
        if (pointer_ != nullptr) pointer_->AddRef();
    }
    ComPtr(const ComPtr& other) : ComPtr(other.pointer_) {}
    ComPtr(ComPtr&& other) noexcept : pointer_(other.detach()) {}
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(pointer_, other.pointer_);
        return *this;
    }
    ~ComPtr() { reset(); }

    T* get() const { return pointer_; }
    T* operator->() const { return pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }

    void reset() {
        T* old = std::exchange(pointer_, nullptr);
        if (old != nullptr) old->Release();
    }
    // Takes over a reference the caller already owns.
    void attach(T* pointer) {
        reset();
        pointer_ = pointer;
    }
    // Gives the reference to the caller.
    T* detach() { return std::exchange(pointer_, nullptr); }
    T** put() {
        reset();
        return &pointer_;
    }
    void** put_void() { return reinterpret_cast<void**>(put()); }

    // QueryInterface into another holder; the holder is emptied first.
    template <typename U>
    HRESULT query(REFIID iid, ComPtr<U>& out) const {
        if (pointer_ == nullptr) {
            out.reset();
            return E_POINTER;
        }
        return pointer_->QueryInterface(iid, out.put_void());
    }

private:
    T* pointer_ = nullptr;
};

// Owns a block of task memory (CoTaskMemAlloc), freed with CoTaskMemFree.
template <typename T>
class TaskMemPtr {
public:
    TaskMemPtr() = default;
    explicit TaskMemPtr(T* block) : block_(block) {}
    TaskMemPtr(const TaskMemPtr&) = delete;
    TaskMemPtr& operator=(const TaskMemPtr&) = delete;
    TaskMemPtr(TaskMemPtr&& other) noexcept : block_(other.detach()) {}
    ~TaskMemPtr() { reset(); }

    T* get() const { return block_; }
    T* operator->() const { return block_; }
    explicit operator bool() const { return block_ != nullptr; }

    void reset() { FreeTaskMemory(std::exchange(block_, nullptr)); }
    void attach(T* block) {
        reset();
        block_ = block;
    }
    T* detach() { return std::exchange(block_, nullptr); }
    T** put() {
        reset();
        return &block_;
    }

private:
    T* block_ = nullptr;
};
