// Media type records: the platform's AM_MEDIA_TYPE and its owning form MediaType.
//
// A MediaType owns its format block (task memory, owned while cbFormat is non-zero) and one reference on its
// pUnk. A format block counts as present only when cbFormat is non-zero and pbFormat is not null: a record that
// announces a size without a block is never dereferenced.
#pragma once

#include "framework/platform/streaming.h"

// Deep copy into a target that holds nothing (its old contents are overwritten, not freed). When the format
// block cannot be allocated the target has no block and no pUnk, and the result is E_OUTOFMEMORY.
HRESULT CopyTypeRecord(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source);

// Frees the format block and releases pUnk; the GUIDs and other fields stay.
void ReleaseFormat(AM_MEDIA_TYPE& record);

// Gives up a record that crossed an interface as task memory, with what it owns. Null is ignored.
void DeleteTypeRecord(AM_MEDIA_TYPE* record);

// Field-by-field equality on major type, subtype, format type, format length and format bytes.
bool TypeRecordsEqual(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b);

// The pattern tests of MediaType for plain records (types that arrive through an interface).
bool TypeRecordIsPattern(const AM_MEDIA_TYPE& record);
bool TypeRecordMatchesPattern(const AM_MEDIA_TYPE& record, const AM_MEDIA_TYPE& pattern);

class MediaType : public AM_MEDIA_TYPE {
public:
    MediaType();
    MediaType(const MediaType& other);
    explicit MediaType(const AM_MEDIA_TYPE& other);
    MediaType& operator=(const MediaType& other);
    MediaType& operator=(const AM_MEDIA_TYPE& other);
    ~MediaType();

    // Writes the default state without freeing anything: only for a record that holds nothing.
    void ResetToDefaults();
    void ReleaseFormat();
    HRESULT Assign(const AM_MEDIA_TYPE& other);

    bool Equals(const AM_MEDIA_TYPE& other) const { return TypeRecordsEqual(*this, other); }
    bool NotEquals(const AM_MEDIA_TYPE& other) const { return !Equals(other); }
    // A pattern leaves the major type or the format type open (GUID_NULL).
    bool IsPattern() const;
    // Only the pattern's GUID_NULL fields are wildcards.
    bool MatchesPattern(const AM_MEDIA_TYPE& pattern) const;
};

// Puts a caller's empty record into the default state: all zero, fixed-size samples of size 1.
void ResetTypeRecordToDefaults(AM_MEDIA_TYPE& record);

static_assert(sizeof(MediaType) == sizeof(AM_MEDIA_TYPE));

// Owns a record that crossed an interface in task memory (an enumerator's element, a sample's GetMediaType).
class TaskMediaType {
public:
    TaskMediaType() = default;
    explicit TaskMediaType(AM_MEDIA_TYPE* record) : record_(record) {}
    TaskMediaType(const TaskMediaType&) = delete;
    TaskMediaType& operator=(const TaskMediaType&) = delete;
    ~TaskMediaType() { reset(); }

    AM_MEDIA_TYPE* get() const { return record_; }
    AM_MEDIA_TYPE* operator->() const { return record_; }
    explicit operator bool() const { return record_ != nullptr; }
    void reset() {
        DeleteTypeRecord(record_);
        record_ = nullptr;
    }
    AM_MEDIA_TYPE* detach() {
        AM_MEDIA_TYPE* record = record_;
        record_ = nullptr;
        return record;
    }
    AM_MEDIA_TYPE** put() {
        reset();
        return &record_;
    }

private:
    AM_MEDIA_TYPE* record_ = nullptr;
};
