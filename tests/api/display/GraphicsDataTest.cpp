// The graphics-data classes as content uses them (constructed through their
// class objects, read and written through their public names), the drawing
// they turn into through drawGraphicsData, and the Graphics natives they
// reach that record bitmap fills and triangle meshes.
#include "api.ids.h"
#include "api/display/BitmapDataObject.h"
#include "api/display/GraphicsObject.h"
#include "tests/api/display/DisplayFixture.h"
#include "tests/support/vmcore/RootedAtoms.h"

#include "player/display/node/SObjectExtension.h"
#include "player/display/shapes/ShapeDrawer.h"
#include "player/foundation/geometry/MATRIX.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/vectors/VectorClass.h"
#include "vm/values/vectors/VectorObject.h"

#include <cmath>
#include <limits>
#include <vector>

namespace tolvane {
namespace graphics_data_test {

// The tests build graphics-data objects through their script constructors and check either the
// properties read back as text or the commands a GraphicsObject recorded. construct, read, write
// and call each wrap the script entry in run, which hands a raised error back as a Thrown value.
// What was drawn is judged from the ShapeDrawer of the graphics' node, whose records types and
// first walk, so no pixels are compared. The triangle and bitmap tests call the Graphics natives
// directly, without data objects in between.
constexpr int32_t kGraphicsId = 47;
// Given as a matrix translation, to show that it is recorded as 0.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class GraphicsData : public DisplayFixture {
protected:
    void SetUp() override
    {
        // The base SetUp provides core, which is tested before use in case that step failed.
        DisplayFixture::SetUp();
        // The data classes are names of content for the version 10 player.
        if (core)
            core->setConfiguredApiVersion(PlayerAvmCore::kLastApiVersion);
    }

    // A failed lookup is a non-fatal failure and the result is then null, so construct checks it
    // before use.
    ClassClosure* classNamed(const char* qualified)
    {
        ClassClosure* found = nullptr;
        const Thrown t = run([&] {
            found = toplevel->getClassByName(toplevel->codeContext()->domainEnv(), core->newStringFromUtf8CString(qualified));
        });
        EXPECT_FALSE(t.raised) << qualified << ": " << t.message;
        return found;
    }
    // new zinth.display.<name>(args...): the object, or null with what was raised.
    ScriptObject* construct(const char* name, std::vector<Atom> args, Thrown* thrown = nullptr)
    {
        ClassClosure* cls = classNamed((std::string("zinth.display.") + name).c_str());
        if (!cls)
            return nullptr;
        // The first slot holds the receiver, here the class itself, and the count passed to
        // construct leaves it out: two arguments make three slots and a count of 2.
        args.insert(args.begin(), cls->toAtom());
        // The atoms are rooted for the call because construct can allocate, and the vector's own
        // storage is not something the collector knows of.
        RootedAtoms argv(gc, std::move(args));
        Atom made = kNullObjectAtom;
        const Thrown t = run([&] { made = cls->construct(static_cast<int32_t>(argv.size() - 1), argv.data()); });
        // A caller that passes thrown expects to judge the error itself, so nothing is reported
        // here; otherwise a raised error fails the test.
        if (thrown)
            *thrown = t;
        else
            EXPECT_FALSE(t.raised) << name << ": " << t.message;
        return t.raised ? nullptr : keep(atomToObject(made));
    }
    // If the getter raises, the test fails and the caller gets undefined.
    Atom read(ScriptObject* object, const char* property)
    {
        Atom value = kUndefinedAtom;
        const Thrown t = run([&] { value = toplevel->getPublicProperty(object, property); });
        EXPECT_FALSE(t.raised) << property << ": " << t.message;
        return value;
    }
    // Errors are returned, not reported, since the setter tests provoke them on purpose.
    Thrown write(ScriptObject* object, const char* property, Atom value)
    {
        return run([&] { toplevel->setPublicProperty(object, property, value); });
    }
    // The method is read as a property and called with the object in the receiver slot: moveTo(1,
    // 2) passes path, 1, 2 with a count of 2.
    Thrown call(ScriptObject* object, const char* method, std::vector<Atom> args)
    {
        const Atom f = read(object, method);
        args.insert(args.begin(), object->toAtom());
        RootedAtoms argv(gc, std::move(args));
        return run([&] { atomToObject(f)->call(static_cast<int32_t>(argv.size() - 1), argv.data()); });
    }
    std::string textAt(ScriptObject* object, const char* property)
    {
        const Atom v = read(object, property);
        // Null is answered before the conversion to a string, so a null property and other values
        // can share one table of expected texts.
        return atomIsNull(v) ? "null" : text(core->atomToString(v));
    }
    Atom str(const char* s) { return core->internConstantCString(s)->toAtom(); }
    Atom num(double v) { return core->doubleToAtom(v); }

