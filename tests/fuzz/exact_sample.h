// A media sample whose buffer is a heap block of exactly its size, so that the address sanitizer of the host
// build stops at the first byte read or written past it (TestSample's guard bytes would hide a short overrun).
#pragma once

#include "support/streaming_doubles.h"

#include <cstring>
#include <memory>
#include <vector>

// Presents a copy of the given bytes as a media sample and can tell afterwards whether they were
// changed. GetPointer hands out the buffer itself, so what a callee writes there is what Holds
// compares. Only the data length is kept when set; the other setters answer S_OK and drop their
// values, so the getters' answers stay fixed.
class ExactSample final : public CountedDouble<IMediaSample> {
public:
    // Empty input still gets a one-byte block, while size_ stays 0.
    explicit ExactSample(const std::vector<BYTE>& bytes)
        : size_(static_cast<LONG>(bytes.size())), buffer_(new BYTE[bytes.empty() ? 1 : bytes.size()]) {
        // An empty vector's data() may be null, which memcpy must not be given even for zero
        // bytes.
        if (!bytes.empty()) std::memcpy(buffer_.get(), bytes.data(), bytes.size());
    }

    // Compares the full size_ bytes, whatever SetActualDataLength has set; the size test comes
    // first so that memcmp stays inside both buffers.
    bool Holds(const std::vector<BYTE>& bytes) const {
        if (bytes.size() != static_cast<std::size_t>(size_)) return false;
        return bytes.empty() || std::memcmp(buffer_.get(), bytes.data(), bytes.size()) == 0;
    }

    HRESULT STDMETHODCALLTYPE GetPointer(BYTE** buffer) override {
        if (buffer == nullptr) return E_POINTER;
        *buffer = buffer_.get();
        return S_OK;
    }
    LONG STDMETHODCALLTYPE GetSize() override { return size_; }
    HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME*, REFERENCE_TIME*) override { return TestSample::kTimeNotSet; }
    HRESULT STDMETHODCALLTYPE SetTime(REFERENCE_TIME*, REFERENCE_TIME*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE IsSyncPoint() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetSyncPoint(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE IsPreroll() override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE SetPreroll(BOOL) override { return S_OK; }
    LONG STDMETHODCALLTYPE GetActualDataLength() override { return actual_; }
    // With size_ 10, lengths 0 to 10 are taken; -1 and 11 are refused and leave actual_ as it was.
    HRESULT STDMETHODCALLTYPE SetActualDataLength(LONG length) override {
        if (length < 0 || length > size_) return TestSample::kBufferOverflow;
        actual_ = length;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetMediaType(AM_MEDIA_TYPE** type) override {
        if (type == nullptr) return E_POINTER;
        *type = nullptr;
        // S_FALSE with a null type means no format change, so the caller has no record to free.
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE SetMediaType(AM_MEDIA_TYPE*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE IsDiscontinuity() override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE SetDiscontinuity(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetMediaTime(LONGLONG*, LONGLONG*) override { return TestSample::kMediaTimeNotSet; }
    HRESULT STDMETHODCALLTYPE SetMediaTime(LONGLONG*, LONGLONG*) override { return S_OK; }

private:
    void* Find(REFIID iid) override {
        return iid == IID_IUnknown || iid == IID_IMediaSample ? static_cast<IMediaSample*>(this) : nullptr;
    }

    LONG size_;
    // Initialised from size_, which must therefore stay declared before it.
    LONG actual_ = size_;
    std::unique_ptr<BYTE[]> buffer_;
};
