// The text-engine justifiers and tab stops as content builds them: the
// locale rule of getJustifierForLocale, the constructors' defaults, the
// checks of every setter, clone, and the text-services justifier a text
// block gets from a justifier.
#include "tests/library/api/TextEngineFixture.h"

#include "api/text/engine/TextJustifierObject.h"
#include "text/classic/CTETextServices.h"
#include "text/services/layout/tykLines.h"

#include <limits>

namespace text_engine_justifiers_test {

using namespace ::tolvane;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class TextEngineJustifiers : public TextEngineFixture {
protected:
    void TearDown() override
    {
        releaseTextServices();
        TextEngineFixture::TearDown();
    }
    std::string classOf(Atom value) { return isNonNullObject(value) ? text(atomToObject(value)->traits()->name()) : "null"; }
};

TEST_F(TextEngineJustifiers, TheLocaleChoosesTheJustifier)
{
    const Atom cls = byId(kTextJustifierId)->toAtom();
    const struct {
        Atom locale;
        const char* kind;
    } cases[] = {{str("ja"), "EastAsianJustifier"},   {str("ko"), "EastAsianJustifier"},
                 {str("zh-TW"), "EastAsianJustifier"}, {str("ja-JP"), "EastAsianJustifier"},
                 {str("en"), "SpaceJustifier"},        {str("JA"), "SpaceJustifier"},
                 {str("de_CH"), "SpaceJustifier"}};
    for (const auto& c : cases) {
        const Atom made = call(cls, "getJustifierForLocale", {c.locale});
        EXPECT_EQ(classOf(made), c.kind) << textOf(c.locale);
        EXPECT_EQ(textOf(read(made, "locale")), textOf(c.locale)) << "the whole locale is kept";
    }
    for (Atom bad : {str("z"), str(""), kNullObjectAtom, kUndefinedAtom}) {
        Failure failure;
        call(cls, "getJustifierForLocale", {bad}, &failure);
        EXPECT_EQ(failure.className, "ArgumentError") << textOf(bad);
        EXPECT_EQ(failure.id, 2004) << textOf(bad);
    }
}

TEST_F(TextEngineJustifiers, ConstructorsHaveTheirDefaultsAndClonesCopyEverything)
{
    Failure failure;
    make(kTextJustifierId, {str("en"), str("unjustified")}, &failure);
    EXPECT_EQ(failure.className, "ArgumentError");
    EXPECT_EQ(failure.id, 2012);
    EXPECT_NE(failure.message.find("TextJustifier"), std::string::npos) << failure.message;

    const Atom space = make(kSpaceJustifierId);
    const std::pair<const char*, const char*> spaceDefaults[] = {
        {"locale", "en"}, {"lineJustification", "unjustified"}, {"letterSpacing", "false"},
        {"minimumSpacing", "0.5"}, {"optimumSpacing", "1"}, {"maximumSpacing", "1.5"}};
    for (const auto& [property, reads] : spaceDefaults)
        EXPECT_EQ(textOf(read(space, property)), reads) << property;
    ASSERT_FALSE(write(space, "maximumSpacing", num(4)).raised);
    ASSERT_FALSE(write(space, "optimumSpacing", num(3)).raised);
    ASSERT_FALSE(write(space, "minimumSpacing", num(2)).raised);
    ASSERT_FALSE(write(space, "letterSpacing", kTrueAtom).raised);
    ASSERT_FALSE(write(space, "lineJustification", str("allIncludingLast")).raised);
    const Atom spaceCopy = call(space, "clone", {});
    EXPECT_NE(spaceCopy, space);
    EXPECT_EQ(classOf(spaceCopy), "SpaceJustifier");
    for (const char* property :
         {"locale", "lineJustification", "letterSpacing", "minimumSpacing", "optimumSpacing", "maximumSpacing"})
        EXPECT_EQ(textOf(read(spaceCopy, property)), textOf(read(space, property))) << property;

    const Atom eastAsian = make(kEastAsianJustifierId);
    const std::pair<const char*, const char*> eastDefaults[] = {
        {"locale", "ja"}, {"lineJustification", "allButLast"}, {"justificationStyle", "pushInKinsoku"}};
    for (const auto& [property, reads] : eastDefaults)
        EXPECT_EQ(textOf(read(eastAsian, property)), reads) << property;
    ASSERT_FALSE(write(eastAsian, "justificationStyle", str("prioritizeLeastAdjustment")).raised);
    const Atom eastCopy = call(eastAsian, "clone", {});
    EXPECT_NE(eastCopy, eastAsian);
    EXPECT_EQ(classOf(eastCopy), "EastAsianJustifier");
    for (const char* property : {"locale", "lineJustification", "justificationStyle"})
        EXPECT_EQ(textOf(read(eastCopy, property)), textOf(read(eastAsian, property))) << property;
}

TEST_F(TextEngineJustifiers, ConstructorArgumentsAreChecked)
{
    const struct {
        int32_t classId;
        std::vector<Atom> args;
        const char* error;
        int32_t id;
        const char* named;
    } cases[] = {
        {kSpaceJustifierId, {str("e")}, "ArgumentError", 2004, nullptr},
        {kSpaceJustifierId, {kNullObjectAtom}, "TypeError", 2007, "locale"},
        {kSpaceJustifierId, {str("en"), str("justified")}, "ArgumentError", 2008, "lineJustification"},
        {kSpaceJustifierId, {str("en"), kNullObjectAtom}, "TypeError", 2007, "lineJustification"},
        {kEastAsianJustifierId, {str("ja"), str("allButLast"), str("pushIn")}, "ArgumentError", 2008,
         "justificationStyle"},
        {kEastAsianJustifierId, {str("ja"), str("allButLast"), kNullObjectAtom}, "TypeError", 2007,
         "justificationStyle"},
        {kTabStopId, {str("left")}, "ArgumentError", 2008, "alignment"},
        {kTabStopId, {kNullObjectAtom}, "TypeError", 2007, "alignment"},
        {kTabStopId, {str("start"), num(-1)}, "ArgumentError", 2004, nullptr},
        {kTabStopId, {str("start"), num(-0.5)}, "ArgumentError", 2004, nullptr},
        {kTabStopId, {str("decimal"), num(3), kNullObjectAtom}, "TypeError", 2007, "decimalAlignmentToken"},
    };
    for (const auto& c : cases) {
        Failure failure;
        make(c.classId, c.args, &failure);
        EXPECT_EQ(failure.className, c.error) << c.classId << " " << (c.named ? c.named : "");
        EXPECT_EQ(failure.id, c.id) << c.classId << " " << (c.named ? c.named : "");
        if (c.named) {
            EXPECT_NE(failure.message.find(c.named), std::string::npos) << failure.message;
        }
    }
}

TEST_F(TextEngineJustifiers, EachSpacingIsCheckedAgainstItsCurrentNeighbours)
{
    const struct {
        std::vector<std::pair<const char*, double>> writes;
        bool lastRefused;
        double minimum, optimum, maximum;
    } cases[] = {
        {{{"minimumSpacing", 1.2}}, true, 0.5, 1.0, 1.5},
        {{{"maximumSpacing", 3}, {"optimumSpacing", 2}, {"minimumSpacing", 1.2}}, false, 1.2, 2, 3},
        {{{"minimumSpacing", 1.2}, {"optimumSpacing", 2}}, true, 0.5, 1.0, 1.5},
        {{{"minimumSpacing", -0.1}}, true, 0.5, 1.0, 1.5},
        {{{"minimumSpacing", 0}}, false, 0, 1.0, 1.5},
        {{{"optimumSpacing", 1.5}, {"maximumSpacing", 1.5}}, false, 0.5, 1.5, 1.5},
        {{{"maximumSpacing", 0.9}}, true, 0.5, 1.0, 1.5},
        {{{"minimumSpacing", kNaN}}, false, kNaN, 1.0, 1.5},
        {{{"optimumSpacing", kNaN}, {"maximumSpacing", 0.1}}, false, 0.5, kNaN, 0.1},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const Atom j = make(kSpaceJustifierId);
        Failure last;
        for (const auto& [property, value] : c.writes)
            last = write(j, property, num(value));
        EXPECT_EQ(last.raised, c.lastRefused) << "case " << i;
        if (c.lastRefused) {
            EXPECT_EQ(last.id, 2004) << "case " << i;
        }
        const auto same = [](double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
        EXPECT_TRUE(same(numberOf(read(j, "minimumSpacing")), c.minimum)) << "case " << i;
        EXPECT_TRUE(same(numberOf(read(j, "optimumSpacing")), c.optimum)) << "case " << i;
        EXPECT_TRUE(same(numberOf(read(j, "maximumSpacing")), c.maximum)) << "case " << i;
    }
}

TEST_F(TextEngineJustifiers, TheServicesJustifierIsBuiltOnceFromTheSettings)
{
    const Atom j = make(kSpaceJustifierId, {str("en"), str("allButLast")});
    auto* space = dynamic_cast<SpaceJustifierObject*>(atomToObject(j));
    ASSERT_NE(space, nullptr);
    tyk::tykJustifier* built = space->getTextServicesJustifier();
    ASSERT_NE(built, nullptr);
    const auto* record = reinterpret_cast<const tyk::tykSpaceJustifier*>(built);
    EXPECT_EQ(record->records[1].minimum, 1024);
    EXPECT_EQ(record->records[1].optimum, 2048);
    EXPECT_EQ(record->records[1].maximum, 3072);
    EXPECT_EQ(tyk::tykJustifierGetMode(built), 1u);
    // Later settings do not reach the built justifier.
    ASSERT_FALSE(write(j, "maximumSpacing", num(5)).raised);
    ASSERT_FALSE(write(j, "lineJustification", str("unjustified")).raised);
    EXPECT_EQ(space->getTextServicesJustifier(), built);
    EXPECT_EQ(record->records[1].maximum, 3072);
    EXPECT_EQ(tyk::tykJustifierGetMode(built), 1u);

    const Atom lettered = make(kSpaceJustifierId, {str("en"), str("allIncludingLast"), kTrueAtom});
    ASSERT_FALSE(write(lettered, "minimumSpacing", num(kNaN)).raised);
    auto* letters = dynamic_cast<SpaceJustifierObject*>(atomToObject(lettered));
    const auto* l = reinterpret_cast<const tyk::tykSpaceJustifier*>(letters->getTextServicesJustifier());
    EXPECT_EQ(l->letterSpacing.minimum, 0);
    EXPECT_EQ(l->letterSpacing.optimum, 0);
    EXPECT_EQ(l->letterSpacing.maximum, 2048);
    EXPECT_EQ(l->records[1].minimum, 0) << "NaN reaches the services as 0";
    EXPECT_EQ(tyk::tykJustifierGetMode(&l->common), 2u);

    const Atom e = make(kEastAsianJustifierId, {str("ja"), str("unjustified"), str("pushOutOnly")});
    auto* east = dynamic_cast<EastAsianJustifierObject*>(atomToObject(e));
    ASSERT_NE(east, nullptr);
    tyk::tykJustifier* eastBuilt = east->getTextServicesJustifier();
    ASSERT_NE(eastBuilt, nullptr);
    EXPECT_EQ(eastBuilt->style & 0xFF, 1u);
    EXPECT_EQ(tyk::tykJustifierGetMode(eastBuilt), 0u);
    EXPECT_EQ(east->getTextServicesJustifier(), eastBuilt);
    // The base class has no services justifier.
    EXPECT_EQ(east->TextJustifierObject::getTextServicesJustifier(), nullptr);
}

TEST_F(TextEngineJustifiers, TabStopsHaveTheirDefaultsAndTakeNaNPositions)
{
    const Atom stop = make(kTabStopId);
    EXPECT_EQ(textOf(read(stop, "alignment")), "start");
    EXPECT_EQ(numberOf(read(stop, "position")), 0);
    EXPECT_EQ(textOf(read(stop, "decimalAlignmentToken")), "");
    for (const char* alignment : {"start", "center", "end", "decimal"}) {
        EXPECT_FALSE(write(stop, "alignment", str(alignment)).raised) << alignment;
        EXPECT_EQ(textOf(read(stop, "alignment")), alignment);
    }
    EXPECT_FALSE(write(stop, "position", num(0)).raised);
    EXPECT_FALSE(write(stop, "position", num(kNaN)).raised);
    EXPECT_TRUE(std::isnan(numberOf(read(stop, "position"))));
    EXPECT_EQ(write(stop, "position", num(-0.5)).id, 2004);
    EXPECT_TRUE(std::isnan(numberOf(read(stop, "position")))) << "a refused position changes nothing";
    EXPECT_FALSE(write(stop, "decimalAlignmentToken", str(",")).raised);
    EXPECT_EQ(textOf(read(stop, "decimalAlignmentToken")), ",");
}

}  // namespace text_engine_justifiers_test
