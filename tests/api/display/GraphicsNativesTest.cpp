// The Graphics natives as recorded drawing commands: twips rounding, the
// argument checks (raised before anything is recorded), option strings as
// flag words, and the rectangle constructions.
#include "api.ids.h"
#include "api/display/GraphicsObject.h"
#include "tests/api/events/EventsFixture.h"

#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "player/display/shapes/ShapeDrawer.h"
#include "render/software/Gradient.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/compiled/AotAbcInfo.h"
#include "vm/objects/AbcEnv.h"
#include "vm/values/vectors/VectorClass.h"
#include "vm/values/vectors/VectorObject.h"

#include <cmath>
#include <limits>
#include <vector>

namespace tolvane {
namespace graphics_natives_test {

// Both graphics() and the constructor test resolve the class through this id, so the two must keep
// meaning the same class.
constexpr int32_t kGraphicsClassId = 47;
// NaN has several outcomes in these tests: a coordinate becomes 0, a width or radius raises, an
// ellipse height counts as omitted, and a line thickness ends stroking.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One recorded command: its type and up to four of its fields.
struct Command {
    // The meaning of a to d depends on type. Move and line use a and b for x and y; curves add the
    // anchor in c and d; fills hold colour and the no-colour flag; line styles hold flags, miter
    // limit and the no-line flag. 64 bits take both signed coordinates and unsigned 32-bit colours
    // without changing their value.
    int type;
    int64_t a = 0, b = 0, c = 0, d = 0;
    // Compares the type and all four fields. Fields left out of an expected value are 0, as are
    // those commands() does not fill, so short initialisers compare correctly.
    bool operator==(const Command&) const = default;
};

// Lets a failed EXPECT_EQ print the fields of a command instead of its raw bytes.
std::ostream& operator<<(std::ostream& out, const Command& c)
{
    return out << "{" << c.type << ": " << c.a << ", " << c.b << ", " << c.c << ", " << c.d << "}";
}

// Builds Graphics objects that have a display node but no script behind them, keeps them reachable
// for the collector, and turns what they recorded into plain values that can be compared.
class GraphicsNatives : public EventsFixture {
protected:
    void SetUp() override
    {
        EventsFixture::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // checked here before gc is used.
        if (HasFatalFailure())
            return;
        // Registers the whole m_objects array as a root. The array lives inside the fixture,
        // outside the collected heap, so its pointers would not otherwise keep the objects alive.
        m_held = std::make_unique<Krgc::GCRoot>(gc, m_objects, sizeof m_objects);
    }
    void TearDown() override
    {
        // The root was created with gc, so it goes before the base class takes its state down.
        // Left to the member's destructor, it would be released only after TearDown.
        m_held.reset();
        EventsFixture::TearDown();
    }

    // Creates the instance directly from the class's vtable and prototype, because constructing
    // the class from script raises an error. Each object gets a fresh node, and the drawing is
    // later read back through that node.
    GraphicsObject* graphics()
    {
        ClassClosure* cls = toplevel->resolveClassById(kGraphicsClassId);
        auto* g = static_cast<GraphicsObject*>(cls->createInstance(cls->ivtable(), cls->prototypePtr()));
        auto* node = new (gc) SObject();
        g->setNode(node);
        // Slots 0 to 7 hold the Graphics and slots 8 to 15 the matching nodes. The index wraps, so
        // a ninth call in one test drops the first pair from the root; the largest test here makes
        // six.
        m_objects[m_count++ % 8] = g;
        m_objects[8 + (m_count - 1) % 8] = node;
        return g;
    }

    // Walks the node's recorded commands from first to last and copies out the fields the tests
    // compare. A line style's thickness and colour are not copied, so a difference there goes
    // unnoticed. Types outside the switch keep their type with zero fields.
    static std::vector<Command> commands(GraphicsObject* g)
    {
        using namespace drawing;
        std::vector<Command> out;
        const ShapeDrawer* d = g->node()->ext().shapeDrawer;
        // A node without a drawer counts as an empty drawing, which the tests of raised errors and
        // of copying from an unused object accept.
        if (!d)
            return out;
        const Word* r = d->firstCommand();
        // Records are reached only by stepping from one to the next, so the count bounds the loop;
        // the pointer left after the last step is never read.
        for (int32_t i = 0; i < d->commandCount(); ++i, r = nextRecord(r)) {
            Command c{recordType(r)};
            switch (c.type) {
            case kCommandMove:
            case kCommandLine:
                c.a = readField<int32_t>(r, field::kX);
                c.b = readField<int32_t>(r, field::kY);
                break;
            case kCommandCurve:
                c.a = readField<int32_t>(r, field::kX);
                c.b = readField<int32_t>(r, field::kY);
                c.c = readField<int32_t>(r, field::kAnchorX);
                c.d = readField<int32_t>(r, field::kAnchorY);
                break;
            case kCommandSolidFill:
                c.a = readField<uint32_t>(r, field::kSolidColour);
                c.b = readField<uint8_t>(r, field::kSolidNoColour);
                break;
            case kCommandLineStyle:
                c.a = readField<uint16_t>(r, field::kStyleFlags);
                c.b = readField<uint16_t>(r, field::kStyleMiter);
                c.c = readField<uint8_t>(r, field::kStyleNoLine);
                break;
            default:
                break;
            }
            out.push_back(c);
        }
        return out;
    }
    static int count(const std::vector<Command>& list, int type)
    {
        int n = 0;
        for (const Command& c : list)
            n += c.type == type;
        return n;
    }

