// The text device's GPU lines against a recording render interface: stencil
// clips (none while the interface draws a mask; all popped at once) and
// lines, device-font lines moved onto pixel centres under the display scale,
// embedded-font lines under the field's matrix; nothing without an owner.
#include "tests/support/raster/RecordingGpu.h"
#include "tests/text/classic/ClassicTextTest.h"
#include "player/foundation/geometry/MATRIX.h"
#include "render/gpu/interface/GPUFillStyles.h"
#include "render/software/DrawTransform.h"
#include "text/classic/RichEdit.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace gpu_lines_test {
namespace {

// Records the mask, fill and drawing calls the device makes, one line each.
class LineRecorder final : public raster_test::RecordingRenderInterface {
public:
    void pushMask() override { log.push_back("push mask"); }
    void applyMask() override { log.push_back("apply mask"); }
    void popMask() override { log.push_back("pop mask"); }
    // The log line is written before the answer is given, so a refused fill still leaves its
    // "fill" entry. Only the matrix's a, d, tx and ty are printed; a skew would not show up in a
    // test.
    bool prepareFill(const DrawTransform* transform, const void*, GPUFillStyle* style, bool stroke, float width, int32_t,
                     int32_t blendMode, const void*, bool) override
    {
        // The cast is unchecked, so this recorder fits only callers that pass a solid fill style.
        const auto* solid = static_cast<const GPUSolidFillStyle*>(style);
        std::ostringstream out;
        // Hex applies to the colour alone; std::dec must come before the width and blend mode, or
        // blend modes from 10 up would print in hex.
        out << std::hex << "fill " << solid->color() << std::dec << (stroke ? " stroke " : " solid ") << width
            << " blend " << blendMode << " matrix " << matrixGetA(&transform->matrix) << " "
            << matrixGetD(&transform->matrix) << " " << transform->matrix.tx << " " << transform->matrix.ty;
        log.push_back(out.str());
        return prepares;
    }
    bool fillRect(float x0, float y0, float x1, float y1) override
    {
        std::ostringstream out;
        // Default stream formatting drops trailing zeros, so 200.0f logs as "200" and 10.5f as
        // "10.5"; the expected strings rely on this.
        out << "rect " << x0 << " " << y0 << " " << x1 << " " << y1;
        log.push_back(out.str());
        return true;
    }
    bool drawLine(const float* p0, const float* p1, bool lines) override
    {
        std::ostringstream out;
        out << "line " << p0[0] << "," << p0[1] << " " << p1[0] << "," << p1[1] << (lines ? " lines" : "");
        log.push_back(out.str());
        return true;
    }

    // The answer prepareFill gives; false plays an interface that cannot set up the fill.
    bool prepares = true;
    // Grows across calls until a test clears it, so each exact comparison needs a clear before the
    // step it checks.
    std::vector<std::string> log;
};

// Fixture with an embedded-font field, that field's own device and a recorder to hand to the
// device's GPU calls.
class GpuLinesTest : public classic_text_test::ClassicTextTest {
protected:
    void SetUp() override
    {
        classic_text_test::ClassicTextTest::SetUp();
        field = makeField(10, kEditEmbeddedFonts, SRECT{0, 2000, 0, 400});
        device = field->device;
        device->owner = field;
        // The field doubled and moved by (100, 40) twips.
        matrixSet(&field->matrix, 2.0, 0, 0, 2.0, 100, 40);
    }

