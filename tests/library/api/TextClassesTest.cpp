// The compiled text classes that need no text native, on a player core with
// the API block: the plain records the text natives will construct by class
// id, the text and text-engine enumerations, the input-method range and the
// style sheet's shallow copy.
#include "api.ids.h"
#include "api/events/EventDispatcherObject.h"
#include "api/text/CSMSettingsObject.h"
#include "api/text/StyleSheetObject.h"
#include "tests/api/events/EventsFixture.h"
#include "tests/support/vmcore/RootedAtoms.h"
#include "tests/support/vmcore/SpecialDoubles.h"

#include "vm/core/AvmCore.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/TraitsBindings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

namespace text_classes_test {

using namespace ::tolvane;
using special_doubles::kInfinity;
using special_doubles::kNaN;

// Class ids of the API block that the text natives construct by.
constexpr int32_t kCSMSettingsId = 20;
constexpr int32_t kTextLineMetricsId = 66;
constexpr int32_t kTextExtentId = 113;
constexpr int32_t kTextRunId = 127;
constexpr int32_t kFontMetricsId = 205;
constexpr int32_t kCompositionAttributeRangeId = 110;
constexpr int32_t kEventDispatcherId = 259;
constexpr int32_t kStyleSheetId = 366;

// Helpers shared by the tests below. Classes are reached by id, instances are made through the
// class closure as content's new would, and fields are read and written by public name. Errors
// raised by the machine are caught by raised() and turned into test failures or handed to the
// caller.
class TextClasses : public EventsFixture {
protected:
    Atom str(std::string_view s)
    {
        // The length is passed along, so the view need not end in a NUL.
        return core->internLatin1(s.data(), static_cast<int32_t>(s.size()))->toAtom();
    }
    Multiname pub(std::string_view local)
    {
        // One namespace, the public one of the current API version, so a name that is not public
        // there is not found through these helpers.
        return Multiname(core->publicNamespaceForCurrentApi(),
                         core->internLatin1(local.data(), static_cast<int32_t>(local.size())));
    }
    Atom field(Atom object, std::string_view name) { return get(object, pub(name)); }
    void setField(Atom object, std::string_view name, Atom value)
    {
        const Multiname property = pub(name);
        toplevel->setProperty(object, &property, value, toplevel->vtableOfAtom(object));
    }
    // Converts what it reads, so it checks the value and not the stored type: an int 5 and a
    // Number 5 look alike, and undefined comes back as NaN.
    double number(Atom object, std::string_view name) { return core->atomToNumber(field(object, name)); }