    // The vector is made at its full length first, so each setElement writes an index that exists.
    // An empty list gives a vector of length 0, not null.
    IntVectorObject* ints(const std::vector<int32_t>& values)
    {
        IntVectorObject* v = keep(IntVectorClass::of(toplevel)->newVector(static_cast<uint32_t>(values.size())));
        for (uint32_t i = 0; i < values.size(); ++i)
            v->setElement(i, values[i]);
        return v;
    }
    DoubleVectorObject* numbers(const std::vector<double>& values)
    {
        DoubleVectorObject* v = keep(DoubleVectorClass::of(toplevel)->newVector(static_cast<uint32_t>(values.size())));
        for (uint32_t i = 0; i < values.size(); ++i)
            v->setElement(i, values[i]);
        return v;
    }
    // Integers are widened to double so that commands and data compare against the same type.
    // Null, and vectors of other element types, also give an empty list, so an empty result alone
    // does not prove that a vector is there.
    static std::vector<double> elements(Atom vector)
    {
        std::vector<double> out;
        if (!isObjectAtom(vector) || atomIsNull(vector))
            return out;
        if (auto* i = dynamic_cast<IntVectorObject*>(atomToObject(vector))) {
            for (uint32_t k = 0; k < i->get_length(); ++k)
                out.push_back(i->getElement(k));
        } else if (auto* d = dynamic_cast<DoubleVectorObject*>(atomToObject(vector))) {
            for (uint32_t k = 0; k < d->get_length(); ++k)
                out.push_back(d->getElement(k));
        }
        return out;
    }
    // A Vector.<IGraphicsData> of the items (null entries allowed).
    ObjectVectorObject* dataVector(const std::vector<ScriptObject*>& items)
    {
        ClassClosure* element = classNamed("zinth.display.IGraphicsData");
        ObjectVectorObject* v = keep(VectorClass::of(toplevel)->newVector(element, static_cast<uint32_t>(items.size())));
        // A null item is stored as an explicit null atom, since there is no object to ask for one.
        for (uint32_t i = 0; i < items.size(); ++i)
            v->setUintProperty(i, items[i] ? items[i]->toAtom() : kNullObjectAtom);
        return v;
    }

    // Each call makes a new object with nothing recorded yet, so a test can compare the whole
    // command list.
    GraphicsObject* graphics() { return make<GraphicsObject>(kGraphicsId); }
    BitmapDataObject* bitmapData(int32_t w, int32_t h)
    {
        ClassClosure* cls = toplevel->resolveClassById(PlayerToplevel::kBitmapDataClassId);
        ScriptObject* made = nullptr;
        // The signature has one letter for each argument, ii standing for the two integers.
        const Thrown t = run([&] { made = toplevel->constructWithSignature(cls, "ii", w, h); });
        EXPECT_FALSE(t.raised) << t.message;
        return static_cast<BitmapDataObject*>(keep(made));
    }

