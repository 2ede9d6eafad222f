// ElementFormat and FontDescription as content builds them: the constructors'
// defaults and their order of assignment, the setters' checks and clamps,
// the locks, clone, the locale record of a format, getFontMetrics, and the
// two compatibility tests of FontDescription.
#include "tests/library/api/TextEngineFixture.h"

#include "api/text/engine/ElementFormatObject.h"
#include "api/text/engine/TextEngineFonts.h"
#include "tests/support/text/PrivateFontConfig.h"
#include "text/classic/CTETextServices.h"
#include "text/services/tykLocale.h"

#include <limits>

namespace text_engine_formats_test {

using namespace ::tolvane;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The device-font lookups of this program see the DejaVu faces only: the
// system's configuration, whose parsing leaks inside the library, is never
// loaded, and an unknown name finds nothing whatever the machine has.
const auto* const kDejaVuOnly =
    ::testing::AddGlobalTestEnvironment(tyk::test::PrivateFontConfig::dejaVu("zinth-library-api-fonts-"));

// Uses the shared fixture and adds the clean-up of the text services, which the font tests start
// by asking for the engine's font set.
class TextEngineFormats : public TextEngineFixture {
protected:
    void TearDown() override
    {
        // The services were obtained through this test's toplevel, so they are released while it
        // still exists, before the base class tears the core down.
        releaseTextServices();
        TextEngineFixture::TearDown();
    }
    // Null if the class made a plain script object and not its native one, which the first test
    // checks for.
    ElementFormatObject* format(Atom made) { return dynamic_cast<ElementFormatObject*>(atomToObject(made)); }
};

TEST_F(TextEngineFormats, ANewFormatHasTheConstructorDefaultsAndALockedDefaultDescription)
{
    const Atom f = make(kElementFormatId);
    ASSERT_NE(format(f), nullptr) << "the class makes its native instances";
    // All values are compared as text, so numbers and booleans can share one table with the
    // strings: 12 reads "12" and false reads "false".
    const struct {
        const char* property;
        const char* reads;
    } defaults[] = {{"fontSize", "12"},        {"color", "0"},           {"alpha", "1"},
                    {"textRotation", "auto"},  {"dominantBaseline", "roman"},
                    {"alignmentBaseline", "useDominantBaseline"},         {"baselineShift", "0"},
                    {"kerning", "on"},         {"trackingRight", "0"},   {"trackingLeft", "0"},
                    {"locale", "en"},          {"breakOpportunity", "auto"}, {"digitCase", "default"},
                    {"digitWidth", "default"}, {"ligatureLevel", "common"}, {"typographicCase", "default"},
                    {"locked", "false"}};
    for (const auto& d : defaults)
        EXPECT_EQ(textOf(read(f, d.property)), d.reads) << d.property;
    // No description was passed, so the constructor made this one, and it is already locked
    // although the format itself is not.
    const Atom description = read(f, "fontDescription");
    ASSERT_TRUE(isNonNullObject(description));
    const struct {
        const char* property;
        const char* reads;
    } described[] = {{"fontName", "_serif"}, {"fontWeight", "normal"},     {"fontPosture", "normal"},
                     {"fontLookup", "device"}, {"renderingMode", "cff"}, {"cffHinting", "horizontalStem"},
                     {"locked", "true"}};
    for (const auto& d : described)
        EXPECT_EQ(textOf(read(description, d.property)), d.reads) << d.property;
    // The record the text engine reads holds the codes of those strings.
    ElementFormatState* state = format(f)->state();
    // A code is the position of the string in its list of accepted values, counted from 0 as in
    // the table of EnumeratedPropertiesTakeTheirTablesOnly: "auto" is the fifth rotation, so 4,
    // and "roman" the fourth baseline, so 3. Reordering such a list would change what the text
    // engine reads.
    EXPECT_EQ(state->textRotation, 4);
    EXPECT_EQ(state->alignmentBaseline, 6);
    EXPECT_EQ(state->dominantBaseline, 3);
    EXPECT_EQ(state->ligatureLevel, 2);
    ASSERT_NE(state->fontState, nullptr);
    EXPECT_EQ(state->fontState->renderingMode, 0);
    EXPECT_EQ(state->fontState->cffHinting, 1);
}

TEST_F(TextEngineFormats, ConstructorArgumentsAreCheckedInParameterOrder)
{
    const Atom null = kNullObjectAtom;
    // The arguments are the description, size, colour, alpha, rotation, dominant baseline,
    // alignment baseline, baseline shift and kerning. The first case has two bad ones, the size
    // and the baseline; the error must be that of the size, 2004 and not 2008. The null
    // description in front is accepted in every case.
    const struct {
        const char* what;
        std::vector<Atom> args;
        const char* error;
        int32_t id;
        const char* named;
    } cases[] = {
        {"fontSize -1 before a bad baseline", {null, num(-1), num(0), num(1), str("auto"), str("nope")},
         "ArgumentError", 2004, nullptr},
        {"useDominantBaseline is no dominant baseline",
         {null, num(12), num(0), num(1), str("auto"), str("useDominantBaseline")}, "ArgumentError", 2008,
         "dominantBaseline"},
        {"textRotation outside its table", {null, num(12), num(0), num(1), str("rotate45")}, "ArgumentError", 2008,
         "textRotation"},
        {"a null kerning", {null, num(12), num(0), num(1), str("auto"), str("roman"), str("roman"), num(0), null},
         "TypeError", 2007, "kerning"},
    };
    for (const auto& c : cases) {
        Failure failure;
        make(kElementFormatId, c.args, &failure);
        EXPECT_TRUE(failure.raised) << c.what;
        EXPECT_EQ(failure.className, c.error) << c.what;
        EXPECT_EQ(failure.id, c.id) << c.what;
        // Only some of the errors name their parameter in the message; the others leave this
        // column null.
        if (c.named) {
            EXPECT_NE(failure.message.find(c.named), std::string::npos) << c.what << ": " << failure.message;
        }
    }
}

TEST_F(TextEngineFormats, NumbersAreClampedOrRefusedByTheirSetters)
{
    // A NaN is stored as 0 for every property tried. The font size refuses negative values but has
    // no upper limit among these cases, alpha is clamped to 0 through 1, and tracking and baseline
    // shift keep their sign.
    const struct {
        const char* property;
        double value;
        double reads;
        bool refused;
    } cases[] = {
        {"fontSize", kNaN, 0, false},       {"fontSize", 0, 0, false},          {"fontSize", 1e9, 1e9, false},
        {"fontSize", -1, 12, true},         {"alpha", 2, 1, false},             {"alpha", -0.5, 0, false},
        {"alpha", -1, 0, false},            {"alpha", kNaN, 0, false},          {"alpha", 0.25, 0.25, false},
        {"trackingLeft", kNaN, 0, false},   {"trackingRight", -7.5, -7.5, false},
        {"baselineShift", -3.25, -3.25, false},
    };
    for (const auto& c : cases) {
        // A new format per case, so a refused write must leave the constructor's default: after
        // fontSize = -1 the property still reads 12.
        const Atom f = make(kElementFormatId);
        const Failure failure = write(f, c.property, num(c.value));
        EXPECT_EQ(failure.raised, c.refused) << c.property << " = " << c.value;
        if (c.refused) {
            EXPECT_EQ(failure.className, "ArgumentError");
            EXPECT_EQ(failure.id, 2004);
        }
        EXPECT_EQ(numberOf(read(f, c.property)), c.reads) << c.property << " = " << c.value;
    }
}

TEST_F(TextEngineFormats, EnumeratedPropertiesTakeTheirTablesOnly)
{
    // The two baseline lists differ in one entry: "useDominantBaseline" belongs to
    // alignmentBaseline only, since a dominant baseline cannot refer to itself.
    const struct {
        int32_t classId;
        const char* property;
        std::vector<const char*> accepted;
    } cases[] = {
        {kElementFormatId, "alignmentBaseline",
         {"ideographicTop", "ideographicCenter", "ideographicBottom", "roman", "ascent", "descent",
          "useDominantBaseline"}},
        {kElementFormatId, "dominantBaseline",
         {"ideographicTop", "ideographicCenter", "ideographicBottom", "roman", "ascent", "descent"}},
        {kElementFormatId, "textRotation", {"rotate0", "rotate270", "rotate180", "rotate90", "auto"}},
        {kElementFormatId, "kerning", {"off", "on", "auto"}},
        {kElementFormatId, "breakOpportunity", {"auto", "none", "any", "all"}},
        {kElementFormatId, "digitCase", {"default", "lining", "oldStyle"}},
        {kElementFormatId, "digitWidth", {"default", "proportional", "tabular"}},
        {kElementFormatId, "ligatureLevel", {"none", "minimum", "common", "uncommon", "exotic"}},
        {kElementFormatId, "typographicCase",
         {"default", "title", "caps", "smallCaps", "uppercase", "lowercase", "capsAndSmallCaps"}},
        {kFontDescriptionId, "fontWeight", {"normal", "bold"}},
        {kFontDescriptionId, "fontPosture", {"normal", "italic"}},
        {kFontDescriptionId, "fontLookup", {"device", "embeddedCFF"}},
        {kFontDescriptionId, "renderingMode", {"cff", "normal"}},
        {kFontDescriptionId, "cffHinting", {"none", "horizontalStem"}},
    };
    for (const auto& c : cases) {
        // One object takes all values of its case in turn, so each write also shows that the
        // previous value is replaced.
        const Atom object = make(c.classId);
        for (const char* value : c.accepted) {
            const Failure f = write(object, c.property, str(value));
            EXPECT_FALSE(f.raised) << c.property << " = " << value << ": " << f.message;
            EXPECT_EQ(textOf(read(object, c.property)), value) << c.property;
        }
        // The last accepted value. No refused write below may change it.
        const std::string before = textOf(read(object, c.property));
        // Close misses matter most here: "Bold" differs from a valid weight in case only and
        // "useDominantBaselin" lacks its last letter, so neither case folding nor prefix matching
        // may be used.
        for (const char* bad : {"Bold", "", "useDominantBaselin", "x"}) {
            const Failure f = write(object, c.property, str(bad));
            EXPECT_EQ(f.className, "ArgumentError") << c.property << " = " << bad;
            EXPECT_EQ(f.id, 2008) << c.property << " = " << bad;
            EXPECT_NE(f.message.find(c.property), std::string::npos) << f.message;
        }
        // Null is caught before the table is searched and has its own class and id, TypeError 2007
        // in place of ArgumentError 2008.
        const Failure null = write(object, c.property, kNullObjectAtom);
        EXPECT_EQ(null.className, "TypeError") << c.property;
        EXPECT_EQ(null.id, 2007) << c.property;
        EXPECT_NE(null.message.find(c.property), std::string::npos) << null.message;
        EXPECT_EQ(textOf(read(object, c.property)), before) << "a refused value changes nothing";
    }
}

TEST_F(TextEngineFormats, LockedRecordsRefuseEveryWrite)
{
    // A description passed to a format is locked by it.
    const Atom description = make(kFontDescriptionId, {str("Courier")});
    EXPECT_EQ(textOf(read(description, "locked")), "false");
    // Passing the description to the constructor is enough to lock it; the format itself stays
    // open and is locked separately further down.
    const Atom f = make(kElementFormatId, {description});
    EXPECT_EQ(textOf(read(description, "locked")), "true");
    // Writing false to locked is refused like any other write, so a lock cannot be taken back. A
    // changed description has to start from clone.
    for (const auto& [property, value] : std::vector<std::pair<const char*, Atom>>{
             {"fontWeight", str("bold")}, {"fontName", str("Arial")}, {"locked", kFalseAtom}}) {
        const Failure failure = write(description, property, value);
        EXPECT_EQ(failure.className, "IllegalOperationError") << property;
        EXPECT_EQ(failure.id, 2185) << property;
    }
    EXPECT_EQ(textOf(read(description, "fontName")), "Courier");
    EXPECT_EQ(textOf(read(description, "fontWeight")), "normal");
    // locked true, then any write (false included) is 2184 and changes nothing.
    ASSERT_FALSE(write(f, "locked", kTrueAtom).raised);
    // The last two values, a size of -1 and a null kerning, would raise 2004 and 2007 on an open
    // format. Getting 2184 shows that the lock is checked before the value.
    for (const auto& [property, value] : std::vector<std::pair<const char*, Atom>>{
             {"locked", kFalseAtom}, {"fontSize", num(30)}, {"alpha", num(0.5)}, {"color", num(7)},
             {"kerning", str("off")}, {"locale", str("ja")}, {"trackingLeft", num(2)},
             {"fontDescription", make(kFontDescriptionId)}, {"fontSize", num(-1)}, {"kerning", kNullObjectAtom}}) {
        const Failure failure = write(f, property, value);
        EXPECT_EQ(failure.className, "IllegalOperationError") << property;
        EXPECT_EQ(failure.id, 2184) << property;
    }
    // The properties still hold the defaults, and the description is the same object as before the
    // refused writes.
    EXPECT_EQ(numberOf(read(f, "fontSize")), 12);
    EXPECT_EQ(textOf(read(f, "kerning")), "on");
    EXPECT_EQ(read(f, "fontDescription"), description);
}

TEST_F(TextEngineFormats, ClonesAreUnlockedCopiesWithTheirOwnDescription)
{
    // Every argument here and in the format below differs from its default, so a property that
    // clone forgot would show up as the default. The two tracking values, 2 and 3, also differ
    // from each other, so swapping them would be noticed.
    const Atom description = make(kFontDescriptionId, {str("Courier"), str("bold"), str("italic"),
                                                       str("embeddedCFF"), str("normal"), str("none")});
    const Atom f = make(kElementFormatId, {description, num(20), num(0x336699), num(0.5), str("rotate90"),
                                           str("ascent"), str("descent"), num(1.5), str("auto"), num(2),
                                           num(3), str("ja"), str("any"), str("lining"), str("tabular"),
                                           str("exotic"), str("title")});
    // The original is locked first, so the open copy shows that clone does not carry the lock
    // over.
    ASSERT_FALSE(write(f, "locked", kTrueAtom).raised);
    const Atom copy = call(f, "clone", {});
    ASSERT_TRUE(isNonNullObject(copy));
    EXPECT_NE(copy, f);
    EXPECT_EQ(textOf(read(copy, "locked")), "false");
    for (const char* property : {"fontSize", "color", "alpha", "textRotation", "dominantBaseline",
                                 "alignmentBaseline", "baselineShift", "kerning", "trackingRight", "trackingLeft",
                                 "locale", "breakOpportunity", "digitCase", "digitWidth", "ligatureLevel",
                                 "typographicCase"})
        EXPECT_EQ(textOf(read(copy, property)), textOf(read(f, property))) << property;
    const Atom copied = read(copy, "fontDescription");
    EXPECT_NE(copied, description) << "the copy's description is another object";
    EXPECT_EQ(textOf(read(copied, "locked")), "true") << "locked by the copy's constructor";
    for (const char* property : {"fontName", "fontWeight", "fontPosture", "fontLookup", "renderingMode", "cffHinting"})
        EXPECT_EQ(textOf(read(copied, property)), textOf(read(description, property))) << property;
    // This description has been locked since the format took it. Its own clone is open again
    // because no format has received it yet.
    const Atom descriptionCopy = call(description, "clone", {});
    EXPECT_EQ(textOf(read(descriptionCopy, "locked")), "false");
    EXPECT_EQ(textOf(read(descriptionCopy, "fontLookup")), "embeddedCFF");
}

TEST_F(TextEngineFormats, NullStringsAreRefusedNamingTheParameter)
{
    // The fontDescription setter refuses null, although the constructor accepts a null description
    // and makes a default one.
    const struct {
        int32_t classId;
        const char* property;
    } cases[] = {{kFontDescriptionId, "fontName"}, {kElementFormatId, "locale"}, {kElementFormatId, "fontDescription"}};
    for (const auto& c : cases) {
        const Failure f = write(make(c.classId), c.property, kNullObjectAtom);
        EXPECT_EQ(f.className, "TypeError") << c.property;
        EXPECT_EQ(f.id, 2007) << c.property;
        EXPECT_NE(f.message.find(c.property), std::string::npos) << f.message;
    }
    Failure failure;
    // A name passed explicitly as null is not replaced by the default font name; it fails as it
    // does in the setter.
    make(kFontDescriptionId, {kNullObjectAtom}, &failure);
    EXPECT_EQ(failure.id, 2007);
    EXPECT_NE(failure.message.find("fontName"), std::string::npos) << failure.message;
}

TEST_F(TextEngineFormats, AFormatFindsItsLocaleRecordOrThatOfEnglish)
{
    // Every fallback case below expects this record, so it has to exist before they can mean
    // anything.
    const tyk::tykLocale* english = tyk::tykFindLocale("en");
    ASSERT_NE(english, nullptr);
    // The second column names the record expected for the locale. An unknown tag such as "zz-QQ"
    // or "?" gets the English record, not the root of the locale data.
    const struct {
        const char* locale;
        const char* record;
    } cases[] = {{"ja", "ja"}, {"zh-TW", "zh-TW"}, {"en", "en"}, {"zz-QQ", "en"}, {"", "en"}, {"?", "en"}};
    for (const auto& c : cases) {
        const Atom f = make(kElementFormatId);
        ASSERT_FALSE(write(f, "locale", str(c.locale)).raised);
        const tyk::tykLocale* want = tyk::tykFindLocale(c.record);
        // Makes sure the expected record is a real one. If the name were missing and both lookups
        // ended at the root, the comparison below would pass without proving anything.
        ASSERT_NE(want, tyk::tykLocaleRoot()) << c.record;
        EXPECT_EQ(format(f)->state()->localeRecord(core), want) << '"' << c.locale << '"';
    }
}

TEST_F(TextEngineFormats, FontMetricsComeFromTheResolvedFontAtTheFormatsSize)
{
    // An embedded lookup without a movie finds no font: the format falls back
    // to the engine's font set.
    const Atom description =
        make(kFontDescriptionId, {str("No Such Face 156, Nor This"), str("normal"), str("normal"), str("embeddedCFF")});
    // Two sizes with the same description show that the metrics follow the size of the format. The
    // first format locks the description, and a locked one can still be given to the second.
    for (double size : {12.0, 30.0}) {
        const Atom f = make(kElementFormatId, {description, num(size)});
        const Atom metrics = call(f, "getFontMetrics", {});
        ASSERT_TRUE(isNonNullObject(metrics));
        EXPECT_EQ(text(atomToObject(metrics)->traits()->name()), "FontMetrics");
        // The expected values are computed straight from the engine's font set, so equal numbers
        // also show that the fallback font was the one used.
        tyk::tykFont* set = getEngineFontSet(getTextServices(toplevel));
        uint32_t status = 0;
        const EngineFontMetrics want = engineFontMetrics(set, size, &status);
        ASSERT_EQ(status, 0u);
        const Atom emBox = read(metrics, "emBox");
        ASSERT_TRUE(isNonNullObject(emBox));
        EXPECT_EQ(text(atomToObject(emBox)->traits()->name()), "Rectangle");
        // In the order of the four emBox values; both are read with the same index.
        const char* box[] = {"x", "y", "width", "height"};
        for (int i = 0; i < 4; ++i)
            EXPECT_DOUBLE_EQ(numberOf(read(emBox, box[i])), want.emBox[i]) << box[i] << " at " << size;
        // In the order of the values array of EngineFontMetrics. A name moved here would be
        // compared with another metric.
        const char* names[] = {"strikethroughOffset", "strikethroughThickness", "underlineOffset", "underlineThickness",
                               "subscriptOffset",     "subscriptScale",         "superscriptOffset", "superscriptScale"};
        for (int i = 0; i < 8; ++i)
            EXPECT_DOUBLE_EQ(numberOf(read(metrics, names[i])), want.values[i]) << names[i] << " at " << size;
        // Keeps the comparisons above from passing on zeros alone: the height of the em box must
        // be a real value.
        EXPECT_NE(want.emBox[3], 0.0) << "the font set has an em box";
    }
}

TEST_F(TextEngineFormats, CompatibilityTestsCheckTheirArgumentsInOrder)
{
    // Both tests are static methods, so they are called on the class object and not on a
    // description.
    const Atom cls = byId(kFontDescriptionId)->toAtom();
    const Atom null = kNullObjectAtom;
    // isFontCompatible answers false for a null name without looking at the weight and posture,
    // which are null there too. isDeviceFontCompatible refuses a null name. After the name both
    // check the weight, then the posture, and stop at the first bad one. Rows without an error
    // expect a plain false.
    const struct {
        const char* method;
        std::vector<Atom> args;
        const char* error;
        int32_t id;
        const char* named;
    } cases[] = {
        {"isFontCompatible", {str(""), null, null}, nullptr, 0, nullptr},
        {"isFontCompatible", {null, null, null}, nullptr, 0, nullptr},
        {"isFontCompatible", {str("Face"), null, str("normal")}, "TypeError", 2007, "fontWeight"},
        {"isFontCompatible", {str("Face"), str("normal"), null}, "TypeError", 2007, "fontPosture"},
        {"isFontCompatible", {str("Face"), str("heavy"), str("normal")}, "ArgumentError", 2008, "fontWeight"},
        {"isFontCompatible", {str("Face"), str("bold"), str("oblique")}, "ArgumentError", 2008, "fontPosture"},
        {"isFontCompatible", {str("Face"), str("bold"), str("italic")}, nullptr, 0, nullptr},
        {"isDeviceFontCompatible", {null, null, null}, "TypeError", 2007, "fontName"},
        {"isDeviceFontCompatible", {str("Face"), null, null}, "TypeError", 2007, "fontWeight"},
        {"isDeviceFontCompatible", {str("Face"), str("bold"), null}, "TypeError", 2007, "fontPosture"},
        {"isDeviceFontCompatible", {str("Face"), str("light"), str("normal")}, "ArgumentError", 2008, "fontWeight"},
    };
    for (const auto& c : cases) {
        Failure failure;
        const Atom answer = call(cls, c.method, c.args, &failure);
        if (!c.error) {
            EXPECT_FALSE(failure.raised) << c.method << ": " << failure.message;
            EXPECT_EQ(answer, kFalseAtom) << c.method << " (no movie, no such face)";
            continue;
        }
        // The rows without an error have left the loop by now, so the name of the parameter is set
        // in every row that gets here.
        EXPECT_EQ(failure.className, c.error) << c.method << " " << c.named;
        EXPECT_EQ(failure.id, c.id) << c.method << " " << c.named;
        EXPECT_NE(failure.message.find(c.named), std::string::npos) << failure.message;
    }
}

TEST_F(TextEngineFormats, DeviceFontsAreCompatibleWhateverTheStyleAsked)
{
    const Atom cls = byId(kFontDescriptionId)->toAtom();
    // One installed face and one that does not exist. For each the answer must be the same with
    // and without bold and italic: only the name decides.
    for (const char* name : {"DejaVu Sans", "No Such Face 156"}) {
        const Atom normal = call(cls, "isDeviceFontCompatible", {str(name), str("normal"), str("normal")});
        const Atom bold = call(cls, "isDeviceFontCompatible", {str(name), str("bold"), str("italic")});
        EXPECT_EQ(normal, bold) << name;
    }
    // Depends on the private font configuration at the top of the file, which provides the DejaVu
    // faces and nothing else on any machine.
    EXPECT_EQ(call(cls, "isDeviceFontCompatible", {str("DejaVu Sans"), str("normal"), str("normal")}), kTrueAtom);
    EXPECT_EQ(call(cls, "isDeviceFontCompatible", {str("No Such Face 156"), str("bold"), str("normal")}), kFalseAtom);
}

TEST_F(TextEngineFormats, ANameListFallsBackToTheEngineFontSetNeverToNothing)
{
    // Names are separated by commas and the blanks around them are ignored. The first row skips a
    // missing face and finds the second one. The last row starts with a comma and falls back to
    // the font set, even though it names an installed face.
    const struct {
        const char* names;
        bool found;
    } cases[] = {{"No Such Face 156,  DejaVu Sans", true}, {"  DejaVu Sans  , No Such Face", true},
                 {"No Such Face 156, Nor This", false},    {"", false},
                 {", DejaVu Sans", false}};
    // Its address marks the fallback: a result that is another font was found by name.
    tyk::tykFont* set = getEngineFontSet(getTextServices(toplevel));
    for (const auto& c : cases) {
        const Atom description = make(kFontDescriptionId, {str(c.names)});
        auto* d = dynamic_cast<FontDescriptionObject*>(atomToObject(description));
        ASSERT_NE(d, nullptr);
        tyk::tykFont* font = resolveTextEngineFont(toplevel, d->state());
        // Failing to find any name is no error for the caller, who gets the engine's set and never
        // has to handle a null font.
        ASSERT_NE(font, nullptr) << c.names;
        EXPECT_EQ(font != set, c.found) << '"' << c.names << '"';
    }
}

}  // namespace text_engine_formats_test
