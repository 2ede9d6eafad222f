// TextFormat's natives over its format record: unset properties, the
// conversions of each kind of setter, the enumerations and the tab stops.
#include "tests/api/text/TextFieldFixture.h"

#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"

#include <string>
#include <vector>

namespace tolvane {

// Writes atoms to a text format object and compares what its getters give back as text, mostly
// through the public property path. An unset value therefore shows up as the text null. Script
// errors are caught by run and come back as a Thrown, whose id and class the tests check. The tab
// stop test calls the natives directly, which lets it tell a null array from an empty one.
class TextFormatNatives : public TextFieldFixture {
protected:
    // The property read through its getter as content would print it.
    std::string read(TextFormatObject* f, const std::string& name)
    {
        std::string out;
        const Thrown thrown = run([&] {
            const Atom value = toplevel->getPublicProperty(f, name.c_str());
            out = text(core->atomToString(value));
        });
        EXPECT_FALSE(thrown.raised) << name << ": " << thrown.message;
        return out;
    }
    // Returns the outcome unchecked, since some tests expect the setter to raise.
    Thrown write(TextFormatObject* f, const std::string& name, Atom value)
    {
        return run([&] { toplevel->setPublicProperty(f, name.c_str(), value); });
    }
    ArrayObject* numbers(std::initializer_list<double> values)
    {
        ArrayObject* out = static_cast<ArrayClass*>(toplevel->arrayClass.value())->newArray(0);
        for (double v : values) {
            const Atom a = core->doubleToAtom(v);
            out->push(&a, 1);
        }
        return out;
    }
};

// Properties that read null on a fresh format and after a constructor call without arguments.
// display is left out because it starts as block.
constexpr const char* kFormatProperties[] = {
    "align",       "blockIndent", "bold",   "bullet",   "color",     "font",      "indent",
    "italic",      "kerning",     "leading", "leftMargin", "letterSpacing", "rightMargin", "size",
    "tabStops",    "target",      "underline", "url"};

TEST_F(TextFormatNatives, ANewFormatReadsNullForEveryPropertyButDisplay)
{
    TextFormatObject* f = newFormat();
    ASSERT_NE(f, nullptr);
    for (const char* name : kFormatProperties)
        EXPECT_EQ(read(f, name), "null") << name;
    EXPECT_EQ(read(f, "display"), "block");
    // Setting then unsetting with null or undefined reads null again.
    for (const char* name : {"size", "bold", "color", "letterSpacing", "leading"}) {
        // 3 suits both kinds of setter: it is a number for size and converts to true for bold, so
        // neither reads null before the undefined write.
        ASSERT_FALSE(write(f, name, core->intToAtom(3)).raised) << name;
        EXPECT_NE(read(f, name), "null") << name;
        ASSERT_FALSE(write(f, name, kUndefinedAtom).raised) << name;
        EXPECT_EQ(read(f, name), "null") << name;
    }
}

TEST_F(TextFormatNatives, SettersConvertByTheirKind)
{
    TextFormatObject* f = newFormat();
    // The rows share one format and are read back straight after their write. Halves go to the
    // even neighbour: 12.5 gives 12, 13.5 gives 14. indent clamps, so 1e12 reads 2147483647, while
    // color wraps: 8589934591 is 2^33 - 1, whose low 32 bits are all ones and read as -1. A font
    // name ends before a '<', and an unknown display value reads null without an error.
    const struct {
        const char* name;
        Atom value;
        const char* reads;
    } cases[] = {
        {"size", core->doubleToAtom(12.5), "12"},
        {"size", core->doubleToAtom(13.5), "14"},
        {"leftMargin", core->doubleToAtom(-2.5), "-2"},
        {"indent", core->doubleToAtom(1e12), "2147483647"},
        {"color", core->doubleToAtom(8589934591.0), "-1"},
        {"color", core->intToAtom(-1), "-1"},
        {"color", core->doubleToAtom(255.9), "255"},
        {"bold", str("x")->toAtom(), "true"},
        {"bold", str("")->toAtom(), "false"},
        {"bold", kNullObjectAtom, "null"},
        {"kerning", core->intToAtom(1), "true"},
        {"letterSpacing", core->doubleToAtom(1.25), "1.25"},
        {"url", str("http://x/")->toAtom(), "http://x/"},
        {"target", str("_blank")->toAtom(), "_blank"},
        {"font", str("Ari<al")->toAtom(), "Ari"},
        {"font", str("Digits")->toAtom(), "Digits"},
        {"align", str("justify")->toAtom(), "justify"},
        {"align", str("right")->toAtom(), "right"},
        {"align", kNullObjectAtom, "null"},
        {"display", str("inline")->toAtom(), "inline"},
        {"display", str("none")->toAtom(), "none"},
        {"display", str("table")->toAtom(), "null"},
        {"display", str("block")->toAtom(), "block"},
    };
    for (const auto& c : cases) {
        const Thrown thrown = write(f, c.name, c.value);
        ASSERT_FALSE(thrown.raised) << c.name << ": " << thrown.message;
        EXPECT_EQ(read(f, c.name), c.reads) << c.name;
    }
    // A long font name is cut to 64 characters without an error.
    const std::string longName(100, 'n');
    ASSERT_FALSE(write(f, "font", str(longName.c_str())->toAtom()).raised);
    EXPECT_EQ(read(f, "font"), std::string(64, 'n'));
}

TEST_F(TextFormatNatives, TheConstructorAssignsItsGivenArgumentsInOrder)
{
    ClassClosure* cls = toplevel->resolveClassById(TextFormatObject::kTextFormatClassId);
    // args is taken by value, so the receiver inserted at the front stays out of the caller's
    // vector, and nine can be reused below.
    auto construct = [&](std::vector<Atom> args, Thrown* thrown) {
        TextFormatObject* made = nullptr;
        args.insert(args.begin(), cls->toAtom());
        *thrown = run([&] {
            // The count leaves out the receiver in slot 0: three arguments make a vector of four
            // and a count of 3. If construct raises, made stays null.
            made = dynamic_cast<TextFormatObject*>(
                atomToObject(cls->construct(static_cast<int32_t>(args.size() - 1), args.data())));
        });
        return made ? keep(made) : nullptr;
    };
    Thrown thrown;
    TextFormatObject* none = construct({}, &thrown);
    ASSERT_NE(none, nullptr) << thrown.message;
    for (const char* name : kFormatProperties)
        EXPECT_EQ(read(none, name), "null") << name;
    TextFormatObject* digits = construct({str("Digits")->toAtom(), core->intToAtom(20), core->intToAtom(0xFF0000)}, &thrown);
    ASSERT_NE(digits, nullptr) << thrown.message;
    EXPECT_EQ(read(digits, "font"), "Digits");
    EXPECT_EQ(read(digits, "size"), "20");
    EXPECT_EQ(read(digits, "color"), std::to_string(0xFF0000));
    EXPECT_EQ(read(digits, "bold"), "null");
    // null leaves the font unset, whereas the empty string below is stored and reads back as empty
    // text.
    TextFormatObject* nullFont = construct({kNullObjectAtom, core->intToAtom(12)}, &thrown);
    EXPECT_EQ(read(nullFont, "font"), "null");
    TextFormatObject* emptyFont = construct({str("")->toAtom(), core->intToAtom(12)}, &thrown);
    EXPECT_EQ(read(emptyFont, "font"), "");
    // Eight nulls bring align to the ninth position.
    std::vector<Atom> nine(8, kNullObjectAtom);
    nine.push_back(str("justify")->toAtom());
    TextFormatObject* justified = construct(nine, &thrown);
    ASSERT_NE(justified, nullptr);
    EXPECT_EQ(read(justified, "align"), "justify");
    nine.back() = str("middle")->toAtom();
    EXPECT_EQ(construct(nine, &thrown), nullptr);
    EXPECT_EQ(thrown.id, 2008);
}

TEST_F(TextFormatNatives, AlignAndDisplayRefuseWhatTheyCannotStore)
{
    TextFormatObject* f = newFormat();
    ASSERT_FALSE(write(f, "align", str("center")->toAtom()).raised);
    // Matching is case-sensitive, and the empty string is refused too. The earlier center must
    // survive each refusal, so a setter that stores before it checks would fail here.
    for (const char* bad : {"CENTER", "middle", ""}) {
        const Thrown thrown = write(f, "align", str(bad)->toAtom());
        EXPECT_TRUE(thrown.raised) << bad;
        EXPECT_EQ(thrown.id, 2008) << bad;
        EXPECT_EQ(thrown.className, "ArgumentError");
        EXPECT_EQ(read(f, "align"), "center") << bad;
    }
    // Null is an error for display, unlike for align, where it unsets the property.
    const Thrown thrown = write(f, "display", kNullObjectAtom);
    EXPECT_EQ(thrown.id, 2007);
    EXPECT_EQ(thrown.className, "TypeError");
}

TEST_F(TextFormatNatives, TabStopsRoundAndAnEmptyListStaysSet)
{
    TextFormatObject* f = newFormat();
    run([&] { f->set_tabStops(numbers({10.4, 20.6, -3.5})); });
    EXPECT_EQ(read(f, "tabStops"), "10,21,-4");
    run([&] { f->set_tabStops(numbers({})); });
    // Empty text means an array without elements; an unset property would read null.
    EXPECT_EQ(read(f, "tabStops"), "");
    EXPECT_NE(f->get_tabStops(), nullptr);
    run([&] { f->set_tabStops(nullptr); });
    EXPECT_EQ(f->get_tabStops(), nullptr);
    // An empty list on a format without tab stops leaves them unset.
    TextFormatObject* g = newFormat();
    run([&] { g->set_tabStops(numbers({})); });
    EXPECT_EQ(g->get_tabStops(), nullptr);
}

}  // namespace tolvane
