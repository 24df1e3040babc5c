/*
 * Copies, compares and frees media type records, for plain AM_MEDIA_TYPE values and for the owning
 * MediaType alike. The free functions do the work and the class methods forward to them, so both
 * forms follow the same ownership rules. CopyTypeRecord takes a new format block and a pUnk
 * reference, and ReleaseFormat gives both back. A target that already owns something must
 * therefore be released before it is copied into, as Assign does.
 */
#include "framework/media_type.h"

#include "framework/platform/task_memory.h"

#include <cstring>

namespace {

bool HasFormatBlock(const AM_MEDIA_TYPE& record) { return record.cbFormat != 0 && record.pbFormat != nullptr; }

bool FormatBlocksEqual(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b) {
    if (a.cbFormat != b.cbFormat) return false;
    if (a.cbFormat == 0) return true;
    // Equal sizes do not prove that both blocks exist. Two records announcing 88 bytes with null
    // pointers are equal; if just one pointer is null they differ, and memcmp is not reached.
    if (!HasFormatBlock(a) || !HasFormatBlock(b)) return HasFormatBlock(a) == HasFormatBlock(b);
    return std::memcmp(a.pbFormat, b.pbFormat, a.cbFormat) == 0;
}

}  // namespace

HRESULT CopyTypeRecord(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source) {
    *target = *source;
    if (source->cbFormat != 0) {
        if (!HasFormatBlock(*source)) {
            // A size without a block: the copy carries no block rather than a dangling promise of one.
            target->cbFormat = 0;
            target->pbFormat = nullptr;
        } else {
            target->pbFormat = static_cast<BYTE*>(AllocateTaskMemory(source->cbFormat));
            if (target->pbFormat == nullptr) {
                target->cbFormat = 0;
                // The structure assignment copied pUnk without adding a reference. Left in place,
                // a later ReleaseFormat would drop a reference that was never taken.
                target->pUnk = nullptr;
                return E_OUTOFMEMORY;
            }
            std::memcpy(target->pbFormat, source->pbFormat, source->cbFormat);
        }
    }
    // Done last, when nothing can fail any more; it pairs with the Release in ReleaseFormat.
    if (target->pUnk != nullptr) target->pUnk->AddRef();
    return S_OK;
}

void ReleaseFormat(AM_MEDIA_TYPE& record) {
    // The size decides ownership: with cbFormat at 0, pbFormat is neither freed nor cleared.
    if (record.cbFormat != 0) {
        FreeTaskMemory(record.pbFormat);
        record.cbFormat = 0;
        record.pbFormat = nullptr;
    }
    if (record.pUnk != nullptr) {
        record.pUnk->Release();
        record.pUnk = nullptr;
    }
}

void DeleteTypeRecord(AM_MEDIA_TYPE* record) {
    if (record == nullptr) return;
    ReleaseFormat(*record);
    FreeTaskMemory(record);
}

bool TypeRecordsEqual(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b) {
    return a.majortype == b.majortype && a.subtype == b.subtype && a.formattype == b.formattype &&
           FormatBlocksEqual(a, b);
}

void ResetTypeRecordToDefaults(AM_MEDIA_TYPE& record) {
    std::memset(&record, 0, sizeof(record));
    record.bFixedSizeSamples = TRUE;
    record.lSampleSize = 1;
}

MediaType::MediaType() { ResetToDefaults(); }

MediaType::MediaType(const MediaType& other) : MediaType(static_cast<const AM_MEDIA_TYPE&>(other)) {}

MediaType::MediaType(const AM_MEDIA_TYPE& other) : AM_MEDIA_TYPE() { CopyTypeRecord(this, &other); }

MediaType& MediaType::operator=(const MediaType& other) { return *this = static_cast<const AM_MEDIA_TYPE&>(other); }

MediaType& MediaType::operator=(const AM_MEDIA_TYPE& other) {
    Assign(other);
    return *this;
}

MediaType::~MediaType() { ReleaseFormat(); }

void MediaType::ResetToDefaults() { ResetTypeRecordToDefaults(*this); }

// The leading :: is needed, because inside the class the plain name finds this member and not the
// free function.
void MediaType::ReleaseFormat() { ::ReleaseFormat(*this); }

HRESULT MediaType::Assign(const AM_MEDIA_TYPE& other) {
    // Without this test, self-assignment would free the format block and then copy from the
    // emptied record.
    if (&other == this) return S_OK;
    ReleaseFormat();
    return FAILED(CopyTypeRecord(this, &other)) ? E_OUTOFMEMORY : S_OK;
}

bool TypeRecordIsPattern(const AM_MEDIA_TYPE& record) {
    // An open subtype alone does not make a record a pattern, although TypeRecordMatchesPattern
    // treats it as a wildcard.
    return record.majortype == GUID_NULL || record.formattype == GUID_NULL;
}

bool TypeRecordMatchesPattern(const AM_MEDIA_TYPE& record, const AM_MEDIA_TYPE& pattern) {
    if (pattern.majortype != GUID_NULL && pattern.majortype != record.majortype) return false;
    if (pattern.subtype != GUID_NULL && pattern.subtype != record.subtype) return false;
    // An open format type also leaves the format block out of the comparison. A pattern with only
    // its major type set thus matches any record of that major type, whatever its subtype and
    // format.
    if (pattern.formattype == GUID_NULL) return true;
    return pattern.formattype == record.formattype && FormatBlocksEqual(record, pattern);
}

bool MediaType::IsPattern() const { return TypeRecordIsPattern(*this); }

bool MediaType::MatchesPattern(const AM_MEDIA_TYPE& pattern) const { return TypeRecordMatchesPattern(*this, pattern); }
