// The filter pass loop and the list run: passes between the scratch
// textures, the final pass into the bound target at the placement, the
// programs a pass builds and reuses, and the refusals (a filter without a
// counterpart, a target that cannot be bound again).
#include "render/gpu/filters/GPUGLE2SFilter.h"
#include "render/gpu/shaders/ShaderGLSL.h"
#include "render/surfaces/filters/SurfaceFilter.h"
#include "tests/render/gpu/FilterFixture.h"

#include <string>

namespace gpu_test {
namespace {

// A filter of copy passes, each applying one line of fragment code. With
// padded set, pass 0 copies into a 2-pixel cleared margin and says so by
// its output offset, which the later passes and the placement must undo.
class CopyPassFilter final : public GPUGLE2SFilter {
public:
    // The filter keeps the code pointer without copying the text, so the string must outlive it;
    // the tests pass literals.
    CopyPassFilter(Opengles2RenderInterface* renderer, int32_t passes, const char* code, uint32_t variant,
                   bool padded = false)
        : GPUGLE2SFilter(renderer), m_passes(passes), m_code(code), m_variant(variant), m_padded(padded) {}
    int32_t beginFilter(const SRECT&, const GPUFloatRect&) override { return m_passes; }
    // Each pass gets its own variant, m_variant plus the pass number, so a three-pass filter built
    // with 0x7500 uses 0x7500, 0x7501 and 0x7502. Without that, passes would not be told apart by
    // variant.
    void setupPass(int32_t pass, SRECT*, const SRECT& input, GPUFilterPass* record) override {
        record->variant = m_variant + static_cast<uint32_t>(pass);
        record->filterMode = GPUFilterPass::kNearest;
        record->setCopy(input);
        if (m_padded && pass == 0) {
            // Read after setCopy, which fills in the destination that the padded one is derived
            // from. With x2 and y2 of 4, the image lands on 2..6 and the output bounds become
            // 0..8, a margin of 2 on each side. The quad does not cover that margin, so the pass
            // also asks for a clear.
            const float w = record->destRect.x2, h = record->destRect.y2;
            record->setDestination({2, 2, w + 2, h + 2});
            record->outputBounds = {0, static_cast<int32_t>(w) + 4, 0, static_cast<int32_t>(h) + 4};
            record->outputOffsetX = record->outputOffsetY = -2;
            record->flags |= GPUFilterPass::kClear;
        }
        // Later passes copy the padded image as it is, so they must repeat the offset of -2;
        // otherwise the final image would land 2 pixels off its placement.
        if (m_padded && pass > 0) {
            // The padded image whole, its origin the margin before the input's.
            record->outputOffsetX = record->outputOffsetY = -2;
        }
        ++setups;
    }
    // The same line goes into every pass, so its effect accumulates: two passes of a rotation
    // rotate twice. The expected images in the tests loop over the passes for this reason.
    void emitPassCode(int32_t, shaders::IShaderBuilder* builder) override {
        builder->appendBody(shaders::ShaderGLSL::kFragmentStage, m_code);
    }
    // The injected lines work on cur_color and constants only, so there is nothing to set per
    // draw.
    void setPassUniforms(int32_t, float, float, float, float, const GPUFilterPass&, shaders::IShader*) override {}
    int32_t setups = 0;

private:
    int32_t m_passes;
    const char* m_code;
    uint32_t m_variant;
    bool m_padded;
};

// Premultiplied pixels whose channels tell positions apart.
Pixels patterned(int32_t width, int32_t height) {
    // At 8 x 8, red runs from 8 to 148, green from 4 to 172 and blue from 100 to 177, so no
    // channel wraps around its byte. Alpha is 255, which makes the premultiplied and the plain
    // colour the same.
    Pixels p(static_cast<size_t>(width * height * 4));
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* t = &p[static_cast<size_t>((y * width + x) * 4)];
            t[0] = static_cast<uint8_t>(20 * x + 8), t[1] = static_cast<uint8_t>(24 * y + 4);
            t[2] = static_cast<uint8_t>(100 + 10 * x + y), t[3] = 255;
        }
    }
    return p;
}

