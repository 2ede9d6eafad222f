// The qualified-name natives of the core block's package, reached by name
// and called as content calls them, over the started core's own classes.
#include "tests/library/core/StartedCore.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvane {
namespace {

using DescribeTypeNatives = StartedCore;

TEST_F(DescribeTypeNatives, QualifiedNamesOfValuesAndTheirSuperclasses)
{
    const Atom className = global("getQualifiedClassName", "tolvane");
    const Atom superclassName = global("getQualifiedSuperclassName", "tolvane");
    ASSERT_TRUE(isObjectAtom(className) && !atomIsNull(className));
    ASSERT_TRUE(isObjectAtom(superclassName) && !atomIsNull(superclassName));
    struct Case {
        Atom value;
        const char* name;
        const char* superclass;  // "null" for none
    };
    const Case cases[] = {
        {integerToAtom(5), "int", "Object"},
        {number(0.5), "Number", "Object"},
        {str("s"), "String", "Object"},
        {kUndefinedAtom, "void", "null"},
        {kNullObjectAtom, "null", "null"},
        {global("Object"), "Object", "null"},
        {global("TypeError"), "TypeError", "Error"},
        {global("Vector", "__AS3__.vec"), "__AS3__.vec::Vector", "Object"},
        {construct(global("RangeError")), "RangeError", "Error"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text(call(className, kUndefinedAtom, {c.value})), c.name);
        EXPECT_EQ(text(call(superclassName, kUndefinedAtom, {c.value})), c.superclass) << c.name;
    }
}

}  // namespace
}  // namespace tolvane
