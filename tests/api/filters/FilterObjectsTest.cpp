// The filter objects as wholes: construction (defaults, the abstract base,
// the errors a constructor passes on), the three virtual operations, clones
// made from the getters, core records turned back into script objects, and
// the shader filter's extents and preparation.
#include "tests/api/filters/FiltersFixture.h"

#include "api/display/ShaderDataObject.h"
#include "api/display/ShaderObject.h"
#include "api/geom/GeometryClasses.h"
#include "vm/values/bytes/ByteArrayClass.h"
#include "vm/values/bytes/ByteArrayObject.h"

#include <memory>

namespace tolvane {
namespace filter_objects_test {

using namespace filters_test;

using FilterObjects = FiltersFixture;

// Exercises the filter classes from both sides: script objects that are constructed, read, written
// and cloned, and the core records behind them. A script object owns a record that its properties
// read and write, and createScriptObject goes the other way, from a record to a new object. The
// tests follow values along both paths and check that two objects never end up on one record. The
// shader filter has an extra step: prepareFilter asks an installed lookup function for a program
// and binds it to the record. That lookup and the answer it gives are globals, so the test that
// uses them sets them before preparing and clears them at its end.
TEST_F(FilterObjects, ConstructionDefaultsAndTypes)
{
    const struct {
        int32_t classId;
        int32_t type;
        // The values are compared as text: colours in decimal (16711680 is 0xFF0000, 16777215 is
        // 0xFFFFFF) and arrays as their elements joined by commas.
        std::vector<std::pair<const char*, std::string>> defaults;
    } cases[] = {
        {kBlurFilterClassId, 1, {{"blurX", "4"}, {"blurY", "4"}, {"quality", "1"}}},
        {kDropShadowFilterClassId,
         0,
         {{"distance", "4"}, {"angle", "45"}, {"color", "0"}, {"alpha", "1"}, {"strength", "1"}, {"hideObject", "false"}}},
        {kGlowFilterClassId, 2, {{"color", "16711680"}, {"blurX", "6"}, {"strength", "2"}, {"inner", "false"}}},
        {kBevelFilterClassId, 3, {{"highlightColor", "16777215"}, {"shadowColor", "0"}, {"type", "inner"}}},
        {kGradientGlowFilterClassId, 4, {{"colors", ""}, {"type", "inner"}, {"distance", "4"}}},
        {kConvolutionFilterClassId, 5, {{"matrixX", "0"}, {"divisor", "1"}, {"preserveAlpha", "true"}, {"clamp", "true"}}},
        {kColorMatrixFilterClassId, 6, {{"matrix", "1,0,0,0,0,0,1,0,0,0,0,0,1,0,0,0,0,0,1,0"}}},
        {kGradientBevelFilterClassId, 7, {{"ratios", ""}, {"type", "inner"}}},
        {kDisplacementMapFilterClassId, 8, {{"mode", "wrap"}, {"scaleX", "0"}, {"alpha", "0"}}},
        {kShaderFilterClassId, 10, {{"shader", "null"}, {"leftExtension", "0"}}},
    };
    for (const auto& c : cases) {
        BitmapFilterObject* filter = nullptr;
        // The cast gives null for an object of another kind, so a class id wired to the wrong
        // class is caught by the null check and not by a crash further down.
        const Raised outcome = raised([&] { filter = dynamic_cast<BitmapFilterObject*>(make(c.classId)); });
        ASSERT_FALSE(outcome.raised) << c.classId << " " << outcome.className << " " << outcome.id;
        ASSERT_NE(filter, nullptr) << c.classId;
        EXPECT_EQ(filter->filterType(), c.type) << c.classId;
        // The number is asked of the script object and of its record, since the two answer
        // separately and must agree.
        EXPECT_EQ(filter->surfaceFilter()->filterType(), c.type) << c.classId;
        EXPECT_TRUE(toplevel->isBitmapFilter(filter->toAtom())) << c.classId;
        for (const auto& [name, value] : c.defaults)
            EXPECT_EQ(readText(filter, name), value) << c.classId << " " << name;
    }
}

TEST_F(FilterObjects, ConstructorsRefuseWhatTheirSettersRefuse)
{
    // The displacement row passes a null map and still expects 2008 for the mode, so a null map is
    // accepted by the constructor, although assigning null to mapBitmap raises 2007.
    const struct {
        const char* what;
        int32_t classId;
        // The arguments run up to the one that is refused, which comes last. The values before it
        // must be acceptable, or another error could be raised first.
        std::vector<Atom> args;
        const char* errorClass;
        int32_t id;
    } cases[] = {
        {"the abstract base", kBitmapFilterClassId, {}, "ArgumentError", 2012},
        {"bevel with a null type", kBevelFilterClassId,
         {number(4), number(45), uintValue(0xFFFFFF), number(1), uintValue(0), number(1), number(4), number(4),
          number(1), number(1), kNullObjectAtom},
         "TypeError", 2007},
        {"gradient with a null type", kGradientGlowFilterClassId,
         {number(4), number(45), kNullObjectAtom, kNullObjectAtom, kNullObjectAtom, number(4), number(4), number(1),
          number(1), kNullObjectAtom},
         "TypeError", 2007},
        {"displacement with an unknown mode", kDisplacementMapFilterClassId,
         {kNullObjectAtom, kNullObjectAtom, uintValue(0), uintValue(0), number(0), number(0), string("bounce")},
         "ArgumentError", 2008},
    };
    for (const auto& c : cases) {
        ClassClosure* cls = toplevel->resolveClassById(c.classId);
        ASSERT_NE(cls, nullptr) << c.what;
        // The class itself goes in slot 0 and the count passed to construct leaves it out: the
        // bevel row has 11 arguments and an argv of 12 entries.
        std::vector<Atom> argv{cls->toAtom()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const Raised outcome =
            raised([&] { cls->construct(static_cast<int32_t>(c.args.size()), argv.data()); });
        EXPECT_TRUE(outcome.raised) << c.what;
        // Both the class and the number are compared, because ids alone would not show that the
        // right kind of error was thrown.
        EXPECT_EQ(outcome.className, c.errorClass) << c.what;
        EXPECT_EQ(outcome.id, c.id) << c.what;
    }
}

TEST_F(FilterObjects, ClonesAreNewObjectsWithTheGettersValues)
{
    // Each class with arguments away from its defaults, and the properties
    // its clone must reproduce.
    const struct {
        int32_t classId;
        std::vector<Atom> args;
        std::vector<const char*> properties;
        // One property that is later written on the copy to prove that the two objects are
        // independent.
        const char* changed;
        // Must read differently from the value given in args, or the check that the write took
        // effect fails. For the blur, blurX goes from 7 to 1.
        Atom changedTo;
    } cases[] = {
        {kBlurFilterClassId, {number(7), number(9), number(3)}, {"blurX", "blurY", "quality"}, "blurX", number(1)},
        {kDropShadowFilterClassId,
         {number(2), number(30), uintValue(0x123456), number(0.5), number(3), number(5), number(2), number(2),
          kTrueAtom, kTrueAtom, kTrueAtom},
         {"distance", "angle", "color", "alpha", "blurX", "blurY", "strength", "quality", "inner", "knockout",
          "hideObject"},
         "distance", number(1)},
        {kGlowFilterClassId,
         {uintValue(0x00FF00), number(0.25), number(2), number(3), number(4), number(2), kTrueAtom, kTrueAtom},
         {"color", "alpha", "blurX", "blurY", "strength", "quality", "inner", "knockout"},
         "color", uintValue(1)},
        {kBevelFilterClassId,
         {number(6), number(60), uintValue(0xABCDEF), number(0.5), uintValue(0x102030), number(0.75), number(8),
          number(9), number(3), number(2), string("outer"), kTrueAtom},
         {"distance", "angle", "highlightColor", "highlightAlpha", "shadowColor", "shadowAlpha", "blurX", "blurY",
          "strength", "quality", "type", "knockout"},
         "type", string("inner")},
        {kGradientGlowFilterClassId,
         {number(1), number(10), numbers({0xFF0000, 0x0000FF}), numbers({1, 0.5}), numbers({0, 200}), number(2),
          number(3), number(2), number(2), string("full"), kFalseAtom},
         {"distance", "angle", "colors", "alphas", "ratios", "blurX", "blurY", "strength", "quality", "type",
          "knockout"},
         "colors", numbers({})},
        {kGradientBevelFilterClassId,
         {number(1), number(10), numbers({0x00FF00}), numbers({0.5}), numbers({128}), number(2), number(3),
          number(2), number(2), string("outer"), kTrueAtom},
         {"colors", "alphas", "ratios", "type", "knockout"},
         "ratios", numbers({})},
        {kColorMatrixFilterClassId,
         {numbers({0.5, 0, 0, 0, 10, 0, 0.5, 0, 0, 20, 0, 0, 0.5, 0, 30, 0, 0, 0, 1, 0})},
         {"matrix"},
         "matrix", numbers({})},
        {kConvolutionFilterClassId,
         {number(2), number(2), numbers({1, 2, 3, 4}), number(10), number(1), kFalseAtom, kFalseAtom,
          uintValue(0x808080), number(0.5)},
         {"matrixX", "matrixY", "matrix", "divisor", "bias", "preserveAlpha", "clamp", "color", "alpha"},
         "divisor", number(1)},
        {kDisplacementMapFilterClassId,
         {kNullObjectAtom, kNullObjectAtom, uintValue(1), uintValue(2), number(3), number(4), string("ignore"),
          uintValue(0xFF), number(0.5)},
         {"componentX", "componentY", "scaleX", "scaleY", "mode", "color", "alpha"},
         "scaleX", number(1)},
    };
    for (const auto& c : cases) {
        ClassClosure* cls = toplevel->resolveClassById(c.classId);
        std::vector<Atom> argv{cls->toAtom()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ScriptObject* source = nullptr;
        Raised outcome =
            raised([&] { source = atomToObject(cls->construct(static_cast<int32_t>(c.args.size()), argv.data())); });
        ASSERT_FALSE(outcome.raised) << c.classId << " " << outcome.className << " " << outcome.id;
        Atom cloned = kNullObjectAtom;
        // Calls clone by name, as a script would, with a signature that passes no arguments.
        outcome = raised([&] { cloned = toplevel->callMethodWithSignature(source, "clone", ""); });
        ASSERT_FALSE(outcome.raised) << c.classId << " " << outcome.className << " " << outcome.id;
        ASSERT_TRUE(isNonNullObject(cloned)) << c.classId;
        ScriptObject* copy = atomToObject(cloned);
        EXPECT_NE(copy, source) << c.classId;
        // Equal traits mean that the copy is of the same class, not merely another filter with the
        // same property names.
        EXPECT_EQ(copy->traits(), source->traits()) << c.classId;
        // The copy is compared with what the source reads back, not with the constructor
        // arguments. A stored value may be rounded: an alpha kept in eight bits need not read back
        // as exactly 0.25, but both objects must give the same text.
        for (const char* name : c.properties)
            EXPECT_EQ(readText(copy, name), readText(source, name)) << c.classId << " " << name;
        // The records are apart: changing the copy leaves the source.
        const std::string before = readText(source, c.changed);
        write(copy, c.changed, c.changedTo);
        // Without this check, a write that was ignored would leave the source unchanged too, and
        // the next line would pass for the wrong reason.
        EXPECT_NE(readText(copy, c.changed), before) << c.classId;
        EXPECT_EQ(readText(source, c.changed), before) << c.classId;
    }
    // The shader filter inherits the base's clone: null.
    ScriptObject* shader = make(kShaderFilterClassId);
    // A caller that clones filters in general has to expect null here, with no error raised.
    EXPECT_EQ(toplevel->callMethodWithSignature(shader, "clone", ""), kNullObjectAtom);
}

TEST_F(FilterObjects, RecordsComeBackAsNewScriptObjects)
{
    ::GradientGlowAndBevelFilter bevel(true);
    // The count decides how many entries the script arrays get. With 2, ratios reads "0,255",
    // where the 0 is the entry that is not set here.
    bevel.colorCount = 2;
    // The top byte is the alpha and does not appear in colors: 0x80FF0000 reads as 16711680 and
    // 0xFF0000FF as 255.
    bevel.colors[0] = 0x80FF0000u;
    bevel.colors[1] = 0xFF0000FFu;
    bevel.ratios[1] = 255;
    bevel.blurX = 12;
    // This flag alone makes type read "full". The glow record, which leaves it alone, reads
    // "inner".
    bevel.onTop = true;
    ::GradientGlowAndBevelFilter glow(false);
    ::BlurFilter blur;
    blur.blurX = 3;
    blur.quality = 2;
    ::ColorMatrixFilter matrix;
    // Entry 4 is the offset of the red row. 0.5 has an exact binary form, so the float turns into
    // text without stray digits.
    matrix.matrix[4] = 0.5f;
    matrix.prepare();
    ::ConvolutionFilter convolution;
    // The size has to be set before entry 1 is written, since a matrix starts without entries.
    // Entry 0 then reads as 0, which gives the expected "0,7".
    convolution.setMatrixSize(2, 1);
    convolution.matrix[1] = 7;
    ::BevelFilter plainBevel;
    // One word holds both properties: the low 24 bits, 0x112233, read as shadowColor 1122867, and
    // the top byte, 0x40, as shadowAlpha 64 / 255.
    plainBevel.shadowColor = 0x40112233u;
    ::GlowFilter plainGlow;
    plainGlow.inner = true;
    ::DropShadowFilter shadow;
    shadow.distance = 9;
    ::DisplacementMapFilter map;
    map.mode = ::DisplacementMapFilter::kColor;
    // A negative scale has to come back with its sign.
    map.scaleX = -3;
    ::ShaderFilter shaderRecord;
    // The sides get different values, so an exchange of left, right or bottom on the way back
    // would show.
    shaderRecord.leftExtension = 1;
    shaderRecord.rightExtension = 5;
    shaderRecord.topExtension = 2;
    shaderRecord.bottomExtension = 9;

    const struct {
        const char* what;
        // Borrowed pointers to the local records above, which live until the test ends. The rows
        // must not delete them.
        const SurfaceFilter* record;
        int32_t type;
        std::vector<std::pair<const char*, std::string>> settings;
    } cases[] = {
        {"gradient bevel", &bevel, 7, {{"colors", "16711680,255"}, {"ratios", "0,255"}, {"blurX", "12"}, {"type", "full"}}},
        {"gradient glow", &glow, 4, {{"colors", ""}, {"type", "inner"}}},
        {"blur", &blur, 1, {{"blurX", "3"}, {"quality", "2"}}},
        {"colour matrix", &matrix, 6, {{"matrix", "1,0,0,0,0.5,0,1,0,0,0,0,0,1,0,0,0,0,0,1,0"}}},
        {"convolution", &convolution, 5, {{"matrixX", "2"}, {"matrix", "0,7"}}},
        {"bevel", &plainBevel, 3, {{"shadowColor", "1122867"}, {"shadowAlpha", text(core->doubleToString(64.0 / 255.0))}}},
        {"glow", &plainGlow, 2, {{"inner", "true"}}},
        {"drop shadow", &shadow, 0, {{"distance", "9"}}},
        {"displacement map", &map, 8, {{"mode", "color"}, {"scaleX", "-3"}}},
        {"shader", &shaderRecord, 10, {{"leftExtension", "1"}, {"rightExtension", "5"}, {"bottomExtension", "9"}}},
    };
    for (const auto& c : cases) {
        ScriptObject* first = nullptr;
        ScriptObject* second = nullptr;
        const Raised outcome = raised([&] {
            // Two objects are made from one record, so that an object kept and handed out again
            // would be noticed.
            first = c.record->createScriptObject(toplevel);
            second = c.record->createScriptObject(toplevel);
        });
        ASSERT_FALSE(outcome.raised) << c.what << " " << outcome.className << " " << outcome.id;
        auto* filter = dynamic_cast<BitmapFilterObject*>(first);
        ASSERT_NE(filter, nullptr) << c.what;
        EXPECT_NE(first, second) << c.what;
        EXPECT_EQ(filter->filterType(), c.type) << c.what;
        // The object has a record of its own, without GPU counterpart.
        EXPECT_NE(filter->surfaceFilter(), c.record) << c.what;
        EXPECT_EQ(filter->surfaceFilter()->gpuFilter, nullptr) << c.what;
        for (const auto& [name, value] : c.settings)
            EXPECT_EQ(readText(first, name), value) << c.what << " " << name;
    }
    // The convolution's values are the object's own copy.
    auto* own = dynamic_cast<ConvolutionFilterObject*>(convolution.createScriptObject(toplevel));
    ASSERT_NE(own, nullptr);
    // Equal numbers could not show whether the array is shared, so the addresses are compared. A
    // shared array would let a change to the object reach the record it came from.
    EXPECT_NE(own->record()->matrix.get(), convolution.matrix.get());
}

TEST_F(FilterObjects, ShaderFilterExtentsAndPreparation)
{
    auto* filter = makeAs<ShaderFilterObject>(kShaderFilterClassId);
    ASSERT_NE(filter, nullptr);
    ClassClosure* rectangles = toplevel->resolveClassById(PlayerToplevel::kRectangleClassId);
    // Builds a real script Rectangle; "nnnn" says that four numbers follow.
    auto rectangle = [&](double x, double y, double w, double h) {
        return static_cast<RectangleObject*>(toplevel->constructWithSignature(rectangles, "nnnn", x, y, w, h));
    };
    // Ties round to even: 0.5 to 0, 1.5 to 2, 2.5 to 2, 3.5 to 4.
    filter->set__extendBy(rectangle(0.5, 1.5, 2, 2));
    EXPECT_EQ(filter->record()->leftExtension, 0);
    EXPECT_EQ(filter->record()->topExtension, 2);
    // The record keeps edges, not sizes, and the rounding is done on the edge: 0.5 + 2 = 2.5 goes
    // to 2 and 1.5 + 2 = 3.5 goes to 4.
    EXPECT_EQ(filter->record()->rightExtension, 2);
    EXPECT_EQ(filter->record()->bottomExtension, 4);
    RectangleObject* read = filter->get__extendBy();
    EXPECT_EQ(read->slots.x, 0);
    EXPECT_EQ(read->slots.y, 2);
    // The size is worked out from the rounded edges: 2 - 0 = 2 across and 4 - 2 = 2 down.
    EXPECT_EQ(read->slots.width, 2);
    EXPECT_EQ(read->slots.height, 2);
    const Raised negative = raised([&] { filter->set__extendBy(rectangle(-1, 0, 10, 10)); });
    EXPECT_TRUE(negative.raised);
    EXPECT_EQ(negative.className, "RangeError");
    EXPECT_EQ(negative.id, 2006);
    // The refused rectangle would have made this 10. The old 4 shows that the setter checks its
    // input before it changes this edge.
    EXPECT_EQ(filter->record()->bottomExtension, 4);
    // Null is accepted and empties the extents, which also gives the writes below a start from
    // zero.
    filter->set__extendBy(nullptr);
    EXPECT_EQ(filter->get__extendBy()->slots.width, 0);

    // Each extension moves its own edge only.
    write(filter, "rightExtension", number(8));
    // The left value may exceed the right one: 10 against 8 is stored as given, without clamping
    // or moving the other edge.
    write(filter, "leftExtension", number(10));
    EXPECT_EQ(readNumber(filter, "leftExtension"), 10);
    EXPECT_EQ(readNumber(filter, "rightExtension"), 8);
    EXPECT_EQ(readNumber(filter, "topExtension"), 0);
    EXPECT_EQ(readNumber(filter, "bottomExtension"), 0);

    // Without a shader there is nothing to prepare: ArgumentError 2171.
    const Raised prepared = raised([&] { filter->prepareFilter(); });
    EXPECT_TRUE(prepared.raised);
    EXPECT_EQ(prepared.className, "ArgumentError");
    EXPECT_EQ(prepared.id, 2171);
    // The other filters prepare nothing and raise nothing.
    auto* blur = makeAs<BitmapFilterObject>(kBlurFilterClassId);
    // A caller can therefore prepare any filter in the same way, without first asking whether it
    // is a shader filter.
    EXPECT_FALSE(raised([&] { blur->prepareFilter(); }).raised);
}

// The shader-program lookup the shader natives will install, answered here:
// a program for data objects marked "ready", none otherwise.
struct LookupCall {
    ScriptObject* data = nullptr;
    // Starts at -1 so that a lookup that was never called cannot be taken for one that passed a
    // real usage or precision.
    int32_t usage = -1;
    int32_t precision = -1;
    int calls = 0;
};
// Holds the arguments of the latest lookup for the test to inspect. The installed function has no
// parameter for test state, so this has to be a global.
LookupCall g_lookupCall;
// The answer that the next lookup gives. Null stands for a shader without a program.
ShaderFilterProgram* g_lookupProgram = nullptr;

// Returns whatever g_lookupProgram holds, whatever the data, usage and precision are. The
// arguments are only recorded, and the test decides the result beforehand.
ShaderFilterProgram* answerFilterProgram(ScriptObject* data, int32_t usage, int32_t precision)
{
    // The braced list is evaluated before the assignment, so the count continues from the old
    // value while the other fields are replaced.
    g_lookupCall = {data, usage, precision, g_lookupCall.calls + 1};
    return g_lookupProgram;
}

TEST_F(FilterObjects, PrepareFilterBindsTheShaderDatasProgram)
{
    // Real Shader objects: one without data, and ones whose data is a
    // ShaderData over (empty) byte code, with the precision hint given.
    constexpr int32_t kShaderClassId = 221;
    constexpr int32_t kShaderDataClassId = 225;
    // Takes the arguments by value because it puts the class in front of them. The count is then
    // size() - 1, so one argument gives an array of two entries and a count of 1.
    auto constructed = [&](int32_t classId, std::vector<Atom> args) {
        ClassClosure* cls = toplevel->resolveClassById(classId);
        args.insert(args.begin(), cls->toAtom());
        return atomToObject(cls->construct(static_cast<int32_t>(args.size() - 1), args.data()));
    };
    // A null data is allowed at this point: the shader object itself can exist without data, and
    // the refusal comes from the filter that receives it.
    auto shaderWith = [&](ShaderDataObject* data, const char* hint) {
        auto* shader = static_cast<ShaderObject*>(constructed(kShaderClassId, {}));
        shader->set_data(data);
        write(shader, "precisionHint", string(hint));
        return shader;
    };
    auto* byteCode = static_cast<ByteArrayClass*>(toplevel->byteArrayClass())->newByteArray();
    auto* data = static_cast<ShaderDataObject*>(constructed(kShaderDataClassId, {byteCode->toAtom()}));
    auto* filter = makeAs<ShaderFilterObject>(kShaderFilterClassId);
    ASSERT_NE(filter, nullptr);

    // A shader without data is refused at assignment.
    const Raised empty = raised([&] { filter->set_shader(shaderWith(nullptr, "full")); });
    EXPECT_EQ(empty.className, "ArgumentError");
    EXPECT_EQ(empty.id, 2171);
    // The failed assignment leaves the filter without a shader, not with the refused one.
    EXPECT_EQ(filter->get_shader(), nullptr);

    // Installed for the whole class and not for one filter, so it stays in force until it is
    // replaced. This has to happen before the first prepareFilter below that expects an answer.
    ShaderFilter::setProgramLookup(answerFilterProgram);
    // Clears what was recorded, so the checks below can only see calls made from here on.
    g_lookupCall = {};
    ShaderObject* fast = shaderWith(data, "fast");
    filter->set_shader(fast);
    EXPECT_EQ(filter->get_shader(), fast);

    // No program for the data: ArgumentError 2004, nothing bound.
    g_lookupProgram = nullptr;
    // The shader has data, so preparation gets past the check that raises 2171 and fails later, at
    // the lookup, with 2004.
    const Raised none = raised([&] { filter->prepareFilter(); });
    EXPECT_EQ(none.className, "ArgumentError");
    EXPECT_EQ(none.id, 2004);
    EXPECT_EQ(g_lookupCall.data, static_cast<ScriptObject*>(data));
    EXPECT_EQ(g_lookupCall.usage, ShaderFilter::kFilterUsage);
    // The hint "fast" reaches the lookup as 1, and "full" further down as 0.
    EXPECT_EQ(g_lookupCall.precision, 1);
    EXPECT_EQ(filter->record()->shaderData, nullptr);

    // A program: bound with the shader, counted by the record and its clone.
    auto* program = new ShaderFilterProgram;
    g_lookupProgram = program;
    EXPECT_FALSE(raised([&] { filter->prepareFilter(); }).raised);
    EXPECT_EQ(filter->record()->shaderData, program);
    EXPECT_EQ(filter->record()->shader, static_cast<ScriptObject*>(fast));
    // The single count belongs to the record. The test takes none for itself and does not delete
    // the program, whose life rests on the records that hold it.
    EXPECT_EQ(program->refCount(), 1);
    std::unique_ptr<SurfaceFilter> clone(filter->surfaceFilter()->clone());
    EXPECT_EQ(static_cast<::ShaderFilter*>(clone.get())->shaderData, program);
    // The clone shares the program and adds its own use, so filter and clone can be destroyed in
    // either order.
    EXPECT_EQ(program->refCount(), 2);
    clone.reset();

    // A full-precision shader asks for precision 0.
    filter->set_shader(shaderWith(data, "full"));
    // The new shader has the same data as the first and differs in its hint, so the changed
    // precision can only come from the shader now assigned. The lookup still answers with the same
    // program.
    EXPECT_FALSE(raised([&] { filter->prepareFilter(); }).raised);
    EXPECT_EQ(g_lookupCall.precision, 0);

    // The record's way back keeps the bound shader.
    auto* back = dynamic_cast<ShaderFilterObject*>(filter->record()->createScriptObject(toplevel));
    ASSERT_NE(back, nullptr);
    // The same shader object is expected, not an equal one: the record refers to it, and the
    // rebuilt filter takes over that reference.
    EXPECT_EQ(static_cast<ScriptObject*>(back->get_shader()), filter->record()->shader);
    // Removes the function so that tests run later in the same process do not get this test's
    // answers.
    ShaderFilter::setProgramLookup(nullptr);
    g_lookupProgram = nullptr;
}

TEST_F(FilterObjects, SharedNativesWorkOnEachClassesOwnRecord)
{
    // A bevel and a drop shadow built with the same distance and angle give
    // records with the same values, since both use the same natives.
    auto* bevel = makeAs<BevelFilterObject>(kBevelFilterClassId, {number(7), number(405)});
    auto* shadow = makeAs<DropShadowFilterObject>(kDropShadowFilterClassId, {number(7), number(405)});
    ASSERT_NE(bevel, nullptr);
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(bevel->shadowRecord()->distance, shadow->shadowRecord()->distance);
    EXPECT_EQ(bevel->shadowRecord()->angle, shadow->shadowRecord()->angle);
    // Both accessors must give the same record. If they were two objects, properties written
    // through the shared natives would never reach the filter that is applied.
    EXPECT_EQ(bevel->surfaceFilter(), bevel->shadowRecord());
    EXPECT_EQ(bevel->surfaceFilter()->filterType(), SurfaceFilter::kBevel);
    // hideObject is the negation of compositeSource.
    write(shadow, "hideObject", kTrueAtom);
    // Setting the property to true clears the flag. Code that works on the record has to keep this
    // reversal in mind.
    EXPECT_FALSE(shadow->shadowRecord()->compositeSource);
    // The highlight colour is the record's main colour word.
    write(bevel, "highlightColor", uintValue(0x123456));
    // The mask drops the top byte, which holds the alpha and is not part of the colour written.
    EXPECT_EQ(bevel->shadowRecord()->color & 0xFFFFFFu, 0x123456u);
    // type sets inner and full.
    write(bevel, "type", string("outer"));
    EXPECT_FALSE(bevel->shadowRecord()->inner);
    EXPECT_FALSE(bevel->shadowRecord()->onTop);
    write(bevel, "type", string("anything"));
    // A string that is not a known type counts as "full" and raises nothing, unlike the
    // displacement mode, where an unknown string gives error 2008.
    EXPECT_TRUE(bevel->shadowRecord()->onTop);
    // The strength was not written in this test, so 256 is what construction left there, untouched
    // by the colour and type writes.
    EXPECT_EQ(bevel->shadowRecord()->strength, 256);
}

}  // namespace filter_objects_test
}  // namespace tolvane
