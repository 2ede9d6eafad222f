// The rasteriser's lines on the core player: the sampler entry a paint on the
// main thread pushes (time samples taken under it are accounted to its
// label) and the GPU shapes of glyphs cached on their font characters.
#include "tests/player/core/CoreTest.h"

#include "library/api/ApiLibrary.h"
#include "library/core/CoreLibrary.h"
#include "player/swf/SCharacter.h"
#include "render/gpu/interface/IGPUShapeBuilder.h"
#include "tests/support/raster/RecordingGpu.h"
#include "vm/core/AvmCore.h"
#include "vm/core/CallStackEntry.h"
#include "vm/core/Sampler.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The sampler's clock: a fixed microsecond.
uint64_t renderLinesClock()
{
    return 7000000;
}

class RenderSamplerLinesTest : public CoreTest {
protected:
    // The player's script core with a sampler that samples when told to.
    tolvane::Sampler* startSampler()
    {
        tolvane::registerCoreLibrary();
        tolvane::registerApiLibrary();
        player->createVmCore();
        tolvane::AvmCore* core = player->scriptCore();
        EXPECT_NE(core, nullptr);
        if (!core)
            return nullptr;
        core->sampler = core->createSampler();
        tolvane::Sampler* sampler = core->sampler;
        // No timer thread: the test says when a sample is due.
        sampler->timerThread = false;
        sampler->clock = &renderLinesClock;
        sampler->startSampling();
        return sampler;
    }
    std::vector<tolvane::Sampler::Sample> samples(tolvane::Sampler* sampler)
    {
        uint32_t count = 0;
        const uint8_t* cursor = sampler->getSamples(count);
        std::vector<tolvane::Sampler::Sample> out(count);
        for (tolvane::Sampler::Sample& sample : out)
            sampler->readSample(cursor, sample);
        return out;
    }
};

TEST_F(RenderSamplerLinesTest, NothingIsPushedWithoutACoreASamplerOrAnInternedLabel)
{
    EXPECT_FALSE(player->pushSamplerEntry("[render]")) << "no script core";
    player->takePendingSamples();

    tolvane::registerCoreLibrary();
    tolvane::registerApiLibrary();
    player->createVmCore();
    tolvane::AvmCore* core = player->scriptCore();
    ASSERT_NE(core, nullptr);
    EXPECT_FALSE(player->pushSamplerEntry("[render]")) << "a core without a sampler";
    EXPECT_EQ(core->callStack, nullptr);

    core->sampler = core->createSampler();
    struct Case {
        const char* label;
        bool pushed;
    };
    for (const Case& c : {Case{"[never-registered]", false}, Case{nullptr, false}, Case{"[render]", true},
                          Case{"[mouseEvent]", true}}) {
        SCOPED_TRACE(c.label ? c.label : "null");
        EXPECT_EQ(player->pushSamplerEntry(c.label), c.pushed);
        if (!c.pushed) {
            EXPECT_EQ(core->callStack, nullptr);
            continue;
        }
        ASSERT_NE(core->callStack, nullptr);
        EXPECT_EQ(core->callStack->fakeName, core->sampler->lookupInternedName(c.label));
        EXPECT_EQ(core->callStack->depth, 1);
        player->popSamplerEntry();
        EXPECT_EQ(core->callStack, nullptr);
    }
}