    RichEdit* field = nullptr;
    EDevice* device = nullptr;
    LineRecorder gpu;
};

TEST_F(GpuLinesTest, LinesLieOnPixelCentresForDeviceFontsAndUnderTheFieldsMatrixForEmbeddedOnes)
{
    struct Case {
        const char* what;
        int32_t mode;
        int32_t x1, y1, x2, y2;
        // The whole log in order: the stroke is prepared first, then the line is drawn.
        std::vector<std::string> want;
    };
    // The half is added before the matrix scales: the vertical line's x of 10 becomes 10.5, which
    // a scale of 3 puts at 31.5, the middle of a device pixel. Only the coordinate shared by both
    // ends moves; the slanted line shares none.
    const Case cases[] = {
        {"device fonts, vertical: x moves", kDeviceModeDeviceFonts, 10, 5, 10, 30,
         {"fill ff336699 stroke 20 blend 1 matrix 3 3 0 0", "line 10.5,5 10.5,30 lines"}},
        {"device fonts, horizontal: y moves", kDeviceModeDeviceFonts, 4, 7, 40, 7,
         {"fill ff336699 stroke 20 blend 1 matrix 3 3 0 0", "line 4,7.5 40,7.5 lines"}},
        {"device fonts, slanted: nothing moves", kDeviceModeDeviceFonts, 0, 0, 8, 6,
         {"fill ff336699 stroke 20 blend 1 matrix 3 3 0 0", "line 0,0 8,6 lines"}},
        {"embedded fonts: the field's matrix, nothing moves", kDeviceModeEmbeddedFonts, 10, 5, 10, 30,
         {"fill ff336699 stroke 20 blend 1 matrix 2 2 100 40", "line 10,5 10,30 lines"}},
    };
    // Differs from the field's scale of 2, so the logged matrix tells which of the two scales was
    // used.
    device->displayScaleFactor = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gpu.log.clear();
        device->mode = c.mode;
        device->drawGpuLine(&gpu, 20, c.x1, c.y1, c.x2, c.y2, 0xFF336699);
        EXPECT_EQ(gpu.log, c.want);
    }
    gpu.log.clear();
    gpu.prepares = false;
    device->drawGpuLine(&gpu, 20, 0, 0, 10, 0, 0xFF336699);
    EXPECT_EQ(gpu.log.size(), 1u) << "no line when the stroke cannot be set up";
}

TEST_F(GpuLinesTest, StencilClipsAreCountedAndPoppedTogether)
{
    device->mode = kDeviceModeEmbeddedFonts;
    device->pushGpuClip(&gpu, 0, 0, 200, 100);
    device->pushGpuClip(&gpu, 10, 20, 30, 40);
    EXPECT_EQ(device->gpuClipDepth, 2);
    // The rectangles are logged in the units they were pushed in; the field's doubling and offset
    // travel only in the fill's matrix.
    const std::vector<std::string> pushed{
        "push mask", "fill ff000000 solid 0 blend 1 matrix 2 2 100 40", "rect 0 0 200 100", "apply mask",
        "push mask", "fill ff000000 solid 0 blend 1 matrix 2 2 100 40", "rect 10 20 30 40", "apply mask"};
    EXPECT_EQ(gpu.log, pushed);
    gpu.log.clear();
    // The call takes no interface, yet the pops must reach the recorder the clips were pushed to,
    // one for each counted clip.
    device->popGpuClips();
    EXPECT_EQ(gpu.log, (std::vector<std::string>{"pop mask", "pop mask"}));
    EXPECT_EQ(device->gpuClipDepth, 0);
    gpu.log.clear();
    device->popGpuClips();
    EXPECT_TRUE(gpu.log.empty()) << "nothing left to pop";

    // A fill that cannot be set up still opens and closes the mask, and the
    // clip counts.
    gpu.prepares = false;
    device->pushGpuClip(&gpu, 0, 0, 1, 1);
    // Compared with a full clip, only the "rect" entry is gone.
    EXPECT_EQ(gpu.log, (std::vector<std::string>{"push mask", "fill ff000000 solid 0 blend 1 matrix 2 2 100 40",
                                                 "apply mask"}));
    EXPECT_EQ(device->gpuClipDepth, 1);
    device->popGpuClips();
}

TEST_F(GpuLinesTest, NothingIsDrawnWhileAMaskIsDrawnOrWithoutAnOwnerOrAnInterface)
{
    device->mode = kDeviceModeEmbeddedFonts;
    gpu.recordingMask = true;
    device->pushGpuClip(&gpu, 0, 0, 10, 10);
    EXPECT_TRUE(gpu.log.empty());
    EXPECT_EQ(device->gpuClipDepth, 0) << "no clip counted while a mask is drawn";
    // Switched back so that the empty log below is owed to the missing interface or owner, not to
    // the mask.
    gpu.recordingMask = false;

    // The owner is still set here, so the null interface is the only reason to do nothing; the
    // calls after it swap the two conditions.
    device->pushGpuClip(nullptr, 0, 0, 10, 10);
    device->drawGpuLine(nullptr, 20, 0, 0, 10, 0, 0xFF000000);
    device->owner = nullptr;
    device->pushGpuClip(&gpu, 0, 0, 10, 10);
    device->drawGpuLine(&gpu, 20, 0, 0, 10, 0, 0xFF000000);
    // One check covers both calls made without an owner, as the log is not cleared in between.
    EXPECT_TRUE(gpu.log.empty());
    EXPECT_EQ(device->gpuClipDepth, 0);
    // Puts back the link SetUp made, so teardown meets the field and device as they were.
    device->owner = field;
}

}  // namespace
}  // namespace gpu_lines_test
