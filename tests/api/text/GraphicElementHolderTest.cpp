// A GraphicElement's display object lives in its holder sprite, on a core
// player whose display list the sprites belong to: the graphic is swapped as
// the holder's only child, and the text line places, turns and fades the
// holder, never the graphic.
#include "tests/api/text/TextFieldFixture.h"

#include "api/text/engine/GraphicElementObject.h"

namespace tolvane {

// Builds sprites and a GraphicElement through their classes, as a script would, and checks the
// holder sprite through its public properties. The test first swaps and clears the graphic,
// watching the holder's child list, and then places the holder. Each step runs in the movie's
// context and its exception is checked before any result is used.
class GraphicElementHolder : public TextFieldFixture {
protected:
    static constexpr int32_t kSpriteClassId = 431;
    static constexpr int32_t kGraphicElementClassId = 318;

    ScriptObject* makeOf(int32_t classId, std::vector<Atom> args = {})
    {
        ClassClosure* cls = toplevel->resolveClassById(classId);
        ScriptObject* made = nullptr;
        const Thrown thrown = run(
            [&] {
                // The class itself goes in slot 0 as the receiver, and the count passed to
                // construct leaves it out: three arguments make a vector of four.
                std::vector<Atom> argv{cls->toAtom()};
                argv.insert(argv.end(), args.begin(), args.end());
                made = keep(atomToObject(cls->construct(static_cast<int32_t>(args.size()), argv.data())));
            },
            movieContext);
        EXPECT_FALSE(thrown.raised) << thrown.message;
        return made;
    }
    Atom onlyChild(ScriptObject* holder)
    {
        // Stays undefined if the call raises, so a comparison with a real child then fails.
        Atom child = kUndefinedAtom;
        const Thrown thrown =
            run([&] { child = toplevel->callMethodWithSignature(holder, "getChildAt", "i", 0); }, movieContext);
        EXPECT_FALSE(thrown.raised) << thrown.message;
        return child;
    }
    double number(ScriptObject* object, const char* name)
    {
        return core->atomToNumber(toplevel->getPublicProperty(object, name));
    }
};

TEST_F(GraphicElementHolder, TheGraphicIsTheHoldersOnlyChildAndTheHolderIsPlaced)
{
    ScriptObject* first = makeOf(kSpriteClassId);
    ScriptObject* second = makeOf(kSpriteClassId);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    auto* element = dynamic_cast<GraphicElementObject*>(
        makeOf(kGraphicElementClassId, {first->toAtom(), core->doubleToAtom(20), core->doubleToAtom(10)}));
    ASSERT_NE(element, nullptr);
    ScriptObject* holder = element->getHolder();
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(number(holder, "numChildren"), 1);
    EXPECT_EQ(onlyChild(holder), first->toAtom());
    const Thrown swapped = run([&] { toplevel->setPublicProperty(element, "graphic", second->toAtom()); }, movieContext);
    ASSERT_FALSE(swapped.raised) << swapped.message;
    EXPECT_EQ(number(holder, "numChildren"), 1);
    EXPECT_EQ(onlyChild(holder), second->toAtom());
    const Thrown cleared = run([&] { toplevel->setPublicProperty(element, "graphic", kNullObjectAtom); }, movieContext);
    ASSERT_FALSE(cleared.raised) << cleared.message;
    // Setting null removes the old child without putting another in its place.
    EXPECT_EQ(number(holder, "numChildren"), 0);

    // Positions are in 2048ths of a pixel, so 2048 * 3 gives 3 and -1024 gives -0.5. Line
    // rotations count quarter turns: 1 reads as -90, 2 as 180 and 3 as 90.
    const struct {
        int32_t x, y, lineRotation;
        double alpha;
        double wantX, wantY, wantRotation;
    } placements[] = {{2048 * 3, -1024, 0, 0.5, 3, -0.5, 0},
                      {2048, 2048, 1, 1, 1, 1, -90},
                      {0, 0, 2, 0.25, 0, 0, 180},
                      {-2048, 0, 3, 0, -1, 0, 90}};
    for (const auto& p : placements) {
        // The graphic was cleared above, so this also shows that an empty holder can be placed.
        const Thrown placed = run([&] { element->placeHolder(p.x, p.y, p.lineRotation, p.alpha); }, movieContext);
        ASSERT_FALSE(placed.raised) << placed.message;
        EXPECT_DOUBLE_EQ(number(holder, "x"), p.wantX);
        EXPECT_DOUBLE_EQ(number(holder, "y"), p.wantY);
        EXPECT_DOUBLE_EQ(number(holder, "rotation"), p.wantRotation) << "line rotation " << p.lineRotation;
        // Alpha is compared within one 256th, while position and rotation must match as doubles.
        EXPECT_NEAR(number(holder, "alpha"), p.alpha, 1.0 / 256);
    }
    EXPECT_EQ(number(second, "x"), 0) << "the graphic itself is never moved";
}

}  // namespace tolvane
