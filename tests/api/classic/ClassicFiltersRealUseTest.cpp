// The classic colour, transform and filter natives as a SWF 8 movie's script
// meets them (no classic interpreter runs: the test makes the calls its byte
// code would, through "ASnative" and "ASconstructor"), drawn by the
// player's own rasteriser: the colour object tints one sprite, a Transform
// reads the other's matrix and takes a concatenated ColorTransform, a drop
// shadow and a glow are made with arguments and cloned, one clone changed;
// a filter object's record put on a sprite draws the same pixels as the
// record made from the same values directly.
#include "api/classic/ClassicFilterNatives.h"
#include "api/filters/FilterObjects.h"
#include "api/toplevel/PlayerToplevel.h"
#include "library/api/ApiLibrary.h"
#include "library/core/CoreLibrary.h"
#include "player/core/script/PlayerAvmCore.h"
#include "render/surfaces/filters/SurfaceFilter.h"
#include "tests/player/core/classic/ClassicGeometryMovie.h"
#include "tests/support/coreplayer/MovieCanvas.h"
#include "tests/support/vmcore/CatchRaise.h"
#include "vm/gc/GCRoot.h"
#include "vm/objects/ClassClosure.h"

#include <cstdlib>
#include <memory>

namespace classic_filters_real_use_test {

constexpr int32_t kColor = 700;
constexpr int32_t kColorTransform = 1105;
constexpr int32_t kTransform = 1106;
constexpr int32_t kDropShadow = 1101;
constexpr int32_t kGlow = 1103;
constexpr int32_t kClone = 1112;
constexpr int32_t kStageWidth = 400;
constexpr int32_t kStageHeight = 300;

class ClassicFiltersRealUseTest : public ClassicGeometryMovieTest {
protected:
    void SetUp() override
    {
        ClassicGeometryMovieTest::SetUp();
        ASSERT_TRUE(canvas.attach(player.get(), globals, kStageWidth, kStageHeight));
        redraw();
    }
    void TearDown() override
    {
        canvas.detach();
        ClassicGeometryMovieTest::TearDown();
    }
    void redraw()
    {
        canvas.list->invalidateAll();
        canvas.list->updateScreen();
    }
    uint32_t pixel(int32_t x, int32_t y) { return canvas.canvas()->pixel32(x, y) & 0xFFFFFF; }
    std::vector<uint32_t> frame()
    {
        std::vector<uint32_t> out;
        for (int32_t y = 0; y < kStageHeight; ++y)
            for (int32_t x = 0; x < kStageWidth; ++x)
                out.push_back(canvas.canvas()->pixel32(x, y));
        return out;
    }
    static int channel(uint32_t rgb, int shift) { return static_cast<int>((rgb >> shift) & 0xFF); }
    // The node shows exactly this one filter record (a clone of it).
    void showFilter(SObject* on, const SurfaceFilter& record)
    {
        SurfaceFilterList list;
        list.append(record.clone());
        on->setFiltersProperty(true, &list);
    }
    ScriptObject* object(ScriptAtom a) { return a.toScriptObject(); }

    coreplayer_test::MovieCanvas canvas;
};

// The script filter classes on a core of their own over the test's
// collector; what it makes stays in a root until the core goes.
struct ScriptFilterCore {
    explicit ScriptFilterCore(Krgc::GC* gc)
    {
        tolvane::registerCoreLibrary();
        tolvane::registerApiLibrary();
        core = new tolvane::PlayerAvmCore(nullptr, gc, /*debugSupport=*/false);
        core->setConfiguredApiVersion(tolvane::PlayerAvmCore::kLastApiVersion);
        root = std::make_unique<Krgc::GCRoot>(gc, &kept, sizeof kept);
        core->startUp();
        kept.toplevel = core->newToplevel(nullptr);
    }
    ~ScriptFilterCore()
    {
        root.reset();
        delete core;
    }
    // new DropShadowFilter(args...) with Numbers for arguments.
    tolvane::DropShadowFilterObject* newDropShadow(std::initializer_list<double> args)
    {
        tolvane::ClassClosure* cls = kept.toplevel->resolveClassById(tolvane::kDropShadowFilterClassId);
        std::vector<tolvane::Atom> argv{cls->toAtom()};
        for (double value : args)
            argv.push_back(core->doubleToAtom(value));
        kept.filter = tolvane::atomToScriptObject(cls->construct(static_cast<int32_t>(args.size()), argv.data()));
        return static_cast<tolvane::DropShadowFilterObject*>(kept.filter);
    }