    // The vector is created at its full length and then filled by index. It is not added to
    // m_objects, so it is meant to be passed straight to a call.
    IntVectorObject* ints(const std::vector<int32_t>& values)
    {
        IntVectorObject* v = IntVectorClass::of(toplevel)->newVector(static_cast<uint32_t>(values.size()));
        for (uint32_t i = 0; i < values.size(); ++i)
            v->setElement(i, values[i]);
        return v;
    }
    DoubleVectorObject* numbers(const std::vector<double>& values)
    {
        DoubleVectorObject* v = DoubleVectorClass::of(toplevel)->newVector(static_cast<uint32_t>(values.size()));
        for (uint32_t i = 0; i < values.size(); ++i)
            v->setElement(i, values[i]);
        return v;
    }

private:
    void* m_objects[16] = {};
    int m_count = 0;
    std::unique_ptr<Krgc::GCRoot> m_held;
};

using drawing::kCommandCurve;
using drawing::kCommandLine;
using drawing::kCommandLineStyle;
using drawing::kCommandMove;
using drawing::kCommandSolidFill;

// Coordinates are multiplied by 20 and ties go to the even number: 0.125 gives 2.5 and records 2,
// 0.375 gives 7.5 and records 8, -0.125 gives -2.5 and records -2. NaN and infinity both record 0
// and raise nothing.
TEST_F(GraphicsNatives, PenMovesRoundToNearestEvenTwips)
{
    GraphicsObject* g = graphics();
    g->moveTo(kNaN, 5);
    g->lineTo(0.125, 0);
    g->lineTo(0.375, 0);
    g->lineTo(-0.125, std::numeric_limits<double>::infinity());
    g->curveTo(1, 2, 3.025, 4);
    EXPECT_EQ(commands(g), (std::vector<Command>{{kCommandMove, 0, 100},
                                                 {kCommandLine, 2, 0},
                                                 {kCommandLine, 8, 0},
                                                 {kCommandLine, -2, 0},
                                                 {kCommandCurve, 20, 40, 60, 80}}));
}

// In the first square-caps row, 0x2A0 is 0x280 for the caps and 0x20 for the miter joint, while
// normal scaling adds no bits. The miter limit is stored in 1/256 units, so 2.5 becomes 640.
TEST_F(GraphicsNatives, FillsAndLineStyles)
{
    const struct {
        const char* what;
        std::function<void(GraphicsObject*)> run;
        Command expected;
    } cases[] = {
        {"all bits set is no colour", [](GraphicsObject* g) { g->beginFill(0xFFFFFFFF, 1); }, {kCommandSolidFill, 0x00FFFFFF, 1}},
        {"a colour as given", [](GraphicsObject* g) { g->beginFill(0xFF0000, kNaN); }, {kCommandSolidFill, 0xFF0000, 0}},
        {"square caps, miter joints",
         [&](GraphicsObject* g) {
             g->lineStyle(3, 0, 1, false, core->internConstantCString("normal"), core->internConstantCString("square"),
                          core->internConstantCString("miter"), 2.5);
         },
         {kCommandLineStyle, 0x2A0, 640, 0}},
        {"hinting, no scaling, no caps, bevel",
         [&](GraphicsObject* g) {
             g->lineStyle(1, 0, 1, true, core->internConstantCString("none"), core->internConstantCString("none"),
                          core->internConstantCString("bevel"), 9);
         },
         // The recorder keeps a miter limit for miter joints only.
         {kCommandLineStyle, 0x1 | 0x6 | 0x140 | 0x10, 0, 0}},
        {"NaN thickness ends stroking",
         [&](GraphicsObject* g) { g->lineStyle(kNaN, 0, 1, false, nullptr, nullptr, nullptr, 3); },
         {kCommandLineStyle, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        GraphicsObject* g = graphics();
        c.run(g);
        const auto recorded = commands(g);
        // Stops the test before recorded[0] is read from an empty list, and also rejects calls
        // that record more than one command.
        ASSERT_EQ(recorded.size(), 1u) << c.what;
        EXPECT_EQ(recorded[0], c.expected) << c.what;
    }
}

// Infinity is refused as a size although moveTo and lineTo accept it as a coordinate. The NaN
// ellipse height in the round-rectangle row is valid, so the infinite height alone causes that
// error. Likewise the winding row passes the four values its two commands need, leaving only the
// string to fail.
TEST_F(GraphicsNatives, InvalidSizesRaiseBeforeAnythingIsRecorded)
{
    const struct {
        const char* what;
        std::function<void(GraphicsObject*)> run;
        int32_t id;
    } cases[] = {
        {"drawRect NaN width", [](GraphicsObject* g) { g->drawRect(0, 0, kNaN, 10); }, 2004},
        {"drawRoundRect infinite height", [](GraphicsObject* g) { g->drawRoundRect(0, 0, 10, INFINITY, 2, kNaN); }, 2004},
        {"drawRoundRectComplex NaN radius", [](GraphicsObject* g) { g->drawRoundRectComplex(0, 0, 10, 10, 1, kNaN, 1, 1); }, 2004},
        {"drawPath with 5 data values", [&](GraphicsObject* g) { g->drawPath(ints({1, 2}), numbers({0, 0, 1, 1, 2}), nullptr); }, 2004},
        {"drawPath with an unknown winding",
         [&](GraphicsObject* g) { g->drawPath(ints({1, 2}), numbers({0, 0, 1, 1}), core->internConstantCString("EVENODD")); },
         2008},
    };
    for (const auto& c : cases) {
        GraphicsObject* g = graphics();
        const Raised error = raised([&] { c.run(g); });
        EXPECT_EQ(error.className, "ArgumentError") << c.what;
        EXPECT_EQ(error.id, c.id) << c.what;
        // Checked after the error, so a command recorded before the arguments were validated would
        // show up here.
        EXPECT_TRUE(commands(g).empty()) << c.what;
    }
}

TEST_F(GraphicsNatives, RectanglesAndRoundedRectangles)
{
    GraphicsObject* rect = graphics();
    // The NaN origin is taken as 0, while the size must be finite. Ten pixels become 200 twips,
    // and the fourth line returns to the starting corner.
    rect->drawRect(kNaN, kNaN, 10, 10);
    EXPECT_EQ(commands(rect), (std::vector<Command>{{kCommandMove, 0, 0},
                                                    {kCommandLine, 200, 0},
                                                    {kCommandLine, 200, 200},
                                                    {kCommandLine, 0, 200},
                                                    {kCommandLine, 0, 0}}));

    // The omitted ellipse height takes the width: corners of 200 twips.
    GraphicsObject* round = graphics();
    // The size is 2000 by 1000 twips and the ellipse 400 across, so the radius is 200. Drawing
    // starts on the right edge at 1000 - 200 = 800, then uses two curves per corner and one line
    // per side.
    round->drawRoundRect(0, 0, 100, 50, 20, kNaN);
    const auto r = commands(round);
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r[0], (Command{kCommandMove, 2000, 800}));
    EXPECT_EQ(count(r, kCommandMove), 1);
    EXPECT_EQ(count(r, kCommandCurve), 8);
    EXPECT_EQ(count(r, kCommandLine), 4);
    // The bottom-right corner, centre (1800, 800): two 45-degree arcs, the
    // first through (1800 + 200 cos 45, 800 + 200 cos 45).
    EXPECT_EQ(r[1], (Command{kCommandCurve, 2000, 883, 1941, 941}));
    // Control points lie 200 * tan 22.5, about 83 twips, from the arc ends: 800 + 83 = 883 for the
    // first curve and 1800 + 83 = 1883 for this one, which ends on the bottom edge.
    EXPECT_EQ(r[2], (Command{kCommandCurve, 1883, 1000, 1800, 1000}));
    EXPECT_EQ(r.back(), (Command{kCommandLine, 2000, 800}));

    // A zero ellipse draws a plain rectangle from the bottom-right corner.
    GraphicsObject* plain = graphics();
    // A zero ellipse width is enough to drop the corners, even with a height of 30. The path
    // starts at the bottom-right and runs left, up, right and back down, unlike drawRect, which
    // starts at the top-left.
    plain->drawRoundRect(0, 0, 100, 50, 0, 30);
    EXPECT_EQ(commands(plain), (std::vector<Command>{{kCommandMove, 2000, 1000},
                                                     {kCommandLine, 0, 1000},
                                                     {kCommandLine, 0, 0},
                                                     {kCommandLine, 2000, 0},
                                                     {kCommandLine, 2000, 1000}}));
}

// A pair of radii longer than its side is replaced by half the side each, first along the top. The
// last row depends on that order: 60 + 60 exceeds 100 and becomes 50 each, which then fits the
// height of 50 beside a zero radius. Limiting the sides first would give 25 and 25, rounding all
// four corners with eight curves instead of four.
TEST_F(GraphicsNatives, ComplexRadiiAreLimitedInOrder)
{
    const struct {
        double tl, tr, bl, br;
        // The recorded move and the end of the bottom-right corner's second
        // curve tell the radii left after the limits.
        Command move;
        // Each rounded corner takes two curves and a zero radius takes none, so 4 means that two
        // corners stayed square.
        int curves;
    } cases[] = {
        {40, 40, 0, 0, {kCommandMove, 2000, 1000}, 4},
        // tl = tr = 50, then tl = bl = 25, then tr = br = 25.
        {60, 60, 10, 10, {kCommandMove, 2000, 500}, 8},
        {60, 60, 0, 0, {kCommandMove, 2000, 1000}, 4},
    };
    for (const auto& c : cases) {
        GraphicsObject* g = graphics();
        g->drawRoundRectComplex(0, 0, 100, 50, c.tl, c.tr, c.bl, c.br);
        const auto r = commands(g);
        ASSERT_FALSE(r.empty());
        EXPECT_EQ(r[0], c.move) << c.tl << " " << c.bl;
        EXPECT_EQ(count(r, kCommandCurve), c.curves) << c.tl << " " << c.bl;
    }
}

// The target's own line must disappear rather than be followed by the copied move. Copying from a
// Graphics that never drew anything clears the target too.
TEST_F(GraphicsNatives, CopyFromReplacesTheDrawing)
{
    GraphicsObject* source = graphics();
    source->moveTo(1, 2);
    GraphicsObject* target = graphics();
    target->lineTo(5, 5);
    target->copyFrom(source);
    EXPECT_EQ(commands(target), (std::vector<Command>{{kCommandMove, 20, 40}}));
    GraphicsObject* empty = graphics();
    target->copyFrom(empty);
    EXPECT_TRUE(commands(target).empty());
}

TEST_F(GraphicsNatives, GradientsLimitTheirStopsAndEncodeTheirOptions)
{
    auto array = [&](std::vector<double> values) {
        ArrayObject* a = static_cast<ArrayClass*>(toplevel->arrayClass.value())->newArray(0);
        for (uint32_t i = 0; i < values.size(); ++i)
            a->setUintProperty(i, core->doubleToAtom(values[i]));
        return a;
    };
    auto text = [&](const char* s) { return core->internConstantCString(s); };
    // The record's stop count, its ratios and its option word.
    struct Gradient {
        bool recorded = false;
        std::vector<int> ratios;
        uint32_t options = 0;
    };
    // Looks only at the first command, so it needs a Graphics whose first call is the gradient.
    // Anything else returns recorded as false with no ratios. The drawer and the count are tested
    // before the first record is touched.
    auto gradientOf = [&](GraphicsObject* g) {
        Gradient out;
        const ShapeDrawer* d = g->node()->ext().shapeDrawer;
        if (!d || d->commandCount() == 0 || drawing::recordType(d->firstCommand()) != drawing::kCommandGradientFill)
            return out;
        out.recorded = true;
        const auto* def = drawing::readField<const GradientDefinition*>(d->firstCommand(), drawing::field::kGradientRecord);
        for (int i = 0; i < def->count; ++i)
            out.ratios.push_back(def->ratios[i]);
        out.options = drawing::readField<uint32_t>(d->firstCommand(), drawing::field::kGradientOptions);
        return out;
    };
    // The colours are all alike because only the number of stops and their ratios are compared.
    std::vector<double> twenty(20, 0xFF0000);
    std::vector<int> sixteen;
    // With no ratios given, the stops are spread evenly over 0 to 255: sixteen stops leave fifteen
    // gaps of 255 / 15 = 17, and the last one lands on 255.
    for (int i = 0; i < 16; ++i)
        sixteen.push_back(i * 17);

    GraphicsObject* many = graphics();
    many->beginGradientFill(text("linear"), array(twenty), nullptr, nullptr, nullptr, text("pad"), text("rgb"), 0);
    // Sixteen stops are passed, 17 apart; the rasteriser's gradient record
    // keeps its own number of them.
    sixteen.resize(std::min<size_t>(sixteen.size(), kGradientMaxStops));
    EXPECT_EQ(gradientOf(many).ratios, sixteen);

    // Three colours with two alphas are ignored quietly: no error is raised and no command is
    // recorded.
    GraphicsObject* unequal = graphics();
    EXPECT_FALSE(raised([&] {
        unequal->beginGradientFill(text("linear"), array({1, 2, 3}), array({1, 1}), nullptr, nullptr, nullptr, nullptr, 0);
    }).raised);
    EXPECT_FALSE(gradientOf(unequal).recorded);

    // The focal point is stored in 1/256 units, limited to 255 either way, in the low nine bits.
    // So 2 gives 255, 0.5 gives 128, and -2 gives -255, which is 512 - 255 = 257 in nine-bit two's
    // complement. Reflect and repeat add their own bits; pad adds none.
    const struct {
        double focal;
        const char* spread;
        uint32_t options;
    } radial[] = {{2, "reflect", 0x800 | 255}, {-2, "repeat", 0x1000 | 257}, {0.5, "pad", 128}};
    for (const auto& c : radial) {
        GraphicsObject* g = graphics();
        g->beginGradientFill(text("radial"), array({0, 0xFFFFFF}), nullptr, nullptr, nullptr, text(c.spread),
                             text("linearRGB"), c.focal);
        // The 0x200 bit is common to the three rows, which share the same type and interpolation
        // strings.
        EXPECT_EQ(gradientOf(g).options, c.options | 0x200) << c.focal;
    }

    // Option strings are case-sensitive, so "Linear" is an unknown type. The same object serves
    // for the null colours as well, since neither call may record anything.
    GraphicsObject* wrong = graphics();
    const Raised badType = raised([&] {
        wrong->beginGradientFill(text("Linear"), array({1}), nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    });
    EXPECT_EQ(badType.id, 2008);
    const Raised noColours = raised([&] {
        wrong->lineGradientStyle(text("linear"), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    });
    EXPECT_EQ(noColours.id, 2007);
    EXPECT_FALSE(gradientOf(wrong).recorded);
}

TEST_F(GraphicsNatives, ScriptCannotConstructAGraphics)
{
    ClassClosure* cls = toplevel->resolveClassById(kGraphicsClassId);
    // The first slot carries the class itself and is not counted, which is why construct receives
    // 0 arguments.
    Atom argv[] = {cls->toAtom()};
    const Raised error = raised([&] { cls->construct(0, argv); });
    EXPECT_EQ(error.className, "ArgumentError");
    EXPECT_EQ(error.id, 2012);
}

// Calls the compiled methods directly with their method environments and compares the result with
// the native rounded rectangle. A circle at (10, 20) of radius 5 must match a 10 by 10 box at (5,
// 15) whose ellipse is also 10 by 10.
TEST_F(GraphicsNatives, CirclesAndEllipsesAreRoundedRectangles)
{
    AbcEnv* abcEnv = *aot::api::kAbcInfo.abcEnvCell;
    const struct {
        const char* what;
        std::function<void(GraphicsObject*)> compiled;
        std::function<void(GraphicsObject*)> native;
    } cases[] = {
        {"drawCircle(10, 20, 5)",
         [&](GraphicsObject* g) {
             aot::api::Graphics::drawCircle(g, 10, 20, 5, abcEnv->methodForDirectCall(aot::api::Graphics::method::drawCircle));
         },
         [](GraphicsObject* g) { g->drawRoundRect(5, 15, 10, 10, 10, 10); }},
        {"drawEllipse(1, 2, 30, 8)",
         [&](GraphicsObject* g) {
             aot::api::Graphics::drawEllipse(g, 1, 2, 30, 8, abcEnv->methodForDirectCall(aot::api::Graphics::method::drawEllipse));
         },
         [](GraphicsObject* g) { g->drawRoundRect(1, 2, 30, 8, 30, 8); }},
    };
    for (const auto& c : cases) {
        GraphicsObject* compiled = graphics();
        GraphicsObject* native = graphics();
        ASSERT_FALSE(raised([&] { c.compiled(compiled); }).raised) << c.what;
        c.native(native);
        const auto drawn = commands(compiled);
        // Guards the comparison below, which two empty drawings would also pass.
        EXPECT_EQ(count(drawn, kCommandCurve), 8) << c.what;
        EXPECT_EQ(drawn, commands(native)) << c.what;
    }
}

}  // namespace graphics_natives_test
}  // namespace tolvane