TEST_F(RenderSamplerLinesTest, ADueSampleIsTakenUnderTheInnermostEntryAndOnlyWhenDue)
{
    tolvane::Sampler* sampler = startSampler();
    ASSERT_NE(sampler, nullptr);
    tolvane::AvmCore* core = player->scriptCore();
    ASSERT_TRUE(player->pushSamplerEntry("[render]"));
    player->takePendingSamples();
    EXPECT_TRUE(samples(sampler).empty()) << "nothing was due";

    // An entry pushed inside another (a mouse event while painting).
    ASSERT_TRUE(player->pushSamplerEntry("[mouseEvent]"));
    EXPECT_EQ(core->callStack->depth, 2);
    sampler->sampleDue = 1;
    player->takePendingSamples();
    std::vector<tolvane::Sampler::Sample> taken = samples(sampler);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].kind, tolvane::Sampler::kTimeSample);
    ASSERT_EQ(taken[0].depth, 2u);
    EXPECT_EQ(taken[0].frames[0].fakeName, reinterpret_cast<uintptr_t>(sampler->lookupInternedName("[mouseEvent]")));
    EXPECT_EQ(taken[0].frames[1].fakeName, reinterpret_cast<uintptr_t>(sampler->lookupInternedName("[render]")));
    EXPECT_EQ(sampler->sampleDue.load(), 0u);

    player->popSamplerEntry();
    ASSERT_NE(core->callStack, nullptr);
    EXPECT_EQ(core->callStack->fakeName, sampler->lookupInternedName("[render]")) << "the inner entry went first";
    player->popSamplerEntry();
    EXPECT_EQ(core->callStack, nullptr);
    player->popSamplerEntry();
    EXPECT_EQ(core->callStack, nullptr) << "a pop with nothing pushed changes nothing";
    sampler->stopSampling();
}

// A glyph shape that counts its destruction.
class CountedGlyphShape final : public IGPUShape {
public:
    explicit CountedGlyphShape(int32_t* destroyed) : m_destroyed(destroyed) {}
    ~CountedGlyphShape() override { ++*m_destroyed; }
    int32_t drawWithFill(IGPURenderInterface*, const DrawTransform*, const Scale9Record*, GPUFillStyle*) override
    {
        return 1;
    }
    int64_t byteSize() const override { return 64; }

private:
    int32_t* m_destroyed;
};

TEST_F(CoreTest, GlyphShapesAreCachedOnTheirFontAndInTheRenderCache)
{
    raster_test::RecordingRenderInterface gpu;
    SCharacter font(nullptr, 1, SCharacter::kFont, 0);
    SCharacter otherFont(nullptr, 2, SCharacter::kFont, 0);
    SCharacter shapeCharacter(nullptr, 3, SCharacter::kShape, 0);
    int32_t destroyed = 0;

    EXPECT_EQ(player->findCachedGPUShape(&font, 5), nullptr);
    auto* first = new CountedGlyphShape(&destroyed);
    ASSERT_TRUE(player->cacheGPUShape(&font, &gpu, 5, first));
    EXPECT_EQ(player->findCachedGPUShape(&font, 5), first);
    EXPECT_EQ(gpu.cache.totalBytes, 64) << "the render interface's cache holds it";
    EXPECT_EQ(player->findCachedGPUShape(&otherFont, 5), nullptr) << "glyph indexes belong to one font";
    EXPECT_EQ(player->findCachedGPUShape(&font, 6), nullptr);

    // Refusals destroy the shape they were given.
    struct Case {
        const char* what;
        SCharacter* character;
        uint16_t glyph;
    };
    for (const Case& c : {Case{"a glyph already cached", &font, 5}, Case{"a character that is no font", &shapeCharacter, 1},
                          Case{"no character", nullptr, 1}}) {
        SCOPED_TRACE(c.what);
        const int32_t before = destroyed;
        EXPECT_FALSE(player->cacheGPUShape(c.character, &gpu, c.glyph, new CountedGlyphShape(&destroyed)));
        EXPECT_EQ(destroyed, before + 1);
        EXPECT_EQ(player->findCachedGPUShape(c.character, c.glyph), c.character == &font ? first : nullptr);
    }
    EXPECT_EQ(gpu.cache.totalBytes, 64);
    font.freeGPUShapeCache();
    EXPECT_EQ(destroyed, 4) << "the cached shape goes with its font's table";
    EXPECT_EQ(player->findCachedGPUShape(&font, 5), nullptr);
}

}  // namespace