    tolvane::PlayerAvmCore* core = nullptr;
    struct Kept {
        tolvane::PlayerToplevel* toplevel = nullptr;
        tolvane::ScriptObjectBase* filter = nullptr;
    } kept;
    std::unique_ptr<Krgc::GCRoot> root;
};

TEST_F(ClassicFiltersRealUseTest, AScriptTintsTransformsAndFiltersTwoSprites)
{
    // a's square covers (100, 50) to (140, 80); b's, scaled by 2, (200, 50)
    // to (280, 110).
    const uint32_t background = pixel(5, 5);
    ASSERT_EQ(pixel(120, 65), 0xCC2020u);
    ASSERT_EQ(pixel(240, 80), 0xCC2020u);

    // The colour object tints a.
    ScriptObject* color = newObject();
    set(color, "target", str("a"));
    native(kColor, 0, color, {i(0x336699)});
    redraw();
    EXPECT_EQ(pixel(120, 65), 0x336699u);
    EXPECT_EQ(number(native(kColor, 2, color, {})), 0x336699);

    // A Transform of b reads its matrix and takes half-strength colours
    // with 10 added first: the concatenation of two ColorTransforms.
    const ScriptAtom transform = construct(asConstructor(kTransform, 0), {handle("b")});
    const ScriptAtom matrix = native(kTransform, 101, object(transform), {});
    EXPECT_EQ(member(matrix, "a"), 2);
    EXPECT_EQ(member(matrix, "tx"), 200);
    const ScriptAtom half = construct(asConstructor(kColorTransform, 0),
                                      {num(0.5), num(0.5), num(0.5), i(1), i(0), i(0), i(0), i(0)});
    const ScriptAtom lift = construct(asConstructor(kColorTransform, 0),
                                      {i(1), i(1), i(1), i(1), i(10), i(10), i(10), i(0)});
    native(kColorTransform, 1, object(half), {lift});
    native(kTransform, 106, object(transform), {half});
    redraw();
    const uint32_t b = pixel(240, 80);
    EXPECT_NEAR(channel(b, 16), 0xCC / 2 + 5, 1);
    EXPECT_NEAR(channel(b, 8), 0x20 / 2 + 5, 1);
    EXPECT_EQ(pixel(120, 65), 0x336699u) << "a keeps its tint";

    // A drop shadow and a glow made with arguments, cloned; one clone
    // changed, the originals unchanged.
    const ScriptAtom shadow = construct(asConstructor(kDropShadow, 0),
                                        {i(8), i(45), i(0x0000FF), i(1), i(0), i(0), i(1), i(1)});
    const ScriptAtom glow = construct(asConstructor(kGlow, 0), {i(0x00FF00), i(1), i(4), i(4), i(2), i(1)});
    const ScriptAtom shadowCopy = native(kClone, 1, object(shadow), {});
    const ScriptAtom glowCopy = native(kClone, 1, object(glow), {});
    ASSERT_TRUE(shadowCopy.isObject());
    ASSERT_TRUE(glowCopy.isObject());
    native(kGlow, 2, object(glowCopy), {i(0xFF00FF)});
    EXPECT_EQ(number(native(kGlow, 1, object(glowCopy), {})), 0xFF00FF);
    EXPECT_EQ(number(native(kGlow, 1, object(glow), {})), 0x00FF00) << "the original glow is unchanged";
    EXPECT_EQ(number(native(kDropShadow, 1, object(shadowCopy), {})), 8);

    // The shadow clone's record on a: the shadow appears down and to the
    // right, where the background was; a's tint colours its whole filtered
    // image, the shadow included.
    ASSERT_EQ(pixel(143, 83), background);
    showFilter(node("a"), *classicfilters::filterRecordOf(object(shadowCopy)));
    redraw();
    EXPECT_EQ(pixel(143, 83), 0x336699u) << "the shadow, tinted";
    EXPECT_EQ(pixel(120, 65), 0x336699u) << "the tinted square over it";
    EXPECT_EQ(pixel(95, 45), background);
}

TEST_F(ClassicFiltersRealUseTest, AFilterObjectsRecordDrawsAsTheRecordOfTheSameValues)
{
    const ScriptAtom shadow = construct(asConstructor(kDropShadow, 0),
                                        {i(6), i(30), i(0x102030), num(0.75), i(3), i(2), num(1.5), i(2)});
    const SurfaceFilter* made = classicfilters::filterRecordOf(object(shadow));
    ASSERT_NE(made, nullptr);
    const std::vector<uint32_t> plain = frame();
    showFilter(node("a"), *made);
    redraw();
    const std::vector<uint32_t> fromNatives = frame();
    EXPECT_NE(fromNatives, plain) << "the filter draws";

    // The same values given to the record directly, as the script filter
    // classes' properties store them.
    DropShadowFilter direct;
    direct.distance = 6;
    direct.angle = degreesToRadiansWrapped(30);
    direct.color = 0xBF102030u;
    direct.blurX = 3;
    direct.blurY = 2;
    direct.strength = 384;
    direct.quality = 2;
    ASSERT_TRUE(direct.isEqual(*made));
    showFilter(node("a"), direct);
    redraw();
    EXPECT_EQ(frame(), fromNatives) << "pixel for pixel";

    // And the record of the script class's DropShadowFilter made with the
    // same arguments.
    ScriptFilterCore script(gc);
    tolvane::DropShadowFilterObject* scripted = nullptr;
    const std::optional<tolvane::Atom> raised =
        tolvane::catchRaise(script.core, [&] { scripted = script.newDropShadow({6, 30, 0x102030, 0.75, 3, 2, 1.5, 2}); });
    ASSERT_FALSE(raised.has_value());
    ASSERT_NE(scripted, nullptr);
    scripted->prepareFilter();
    const SurfaceFilter* fromScript = scripted->surfaceFilter();
    ASSERT_NE(fromScript, nullptr);
    EXPECT_TRUE(fromScript->isEqual(*made)) << "the two classes store the same record";
    showFilter(node("a"), *fromScript);
    redraw();
    EXPECT_EQ(frame(), fromNatives) << "pixel for pixel against the script class";
}

}  // namespace classic_filters_real_use_test
