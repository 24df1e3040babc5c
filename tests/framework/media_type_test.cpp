/*
 * Checks how MediaType and the free record functions copy, free, compare and match a type record
 * together with its format block and pUnk reference. The tests build their records with VideoType
 * or by hand, run one operation, then look at the fields that remain. Ownership is observed from
 * outside: CountingUnknown shows references taken and dropped, and task_memory_testing counts
 * block allocations or makes one fail. Some tests put a record into an inconsistent state by hand
 * and restore it before its destructor runs.
 */
#include "framework/media_type.h"
#include "framework/platform/task_memory.h"
#include "support/counting_unknown.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// formatSize must not exceed 128, the size of the local block; the largest request here is 112. A
// size of 0 gives a null pointer, so size and pointer agree.
MediaType VideoType(const GUID& subtype, ULONG formatSize, BYTE fill) {
    AM_MEDIA_TYPE record{};
    record.majortype = MEDIATYPE_Video;
    record.subtype = subtype;
    record.formattype = FORMAT_VideoInfo;
    BYTE block[128];
    std::memset(block, fill, sizeof(block));
    record.cbFormat = formatSize;
    record.pbFormat = formatSize != 0 ? block : nullptr;
    return MediaType(record);  // deep copy: the result owns its own block
}

TEST(MediaTypeTest, DefaultState) {
    MediaType type;
    EXPECT_EQ(type.majortype, GUID_NULL);
    EXPECT_EQ(type.subtype, GUID_NULL);
    EXPECT_EQ(type.formattype, GUID_NULL);
    EXPECT_EQ(type.bFixedSizeSamples, TRUE);
    EXPECT_EQ(type.bTemporalCompression, FALSE);
    EXPECT_EQ(type.lSampleSize, 1u);
    EXPECT_EQ(type.cbFormat, 0u);
    EXPECT_EQ(type.pbFormat, nullptr);
    EXPECT_EQ(type.pUnk, nullptr);
}

TEST(MediaTypeTest, CopyOwnsItsBlockAndOneReference) {
    CountingUnknown unknown;
    MediaType original = VideoType(MEDIASUBTYPE_RGB24, 88, 0x5A);
    original.pUnk = &unknown;
    // The plain assignment to pUnk takes no reference, so this one is added for original to
    // release later. The count goes 1, 2 here, 3 with the copy, 2 when the copy dies, and 1 after
    // ReleaseFormat.
    unknown.AddRef();
    {
        MediaType copy(original);
        EXPECT_NE(copy.pbFormat, original.pbFormat);
        EXPECT_EQ(std::memcmp(copy.pbFormat, original.pbFormat, 88), 0);
        EXPECT_EQ(unknown.count, 3u);
    }
    EXPECT_EQ(unknown.count, 2u);
    original.ReleaseFormat();
    EXPECT_EQ(unknown.count, 1u);
    EXPECT_EQ(original.majortype, MEDIATYPE_Video);  // GUIDs survive ReleaseFormat
    EXPECT_EQ(original.cbFormat, 0u);
}

TEST(MediaTypeTest, CopyWithoutBlockAllocatesNothing) {
    MediaType original = VideoType(MEDIASUBTYPE_RGB24, 0, 0);
    // Read after original exists, so the difference covers the copy alone.
    long before = task_memory_testing::AllocationCount();
    MediaType copy(original);
    EXPECT_EQ(task_memory_testing::AllocationCount(), before);
}

TEST(MediaTypeTest, FailedBlockAllocationLeavesNoBlockAndNoReference) {
    CountingUnknown unknown;
    MediaType original = VideoType(MEDIASUBTYPE_YUY2, 88, 1);
    original.pUnk = &unknown;
    unknown.AddRef();
    MediaType target;
    // Makes the block allocation inside Assign fail. The GUIDs still arrive in target, but size,
    // pointer and pUnk are left empty, so its destructor has nothing to free. The count of 2 is
    // the test's own reference plus original's.
    task_memory_testing::FailAllocations(1);
    EXPECT_EQ(target.Assign(original), E_OUTOFMEMORY);
    EXPECT_EQ(target.cbFormat, 0u);
    EXPECT_EQ(target.pbFormat, nullptr);
    EXPECT_EQ(target.pUnk, nullptr);
    EXPECT_EQ(target.subtype, MEDIASUBTYPE_YUY2);
    EXPECT_EQ(unknown.count, 2u);
    original.ReleaseFormat();
}

