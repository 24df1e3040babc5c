// The drawing layer's own duties: the session's start and end, the holders' verbs, the surface's release order.
// Their effects are visible only through the recording replacement, so these run in the host build.
#include "stamps/drawing/drawing_surface.h"
#include "stamps/drawing/gdiplus_session.h"

#include "support/drawing_test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

#if !defined(_WIN32)
using host_gdiplus::Kind;

class DrawingLayerTest : public DrawingTest {};

// Keeps the log's own order, not the order of the names given, so comparing the result with a list
// checks the sequence of calls as well as their number.
std::vector<std::string> CallsNamed(std::initializer_list<const char*> names) {
    std::vector<std::string> kept;
    for (const std::string& call : host_gdiplus::Calls()) {
        for (const char* name : names) {
            if (call == name) kept.push_back(call);
        }
    }
    return kept;
}

TEST_F(DrawingLayerTest, SessionStartsOnceAndShutsDownOnlyWhatItStarted) {
    {
        GdiplusSession session;
        EXPECT_TRUE(session.Started());
        EXPECT_EQ(host_gdiplus::ActiveSessions(), 1);
    }
    EXPECT_EQ(host_gdiplus::ActiveSessions(), 0);
    host_gdiplus::FailStartups(1);
    {
        GdiplusSession failed;
        EXPECT_FALSE(failed.Started());
    }
    // The third entry is the start that was made to fail: it is logged, but no shutdown follows
    // it, so a session ends only a start that succeeded.
    EXPECT_EQ(CallsNamed({"GdiplusStartup", "GdiplusShutdown"}),
              (std::vector<std::string>{"GdiplusStartup", "GdiplusShutdown", "GdiplusStartup"}));
}

TEST_F(DrawingLayerTest, GenericFamilyIsFetchedOncePerSessionAndNeverFreed) {
    {
        GdiplusSession session;
        GpFontFamily* first = GenericSansSerifFamily();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(GenericSansSerifFamily(), first);
        EXPECT_EQ(CallsNamed({"GdipGetGenericFontFamilySansSerif"}).size(), 1u);
    }
    // A second session must fetch the family again, which brings the count to two; a pointer kept
    // from the ended session would leave it at one.
    GdiplusSession next;
    GenericSansSerifFamily();
    EXPECT_EQ(CallsNamed({"GdipGetGenericFontFamilySansSerif"}).size(), 2u);
    EXPECT_TRUE(CallsNamed({"GdipDeleteFontFamily"}).empty());
}

TEST_F(DrawingLayerTest, HoldersFreeTheOldHandleBeforeHandingOutTheirAddress) {
    BrushHolder brush;
    ASSERT_EQ(GdipCreateSolidFill(0xFF000000u, brush.put()), kGpOk);
    // The second put() meets a holder that already owns a brush and must free it, or two brushes
    // would be live here.
    ASSERT_EQ(GdipCreateSolidFill(0xFFFFFFFFu, brush.put()), kGpOk);
    EXPECT_EQ(host_gdiplus::LiveObjects(Kind::Brush), 1);

    GpSolidFill* detached = brush.detach();
    EXPECT_FALSE(brush);
    // detach() gives up ownership without deleting, so the brush stays live although the holder is
    // now empty.
    EXPECT_EQ(host_gdiplus::LiveObjects(Kind::Brush), 1);
    BrushHolder moved;
    moved.attach(detached);
    BrushHolder target = std::move(moved);
    EXPECT_EQ(target.get(), detached);
    target.reset();
    EXPECT_EQ(host_gdiplus::LiveObjects(Kind::Brush), 0);
}

TEST_F(DrawingLayerTest, SurfaceDeletesTheGraphicsBeforeDisposingOfTheBitmap) {
    // Four rows of 16 bytes, the stride of four 32-bit pixels. A GDI+ bitmap made over caller
    // memory uses it in place, so the buffer must outlive the surface.
    std::vector<BYTE> pixels(16 * 4);
    { DrawingSurface surface(4, 4, 16, kPixelFormat32bppARGB, pixels.data()); }
    EXPECT_EQ(CallsNamed({"GdipCreateBitmapFromScan0", "GdipGetImageGraphicsContext", "GdipDeleteGraphics",
                          "GdipDisposeImage"}),
              (std::vector<std::string>{"GdipCreateBitmapFromScan0", "GdipGetImageGraphicsContext",
                                        "GdipDeleteGraphics", "GdipDisposeImage"}));
}

TEST_F(DrawingLayerTest, SurfaceThatCannotBeMadeHasNoGraphics) {
    std::vector<BYTE> pixels(16 * 4);
    host_gdiplus::FailCreations(Kind::Bitmap, 1);
    DrawingSurface noBitmap(4, 4, 16, kPixelFormat32bppARGB, pixels.data());
    EXPECT_EQ(noBitmap.Graphics(), nullptr);
    host_gdiplus::FailCreations(Kind::Graphics, 1);
    DrawingSurface noGraphics(4, 4, 16, kPixelFormat32bppARGB, pixels.data());
    EXPECT_EQ(noGraphics.Graphics(), nullptr);
    // The one live bitmap belongs to noGraphics, which still holds it although its graphics
    // failed; noBitmap never got one.
    EXPECT_EQ(host_gdiplus::LiveObjects(Kind::Bitmap), 1);
}
#endif

}  // namespace
