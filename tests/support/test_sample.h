// A media sample over a buffer of its own, for tests that hand samples to pins, filters or the frame pass.
//
// The sample lives on the test's stack or heap and is not freed by Release: its count starts at 1 (the test's own
// reference) so a test can check that whoever it lent the sample to gave every reference back. Bytes just past
// the buffer are a guard of known value, so a write beyond the end shows in both builds (the host build's address
// sanitizer also catches reads there only past the guard).
#pragma once

#include "framework/media_type.h"
#include "framework/platform/streaming.h"
#include "framework/platform/task_memory.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <vector>

class TestSample final : public IMediaSample {
public:
    static constexpr std::size_t kGuardBytes = 64;
    static constexpr BYTE kGuardValue = 0xA5;
    // The runtime's codes for these answers (VFW_E_SAMPLE_TIME_NOT_SET, VFW_E_BUFFER_OVERFLOW,
    // VFW_E_MEDIA_TIME_NOT_SET), kept here so as not to collide with the platform declarations.
    static constexpr HRESULT kTimeNotSet = static_cast<HRESULT>(0x80040249);
    static constexpr HRESULT kBufferOverflow = static_cast<HRESULT>(0x8004020D);
    static constexpr HRESULT kMediaTimeNotSet = static_cast<HRESULT>(0x80040251);

    explicit TestSample(std::size_t size, BYTE fill = 0)
        : storage_(size + kGuardBytes, kGuardValue), size_(static_cast<LONG>(size)), actual_(static_cast<LONG>(size)) {
        std::memset(storage_.data(), fill, size);
    }
    TestSample(const TestSample&) = delete;
    TestSample& operator=(const TestSample&) = delete;

    BYTE* Data() { return storage_.data(); }
    const BYTE* Data() const { return storage_.data(); }
    std::size_t Size() const { return storage_.size() - kGuardBytes; }
    // The buffer's bytes, guard excluded.
    std::vector<BYTE> Bytes() const { return {storage_.begin(), storage_.begin() + Size()}; }
    bool GuardIntact() const {
        for (std::size_t i = Size(); i < storage_.size(); ++i) {
            if (storage_[i] != kGuardValue) return false;
        }
        return true;
    }

    // What GetSize reports; the buffer itself keeps its size.
    void SetReportedSize(LONG size) { size_ = size; }
    // GetPointer fails with this code (S_OK again to succeed).
    void FailGetPointer(HRESULT result) { pointerResult_ = result; }
    long GetPointerCalls() const { return pointerCalls_; }
    LONG References() const { return references_.load(); }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IMediaSample) {
            *out = static_cast<IMediaSample*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references_); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--references_); }

    // IMediaSample
    HRESULT STDMETHODCALLTYPE GetPointer(BYTE** buffer) override {
        ++pointerCalls_;
        if (buffer == nullptr) return E_POINTER;
        if (FAILED(pointerResult_)) {
            *buffer = nullptr;
            return pointerResult_;
        }
        *buffer = storage_.data();
        return S_OK;
    }
    LONG STDMETHODCALLTYPE GetSize() override { return size_; }
    HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override {
        if (start == nullptr || stop == nullptr) return E_POINTER;
        if (!timeValid_) return kTimeNotSet;
        *start = start_;
        *stop = stop_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override {
        timeValid_ = start != nullptr && stop != nullptr;
        if (timeValid_) {
            start_ = *start;
            stop_ = *stop;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsSyncPoint() override { return syncPoint_ ? S_OK : S_FALSE; }
    HRESULT STDMETHODCALLTYPE SetSyncPoint(BOOL isSyncPoint) override {
        syncPoint_ = isSyncPoint != FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsPreroll() override { return preroll_ ? S_OK : S_FALSE; }
    HRESULT STDMETHODCALLTYPE SetPreroll(BOOL isPreroll) override {
        preroll_ = isPreroll != FALSE;
        return S_OK;
    }
    LONG STDMETHODCALLTYPE GetActualDataLength() override { return actual_; }
    HRESULT STDMETHODCALLTYPE SetActualDataLength(LONG length) override {
        if (length < 0 || length > size_) return kBufferOverflow;
        actual_ = length;
        return S_OK;
    }
    // A copy in task memory for the caller, or S_FALSE and null when the sample carries no type.
    HRESULT STDMETHODCALLTYPE GetMediaType(AM_MEDIA_TYPE** type) override {
        if (type == nullptr) return E_POINTER;
        *type = nullptr;
        if (!hasType_) return S_FALSE;
        auto* copy = static_cast<AM_MEDIA_TYPE*>(AllocateTaskMemory(sizeof(AM_MEDIA_TYPE)));
        if (copy == nullptr) return E_OUTOFMEMORY;
        if (FAILED(CopyTypeRecord(copy, &type_))) {
            FreeTaskMemory(copy);
            return E_OUTOFMEMORY;
        }
        *type = copy;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetMediaType(AM_MEDIA_TYPE* type) override {
        hasType_ = type != nullptr;
        if (hasType_) return type_.Assign(*type);
        type_.ReleaseFormat();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsDiscontinuity() override { return discontinuity_ ? S_OK : S_FALSE; }
    HRESULT STDMETHODCALLTYPE SetDiscontinuity(BOOL isDiscontinuity) override {
        discontinuity_ = isDiscontinuity != FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetMediaTime(LONGLONG*, LONGLONG*) override { return kMediaTimeNotSet; }
    HRESULT STDMETHODCALLTYPE SetMediaTime(LONGLONG*, LONGLONG*) override { return S_OK; }

private:
    std::vector<BYTE> storage_;  // the buffer, then the guard
    LONG size_;
    LONG actual_;
    HRESULT pointerResult_ = S_OK;
    long pointerCalls_ = 0;
    std::atomic<LONG> references_{1};  // a sample may be released on a streaming thread
    bool timeValid_ = false;
    REFERENCE_TIME start_ = 0;
    REFERENCE_TIME stop_ = 0;
    bool syncPoint_ = false;
    bool preroll_ = false;
    bool discontinuity_ = false;
    bool hasType_ = false;
    MediaType type_;
};