// Holds the filter records a test builds and gives all of them one geometry: run draws a 4 x 4
// part of the source through applyFilters, and expected computes the same placement on the CPU.
// The two must be changed together, as their rectangles are written out in both.
class FilterPipeline : public FilterRendererTest {
protected:
    // A record whose counterpart is the given filter.
    SurfaceFilter* withTwin(GPUGLE2SFilter* twin) {
        // The ColorMatrixFilter only carries the twin; its own settings are not used. The record
        // takes ownership of the twin, and records owns the record, so the returned pointer stays
        // valid while the vector grows and until TearDown clears it.
        records.push_back(std::make_unique<ColorMatrixFilter>());
        records.back()->gpuFilter.reset(twin);
        return records.back().get();
    }
    // Sets both directions between neighbours but leaves the first record's prev and the last
    // one's next as they were, so the records should arrive unlinked.
    static void link(std::initializer_list<SurfaceFilter*> list) {
        SurfaceFilter* previous = nullptr;
        for (SurfaceFilter* f : list) {
            if (previous) {
                previous->next = f;
                f->prev = previous;
            }
            previous = f;
        }
    }
    // The links are cut first so that no record points to one already destroyed while the vector
    // is cleared. The twins were built with the renderer, so they go before the base class tears
    // down.
    void TearDown() override {
        for (auto& r : records) {
            r->next = r->prev = nullptr;
        }
        records.clear();
        FilterRendererTest::TearDown();
    }
    // The source (8 x 8, patterned) filtered from its top-down rectangle
    // (2..6, 1..5) to the target's (1..5, 3..7).
    bool run(SurfaceFilter* first, TestTextureCanvas* target, const DrawTransform* settings = nullptr) {
        (void)target;
        // The target must already be begun, since applyFilters draws into the bound one. The
        // rectangles are in xmin, xmax, ymin, ymax order and both 4 x 4, so nothing is scaled and
        // nearest sampling can reproduce texels exactly.
        source = canvasWith(8, 8, patterned(8, 8));
        const SRECT from{2, 6, 1, 5};
        const SRECT to{1, 5, 3, 7};
        return renderer->applyFilters(source, &from, &to, first, settings, 1, 1);
    }
    // What run draws, each source texel through change.
    template <typename Change>
    static Pixels expected(Change change) {
        const Pixels in = patterned(8, 8);
        Pixels out(8 * 8 * 4, 0);
        for (int32_t row = 0; row < 8; ++row) {
            // Rows are stored bottom first while the rectangles count from the top. Row 1 is y 6;
            // at x 1 that reads source column 2 and top-down row 4, which is stored row 3, so the
            // bytes at 104 go to the bytes at 36.
            const int32_t y = 7 - row;  // top-down
            for (int32_t x = 0; x < 8; ++x) {
                // Outside the placement the target keeps the transparent black it was cleared to,
                // so a stray pixel there also counts as a difference.
                if (x < 1 || x >= 5 || y < 3 || y >= 7) {
                    continue;
                }
                const int32_t sx = x - 1 + 2, sy = y - 3 + 1;
                const uint8_t* s = &in[static_cast<size_t>(((7 - sy) * 8 + sx) * 4)];
                uint8_t* d = &out[static_cast<size_t>((row * 8 + x) * 4)];
                change(s, d);
            }
        }
        return out;
    }
    std::vector<std::unique_ptr<SurfaceFilter>> records;
    TestTextureCanvas* source = nullptr;
};

void same(const uint8_t* s, uint8_t* d) { std::copy_n(s, 4, d); }

TEST_F(FilterPipeline, OneFilterDrawsItsOnlyPassStraightIntoTheTargetAtThePlacement) {
    auto* twin = new CopyPassFilter(renderer.get(), 1, "", 0x7000);
    SurfaceFilter* filter = withTwin(twin);
    TestTextureCanvas* target = beginTarget(8, 8);
    ASSERT_TRUE(run(filter, target));
    // No scratch texture was needed.
    EXPECT_EQ(0u, renderer->filterFramebuffer());
    // A framebuffer name of 0 and a spare of width 0 show that neither has been created yet.
    EXPECT_EQ(0, renderer->filterSpare()->width());
    EXPECT_EQ(0, maxDifference(expected(same), finish(target)));
}