TEST(MediaTypeTest, SizeWithoutBlockIsNeverRead) {
    AM_MEDIA_TYPE broken{};
    broken.majortype = MEDIATYPE_Video;
    broken.formattype = FORMAT_VideoInfo;
    broken.cbFormat = 88;
    broken.pbFormat = nullptr;
    MediaType copy(broken);
    EXPECT_EQ(copy.cbFormat, 0u);
    EXPECT_EQ(copy.pbFormat, nullptr);
    // The null subtype matches the zeroed one in broken, and both sizes are 88. Nothing but the
    // missing block can tell the two apart, so a comparison that trusted the size would read
    // through a null pointer.
    MediaType withBlock = VideoType(GUID_NULL, 88, 0);
    EXPECT_FALSE(withBlock.Equals(broken));
    EXPECT_FALSE(withBlock.MatchesPattern(broken));
    MediaType alsoBroken(withBlock);
    alsoBroken.ReleaseFormat();
    alsoBroken.cbFormat = 88;  // announces a block it does not have
    EXPECT_FALSE(alsoBroken.MatchesPattern(withBlock));
    // Makes size and pointer agree again before the destructor sees the record.
    alsoBroken.cbFormat = 0;
}

TEST(MediaTypeTest, SelfAssignmentKeepsTheBlock) {
    MediaType type = VideoType(MEDIASUBTYPE_RGB24, 88, 7);
    // Remembers the address, because an Assign that freed the old block before copying would lose
    // its own source. Index 87 is the last byte of the 88.
    BYTE* block = type.pbFormat;
    EXPECT_EQ(type.Assign(type), S_OK);
    EXPECT_EQ(type.pbFormat, block);
    EXPECT_EQ(type.pbFormat[87], 7);
}

TEST(MediaTypeTest, EqualityIgnoresCarriedFields) {
    MediaType a = VideoType(MEDIASUBTYPE_RGB24, 88, 3);
    MediaType b(a);
    b.lSampleSize = 1234;
    b.bTemporalCompression = TRUE;
    b.bFixedSizeSamples = FALSE;
    EXPECT_TRUE(a.Equals(b));
    // b has its own block, so changing one byte there leaves a untouched and makes the two
    // unequal.
    b.pbFormat[10] = 4;
    EXPECT_TRUE(a.NotEquals(b));

    MediaType noBlockA = VideoType(MEDIASUBTYPE_RGB24, 0, 0);
    MediaType noBlockB = VideoType(MEDIASUBTYPE_RGB24, 0, 0);
    BYTE junk[4] = {};
    noBlockB.pbFormat = junk;  // not owned while cbFormat is 0
    EXPECT_TRUE(noBlockA.Equals(noBlockB));
    // junk is destroyed before noBlockB, so the borrowed pointer is removed first.
    noBlockB.pbFormat = nullptr;
}

TEST(MediaTypeTest, PatternsAndMatches) {
    MediaType rgb = VideoType(MEDIASUBTYPE_RGB24, 88, 9);
    MediaType otherBlock = VideoType(MEDIASUBTYPE_RGB24, 88, 8);
    MediaType noBlock = VideoType(MEDIASUBTYPE_RGB24, 0, 0);

    MediaType majorOnly;
    majorOnly.majortype = MEDIATYPE_Video;
    EXPECT_TRUE(majorOnly.IsPattern());
    EXPECT_TRUE(rgb.MatchesPattern(majorOnly));
    EXPECT_TRUE(noBlock.MatchesPattern(majorOnly));  // open format type: any block, none included

    MediaType subtypeOpen(rgb);
    subtypeOpen.subtype = GUID_NULL;
    EXPECT_FALSE(subtypeOpen.IsPattern());  // the subtype alone does not make a pattern

    // With the format type set, the block takes part in the match: fill 9 equals rgb, while fill 8
    // and a missing block are both rejected.
    MediaType formatOnly(rgb);
    formatOnly.majortype = GUID_NULL;
    formatOnly.subtype = GUID_NULL;
    EXPECT_TRUE(formatOnly.IsPattern());
    EXPECT_TRUE(rgb.MatchesPattern(formatOnly));
    EXPECT_FALSE(otherBlock.MatchesPattern(formatOnly));
    EXPECT_FALSE(noBlock.MatchesPattern(formatOnly));

    // GUID_NULL in the record is no wildcard.
    MediaType open;
    EXPECT_FALSE(open.MatchesPattern(rgb));
}

TEST(MediaTypeTest, TaskRecordsAreDeletedWithWhatTheyOwn) {
    DeleteTypeRecord(nullptr);
    auto* record = static_cast<AM_MEDIA_TYPE*>(AllocateTaskMemory(sizeof(AM_MEDIA_TYPE)));
    MediaType source = VideoType(MEDIASUBTYPE_YUY2, 112, 2);
    // The freshly allocated record has no defined contents yet, so CopyTypeRecord has to fill it
    // before owner takes it over.
    ASSERT_EQ(CopyTypeRecord(record, &source), S_OK);
    TaskMediaType owner(record);  // ASan reports the block if it is not freed with the record
    EXPECT_EQ(owner->cbFormat, 112u);
}

}  // namespace