    // The recorded command types, in order.
    static std::vector<int> types(GraphicsObject* g)
    {
        std::vector<int> out;
        const ShapeDrawer* d = g->node()->ext().shapeDrawer;
        // A node without a drawer has recorded nothing.
        if (!d)
            return out;
        const drawing::Word* r = d->firstCommand();
        // Each record is reached from the one before it, and the count, not an end mark, stops the
        // walk.
        for (int32_t i = 0; i < d->commandCount(); ++i, r = drawing::nextRecord(r))
            out.push_back(drawing::recordType(r));
        return out;
    }
    // The first record of the type (null: none).
    static const drawing::Word* first(GraphicsObject* g, int type)
    {
        const ShapeDrawer* d = g->node()->ext().shapeDrawer;
        const drawing::Word* r = d ? d->firstCommand() : nullptr;
        // The loop tests d as well, because without a drawer there is no count to read and r is
        // null.
        for (int32_t i = 0; d && i < d->commandCount(); ++i, r = drawing::nextRecord(r)) {
            // The result points at the drawer's own record, not at a copy.
            if (drawing::recordType(r) == type)
                return r;
        }
        return nullptr;
    }
};

using namespace drawing;

// Each row constructs a new object without arguments and reads one property from it.
TEST_F(GraphicsData, ConstructedWithoutArgumentsTheClassesHoldTheirDefaults)
{
    // Comparing as text lets the NaN thickness be checked like the rest; as a number NaN would not
    // equal itself.
    const struct {
        const char* cls;
        const char* property;
        std::string expected;
    } cases[] = {
        {"GraphicsGradientFill", "type", "linear"},
        {"GraphicsGradientFill", "spreadMethod", "pad"},
        {"GraphicsGradientFill", "interpolationMethod", "rgb"},
        {"GraphicsGradientFill", "focalPointRatio", "0"},
        {"GraphicsGradientFill", "colors", "null"},
        {"GraphicsGradientFill", "matrix", "null"},
        {"GraphicsStroke", "thickness", "NaN"},
        {"GraphicsStroke", "pixelHinting", "false"},
        {"GraphicsStroke", "scaleMode", "normal"},
        {"GraphicsStroke", "caps", "none"},
        {"GraphicsStroke", "joints", "round"},
        {"GraphicsStroke", "miterLimit", "3"},
        {"GraphicsStroke", "fill", "null"},
        {"GraphicsBitmapFill", "repeat", "true"},
        {"GraphicsBitmapFill", "smooth", "false"},
        {"GraphicsBitmapFill", "bitmapData", "null"},
        {"GraphicsSolidFill", "color", "0"},
        {"GraphicsSolidFill", "alpha", "1"},
        {"GraphicsShaderFill", "shader", "null"},
        {"GraphicsPath", "commands", "null"},
        {"GraphicsPath", "data", "null"},
        {"GraphicsPath", "winding", "evenOdd"},
        {"GraphicsTrianglePath", "vertices", "null"},
        {"GraphicsTrianglePath", "indices", "null"},
        {"GraphicsTrianglePath", "uvtData", "null"},
        {"GraphicsTrianglePath", "culling", "none"},
    };
    for (const auto& c : cases) {
        ScriptObject* made = construct(c.cls, {});
        ASSERT_NE(made, nullptr) << c.cls;
        EXPECT_EQ(textAt(made, c.property), c.expected) << c.cls << "." << c.property;
    }
    // An end fill has no row in the table, so only its construction is checked.
    EXPECT_NE(construct("GraphicsEndFill", {}), nullptr);
}

// Rows with two wrong arguments fix the order of the checks: the one reported is the one tested
// first.
TEST_F(GraphicsData, ConstructorsRefuseValuesOutsideTheAcceptedOnesInTheirOrder)
{
    const Atom null = kNullObjectAtom;
    // A real object of the wrong class. Together with the bad type "conic" it must give TypeError
    // 1034, not 2008, which shows that the matrix is coerced before the type string is validated.
    ScriptObject* notAMatrix = point(1, 2);
    // Leaving an argument out is not the same as passing null: an omitted spreadMethod becomes
    // pad, while an explicit null is refused.
    const struct {
        const char* what;
        const char* cls;
        std::vector<Atom> args;
        const char* errorClass;  // null: constructed
        int32_t id;
        const char* named;
    } cases[] = {
        {"null spread method", "GraphicsGradientFill", {str("linear"), null, null, null, null, null}, "ArgumentError", 2008, "spreadMethod"},
        {"a conic gradient", "GraphicsGradientFill", {str("conic")}, "ArgumentError", 2008, "type"},
        {"spread none is accepted", "GraphicsGradientFill", {str("linear"), null, null, null, null, str("none")}, nullptr, 0, ""},
        {"interpolation in capitals", "GraphicsGradientFill", {str("radial"), null, null, null, null, str("pad"), str("RGB")}, "ArgumentError", 2008, "interpolationMethod"},
        {"a matrix that is a Point", "GraphicsGradientFill", {str("conic"), null, null, null, notAMatrix->toAtom()}, "TypeError", 1034, ""},
        {"bad caps", "GraphicsStroke", {num(1), kFalseAtom, str("normal"), str("butt")}, "ArgumentError", 2008, "caps"},
        {"scale mode before caps", "GraphicsStroke", {num(1), kFalseAtom, str("both"), str("butt")}, "ArgumentError", 2008, "scaleMode"},
        {"bad joints", "GraphicsStroke", {num(1), kFalseAtom, str("none"), str("square"), str("sharp")}, "ArgumentError", 2008, "joints"},
        {"null winding", "GraphicsPath", {null, null, null}, "ArgumentError", 2008, "winding"},
        {"non-zero winding", "GraphicsPath", {null, null, str("nonZero")}, nullptr, 0, ""},
        {"bad culling", "GraphicsTrianglePath", {null, null, null, str("both")}, "ArgumentError", 2008, "culling"},
    };
    for (const auto& c : cases) {
        Thrown thrown;
        // Passing thrown keeps construct from reporting the errors that these rows expect.
        ScriptObject* made = construct(c.cls, c.args, &thrown);
        if (!c.errorClass) {
            EXPECT_FALSE(thrown.raised) << c.what << ": " << thrown.message;
            EXPECT_NE(made, nullptr) << c.what;
            continue;
        }
        // A constructor that raises yields no object at all.
        EXPECT_EQ(made, nullptr) << c.what;
        EXPECT_EQ(thrown.className, c.errorClass) << c.what;
        EXPECT_EQ(thrown.id, c.id) << c.what;
        // Only the 2008 message is compared in full, as it names the offending parameter; the 1034
        // row leaves named empty.
        if (c.id == 2008) {
            EXPECT_EQ(thrown.message, std::string("Error #2008: Parameter ") + c.named + " must be one of the accepted values.")
                << c.what;
        }
    }
}

// The steps run on one object: a refused value, then null, then an accepted value, which shows
// that the earlier failures do not block a later write.
TEST_F(GraphicsData, SettersValidateFirstAndKeepTheOldValueOnAFailure)
{
    // Miter, EVENODD and Positive differ from accepted values only in letter case, so the match
    // has to be case-sensitive.
    const struct {
        const char* cls;
        const char* property;
        const char* refused;
        const char* accepted;
        std::string before;
    } cases[] = {
        {"GraphicsGradientFill", "spreadMethod", "mirror", "reflect", "pad"},
        {"GraphicsGradientFill", "type", "conic", "radial", "linear"},
        {"GraphicsStroke", "joints", "Miter", "miter", "round"},
        {"GraphicsPath", "winding", "EVENODD", "nonZero", "evenOdd"},
        {"GraphicsTrianglePath", "culling", "Positive", "negative", "none"},
    };
    for (const auto& c : cases) {
        ScriptObject* made = construct(c.cls, {});
        ASSERT_NE(made, nullptr);
        const Thrown refused = write(made, c.property, str(c.refused));
        EXPECT_EQ(refused.id, 2008) << c.cls << "." << c.property;
        // The default is still there after the refusal, so the value is validated before it is
        // stored.
        EXPECT_EQ(textAt(made, c.property), c.before) << c.cls << "." << c.property;
        const Thrown nulled = write(made, c.property, kNullObjectAtom);
        EXPECT_EQ(nulled.id, 2008) << "null " << c.property;
        EXPECT_FALSE(write(made, c.property, str(c.accepted)).raised);
        EXPECT_EQ(textAt(made, c.property), c.accepted) << c.cls << "." << c.property;
    }
}

TEST_F(GraphicsData, PathMethodsAppendTheCommandThenItsValues)
{
    // Both vectors start out null, so the first moveTo has to create them.
    ScriptObject* path = construct("GraphicsPath", {});
    ASSERT_NE(path, nullptr);
    EXPECT_FALSE(call(path, "moveTo", {num(1), num(2)}).raised);
    EXPECT_FALSE(call(path, "lineTo", {num(3), num(4)}).raised);
    EXPECT_EQ(elements(read(path, "commands")), (std::vector<double>{1, 2}));
    EXPECT_EQ(elements(read(path, "data")), (std::vector<double>{1, 2, 3, 4}));
    // A curve adds its four numbers in the order given, the control point before the end point.
    EXPECT_FALSE(call(path, "curveTo", {num(10), num(20), num(30), num(40)}).raised);
    EXPECT_FALSE(call(path, "wideMoveTo", {num(5), num(6)}).raised);
    EXPECT_FALSE(call(path, "wideLineTo", {num(7), num(8)}).raised);
    EXPECT_EQ(elements(read(path, "commands")), (std::vector<double>{1, 2, 3, 4, 5}));
    // The wide commands store four values each, two zeros and then the point, so wideMoveTo(5, 6)
    // adds 0, 0, 5, 6. The five commands add 2 + 2 + 4 + 4 + 4 = 16 values.
    EXPECT_EQ(elements(read(path, "data")),
              (std::vector<double>{1, 2, 3, 4, 10, 20, 30, 40, 0, 0, 5, 6, 0, 0, 7, 8}));

    // Commands set, data null: only the data vector is made.
    IntVectorObject* own = ints({2});
    ScriptObject* partial = construct("GraphicsPath", {own->toAtom()});
    ASSERT_NE(partial, nullptr);
    EXPECT_FALSE(call(partial, "lineTo", {num(9), num(9)}).raised);
    // Comparing the atoms shows that the path still holds the caller's own vector, and the next
    // check that the command was appended to it in place.
    EXPECT_EQ(read(partial, "commands"), own->toAtom());
    EXPECT_EQ(elements(own->toAtom()), (std::vector<double>{2, 2}));
    EXPECT_EQ(elements(read(partial, "data")), (std::vector<double>{9, 9}));

    // A fixed data vector refuses its values after the command went in.
    DoubleVectorObject* fixed = numbers({});
    // Fixed while its length is 0, so there is no room for even one value.
    fixed->set_fixed(true);
    ScriptObject* stuck = construct("GraphicsPath", {ints({})->toAtom(), fixed->toAtom()});
    ASSERT_NE(stuck, nullptr);
    const Thrown refused = call(stuck, "moveTo", {num(1), num(1)});
    EXPECT_EQ(refused.className, "RangeError");
    EXPECT_EQ(elements(read(stuck, "commands")), (std::vector<double>{1}));
    EXPECT_TRUE(elements(fixed->toAtom()).empty());
}

TEST_F(GraphicsData, DrawGraphicsDataFillsClosesAndSkipsNulls)
{
    GraphicsObject* g = graphics();
    ScriptObject* solid = construct("GraphicsSolidFill", {core->uintToAtom(0xFF0000), num(0.5)});
    // Three commands use up the six values: move to (0, 0), line to (10, 0), line to (10, 10).
    ScriptObject* path = construct("GraphicsPath", {ints({1, 2, 2})->toAtom(), numbers({0, 0, 10, 0, 10, 10})->toAtom()});
    ScriptObject* end = construct("GraphicsEndFill", {});
    // The null sits between the fill and the path, so the path is recorded only if drawing carries
    // on past it.
    ObjectVectorObject* items = dataVector({solid, nullptr, path, end});
    EXPECT_FALSE(call(g, "drawGraphicsData", {items->toAtom()}).raised);
    // The path record follows the implicit move every recorded path makes.
    EXPECT_EQ(types(g), (std::vector<int>{kCommandSolidFill, kCommandMove, kCommandPath, kCommandEndFill}));
    const Word* fill = first(g, kCommandSolidFill);
    ASSERT_NE(fill, nullptr);
    // The colour field holds the RGB value alone; the alpha of 0.5 does not show in it.
    EXPECT_EQ(readField<uint32_t>(fill, field::kSolidColour), 0xFF0000u);

    // A null vector draws nothing; a triangle path becomes a mesh.
    GraphicsObject* other = graphics();
    EXPECT_FALSE(call(other, "drawGraphicsData", {kNullObjectAtom}).raised);
    EXPECT_TRUE(types(other).empty());
    // Six coordinates are three vertices, one whole triangle, so neither indices nor uvt data are
    // needed.
    ScriptObject* mesh = construct("GraphicsTrianglePath", {numbers({0, 0, 10, 0, 0, 10})->toAtom(), kNullObjectAtom,
                                                            kNullObjectAtom, str("negative")});
    EXPECT_FALSE(call(other, "drawGraphicsData", {dataVector({mesh})->toAtom()}).raised);
    const Word* triangles = first(other, kCommandTriangles);
    ASSERT_NE(triangles, nullptr);
    // Culling is recorded as a sign: negative is -1, none is 0 and positive is 1.
    EXPECT_EQ(readField<int32_t>(triangles, field::kTrianglesCulling), -1);
}

TEST_F(GraphicsData, StrokeObjectsSetTheLineStyleTheirFillAsks)
{
    // Two colours for the gradient stroke.
    ArrayObject* colours = keep(static_cast<ArrayClass*>(toplevel->arrayClass.value())->newArray(0));
    colours->setUintProperty(0, core->uintToAtom(0xFF));
    colours->setUintProperty(1, core->uintToAtom(0xFF00));
    // Only the type and the colours are passed; the remaining arguments take their defaults.
    ScriptObject* gradient = construct("GraphicsGradientFill", {str("linear"), colours->toAtom()});
    ASSERT_NE(gradient, nullptr);
    // In the end-fill row noLine is -1 as a filler: that row expects no line style record, so the
    // value is not compared.
    const struct {
        const char* what;
        ScriptObject* fill;
        std::vector<int> expected;
        int noLine;
        uint32_t colour;
    } cases[] = {
        {"a null fill clears the line", nullptr, {kCommandLineStyle}, 1, 0},
        {"an end fill leaves the line alone", construct("GraphicsEndFill", {}), {}, -1, 0},
        {"a solid fill gives its colour", construct("GraphicsSolidFill", {core->uintToAtom(0x123456)}), {kCommandLineStyle}, 0, 0x123456},
        {"a gradient stroke: black line, then the gradient", gradient, {kCommandLineStyle, kCommandGradientFill}, 0, 0},
    };
    for (const auto& c : cases) {
        // Each case needs its own graphics, as the whole command list is compared and earlier
        // strokes would show up in it.
        GraphicsObject* g = graphics();
        // The fill is the last constructor argument, so those before it have to be spelled out.
        ScriptObject* stroke = construct("GraphicsStroke", {num(4), kFalseAtom, str("normal"), str("none"), str("round"),
                                                            num(3), c.fill ? c.fill->toAtom() : kNullObjectAtom});
        ASSERT_NE(stroke, nullptr);
        EXPECT_FALSE(call(g, "drawGraphicsData", {dataVector({stroke})->toAtom()}).raised) << c.what;
        EXPECT_EQ(types(g), c.expected) << c.what;
        // These fields are checked only when the record exists; whether it must exist was settled
        // by the comparison of types above.
        if (const Word* style = first(g, kCommandLineStyle)) {
            EXPECT_EQ(readField<uint8_t>(style, field::kStyleNoLine), c.noLine) << c.what;
            EXPECT_EQ(readField<uint32_t>(style, field::kStyleColour), c.colour) << c.what;
        }
        if (const Word* grad = first(g, kCommandGradientFill)) {
            // The flag marks the gradient as belonging to the line, not to a shape's fill.
            EXPECT_EQ(readField<uint8_t>(grad, field::kGradientLineFlag), 1) << c.what;
        }
    }
}

TEST_F(GraphicsData, TriangleCountsAndCullingAreCheckedBeforeRecording)
{
    // An error of 0 means that the call must succeed. Without indices each triangle takes three
    // vertices, or six coordinates: 8 leave a remainder and are refused, 12 make two triangles.
    // The uvt data needs two or three values for each vertex, so six vertices accept 12 but not
    // 10. Four indices are refused because they do not divide by 3.
    const struct {
        const char* what;
        std::vector<double> vertices;
        std::vector<int32_t> indices;  // empty: none
        int uvtCount;                  // -1: none
        const char* culling;
        int32_t error;
        int32_t culled;
    } cases[] = {
        {"8 coordinates without indices", {0, 0, 1, 0, 0, 1, 1, 1}, {}, -1, "none", 2004, 0},
        {"two whole triangles", {0, 0, 1, 0, 0, 1, 1, 1, 2, 2, 3, 3}, {}, -1, "positive", 0, 1},
        {"indices and two uvt values per vertex", {0, 0, 1, 0, 0, 1, 1, 1, 2, 2, 3, 3}, {0, 1, 2}, 12, nullptr, 0, 0},
        {"three uvt values per vertex", {0, 0, 1, 0, 0, 1}, {}, 9, "negative", 0, -1},
        {"10 uvt values for 6 vertices", {0, 0, 1, 0, 0, 1, 1, 1, 2, 2, 3, 3}, {0, 1, 2}, 10, "none", 2004, 0},
        {"indices not a multiple of 3", {0, 0, 1, 0, 0, 1}, {0, 1, 2, 0}, -1, "none", 2004, 0},
        {"culling in capitals", {0, 0, 1, 0, 0, 1}, {}, -1, "NONE", 2008, 0},
    };
    for (const auto& c : cases) {
        GraphicsObject* g = graphics();
        ScriptObject* vertices = numbers(c.vertices);
        // An empty list in the table becomes a null argument, not an empty vector.
        ScriptObject* indices = c.indices.empty() ? nullptr : ints(c.indices);
        // Only the number of uvt values matters here, so all of them are the same.
        ScriptObject* uvt = c.uvtCount < 0 ? nullptr : numbers(std::vector<double>(static_cast<size_t>(c.uvtCount), 0.5));
        // The row without a culling string passes null and expects 0, the same value as none.
        String* culling = c.culling ? core->internConstantCString(c.culling) : nullptr;
        const Thrown t = run([&] { g->drawTriangles(vertices, indices, uvt, culling); });
        EXPECT_EQ(t.id, c.error) << c.what << ": " << t.message;
        const Word* mesh = first(g, kCommandTriangles);
        // A refused call must leave no mesh behind, so all the checks have to come before the
        // record is written.
        if (c.error) {
            EXPECT_EQ(mesh, nullptr) << c.what;
            continue;
        }
        ASSERT_NE(mesh, nullptr) << c.what;
        EXPECT_EQ(readField<int32_t>(mesh, field::kTrianglesCulling), c.culled) << c.what;
        // The record keeps a first and an end index, and their difference is the count: 3 for the
        // rows with three indices, 0 for those without.
        EXPECT_EQ(readField<uint32_t>(mesh, field::kTrianglesEndIndex) - readField<uint32_t>(mesh, field::kTrianglesFirstIndex),
                  c.indices.size())
            << c.what;
        // A uvtCount of -1 means no uvt data, which the record shows as an empty range, hence the
        // clamp to 0.
        EXPECT_EQ(readField<uint32_t>(mesh, field::kTrianglesEndUvt) - readField<uint32_t>(mesh, field::kTrianglesFirstUvt),
                  static_cast<uint32_t>(std::max(c.uvtCount, 0)))
            << c.what;
    }
    // Nothing at all for no vertices.
    GraphicsObject* none = graphics();
    // Null vertices are no error; the call returns without raising and without recording.
    EXPECT_FALSE(run([&] { none->drawTriangles(nullptr, nullptr, nullptr, nullptr); }).raised);
    EXPECT_EQ(first(none, kCommandTriangles), nullptr);
}

TEST_F(GraphicsData, BitmapFillsRecordTheirMatrixInTwipsAndShaderFillsNothing)
{
    BitmapDataObject* pixels = bitmapData(4, 4);
    ASSERT_NE(pixels, nullptr);
    ClassClosure* matrixClass = toplevel->resolveClassById(PlayerToplevel::kMatrixClassId);
    // The six numbers are a, b, c, d, tx and ty, so x is doubled, y is halved and the translation
    // is 1.5 and NaN.
    auto* scaled = static_cast<MatrixObject*>(keep(toplevel->constructWithSignature(matrixClass, "nnnnnn", 2.0, 0.0, 0.0, 0.5, 1.5, kNaN)));
    // A pixel is 20 twips, so without a matrix a and d are 20. The scaled row gives a = 2 * 20 =
    // 40, d = 0.5 * 20 = 10 and tx = 1.5 * 20 = 30, with 0 in place of the NaN.
    const struct {
        const char* what;
        MatrixObject* matrix;
        bool line;
        bool repeat;
        std::vector<double> expected;  // a, d, tx, ty
    } cases[] = {
        {"no matrix: a pixel a pixel", nullptr, false, true, {20, 20, 0, 0}},
        {"scaled, translation truncated, NaN as 0", scaled, true, false, {40, 10, 30, 0}},
    };
    for (const auto& c : cases) {
        GraphicsObject* g = graphics();
        const Thrown t = run([&] {
            if (c.line)
                g->lineBitmapStyle(pixels, c.matrix, c.repeat, true);
            else
                g->beginBitmapFill(pixels, c.matrix, c.repeat, false);
        });
        ASSERT_FALSE(t.raised) << c.what << ": " << t.message;
        const Word* fill = first(g, kCommandBitmapFill);
        ASSERT_NE(fill, nullptr) << c.what;
        // Line and shape fills use the same record type, and this flag tells them apart.
        EXPECT_EQ(readField<uint8_t>(fill, field::kFillLineFlag), c.line) << c.what;
        // The record stores clamping, the inverse of the repeat argument.
        EXPECT_EQ(readField<uint8_t>(fill, field::kBitmapClamp), !c.repeat) << c.what;
        // The record holds a pointer to the matrix, so it is checked before the values are read
        // through it.
        const MATRIX* m = readField<MATRIX*>(fill, field::kFillMatrix);
        ASSERT_NE(m, nullptr);
        // The translation is cast so that all four values fit one vector of doubles and are
        // compared at once.
        EXPECT_EQ((std::vector<double>{matrixGetA(m), matrixGetD(m), static_cast<double>(m->tx), static_cast<double>(m->ty)}),
                  c.expected)
            << c.what;
    }

    GraphicsObject* g = graphics();
    const Thrown noBitmap = run([&] { g->beginBitmapFill(nullptr, nullptr, true, false); });
    EXPECT_EQ(noBitmap.className, "TypeError");
    EXPECT_EQ(noBitmap.message, "Error #2007: Parameter bitmap must be non-null.");
    // Unlike a null bitmap, a null shader raises nothing, even when a matrix comes with it.
    EXPECT_FALSE(run([&] {
                     g->beginShaderFill(nullptr, nullptr);
                     g->lineShaderStyle(nullptr, scaled);
                 }).raised);
    // The same graphics took the refused bitmap fill above, so this also shows that the refusal
    // recorded nothing.
    EXPECT_TRUE(types(g).empty());
}

}  // namespace graphics_data_test
}  // namespace tolvane
