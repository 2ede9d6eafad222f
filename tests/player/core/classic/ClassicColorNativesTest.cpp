// The classic ColorTransform (1105), Transform (1106) and colour object
// (700) through "ASnative" and "ASconstructor" on a built movie with placed
// sprites: values, constructor forms, rgb and concat; the matrix, colour
// transform and pixel bounds read from and written to the nodes; the
// colour object's percent-and-offset form.
#include "tests/player/core/classic/ClassicGeometryMovie.h"

#include "player/classic/natives/ClassicHelpers.h"
#include "player/core/classic/ClassicColorNatives.h"
#include "player/foundation/geometry/ColorTransform.h"
#include "player/foundation/geometry/MATRIX.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityDomain.h"

namespace classic_color_natives_test {

// Within classes 1105 and 1106 a property getter has an odd index from 101 and its setter, if it
// has one, the even index after it: 1105 reads the red multiplier at 103 and writes it at 104.
// Class 700 follows another scheme, with 0 and 1 writing to the target and 2 and 3 reading from
// it.
constexpr int32_t kColorTransform = 1105;
constexpr int32_t kTransform = 1106;
constexpr int32_t kColor = 700;

// The getters of 1105, in the record's reading order used below.
struct Values {
    // Alpha stands last here, as in the constructor's arguments, while the native indexes put it
    // first (101 and 109), so the braces in values() and in the expectations must follow this
    // order and not the numeric one.
    double redMultiplier, greenMultiplier, blueMultiplier, alphaMultiplier;
    double redOffset, greenOffset, blueOffset, alphaOffset;
};

class ClassicColorNativesTest : public ClassicGeometryMovieTest {
protected:
    // Goes through the constructor function because a plain call of index 0 leaves its receiver as
    // it was, which the first test checks.
    ScriptAtom newColorTransform(std::vector<ScriptAtom> args)
    {
        return construct(asConstructor(kColorTransform, 0), std::move(args));
    }
    // Reads the eight numbers back one native call at a time, so a test sees what a script would
    // and not the stored record.
    Values values(ScriptAtom ct)
    {
        ScriptObject* o = ct.toScriptObject();
        const auto at = [&](int32_t index) { return number(native(kColorTransform, index, o, {})); };
        return Values{at(103), at(105), at(107), at(101), at(111), at(113), at(115), at(109)};
    }
    // The answer stays a double because it can be negative or wider than 24 bits: a red offset of
    // -1 reads as -65536.
    double rgb(ScriptAtom ct) { return number(native(kColorTransform, 117, ct.toScriptObject(), {})); }
    ScriptAtom newTransform(std::vector<ScriptAtom> args)
    {
        return construct(asConstructor(kTransform, 0), std::move(args));
    }
    // The colour natives find their clip through the "target" member of the receiver, so a plain
    // object with that member is enough to call them on. The target may be a path such as "a", or
    // undefined to test a receiver that leads nowhere.
    ScriptObject* colorObject(ScriptAtom target)
    {
        ScriptObject* o = newObject();
        set(o, "target", target);
        return o;
    }
};

// Compares exactly, which suits values that are copied or come out whole. NaN equals nothing,
// itself included, so a caller that expects one must take it out of both sides first.
void expectValues(const Values& got, const Values& want)
{
    EXPECT_EQ(got.redMultiplier, want.redMultiplier);
    EXPECT_EQ(got.greenMultiplier, want.greenMultiplier);
    EXPECT_EQ(got.blueMultiplier, want.blueMultiplier);
    EXPECT_EQ(got.alphaMultiplier, want.alphaMultiplier);
    EXPECT_EQ(got.redOffset, want.redOffset);
    EXPECT_EQ(got.greenOffset, want.greenOffset);
    EXPECT_EQ(got.blueOffset, want.blueOffset);
    EXPECT_EQ(got.alphaOffset, want.alphaOffset);
}

TEST_F(ClassicColorNativesTest, AColorTransformIsBuiltByItsConstructorForms)
{
    const Values identity{1, 1, 1, 1, 0, 0, 0, 0};
    // Built before the table because the copy row passes it as its only argument.
    const ScriptAtom copied = newColorTransform({i(1), i(1), i(1), i(1), i(10), i(20), i(30), i(40)});
    const struct {
        const char* what;
        std::vector<ScriptAtom> args;
        Values want;
        // The expected rgb comes from the offsets alone: 10, 20 and 30 give 655360 + 5120 + 30 =
        // 660510, whatever the multipliers are.
        double rgb;
    } cases[] = {
        {"no argument: identity", {}, identity, 0},
        {"eight numbers in the constructor's order",
         {num(0.5), i(2), i(3), i(4), i(10), i(20), i(30), i(40)},
         {0.5, 2, 3, 4, 10, 20, 30, 40},
         10 * 65536 + 20 * 256 + 30},
        {"nine: the ninth ignored", {i(1), i(1), i(1), i(1), i(1), i(2), i(3), i(4), i(99)}, {1, 1, 1, 1, 1, 2, 3, 4}, 65536 + 2 * 256 + 3},
        {"(2, 3) is the identity", {i(2), i(3)}, identity, 0},
        {"a copy", {copied}, {1, 1, 1, 1, 10, 20, 30, 40}, 10 * 65536 + 20 * 256 + 30},
        {"one value that is no transform", {i(5)}, identity, 0},
        {"texts convert", {str("2"), str("x"), i(1), i(1), i(0), i(0), i(0), i(0)}, {2, NAN, 1, 1, 0, 0, 0, 0}, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const ScriptAtom ct = newColorTransform(k.args);
        ASSERT_TRUE(ct.isObject());
        EXPECT_EQ(ct.objectValue()->kind(), kClassicColorTransformKind);
        Values got = values(ct);
        // The row with the text "x" expects a NaN green multiplier. It is checked on its own and
        // then set to 0 on both sides, so that the other seven values can still be compared
        // exactly.
        if (std::isnan(k.want.greenMultiplier)) {
            EXPECT_TRUE(std::isnan(got.greenMultiplier));
            Values rest = k.want;
            rest.greenMultiplier = got.greenMultiplier = 0;
            expectValues(got, rest);
        } else {
            expectValues(got, k.want);
        }
        EXPECT_EQ(rgb(ct), k.rgb);
    }
    // The constructor as a plain call makes nothing.
    ScriptObject* plain = newObject();
    // The receiver keeps kind 0, and the getters go by the kind, so index 101 then answers
    // undefined instead of reading a record that is not there.
    native(kColorTransform, 0, plain, {});
    EXPECT_EQ(plain->kind(), 0);
    EXPECT_TRUE(native(kColorTransform, 101, plain, {}).isUndefined()) << "not a ColorTransform";
}

TEST_F(ClassicColorNativesTest, RgbSettersAndConcatChangeTheRecord)
{
    // rgb 0xFF8000 on a transform with alpha 0.5 and 7.
    const ScriptAtom ct = newColorTransform({i(1), i(1), i(1), num(0.5), i(0), i(0), i(0), i(7)});
    // Setting rgb replaces the three colour multipliers with 0 and splits the number into offsets,
    // 0xFF, 0x80 and 0x00 giving 255, 128 and 0. The alpha pair, 0.5 and 7, has to survive.
    native(kColorTransform, 118, ct.toScriptObject(), {i(0xFF8000)});
    expectValues(values(ct), {0, 0, 0, 0.5, 255, 128, 0, 7});
    EXPECT_EQ(rgb(ct), 0xFF8000);

    // redOffset -1 spills into the higher bits.
    const ScriptAtom spill = newColorTransform({});
    // The channels are added up without masking: -1 x 65536 + 0 + 0 is -65536, not a 24-bit
    // colour.
    native(kColorTransform, 112, spill.toScriptObject(), {i(-1)});
    EXPECT_EQ(rgb(spill), -65536);
    native(kColorTransform, 112, spill.toScriptObject(), {});
    EXPECT_EQ(values(spill).redOffset, -1) << "a setter without its argument does nothing";

    // Every setter writes its own field.
    const ScriptAtom each = newColorTransform({});
    // Writes the setter's own index as the value, so the fields all end up different and two
    // swapped setters would show. The loop stops at 116 because 118, the rgb setter, writes
    // several fields at once.
    for (int32_t setter = 102; setter <= 116; setter += 2)
        native(kColorTransform, setter, each.toScriptObject(), {i(setter)});
    expectValues(values(each), {104, 106, 108, 102, 112, 114, 116, 110});

    // concat: multiplier 2, offset 10 by multiplier 3, offset 5.
    const ScriptAtom a = newColorTransform({i(2), i(2), i(2), i(2), i(10), i(10), i(10), i(10)});
    const ScriptAtom b = newColorTransform({i(3), i(3), i(3), i(3), i(5), i(5), i(5), i(5)});
    // The argument is applied first and the receiver after it: the multiplier is 2 x 3 = 6 and the
    // offset 10 + 2 x 5 = 20. The opposite order would give 10 x 3 + 5 = 35. Only the receiver
    // changes.
    native(kColorTransform, 1, a.toScriptObject(), {b});
    expectValues(values(a), {6, 6, 6, 6, 20, 20, 20, 20});
    expectValues(values(b), {3, 3, 3, 3, 5, 5, 5, 5});
    native(kColorTransform, 1, a.toScriptObject(), {ScriptAtom::object(newObject())});
    expectValues(values(a), {6, 6, 6, 6, 20, 20, 20, 20});
    // Receiver and argument are one record here. From 6 and 20 the result must be 6 x 6 = 36 and
    // 20 + 6 x 20 = 140; storing the new multiplier before working out the offset would give 20 +
    // 36 x 20 = 740.
    native(kColorTransform, 1, a.toScriptObject(), {a});
    EXPECT_EQ(values(a).redMultiplier, 36) << "concat with itself reads the old values";
    EXPECT_EQ(values(a).redOffset, 140);
    EXPECT_TRUE(native(kColorTransform, 50, a.toScriptObject(), {}).isUndefined());

    // The same record is read from C++ without a native call. The reader reports failure by its
    // return value, both for an object of another kind and for a number.
    ClassicColorTransform read{};
    EXPECT_TRUE(readColorTransformObject(player.get(), b, &read));
    EXPECT_EQ(read.redMultiplier, 3);
    EXPECT_EQ(read.alphaOffset, 5);
    EXPECT_FALSE(readColorTransformObject(player.get(), ScriptAtom::object(newObject()), &read));
    EXPECT_FALSE(readColorTransformObject(player.get(), i(37), &read));
}

TEST_F(ClassicColorNativesTest, ATransformReadsAndWritesItsNode)
{
    // The constructor takes exactly one clip handle. A path text, which the colour object of class
    // 700 does accept as its target, is refused here, and so are no argument and two handles.
    EXPECT_TRUE(newTransform({str("a")}).isUndefined()) << "a string argument";
    EXPECT_TRUE(newTransform({}).isUndefined());
    EXPECT_TRUE(newTransform({handle("a"), handle("b")}).isUndefined());

    const ScriptAtom ta = newTransform({handle("a")});
    const ScriptAtom tb = newTransform({handle("b")});
    ASSERT_TRUE(ta.isObject());
    EXPECT_EQ(ta.objectValue()->kind(), kClassicTransformKind);

    // The matrix object speaks pixels while the node stores twips, 20 to a pixel, so b's
    // translation reads as 200 and 50.
    const ScriptAtom mb = native(kTransform, 101, tb.toScriptObject(), {});
    EXPECT_EQ(member(mb, "a"), 2);
    EXPECT_EQ(member(mb, "d"), 2);
    EXPECT_EQ(member(mb, "tx"), 200);
    EXPECT_EQ(member(mb, "ty"), 50);
    const ScriptAtom cb = native(kTransform, 103, tb.toScriptObject(), {});
    EXPECT_EQ(member(cb, "a"), 2);
    EXPECT_EQ(member(cb, "tx"), 200);

    // A matrix object without "ty" changes nothing.
    const MATRIX before = node("a")->matrix;
    ScriptObject* partial = newObject();
    // Names that begin with a or d get 3 and the others 0, which makes a plain scale by 3. Once it
    // is written to the node further down, the pixel bounds at the end of the test depend on it.
    for (const char* name : {"a", "b", "c", "d", "tx"})
        set(partial, name, i(name[0] == 'a' || name[0] == 'd' ? 3 : 0));
    // Clears the mark left by earlier work, so that the flag tells after each call whether that
    // call touched the node.
    node("a")->flags &= ~SObject::Changed;
    native(kTransform, 102, ta.toScriptObject(), {ScriptAtom::object(partial)});
    EXPECT_EQ(std::memcmp(&node("a")->matrix, &before, sizeof before), 0);
    EXPECT_EQ(node("a")->flags & SObject::Changed, 0u) << "not marked";
    set(partial, "ty", num(2.5));
    // With all six members present the matrix is taken: ty 2.5 becomes 2.5 x 20 = 50 twips, and
    // the node is marked as changed.
    native(kTransform, 102, ta.toScriptObject(), {ScriptAtom::object(partial)});
    EXPECT_EQ(matrixGetA(&node("a")->matrix), 3);
    EXPECT_EQ(node("a")->matrix.ty, 50);
    EXPECT_EQ(node("a")->matrix.tx, 0);
    EXPECT_NE(node("a")->flags & SObject::Changed, 0u);
    EXPECT_EQ(node("a")->flags & SObject::TimelineDetached, 0u) << "a SWF 8 node stays with its timeline";

    // Colour transforms: identity stores flags 0; others convert.
    const struct {
        const char* what;
        std::vector<ScriptAtom> args;
        // Bit 1 is set when a multiplier differs from 256 and bit 2 when an offset differs from 0.
        // Alpha counts as well: the last row changes nothing but alpha and still has both bits.
        int32_t flags;
        // Multipliers are stored in steps of 1/256, so 0.5 is 128 and 0.25 is 64. Offsets lose
        // their fraction towards zero, so -20.9 is kept as -20 and not -21.
        int16_t rMul, rAdd, aMul;
    } transforms[] = {
        {"identity", {}, 0, 256, 0, 256},
        {"a multiplier", {num(0.5), i(1), i(1), i(1), i(0), i(0), i(0), i(0)}, 1, 128, 0, 256},
        {"an offset", {i(1), i(1), i(1), i(1), num(-20.9), i(0), i(0), i(0)}, 2, 256, -20, 256},
        {"both", {i(1), i(1), i(1), num(0.25), i(0), i(0), i(0), i(3)}, 3, 256, 0, 64},
    };
    for (const auto& k : transforms) {
        SCOPED_TRACE(k.what);
        native(kTransform, 106, ta.toScriptObject(), {newColorTransform(k.args)});
        const ColorTransform& stored = node("a")->ext().colorTransform;
        EXPECT_EQ(stored.flags, k.flags);
        EXPECT_EQ(stored.rMul, k.rMul);
        EXPECT_EQ(stored.rAdd, k.rAdd);
        EXPECT_EQ(stored.aMul, k.aMul);
        // Reading builds a new object from the stored integers, so a script gets back the rounded
        // values: the offset it set as -20.9 reads as -20.
        const ScriptAtom back = native(kTransform, 105, ta.toScriptObject(), {});
        ASSERT_TRUE(back.isObject());
        EXPECT_EQ(values(back).redMultiplier, k.rMul / 256.0);
        EXPECT_EQ(values(back).redOffset, k.rAdd);
        EXPECT_EQ(values(back).alphaMultiplier, k.aMul / 256.0);
        const ScriptAtom concatenated = native(kTransform, 107, ta.toScriptObject(), {});
        EXPECT_EQ(values(concatenated).alphaMultiplier, k.aMul / 256.0) << "the root adds nothing";
    }
    // The 64 is what the table's last row left behind (0.25 x 256), so adding or moving rows
    // changes the number expected here.
    native(kTransform, 106, ta.toScriptObject(), {i(3)});
    EXPECT_EQ(node("a")->ext().colorTransform.aMul, 64) << "no ColorTransform: unchanged";

    // Pixel bounds, in the view's pixels (the headless view shows the stage
    // at a scale k, taken from b's 80 pixels): b covers 80 x 60 stage pixels
    // at (200, 50), a (now scaled by 3) 120 x 90 at (0, 2.5); the
    // empty clip gives a zero rectangle at its place.
    const ScriptAtom pb = native(kTransform, 109, tb.toScriptObject(), {});
    // All the rectangles below are expected as multiples of this scale. Were it 0, most of those
    // comparisons would hold for empty rectangles too, hence the check that follows.
    const double k = member(pb, "width") / 80;
    ASSERT_GT(k, 0);
    const ScriptAtom pa = native(kTransform, 109, ta.toScriptObject(), {});
    EXPECT_EQ(member(pa, "x"), 0);
    // The top edge is rounded down to a whole view pixel, because 2.5 stage pixels need not land
    // on one.
    EXPECT_EQ(member(pa, "y"), std::floor(2.5 * k)) << "ty 2.5";
    EXPECT_EQ(member(pa, "width"), 120 * k);
    EXPECT_EQ(member(pa, "height"), 90 * k);
    EXPECT_EQ(member(pb, "x"), 200 * k);
    EXPECT_EQ(member(pb, "y"), 50 * k);
    EXPECT_EQ(member(pb, "width"), 80 * k);
    EXPECT_EQ(member(pb, "height"), 60 * k);
    // The clip has no content but still has a position, so its bounds keep (10, 20) and only the
    // size is 0.
    const ScriptAtom pe = native(kTransform, 109, newTransform({handle("e")}).toScriptObject(), {});
    EXPECT_EQ(member(pe, "x"), 10 * k);
    EXPECT_EQ(member(pe, "y"), 20 * k);
    EXPECT_EQ(member(pe, "width"), 0);
    EXPECT_EQ(member(pe, "height"), 0);

    // Other indexes, and a plain object, answer nothing.
    for (int32_t index : {1, 100, 104, 108, 110})
        EXPECT_TRUE(native(kTransform, index, ta.toScriptObject(), {}).isUndefined()) << index;
    EXPECT_TRUE(native(kTransform, 101, newObject(), {}).isUndefined());
}

TEST_F(ClassicColorNativesTest, TheColorObjectTintsAndReadsItsTarget)
{
    ScriptObject* color = colorObject(str("a"));
    ColorTransform start = node("a")->ext().colorTransform;
    // An alpha multiplier of 200 is neither 0 nor the neutral 256, so it shows whether tinting
    // leaves alpha alone. Flags 1 matches it: a multiplier in use and no offset.
    start.aMul = 200;
    start.aAdd = 0;
    start.flags = 1;
    node("a")->setColorTransform(start);

    native(kColor, 0, color, {i(0x336699)});
    const ColorTransform tinted = node("a")->ext().colorTransform;
    EXPECT_EQ(tinted.rMul, 0);
    EXPECT_EQ(tinted.gMul, 0);
    EXPECT_EQ(tinted.bMul, 0);
    EXPECT_EQ(tinted.rAdd, 0x33);
    EXPECT_EQ(tinted.gAdd, 0x66);
    EXPECT_EQ(tinted.bAdd, 0x99);
    EXPECT_EQ(tinted.aMul, 200) << "alpha unchanged";
    // Both bits are set, as the colour multipliers are now 0 and the offsets are not.
    EXPECT_EQ(tinted.flags, 3);
    EXPECT_NE(node("a")->flags & SObject::TimelineDetached, 0u);
    EXPECT_EQ(number(native(kColor, 2, color, {})), 0x336699);

    // Black has only zero offsets, so bit 2 goes. Bit 1 stays because the multipliers are 0, 0, 0
    // and 200.
    native(kColor, 0, color, {i(0)});
    EXPECT_EQ(node("a")->ext().colorTransform.flags, 1) << "no offset left";

    // applyTransform: only the named parts change.
    ScriptObject* alphaOnly = newObject();
    set(alphaOnly, "aa", i(50));
    // Gives the three offsets different known values first, so that bAdd 3 afterwards proves the
    // colour part was left alone.
    native(kColor, 0, color, {i(0x010203)});
    native(kColor, 1, color, {ScriptAtom::object(alphaOnly)});
    const ColorTransform faded = node("a")->ext().colorTransform;
    // The members are percentages: 50 x 256 / 100 = 128.
    EXPECT_EQ(faded.aMul, 128);
    EXPECT_EQ(faded.rMul, 0);
    EXPECT_EQ(faded.bAdd, 3);
    EXPECT_EQ(faded.flags, 3);

    ScriptObject* red = newObject();
    set(red, "ra", i(33));
    set(red, "rb", num(-12.7));
    // 33 percent is 84.48 steps and is stored as 84, which is why the read below gives 32.8125 and
    // not 33. The offset -12.7 is cut to -12. The 50 for "aa" comes back exactly, since 128 x 100
    // / 256 is 50.
    native(kColor, 1, color, {ScriptAtom::object(red)});
    const ScriptAtom read = native(kColor, 3, color, {});
    ASSERT_TRUE(read.isObject());
    EXPECT_EQ(number(get(read.objectValue(), "ra")), 32.8125) << "84 x 100 / 256";
    EXPECT_EQ(number(get(read.objectValue(), "rb")), -12);
    EXPECT_EQ(number(get(read.objectValue(), "aa")), 50);
    EXPECT_EQ(number(get(read.objectValue(), "bb")), 3);
    // The answer is an ordinary script object, with the movie's own Object.prototype behind it.
    EXPECT_EQ(read.objectValue()->getProto(), get(get(global, "Object").objectValue(), "prototype").objectValue());

    // No target, a target naming nothing, no argument: nothing changes.
    const ColorTransform kept = node("a")->ext().colorTransform;
    // Reading through such receivers gives undefined, and writing white through them must reach no
    // clip, which the comparisons after the loop confirm for a and b.
    for (ScriptObject* o : {newObject(), colorObject(str("nothing")), colorObject(ScriptAtom::undefined())}) {
        EXPECT_TRUE(native(kColor, 2, o, {}).isUndefined());
        native(kColor, 0, o, {i(0xFFFFFF)});
    }
    native(kColor, 0, color, {});
    native(kColor, 1, color, {});
    EXPECT_EQ(node("a")->ext().colorTransform, kept);
    EXPECT_EQ(node("b")->ext().colorTransform.rAdd, 0) << "the other clip untouched";
}

// A clip of a privileged context answers only its own script (or the
// player, with no script running).
TEST_F(ClassicColorNativesTest, APrivilegedClipAnswersOnlyItsOwnScript)
{
    SecurityContext* runtime = player->securityContextTable().contextForUrl("http://rt.test/r.swf", version());
    // Marking the strict domain is what turns on the context's domainFlag. The movie's own context
    // keeps it off, and that difference between the two is what the test needs.
    runtime->strictDomain()->makeRuntimeSandbox();
    ASSERT_TRUE(runtime->domainFlag());
    EXPECT_FALSE(own->domainFlag());
    player->ensureTimelineScriptObject(clip("b"))->setSecurityContext(runtime);
    ScriptObject* color = colorObject(str("b"));
    // Builds the call record by hand and calls colorNative directly, so the context given here is
    // the active one while the native runs. It stays active after the call, so the test has to put
    // it back.
    const auto readRgb = [&](SecurityContext* running) {
        player->setActiveSecurityContext(running);
        std::vector<ScriptAtom> none;
        NativeCallInfo c = callRecord(none, ScriptAtom::object(color));
        c.methodIndex = 2;
        colorNative(&c);
        return keep(c.result);
    };
    EXPECT_TRUE(readRgb(own).isUndefined()) << "another context's script";
    EXPECT_TRUE(readRgb(runtime).isNumberType()) << "its own";
    EXPECT_TRUE(readRgb(nullptr).isNumberType()) << "no script running";
    // The last read left no context active and b still belongs to the other one; both go back to
    // the movie's own before the fixture is torn down.
    player->setActiveSecurityContext(own);
    player->ensureTimelineScriptObject(clip("b"))->setSecurityContext(own);
}

}  // namespace classic_color_natives_test
