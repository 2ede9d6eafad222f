// Real use of Array and Vector through the block's public entry points, as
// content reaches them: 10,000 records in an Array, sortOn two fields (the
// first numeric), their numbers converted to a Vector.<Number> by calling
// the class, a splice and a join; the text is compared with one computed
// here from the same data.
#include "tests/library/core/TextClassesTest.h"

#include "library/core/CoreBodies.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

namespace tolvane {
namespace {

namespace B = aot::builtin;

class CollectionsRealUse : public TextClassesTest {};

TEST_F(CollectionsRealUse, SortOnTwoFieldsThenVectorSpliceAndJoin)
{
    constexpr int kCount = 10000;
    struct Record {
        int group;
        std::string name;
        double value;
    };
    std::vector<Record> records;
    const Atom array = construct(global("Array"));
    for (int i = 0; i < kCount; ++i) {
        Record r{i % 13, std::to_string((i * 7919) % 10007), i * 0.25};
        const Atom o = construct(toplevel->objectClass->toAtom());
        set(o, "group", integerToAtom(r.group));
        set(o, "name", str(r.name));
        set(o, "value", number(r.value));
        callMethod(array, as3("push"), {o});
        records.push_back(r);
    }
    ASSERT_EQ(numberOf(get(array, "length")), kCount);

    // Groups numerically, names as strings (code-unit order).
    const Atom names = construct(global("Array"), {str("group"), str("name")});
    const Atom options = construct(global("Array"), {integerToAtom(16), integerToAtom(0)});
    EXPECT_EQ(callMethod(array, as3("sortOn"), {names, options}), array);
    std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
        return a.group != b.group ? a.group < b.group : a.name < b.name;
    });

    const Atom values = construct(global("Array"));
    for (uint32_t i = 0; i < kCount; ++i)
        callMethod(values, as3("push"), {get(atomToObject(array)->getUintProperty(i), "value")});
    Atom argv[] = {kNullObjectAtom, values};
    const Atom numbers = builtinClass(B::Vector_double::kClassIndex)->call(1, argv);
    ASSERT_EQ(numberOf(get(numbers, "length")), kCount);

    const Atom removed = callMethod(numbers, as3("splice"), {integerToAtom(10), integerToAtom(kCount - 20)});
    EXPECT_EQ(numberOf(get(removed, "length")), kCount - 20);
    EXPECT_EQ(numberOf(get(numbers, "length")), 20);

    std::string expected;
    auto append = [&](double value) {
        char buffer[32];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        expected += expected.empty() ? "" : ";";
        expected.append(buffer, result.ptr);
    };
    for (int i = 0; i < 10; ++i)
        append(records[i].value);
    for (int i = kCount - 10; i < kCount; ++i)
        append(records[i].value);
    EXPECT_EQ(text(callMethod(numbers, as3("join"), {str(";")})), expected);
}

}  // namespace
}  // namespace tolvane
