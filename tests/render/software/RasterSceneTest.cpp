// Whole frames through the paint driver: the background and each scene
// queued with rasterAddShape and painted by rasterFinishPass at factors 1, 2
// and 4 on 32-bit and dithered 16-bit targets. Their row hashes must be the
// reference model's (expected/frames.txt); each frame is also written as a
// PNG into the build tree.
#include <filesystem>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "render/software/RasterPaint.h"
#include "render/software/TargetFormats.h"
#include "tests/render/software/RasterScenes.h"
#include "tests/support/raster/FrameHashes.h"
#include "tests/support/raster/RasterTest.h"

namespace raster_test {
namespace {

const FrameReference kReference{ZINTH_RASTER_EXPECTED_DIR "/frames.txt", ZINTH_RASTER_REFERENCE_SCRIPT,
                                ZINTH_PYTHON3};

using SceneCase = std::tuple<std::string, int32_t, int32_t>;

class RasterScene : public RasterTest, public ::testing::WithParamInterface<SceneCase> {
protected:
    MemoryCanvas* draw(const std::string& name, int32_t factor, int32_t format)
    {
        MemoryCanvas* canvas = attachCanvas(kSceneWidth, kSceneHeight, format, factor);
        SceneBuilder builder(r, factor);
        rasterFillBackground(&r, SRGB{kSceneBackground});
        buildScene(builder, name);
        rasterFinishPass(&r);
        return canvas;
    }
};

TEST_P(RasterScene, MatchesTheReference)
{
    const auto& [name, factor, format] = GetParam();
    MemoryCanvas* canvas = draw(name, factor, format);
    const std::string key = "scene-" + name + "-f" + std::to_string(factor) + "-" + std::to_string(format);
    const std::optional<std::string> mismatch = frameMismatch(*canvas, key, kReference);
    EXPECT_FALSE(mismatch) << *mismatch;
    EXPECT_TRUE(canvas->writePngFrame((std::filesystem::current_path() / ("raster-" + key + ".png")).string()));
}

INSTANTIATE_TEST_SUITE_P(Scenes, RasterScene,
                         ::testing::Combine(::testing::ValuesIn(sceneNames()), ::testing::Values(1, 2, 4),
                                            ::testing::Values(kPixelFormatArgb32, kPixelFormatRgb555)),
                         [](const ::testing::TestParamInfo<SceneCase>& info) {
                             return sceneCaseName(std::get<0>(info.param), std::get<1>(info.param),
                                                  std::get<2>(info.param));
                         });

}  // namespace
}  // namespace raster_test
