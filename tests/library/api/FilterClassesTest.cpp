// The filter package as content sees it on the API block: the enumeration
// classes' constants and how the filter properties take them, the abstract
// base refusing construction, and the shader filter's API version.
#include "api.ids.h"
#include "tests/library/api/ApiStartedCore.h"
#include "tests/support/vmcore/RootedAtoms.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/ScriptObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane {
namespace filter_classes_test {

class FilterClasses : public ApiStartedCore {
protected:
    Atom cls(const char* name, int32_t version = 673) { return apiGlobal(name, "zinth.filters", version); }
    Atom read(Atom object, const char* property) { return get(object, apiName(property, "")); }
    void write(Atom object, const char* property, Atom value)
    {
        const Multiname n = apiName(property, "");
        toplevel->setProperty(object, &n, value, toplevel->vtableOfAtom(object));
    }
    Atom make(const char* className, std::vector<Atom> args = {})
    {
        const Atom c = cls(className);
        std::vector<Atom> argv{c};
        argv.insert(argv.end(), args.begin(), args.end());
        RootedAtoms rooted(gc, std::move(argv));
        return atomToObject(c)->construct(static_cast<int32_t>(args.size()), rooted.data());
    }
};

TEST_F(FilterClasses, EnumerationConstants)
{
    const struct {
        const char* className;
        const char* constant;
        std::string value;
    } cases[] = {
        {"BitmapFilterType", "INNER", "inner"},
        {"BitmapFilterType", "OUTER", "outer"},
        {"BitmapFilterType", "FULL", "full"},
        {"BitmapFilterQuality", "LOW", "1"},
        {"BitmapFilterQuality", "MEDIUM", "2"},
        {"BitmapFilterQuality", "HIGH", "3"},
        {"DisplacementMapFilterMode", "WRAP", "wrap"},
        {"DisplacementMapFilterMode", "CLAMP", "clamp"},
        {"DisplacementMapFilterMode", "IGNORE", "ignore"},
        {"DisplacementMapFilterMode", "COLOR", "color"},
    };
    for (const auto& c : cases) {
        const Atom enumeration = cls(c.className);
        EXPECT_EQ(text(read(enumeration, c.constant)), c.value) << c.className << "." << c.constant;
        // Constants are read-only.
        const RaisedError written = raised([&] { write(enumeration, c.constant, str("x")); });
        EXPECT_EQ(written.className, "ReferenceError") << c.constant;
        EXPECT_EQ(written.id, 1074) << c.constant;
    }
}

TEST_F(FilterClasses, PropertiesTakeTheEnumerationsValues)
{
    // Every value of each enumeration is accepted by the property it names;
    // FULL reads back "full" and the quality constants are three of 0..15.
    Atom bevel = 0;
    Atom map = 0;
    Atom blur = 0;
    ASSERT_FALSE(raised([&] {
        bevel = make("BevelFilter");
        map = make("DisplacementMapFilter");
        blur = make("BlurFilter");
    }).raised);
    for (const char* constant : {"INNER", "OUTER", "FULL"}) {
        const Atom value = read(cls("BitmapFilterType"), constant);
        ASSERT_FALSE(raised([&] { write(bevel, "type", value); }).raised) << constant;
        EXPECT_EQ(text(read(bevel, "type")), text(value)) << constant;
    }
    for (const char* constant : {"WRAP", "CLAMP", "IGNORE", "COLOR"}) {
        const Atom value = read(cls("DisplacementMapFilterMode"), constant);
        ASSERT_FALSE(raised([&] { write(map, "mode", value); }).raised) << constant;
        EXPECT_EQ(text(read(map, "mode")), text(value)) << constant;
    }
    write(blur, "quality", read(cls("BitmapFilterQuality"), "HIGH"));
    EXPECT_EQ(text(read(blur, "quality")), "3");
    write(blur, "quality", number(15));
    EXPECT_EQ(text(read(blur, "quality")), "15");
}

TEST_F(FilterClasses, TheAbstractBaseCannotBeInstantiated)
{
    RaisedError quiet = raised([&] { make("BitmapFilter"); });
    EXPECT_EQ(quiet.className, "ArgumentError");
    EXPECT_EQ(quiet.id, 2012);
    EXPECT_EQ(quiet.message, "Error #2012");
    // 2012 has no English text in the error table: the number alone, with a
    // debugger too.
    RaisedError told;
    withDebugger([&] { told = raised([&] { make("BitmapFilter"); }); });
    EXPECT_EQ(told.className, "ArgumentError");
    EXPECT_EQ(told.message, "Error #2012");
    // A concrete class constructs, and the base's clone stays reachable
    // through it as an override.
    Atom blur = 0;
    ASSERT_FALSE(raised([&] { blur = make("BlurFilter"); }).raised);
    EXPECT_TRUE(isNonNullObject(callMethod(blur, apiName("clone", ""))));
}

TEST_F(FilterClasses, ShaderFilterBelongsToVersion662)
{
    EXPECT_EQ(raised([&] { cls("ShaderFilter", 660); }).id, 1065);
    Atom filter = 0;
    ASSERT_FALSE(raised([&] {
        Atom argv[] = {cls("ShaderFilter", 662)};
        filter = atomToObject(argv[0])->construct(0, argv);
    }).raised);
    EXPECT_TRUE(isNonNullObject(filter));
    EXPECT_EQ(callMethod(filter, apiName("clone", "")), kNullObjectAtom);
}

}  // namespace filter_classes_test
}  // namespace tolvane
