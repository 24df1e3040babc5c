// The test transform that graph tests insert: it is a complete filter on its own.
#include "support/test_transform_filter.h"

#include "framework/holders.h"
#include "framework/platform/streaming.h"

#include <gtest/gtest.h>

namespace {

TEST(TestTransformFilterTest, IsABaseFilterWithTwoPinsAndCounts) {
    ComPtr<IUnknown> filter;
    ASSERT_EQ(CreateTestTransformFilter(filter.put()), S_OK);
    ComPtr<IBaseFilter> baseFilter;
    ASSERT_EQ(filter.query(IID_IBaseFilter, baseFilter), S_OK);
    EXPECT_EQ(baseFilter.get(), static_cast<void*>(filter.get()));

    ComPtr<IPin> input;
    ComPtr<IPin> output;
    EXPECT_EQ(baseFilter->FindPin(u"In", input.put()), S_OK);
    EXPECT_EQ(baseFilter->FindPin(u"Out", output.put()), S_OK);

    TestTransformCounts counts = {-1, -1, -1, -1, -1, -1};
    ASSERT_EQ(ReadTestTransformCounts(baseFilter.get(), &counts), S_OK);
    EXPECT_EQ(ReadTestTransformCounts(input.get(), &counts), E_NOINTERFACE);  // a pin is not the filter
    EXPECT_EQ(counts.frames, 0);
    EXPECT_EQ(counts.endOfStreams, 0);
    EXPECT_EQ(SetTestTransformMarking(filter.get(), TRUE), S_OK);
}

}  // namespace
