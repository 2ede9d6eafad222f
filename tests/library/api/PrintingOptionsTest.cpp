// The printing options and the version enumerations: printMethod stores what
// it is given before refusing anything but the three methods, and the
// enumeration constants read as declared.
#include "tests/library/api/EventClassesFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace tolvane {
namespace printing_options_test {

using PrintingOptionsTest = EventClassesFixture;

// Reads and writes printing options as a script would and checks enumeration constants through
// their printed text. The first test writes a series of print methods to a single options object,
// so that a refused value can be seen to replace the one before it. The second looks constants up
// by class and name.
TEST_F(PrintingOptionsTest, PrintMethodKeepsTheValueAndRefusesUnknownOnes)
{
    ScriptObject* options = constructNamed("zinth.printing.PrintJobOptions", {});
    ASSERT_NE(options, nullptr) << lastError.className << " " << lastError.id;
    EXPECT_EQ(read(options, "printAsBitmap"), kFalseAtom);
    EXPECT_EQ(read(options, "printMethod"), kNullStringAtom);
    // An unset resolution is NaN, which is unequal even to itself, so it needs isnan and not an
    // equality check.
    EXPECT_TRUE(std::isnan(core->atomToNumber(read(options, "pixelsPerInch"))));
    ScriptObject* asBitmap = constructNamed("zinth.printing.PrintJobOptions", {kTrueAtom});
    ASSERT_NE(asBitmap, nullptr);
    EXPECT_EQ(read(asBitmap, "printAsBitmap"), kTrueAtom);

    // The rows run in order on one object. After auto is accepted, BITMAP is refused because case
    // matters, yet the next read gives BITMAP and not auto.
    const struct Row {
        Atom value;
        // The text expected when the property is read back. The null string prints as the word
        // null, which sets it apart from the empty string in the row before it.
        const char* read;
        bool refused;
    } rows[] = {
        {str("bitmap"), "bitmap", false},
        {str("vector"), "vector", false},
        {str("auto"), "auto", false},
        {str("BITMAP"), "BITMAP", true},
        {str(""), "", true},
        {kNullStringAtom, "null", true},
    };
    for (const Row& row : rows) {
        const Raised r = raised([&] { toplevel->setPublicProperty(options, "printMethod", row.value); });
        EXPECT_EQ(r.raised, row.refused) << row.read;
        if (row.refused) {
            EXPECT_EQ(r.className, "ArgumentError") << row.read;
            EXPECT_EQ(r.id, 2008) << row.read;
        }
        // Read after the raise on purpose: the setter stores first and checks second, so a script
        // that catches the error still finds the refused value in place.
        EXPECT_EQ(printed(read(options, "printMethod")), row.read) << "stored even when refused";
    }

    ScriptObject* ui = constructNamed("zinth.printing.PrintUIOptions", {});
    ASSERT_NE(ui, nullptr);
    // The range is deliberately upside down, 9 to 2, and both values are kept as written.
    toplevel->setPublicProperty(ui, "minPage", integer(9));
    toplevel->setPublicProperty(ui, "maxPage", integer(2));
    EXPECT_EQ(core->atomToNumber(read(ui, "minPage")), 9) << "no member checks the page range";
    EXPECT_EQ(core->atomToNumber(read(ui, "maxPage")), 2);
    EXPECT_EQ(read(ui, "disablePageRange"), kFalseAtom);
}

TEST_F(PrintingOptionsTest, EnumerationConstants)
{
    // Values are compared as printed text, which lets strings and numbers share one table. NONE is
    // an empty string, not null.
    const struct Row {
        const char* className;
        const char* name;
        const char* value;
    } rows[] = {
        {"zinth.printing.PrintMethod", "AUTO", "auto"},
        {"zinth.printing.PrintMethod", "BITMAP", "bitmap"},
        {"zinth.printing.PaperSize", "ENV_PERSONAL", "env_personal"},
        {"zinth.printing.PrintJobOrientation", "PORTRAIT", "portrait"},
        {"zinth.display.SWFVersion", "ZINTH10", "10"},
        {"zinth.display.SWFVersion", "ZINTH11", "11"},
        {"zinth.display.ActionScriptVersion", "ACTIONSCRIPT3", "3"},
        {"zinth.display.NativeWindowResize", "NONE", ""},
    };
    for (const Row& row : rows) {
        ClassClosure* cls = apiClassNamed(row.className);
        ASSERT_NE(cls, nullptr) << row.className;
        EXPECT_EQ(printed(read(cls, row.name)), row.value) << row.className << "." << row.name;
    }
    ClassClosure* version = apiClassNamed("zinth.display.SWFVersion");
    ASSERT_NE(version, nullptr);
    // The table cannot tell the number 10 from the string "10", since both print alike. Comparing
    // atoms settles the type.
    EXPECT_EQ(read(version, "ZINTH10"), integer(10)) << "a uint constant, not a string";
}

}  // namespace printing_options_test
}  // namespace tolvane