    // Null when resolving raised. The EXPECT records the error but does not stop the test, so
    // callers assert on the result before they use it.
    ClassClosure* byId(int32_t id)
    {
        ClassClosure* cls = nullptr;
        const Raised r = raised([&] { cls = toplevel->resolveClassById(id); });
        EXPECT_FALSE(r.raised) << id << " " << r.className << " " << r.id;
        return cls;
    }
    // new cls(args...); the error it raised, if any, in failure.
    Atom construct(ClassClosure* cls, std::vector<Atom> args, Raised* failure = nullptr)
    {
        // Element 0 is the receiver, here the class itself, and the count given to construct
        // leaves it out. Three arguments make a list of four atoms and a count of 3.
        std::vector<Atom> list{cls->toAtom()};
        list.insert(list.end(), args.begin(), args.end());
        // The vectors keep their atoms in ordinary heap memory. This rooted copy is what keeps the
        // arguments alive while the constructor allocates.
        RootedAtoms argv(gc, list);
        Atom made = kUndefinedAtom;
        const Raised r = raised([&] { made = cls->construct(static_cast<int32_t>(args.size()), argv.data()); });
        // A caller that passes failure takes over the check, including the case where nothing was
        // raised. After an error the result is still undefined, so isNonNullObject rejects it.
        if (failure)
            *failure = r;
        else
            EXPECT_FALSE(r.raised) << r.className << " " << r.id;
        return made;
    }
    // Numbers made one at a time (each may allocate, and so collect) into a
    // root the caller holds while it uses them.
    void numbers(RootedAtoms& into, std::initializer_list<double> values)
    {
        // Fills from index 0. The caller must have sized the root for at least as many atoms as
        // there are values.
        size_t i = 0;
        for (double v : values)
            into.set(i++, core->doubleToAtom(v));
    }
    std::string textOf(Atom value) { return text(core->atomToString(value)); }
};

// ---- Records --------------------------------------------------------------

TEST_F(TextClasses, ClassIdsResolveToTheClassesOfTheirBlockIndices)
{
    // The text natives name these records by id: each id must reach the
    // class the block laid out under that name.
    const struct {
        int32_t id;
        // Ids and block indices are two separate numberings. The generated index is the reference
        // that the id is checked against.
        uint32_t index;
        const char* name;
    } cases[] = {{kCSMSettingsId, aot::api::CSMSettings::kClassIndex, "CSMSettings"},
                 {kTextLineMetricsId, aot::api::TextLineMetrics::kClassIndex, "TextLineMetrics"},
                 {kCompositionAttributeRangeId, aot::api::CompositionAttributeRange::kClassIndex,
                  "CompositionAttributeRange"},
                 {kTextExtentId, aot::api::TextExtent::kClassIndex, "TextExtent"},
                 {kTextRunId, aot::api::TextRun::kClassIndex, "TextRun"},
                 {kFontMetricsId, aot::api::FontMetrics::kClassIndex, "FontMetrics"}};
    for (const auto& c : cases) {
        ClassClosure* cls = byId(c.id);
        ASSERT_NE(cls, nullptr) << c.name;
        // Comparing traits pointers proves it is the very class of the block and not another one
        // with the same name. The name check after it guards the table itself.
        EXPECT_EQ(cls->vtable->traits, toplevel->playerglobalPool()->classAt(c.index)) << c.name;
        EXPECT_EQ(text(cls->vtable->traits->itraits()->name()), c.name);
    }
}

TEST_F(TextClasses, NumberRecordsStoreTheirArgumentsInParameterOrder)
{
    // Arguments 1..n land in the fields the constructor's parameters name.
    const struct {
        int32_t id;
        std::vector<const char*> fields;
    } cases[] = {{kTextLineMetricsId, {"x", "width", "height", "ascent", "descent", "leading"}},
                 {kTextExtentId, {"width", "height", "textFieldWidth", "textFieldHeight", "ascent", "descent"}},
                 {kCSMSettingsId, {"fontSize", "insideCutoff", "outsideCutoff"}}};
    // Field i receives i + 1.5, so TextLineMetrics gets x 1.5, width 2.5 and so on up to leading
    // 6.5. No two fields share a value, so swapped parameters show up, and the half would be lost
    // if a field were an int.
    for (const auto& c : cases) {
        ClassClosure* cls = byId(c.id);
        ASSERT_NE(cls, nullptr) << c.id;
        // Created at full size with undefined in it, so the numbers made earlier in the loop are
        // already rooted when a later one allocates.
        RootedAtoms args(gc, c.fields.size(), kUndefinedAtom);
        for (size_t i = 0; i < c.fields.size(); ++i)
            args.set(i, core->doubleToAtom(static_cast<double>(i + 1) + 0.5));
        const Atom made = construct(cls, args.values());
        ASSERT_TRUE(isNonNullObject(made)) << c.id;
        for (size_t i = 0; i < c.fields.size(); ++i)
            EXPECT_EQ(number(made, c.fields[i]), static_cast<double>(i + 1) + 0.5) << c.id << " " << c.fields[i];
    }
}

TEST_F(TextClasses, RecordsRefuseAnotherArgumentCount)
{
    // Most counts are one short of the full list, and CSMSettings is tried on both sides of its
    // three. That none of them passes also shows that the parameters left out have no default.
    const struct {
        int32_t id;
        size_t given;
    } cases[] = {{kCSMSettingsId, 2}, {kCSMSettingsId, 4}, {kTextLineMetricsId, 5}, {kTextExtentId, 0},
                 {kTextRunId, 2}, {kFontMetricsId, 8}, {kCompositionAttributeRangeId, 3}};
    for (const auto& c : cases) {
        ClassClosure* cls = byId(c.id);
        ASSERT_NE(cls, nullptr) << c.id;
        // The int 1 is given for whatever parameter comes first, even the emBox of FontMetrics.
        // The expected error is still the one about the count, so the count has to be checked
        // before the arguments are converted.
        std::vector<Atom> args(c.given, core->intToAtom(1));
        Raised failure;
        construct(cls, args, &failure);
        EXPECT_EQ(failure.className, "ArgumentError") << c.id << " with " << c.given;
        // 1063 is the machine's argument count mismatch error.
        EXPECT_EQ(failure.id, 1063) << c.id << " with " << c.given;
    }
}

TEST_F(TextClasses, CSMSettingsKeepsItsFieldsInTheSlotBlockOfItsNativeInstance)
{
    // The text natives read the cut-offs from the instance's slot block, not
    // by name: the slots the machine writes must be the ones they read.
    ClassClosure* cls = byId(kCSMSettingsId);
    ASSERT_NE(cls, nullptr);
    // Holds the three constructor arguments, in the order fontSize, insideCutoff, outsideCutoff.
    RootedAtoms made3(gc, 3, kUndefinedAtom);
    numbers(made3, {12.0, 0.25, -0.75});
    const Atom made = construct(cls, made3.values());
    ASSERT_TRUE(isNonNullObject(made));
    // The cast gives null if the class made a plain script object, which would have no slot block
    // to read.
    auto* settings = dynamic_cast<CSMSettingsObject*>(atomToObject(made));
    ASSERT_NE(settings, nullptr) << "the class makes its native instances";
    // The three numbers are exact in binary and differ from one another, so plain equality is
    // enough to tell the slots apart.
    EXPECT_EQ(settings->slots.fontSize, 12.0);
    EXPECT_EQ(settings->slots.insideCutoff, 0.25);
    EXPECT_EQ(settings->slots.outsideCutoff, -0.75);
    // A write by name reaches the same slot.
    setField(made, "insideCutoff", core->doubleToAtom(3.5));
    // Read through the C++ member after a write by name. If the two used separate storage, this
    // would still be 0.25.
    EXPECT_EQ(settings->slots.insideCutoff, 3.5);
    // The generated offset counts bytes from the start of the object, not from the start of the
    // slot block, so it is compared with the member's distance from the instance pointer.
    EXPECT_EQ(aot::api::CSMSettings::offset::fontSize,
              static_cast<uint32_t>(reinterpret_cast<const char*>(&settings->slots.fontSize) -
                                    reinterpret_cast<const char*>(settings)));
}

TEST_F(TextClasses, TextRunKeepsANullFormatAndIntegerBounds)
{
    ClassClosure* cls = byId(kTextRunId);
    ASSERT_NE(cls, nullptr);
    const struct {
        // Conversion follows ToInt32: the fraction is dropped toward zero, so 2.9 gives 2 and -1.5
        // gives -1. The rest wraps modulo 2^32, so 4294967301, which is 2^32 + 5, gives 5. NaN
        // gives 0.
        Atom begin;
        Atom end;
        int32_t wantBegin;
        int32_t wantEnd;
    } cases[] = {{core->intToAtom(0), core->intToAtom(5), 0, 5},
                 // Numbers are converted to int on the way in, not rounded.
                 {core->doubleToAtom(2.9), core->doubleToAtom(-1.5), 2, -1},
                 {core->doubleToAtom(4294967301.0), core->doubleToAtom(kNaN), 5, 0}};
    for (const auto& c : cases) {
        const Atom made = construct(cls, {c.begin, c.end, kNullObjectAtom});
        ASSERT_TRUE(isNonNullObject(made));
        EXPECT_EQ(core->atomToInt32(field(made, "beginIndex")), c.wantBegin);
        EXPECT_EQ(core->atomToInt32(field(made, "endIndex")), c.wantEnd);
        // Null has to stay null here. A default format object made by the constructor would fail
        // this check.
        EXPECT_TRUE(atomIsNull(field(made, "textFormat")));
    }
}

TEST_F(TextClasses, FontMetricsStoresNineArgumentsUncheckedAndStartsWithNaN)
{
    ClassClosure* cls = byId(kFontMetricsId);
    ASSERT_NE(cls, nullptr);
    const char* const numberFields[] = {"strikethroughOffset", "strikethroughThickness", "underlineOffset",
                                        "underlineThickness",  "subscriptOffset",        "subscriptScale",
                                        "superscriptOffset",   "superscriptScale"};
    // Picked to expose any checking or narrowing: a negative offset, NaN, an infinity, and 1e300,
    // which a 32-bit float can't hold.
    const double values[] = {-1.0, 0.5, kNaN, 2.0, -kInfinity, 0.0, 7.25, 1e300};
    // One atom more than there are numbers. Index 0 keeps the null it was created with and becomes
    // emBox, which is why the numbers are written from index 1.
    RootedAtoms args(gc, std::size(values) + 1, kNullObjectAtom);
    for (size_t i = 0; i < std::size(values); ++i)
        args.set(i + 1, core->doubleToAtom(values[i]));
    const Atom made = construct(cls, args.values());
    ASSERT_TRUE(isNonNullObject(made));
    EXPECT_TRUE(atomIsNull(field(made, "emBox")));
    for (size_t i = 0; i < std::size(values); ++i) {
        const double got = number(made, numberFields[i]);
        // NaN is not equal to itself, so EXPECT_EQ would fail on a correctly stored NaN.
        if (std::isnan(values[i]))
            EXPECT_TRUE(std::isnan(got)) << numberFields[i];
        else
            EXPECT_EQ(got, values[i]) << numberFields[i];
    }
    // The fields are plain slots content may overwrite.
    setField(made, "subscriptScale", core->doubleToAtom(9.0));
    EXPECT_EQ(number(made, "subscriptScale"), 9.0);
}

TEST_F(TextClasses, CompositionAttributeRangeImposesNoOrder)
{
    ClassClosure* cls = byId(kCompositionAttributeRangeId);
    ASSERT_NE(cls, nullptr);
    const struct {
        // The first range runs backwards, 3 to 1, and must come out unchanged, neither swapped nor
        // refused. In the second, -2.7 becomes -2, the string "8" becomes 8 and the int 2 becomes
        // true.
        std::vector<Atom> args;
        int32_t start, end;
        bool selected, converted;
    } cases[] = {{{core->intToAtom(3), core->intToAtom(1), kTrueAtom, kFalseAtom}, 3, 1, true, false},
                 // Coerced to int and Boolean before the body runs.
                 {{core->doubleToAtom(-2.7), str("8"), str(""), core->intToAtom(2)}, -2, 8, false, true}};
    for (const auto& c : cases) {
        const Atom made = construct(cls, c.args);
        ASSERT_TRUE(isNonNullObject(made));
        EXPECT_EQ(core->atomToInt32(field(made, "relativeStart")), c.start);
        EXPECT_EQ(core->atomToInt32(field(made, "relativeEnd")), c.end);
        // Compared as atoms, without conversion, so the field must hold a real Boolean. An int 1
        // left in it would fail although it counts as true.
        EXPECT_EQ(field(made, "selected"), c.selected ? kTrueAtom : kFalseAtom);
        EXPECT_EQ(field(made, "converted"), c.converted ? kTrueAtom : kFalseAtom);
    }
}

// ---- Enumerations ---------------------------------------------------------

struct Enumeration {
    // The class id, as resolveClassById takes it. The name beside it is compared with the class's
    // own name, so a wrong id is caught before its constants are read.
    int32_t id;
    const char* name;
    // Pairs of constant name and string value. The list must be complete, because its length is
    // compared with the number of slots the class has, and not empty, because the write test takes
    // its first entry.
    std::vector<std::pair<const char*, const char*>> constants;  // in slot order
};

// Built on the first call and then shared by the three tests that walk it. The values are spelled
// out because they don't follow from the names: HORIZONTAL_STEM is "horizontalStem", but
// DARK_COLOR is just "dark" and NELLYMOSER is "NellyMoser".
const std::vector<Enumeration>& enumerations()
{
    static const std::vector<Enumeration> table = {
        // zinth.text and its input-method neighbours
        {114, "TextFieldAutoSize", {{"NONE", "none"}, {"LEFT", "left"}, {"CENTER", "center"}, {"RIGHT", "right"}}},
        {115, "TextFieldType", {{"INPUT", "input"}, {"DYNAMIC", "dynamic"}}},
        {118, "TextFormatAlign", {{"LEFT", "left"}, {"CENTER", "center"}, {"RIGHT", "right"}, {"JUSTIFY", "justify"}}},
        {117, "TextFormatDisplay", {{"INLINE", "inline"}, {"BLOCK", "block"}}},
        {120, "TextInteractionMode", {{"NORMAL", "normal"}, {"SELECTION", "selection"}}},
        {121, "AntiAliasType", {{"NORMAL", "normal"}, {"ADVANCED", "advanced"}}},
        {123, "GridFitType", {{"NONE", "none"}, {"PIXEL", "pixel"}, {"SUBPIXEL", "subpixel"}}},
        {124, "TextColorType", {{"DARK_COLOR", "dark"}, {"LIGHT_COLOR", "light"}}},
        {125, "TextDisplayMode", {{"LCD", "lcd"}, {"CRT", "crt"}, {"DEFAULT", "default"}}},
        {126, "FontStyle", {{"REGULAR", "regular"}, {"BOLD", "bold"}, {"ITALIC", "italic"}, {"BOLD_ITALIC", "boldItalic"}}},
        {46, "FontType", {{"EMBEDDED", "embedded"}, {"EMBEDDED_CFF", "embeddedCFF"}, {"DEVICE", "device"}}},
        {6, "CFFHinting", {{"NONE", "none"}, {"HORIZONTAL_STEM", "horizontalStem"}}},
        {7, "RenderingMode", {{"NORMAL", "normal"}, {"CFF", "cff"}}},
        // the text engine
        {197, "BreakOpportunity", {{"AUTO", "auto"}, {"ANY", "any"}, {"NONE", "none"}, {"ALL", "all"}}},
        {199, "DigitCase", {{"DEFAULT", "default"}, {"LINING", "lining"}, {"OLD_STYLE", "oldStyle"}}},
        {200, "DigitWidth", {{"DEFAULT", "default"}, {"PROPORTIONAL", "proportional"}, {"TABULAR", "tabular"}}},
        {202, "FontLookup", {{"DEVICE", "device"}, {"EMBEDDED_CFF", "embeddedCFF"}}},
        {203, "FontPosture", {{"NORMAL", "normal"}, {"ITALIC", "italic"}}},
        {204, "FontWeight", {{"NORMAL", "normal"}, {"BOLD", "bold"}}},
        {206, "JustificationStyle",
         {{"PUSH_IN_KINSOKU", "pushInKinsoku"}, {"PUSH_OUT_ONLY", "pushOutOnly"},
          {"PRIORITIZE_LEAST_ADJUSTMENT", "prioritizeLeastAdjustment"}}},
        {207, "Kerning", {{"ON", "on"}, {"OFF", "off"}, {"AUTO", "auto"}}},
        {208, "LigatureLevel",
         {{"NONE", "none"}, {"MINIMUM", "minimum"}, {"COMMON", "common"}, {"UNCOMMON", "uncommon"}, {"EXOTIC", "exotic"}}},
        {209, "TextLineCreationResult",
         {{"SUCCESS", "success"}, {"EMERGENCY", "emergency"}, {"COMPLETE", "complete"},
          {"INSUFFICIENT_WIDTH", "insufficientWidth"}}},
        {210, "LineJustification",
         {{"UNJUSTIFIED", "unjustified"}, {"ALL_BUT_LAST", "allButLast"}, {"ALL_INCLUDING_LAST", "allIncludingLast"}}},
        {211, "TabAlignment", {{"START", "start"}, {"CENTER", "center"}, {"END", "end"}, {"DECIMAL", "decimal"}}},
        {213, "TextBaseline",
         {{"ROMAN", "roman"}, {"ASCENT", "ascent"}, {"DESCENT", "descent"}, {"IDEOGRAPHIC_TOP", "ideographicTop"},
          {"IDEOGRAPHIC_CENTER", "ideographicCenter"}, {"IDEOGRAPHIC_BOTTOM", "ideographicBottom"},
          {"USE_DOMINANT_BASELINE", "useDominantBaseline"}}},
        {217, "TextLineValidity",
         {{"VALID", "valid"}, {"POSSIBLY_INVALID", "possiblyInvalid"}, {"INVALID", "invalid"}, {"STATIC", "static"}}},
        {218, "TextRotation",
         {{"ROTATE_0", "rotate0"}, {"ROTATE_90", "rotate90"}, {"ROTATE_180", "rotate180"},
          {"ROTATE_270", "rotate270"}, {"AUTO", "auto"}}},
        {219, "TypographicCase",
         {{"DEFAULT", "default"}, {"TITLE", "title"}, {"CAPS", "caps"}, {"SMALL_CAPS", "smallCaps"},
          {"UPPERCASE", "uppercase"}, {"LOWERCASE", "lowercase"}, {"CAPS_AND_SMALL_CAPS", "capsAndSmallCaps"}}},
        // three other corners of the API
        {193, "Orientation3D", {{"EULER_ANGLES", "eulerAngles"}, {"AXIS_ANGLE", "axisAngle"}, {"QUATERNION", "quaternion"}}},
        {194, "SoundCodec", {{"NELLYMOSER", "NellyMoser"}, {"SPEEX", "Speex"}}},
        {195, "TriangleCulling", {{"NONE", "none"}, {"POSITIVE", "positive"}, {"NEGATIVE", "negative"}}},
    };
    return table;
}

TEST_F(TextClasses, EnumerationsHoldExactlyTheirConstantsInSlotOrder)
{
    for (const Enumeration& e : enumerations()) {
        ClassClosure* cls = byId(e.id);
        ASSERT_NE(cls, nullptr) << e.name;
        Traits* ctraits = cls->vtable->traits;
        EXPECT_EQ(text(ctraits->itraits()->name()), e.name);
        const auto* base = static_cast<const Traits*>(ctraits->base());
        // The slot count of a class includes the slots it inherits, so those of the base are
        // subtracted to leave the constants it declares itself. TextFieldAutoSize must come out at
        // 4 and TextFieldType at 2.
        const uint32_t own = ctraits->getBindings()->slotCount() - const_cast<Traits*>(base)->getBindings()->slotCount();
        // Catches a constant the table doesn't list. The loop below looks up just the listed names
        // and would never notice an extra one.
        EXPECT_EQ(own, e.constants.size()) << e.name;
        for (const auto& [constant, value] : e.constants)
            EXPECT_EQ(textOf(field(cls->toAtom(), constant)), value) << e.name << "." << constant;
    }
}

TEST_F(TextClasses, EnumerationConstantsRefuseAWriteAndKeepTheirValue)
{
    for (const Enumeration& e : enumerations()) {
        ClassClosure* cls = byId(e.id);
        ASSERT_NE(cls, nullptr) << e.name;
        // One constant per class is tried, the first in the list.
        const auto& [constant, value] = e.constants.front();
        const Multiname name = pub(constant);
        // Goes to setProperty directly instead of through setField, so that the error can be
        // inspected.
        const Raised r =
            raised([&] { toplevel->setProperty(cls->toAtom(), &name, str("changed"), cls->vtable); });
        EXPECT_EQ(r.className, "ReferenceError") << e.name;
        // 1074 is the error for a write to a read-only property.
        EXPECT_EQ(r.id, 1074) << e.name;
        // Read again after the refused write: raising the error is not enough, the old string must
        // still be there.
        EXPECT_EQ(textOf(field(cls->toAtom(), constant)), value) << e.name;
    }
}

TEST_F(TextClasses, EnumerationsConstructAnEmptySealedObject)
{
    for (const Enumeration& e : enumerations()) {
        ClassClosure* cls = byId(e.id);
        ASSERT_NE(cls, nullptr) << e.name;
        // No arguments, so the constructor receives the class as receiver and a count of 0.
        const Atom made = construct(cls, {});
        ASSERT_TRUE(isNonNullObject(made)) << e.name;
        // Sealed: no property can be added.
        const Multiname added = pub("extra");
        // 1056 is the error for creating a property on an object that is not dynamic.
        EXPECT_EQ(raised([&] { toplevel->setProperty(made, &added, kTrueAtom, toplevel->vtableOfAtom(made)); }).id,
                  1056)
            << e.name;
        // An argument is one too many.
        Raised failure;
        // Shows that the constructor declares no parameter and takes no surplus argument, as the
        // records do not either.
        construct(cls, {kTrueAtom}, &failure);
        EXPECT_EQ(failure.id, 1063) << e.name;
    }
}

// ---- The style sheet's copy -----------------------------------------------

class StyleSheetCopy : public TextClasses {
protected:
    // The environment of _copy, whose slot the sheet's class fills when its
    // script creates it.
    MethodEnv* copyEnv()
    {
        // Has to come before the lookup below. It resolves the class, and with that the method
        // slot read there gets filled.
        EXPECT_NE(byId(kStyleSheetId), nullptr);
        // Reads the API block's environment out of its cell and takes the environment of _copy
        // from it. The compiled function wants it as its last argument when it is called directly.
        return (*aot::api::kAbcInfo.abcEnvCell)->methodForDirectCall(aot::api::StyleSheet::method::_copy);
    }
    // _copy(o) on a new sheet, entered as the sheet's other members call
    // it.
    Atom copy(Atom o)
    {
        Atom result = kUndefinedAtom;
        // The class is constructed inside raised() as well, so an error from making the sheet is
        // reported just like one from _copy.
        const Raised r = raised([&] {
            ClassClosure* sheetClass = toplevel->resolveClassById(kStyleSheetId);
            Atom argv[] = {sheetClass->toAtom()};
            auto* receiver = dynamic_cast<StyleSheetObject*>(atomToObject(sheetClass->construct(0, argv)));
            // A failed ASSERT returns from the lambda only. The result then stays undefined, which
            // is neither the null nor the object that the tests below expect.
            ASSERT_NE(receiver, nullptr);
            // Calls the compiled function as a plain C++ function, without a property lookup on
            // the sheet.
            result = aot::api::StyleSheet::_copy(receiver, o, copyEnv());
        });
        EXPECT_FALSE(r.raised) << r.className << " " << r.id;
        return result;
    }
    ScriptObject* plainObject(std::initializer_list<std::pair<const char*, Atom>> properties)
    {
        // Same as new Object(): the receiver alone in the list and a count of 0. The instance is
        // dynamic, so setField can add the properties by name.
        Atom argv[] = {toplevel->objectClass->toAtom()};
        ScriptObject* object = atomToObject(toplevel->objectClass->construct(0, argv));
        for (const auto& [name, value] : properties)
            setField(object->toAtom(), name, value);
        return object;
    }
    // The enumerable names of an object, in enumeration order.
    std::vector<std::string> names(Atom object)
    {
        std::vector<std::string> out;
        ScriptObject* o = atomToObject(object);
        // Index 0 has two roles: passed in, it starts the walk, and returned, it ends it. The loop
        // therefore never asks for the name at 0.
        for (int32_t i = o->nextNameIndex(0); i != 0; i = o->nextNameIndex(i))
            out.push_back(textOf(o->nextName(i)));
        return out;
    }
};

TEST_F(StyleSheetCopy, ValuesWhoseTypeofIsNotObjectGiveNull)
{
    ClassClosure* dispatcherClass = toplevel->resolveClassById(kEventDispatcherId);
    ASSERT_NE(dispatcherClass, nullptr);
    Atom xml = kUndefinedAtom;
    const Raised made = raised([&] {
        ClassClosure* xmlClass = toplevel->builtinClass(aot::builtin::XML::kClassIndex);
        Atom argv[] = {xmlClass->toAtom(), str("<a b='1'/>")};
        xml = xmlClass->construct(1, argv);
    });
    ASSERT_FALSE(made.raised) << made.className;
    // A function object that already exists on Object.prototype, so the test needs no script of
    // its own to get one.
    const Atom function = get(toplevel->objectClass->prototypePtr()->toAtom(), pub("hasOwnProperty"));
    ASSERT_TRUE(isNonNullObject(function));
    // The function and the XML value are objects to the machine, but typeof calls them "function"
    // and "xml". They show that _copy goes by typeof and not by whether the atom is an object.
    // Null is missing here because its typeof is "object"; the next test covers it.
    const struct {
        const char* what;
        Atom value;
    } cases[] = {{"undefined", kUndefinedAtom},    {"a Boolean", kTrueAtom},
                 {"an int", core->intToAtom(7)},  {"a Number", core->doubleToAtom(0.5)},
                 {"a String", str("color")},      {"a function", function},
                 {"XML", xml}};
    for (const auto& c : cases)
        EXPECT_TRUE(atomIsNull(copy(c.value))) << c.what;
}

TEST_F(StyleSheetCopy, NullGivesANewEmptyObject)
{
    // Null is not turned away like the values above. It has no properties to copy, so what comes
    // back is an empty object and not null.
    const Atom a = copy(kNullObjectAtom);
    const Atom b = copy(kNullObjectAtom);
    ASSERT_TRUE(isNonNullObject(a));
    ASSERT_TRUE(isNonNullObject(b));
    EXPECT_NE(a, b) << "a new object each time";
    EXPECT_TRUE(names(a).empty());
    // Compared with the instance traits of Object, so an instance of a subclass would fail even if
    // it were empty.
    EXPECT_EQ(atomToObject(a)->traits(), toplevel->objectClass->ivtable()->traits) << "a plain Object";
}

TEST_F(StyleSheetCopy, AnObjectIsCopiedShallowlyWithEveryEnumerableProperty)
{
    // An object as a property value, to tell a shallow copy from a deep one.
    ScriptObject* nested = plainObject({{"inner", core->intToAtom(1)}});
    ScriptObject* style = plainObject({{"fontSize", str("12px")},
                                       {"color", str("#FF0000")},
                                       {"marginLeft", core->intToAtom(4)},
                                       {"nested", nested->toAtom()}});
    const Atom result = copy(style->toAtom());
    ASSERT_TRUE(isNonNullObject(result));
    EXPECT_NE(result, style->toAtom());
    // The same names (a hashed table enumerates by its own layout, so the
    // copy's order need not repeat the source's).
    std::vector<std::string> copied = names(result);
    std::vector<std::string> source = names(style->toAtom());
    std::sort(copied.begin(), copied.end());
    std::sort(source.begin(), source.end());
    EXPECT_EQ(copied, source);
    // Compares the atoms themselves and not their text. The string values must be the same string
    // objects in both, and the int must have stayed an int.
    for (const std::string& name : names(style->toAtom()))
        EXPECT_EQ(field(result, name), field(style->toAtom(), name)) << name;
    EXPECT_EQ(field(result, "nested"), nested->toAtom()) << "nested objects are shared";
    // Later changes to the source do not reach the copy.
    setField(style->toAtom(), "color", str("#00FF00"));
    // The source now says "#00FF00". The copy has its own property table, so it still holds the
    // value from the time of copying.
    EXPECT_EQ(textOf(field(result, "color")), "#FF0000");
}

TEST_F(StyleSheetCopy, ANullReceiverRaisesBeforeTheBodyRuns)
{
    // Fetched outside raised(), so the error checked below can come from the call alone.
    MethodEnv* env = copyEnv();
    // Calls _copy directly because the copy() helper always supplies a sheet. The null passed as o
    // is a valid argument, as shown above, so the null receiver is the one thing that can raise.
    const Raised r = raised([&] { aot::api::StyleSheet::_copy(nullptr, kNullObjectAtom, env); });
    EXPECT_EQ(r.className, "TypeError");
    // 1009 is the error for using a null object reference.
    EXPECT_EQ(r.id, 1009);
}

}  // namespace text_classes_test