TEST_F(FilterPipeline, PassesAndFiltersRunInOrderThroughTheScratchTextures) {
    struct Case {
        const char* name;
        int32_t firstPasses;
        int32_t secondPasses;
        bool padded;
    };
    // A secondPasses of 0 means that filter B is left out of the list.
    const Case cases[] = {
        {"one filter, three passes", 3, 0, false},
        {"two filters of one pass", 1, 1, false},
        {"two filters of two passes", 2, 2, false},
        {"padded first pass", 2, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Filter A turns rgb to gbr on its first pass; filter B halves red
        // on its last: the order of filters and passes shows.
        auto* a = new CopyPassFilter(renderer.get(), c.firstPasses, "cur_color.rgb = cur_color.gbr;\n", 0x7100,
                                     c.padded);
        auto* b = new CopyPassFilter(renderer.get(), c.secondPasses, "cur_color.r *= 0.5;\n", 0x7200);
        SurfaceFilter* first = withTwin(a);
        if (c.secondPasses > 0) {
            link({first, withTwin(b)});
        } else {
            // No record took this filter over, so it has to be freed here.
            delete b;
        }
        TestTextureCanvas* target = beginTarget(8, 8);
        ASSERT_TRUE(run(first, target));
        const Pixels drawn = finish(target);
        // Every pass of A applies its code: gbr once per pass.
        const auto change = [&](const uint8_t* s, uint8_t* d) {
            uint8_t p[4] = {s[0], s[1], s[2], s[3]};
            // Two rotations turn (8, 4, 100) into (100, 8, 4); a third brings back the start, so
            // the three-pass case expects the source colours unchanged.
            for (int32_t i = 0; i < c.firstPasses; ++i) {
                const uint8_t r = p[0];
                p[0] = p[1], p[1] = p[2], p[2] = r;
            }
            // B's line also runs on each of its passes, so two passes quarter red. The integer
            // division rounds down where GL may round up: 101 gives 50 and then 25 here, but
            // possibly 26 when drawn, hence the tolerance of 1 below.
            for (int32_t i = 0; i < c.secondPasses; ++i) {
                p[0] = static_cast<uint8_t>(p[0] / 2);
            }
            std::copy_n(p, 4, d);
        };
        EXPECT_LE(maxDifference(expected(change), drawn), 1);
        // Each case has at least two passes in all, so something has to be drawn off the target.
        EXPECT_NE(0u, renderer->filterFramebuffer());
        records.front()->next = nullptr;
    }
}

TEST_F(FilterPipeline, AListWithAFilterWithoutCounterpartDrawsNothing) {
    // The filter without a counterpart is tried first, in the middle and last. In the last
    // position two complete filters precede it and still must not draw, so the list has to be
    // checked before its first pass.
    for (int32_t position = 0; position < 3; ++position) {
        SCOPED_TRACE(position);
        std::vector<SurfaceFilter*> list;
        for (int32_t i = 0; i < 3; ++i) {
            if (i == position) {
                records.push_back(std::make_unique<ShaderFilter>());
                list.push_back(records.back().get());
            } else {
                list.push_back(withTwin(new CopyPassFilter(renderer.get(), 2, "", 0x7300)));
            }
        }
        link({list[0], list[1], list[2]});
        TestTextureCanvas* target = beginTarget(8, 8);
        // Cleared after beginTarget, so only calls made by the filter run are counted.
        gl().clearTrace();
        EXPECT_FALSE(run(list[0], target));
        EXPECT_EQ(0u, gl().countCalls("glDrawElements"));
        EXPECT_EQ(0, maxDifference(Pixels(8 * 8 * 4, 0), finish(target)));
        for (SurfaceFilter* f : list) {
            f->next = f->prev = nullptr;
        }
    }
}

TEST_F(FilterPipeline, EmptyRectanglesAreDoneWithoutDrawing) {
    SurfaceFilter* filter = withTwin(new CopyPassFilter(renderer.get(), 2, "", 0x7400));
    TestTextureCanvas* canvas = canvasWith(8, 8, patterned(8, 8));
    TestTextureCanvas* target = beginTarget(8, 8);
    const SRECT some{0, 4, 0, 4};
    // flat has no height and thin no width. Both are tried as the source and flat also as the
    // destination; the result is true because having nothing to draw is not a refusal.
    const SRECT flat{0, 4, 2, 2};
    const SRECT thin{3, 3, 0, 4};
    gl().clearTrace();
    EXPECT_TRUE(renderer->applyFilters(canvas, &flat, &some, filter, nullptr, 1, 1));
    EXPECT_TRUE(renderer->applyFilters(canvas, &thin, &some, filter, nullptr, 1, 1));
    EXPECT_TRUE(renderer->applyFilters(canvas, &some, &flat, filter, nullptr, 1, 1));
    EXPECT_EQ(0u, gl().countCalls("glDrawElements"));
    EXPECT_EQ(0, maxDifference(Pixels(8 * 8 * 4, 0), finish(target)));
}

TEST_F(FilterPipeline, AFilterAppliedAgainKeepsItsCounterpartAndCompilesNothing) {
    auto* twin = new CopyPassFilter(renderer.get(), 3, "cur_color.rgb = cur_color.gbr;\n", 0x7500);
    SurfaceFilter* filter = withTwin(twin);
    TestTextureCanvas* target = beginTarget(8, 8);
    ASSERT_TRUE(run(filter, target));
    const Pixels once = finish(target);
    const int32_t programs = renderer->programs().count();
    // One program for each of the three passes, as their variants differ.
    EXPECT_EQ(3, programs);
    target = beginTarget(8, 8);
    gl().clearTrace();
    ASSERT_TRUE(run(filter, target));
    // The record must hand back the twin it was given rather than build another one, which would
    // lose the programs already made.
    EXPECT_EQ(twin, filter->getGPUFilter(renderer.get()));
    EXPECT_EQ(0u, gl().countCalls("glLinkProgram"));
    EXPECT_EQ(0u, gl().countCalls("glCompileShader"));
    EXPECT_EQ(programs, renderer->programs().count());
    EXPECT_EQ(0, maxDifference(once, finish(target)));
}

TEST_F(FilterPipeline, FinalProgramsAreKeyedByBlendModeAndTheFormOfTheColourTransform) {
    // This twin is never attached to a record, so the test deletes it itself.
    auto* twin = new CopyPassFilter(renderer.get(), 1, "", 0x7600);
    GPUFilterPass record;
    record.flags = GPUFilterPass::kClear;
    DrawTransform alpha;
    alpha.colorTransform = kIdentityColorTransform;
    alpha.colorTransform.flags = kColorTransformHasMultipliers;
    alpha.colorTransform.aMul = 128;
    // Copied from alpha, so that only the red multiplier separates the two forms.
    DrawTransform full = alpha;
    full.colorTransform.rMul = 200;
    DrawTransform screen;
    screen.setBlendMode(4);
    const uint32_t flags = static_cast<uint32_t>(GPUFilterPass::kClear) << 24;
    struct Case {
        const char* name;
        bool finalPass;
        const DrawTransform* settings;
        uint32_t features;
    };
    // The expected key has the pass flags from bit 24 and the blend mode from bit 16, with 0x2 for
    // a colour transform and 0x1 added when it changes alpha alone. Without a mode set, a final
    // pass carries 1 in the blend field. The inner pass is given the full transform and must
    // ignore it.
    const Case cases[] = {
        {"inner pass", false, &full, flags},
        {"final, none", true, nullptr, flags | 1u << 16},
        {"final, alpha only", true, &alpha, flags | 1u << 16 | 0x2 | 0x1},
        {"final, full", true, &full, flags | 1u << 16 | 0x2},
        {"final, mode 4", true, &screen, flags | 4u << 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.features, twin->passKey(record, c.finalPass, c.settings).features);
        EXPECT_NE(nullptr, twin->passProgram(0, c.finalPass, record, c.settings));
    }
    // The alpha-only and the full form are separate programs.
    EXPECT_NE(twin->passProgram(0, true, record, &alpha), twin->passProgram(0, true, record, &full));
    delete twin;
}

TEST_F(FilterPipeline, TheFinalPassDrawsTheColourTransformAndBlendsIntoTheTarget) {
    // Two passes show that the transform is applied once, at the end: applied on both, it would
    // leave a quarter instead of a half.
    SurfaceFilter* filter = withTwin(new CopyPassFilter(renderer.get(), 2, "", 0x7700));
    TestTextureCanvas* target = beginTarget(8, 8);
    DrawTransform half;
    half.colorTransform = kIdentityColorTransform;
    half.colorTransform.flags = kColorTransformHasMultipliers;
    half.colorTransform.aMul = 128;
    ASSERT_TRUE(run(filter, target, &half));
    // Colours are premultiplied, so halving alpha halves all four channels. An alpha of 255
    // becomes 127 here, while the drawn value may round to 128.
    const auto halved = [](const uint8_t* s, uint8_t* d) {
        for (int32_t i = 0; i < 4; ++i) {
            d[i] = static_cast<uint8_t>(s[i] / 2);
        }
    };
    EXPECT_LE(maxDifference(expected(halved), finish(target)), 1);
}

TEST_F(FilterPipeline, AFinalTargetThatCannotBeBoundAgainReceivesNothing) {
    // One pass: the final bind is the first framebuffer check; two: the
    // scratch pass's attach fails first.
    for (const int32_t passes : {1, 2}) {
        SCOPED_TRACE(passes);
        SurfaceFilter* filter = withTwin(new CopyPassFilter(renderer.get(), passes, "", 0x7800));
        TestTextureCanvas* target = beginTarget(8, 8);
        gl().clearTrace();
        // Set only after beginTarget, which needs a complete framebuffer to bind the target.
        gl().faults().incompleteFramebuffer = true;
        EXPECT_FALSE(run(filter, target));
        gl().faults().incompleteFramebuffer = false;
        const ptrdiff_t check = gl().findCall("glCheckFramebufferStatus");
        ASSERT_GE(check, 0);
        // Searches from the failed check onwards; a negative result means no draw followed it.
        EXPECT_LT(gl().findCall("glDrawElements", static_cast<size_t>(check)), 0);
        // The refused run leaves the render open, so it is ended before a new target is begun.
        renderer->endRender();
        // The same list draws once the framebuffer is whole.
        target = beginTarget(8, 8);
        EXPECT_TRUE(run(filter, target));
        EXPECT_EQ(0, maxDifference(expected(same), finish(target)));
    }
}

}  // namespace
}  // namespace gpu_test
