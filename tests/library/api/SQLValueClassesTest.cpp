// The SQL value classes as content builds them: SQLResult's defaults and
// its rows-affected count taken modulo 2^32, the arrays of results and
// schemas kept by reference with a new empty array of its own for each
// null, the schema classes' chain, and the enumerations' constructors.
#include "tests/library/api/SQLClassesFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tolvane {
namespace sql_value_classes_test {

// Value objects are built by class name with the constructor arguments that content would pass,
// then read back through their getters. make does the building and records an unexpected error as
// a test failure, while get and getText do the reading, the latter as text. Arrays are compared as
// atoms, which compares identity, so these checks tell a stored array from a copy of it. Nothing
// here opens a database: the classes hold what they are given.
class SQLValueClassesTest : public SQLClassesFixture {
protected:
    // The error is only an EXPECT, so a failed construction still returns to the caller, which
    // asserts on the pointer before it reads from it.
    ScriptObject* make(const char* className, std::initializer_list<Atom> args = {})
    {
        ScriptObject* made = newNamedAs(applicationCode, std::string("zinth.data.") + className, args);
        EXPECT_FALSE(lastError.raised) << errorOf(lastError);
        return made;
    }
    ArrayObject* newArray() { return keep(static_cast<ArrayClass*>(toplevel->arrayClass.value())->newArray(0)); }
    bool isA(ScriptObject* object, const char* className)
    {
        // instanceOf follows inheritance, so a base class answers true as well. An unknown class
        // name gives false instead of a null dereference.
        ClassClosure* cls = classNamed(std::string("zinth.data.") + className);
        return cls && toplevel->instanceOf(object->toAtom(), cls->toAtom()) == kTrueAtom;
    }
    static uint32_t lengthOf(Atom array)
    {
        // A null answers 9999 so that it cannot pass for an empty array in a comparison with 0.
        // The cast is unchecked: pass an array or null, no other object.
        return isNonNullObject(array) ? static_cast<ArrayObject*>(atomToObject(array))->getLength() : 9999;
    }
};

TEST_F(SQLValueClassesTest, AResultWithoutArgumentsHasNoRowsAndIsComplete)
{
    ScriptObject* result = make("SQLResult");
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(atomIsNull(get(result, "data")));
    EXPECT_EQ(getText(result, "rowsAffected"), "0");
    EXPECT_EQ(get(result, "complete"), kTrueAtom);
    EXPECT_EQ(getText(result, "lastInsertRowID"), "0");
}

TEST_F(SQLValueClassesTest, RowsAffectedIsTakenModuloTwoToThe32)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // The fraction is dropped toward zero first, then the rest is taken modulo 2^32: -2.9 becomes
    // -2 and then 4294967296 - 2 = 4294967294, while 4294967297 is 2^32 + 1 and leaves 1. NaN and
    // both infinities give 0.
    const struct Row {
        double given;
        const char* reported;
    } rows[] = {{-1, "4294967295"}, {2.9, "2"},          {-2.9, "4294967294"}, {4294967297.0, "1"},
                {nan, "0"},         {infinity, "0"},     {-infinity, "0"},     {7, "7"}};
    for (const Row& row : rows) {
        ArrayObject* data = newArray();
        // False and 12.5 differ from the defaults true and 0, so a constructor that ignored its
        // arguments would be noticed. The fraction also shows that the row id does not go through
        // the integer conversion.
        ScriptObject* result =
            make("SQLResult", {data->toAtom(), num(row.given), kFalseAtom, num(12.5)});
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(getText(result, "rowsAffected"), row.reported) << row.given;
        EXPECT_EQ(get(result, "data"), data->toAtom()) << "the stored array itself";
        EXPECT_EQ(get(result, "complete"), kFalseAtom);
        EXPECT_EQ(getText(result, "lastInsertRowID"), "12.5") << "the row id is kept unchanged";
    }
}

TEST_F(SQLValueClassesTest, ASchemaResultHasFourArraysOfItsOwnForNulls)
{
    // The names stand in the order of the constructor's arguments; the last loop pairs given[i]
    // with names[i] and depends on it.
    const char* names[] = {"tables", "views", "indices", "triggers"};
    ScriptObject* empty = make("SQLSchemaResult",
                               {kNullObjectAtom, kNullObjectAtom, kNullObjectAtom, kNullObjectAtom});
    ASSERT_NE(empty, nullptr);
    std::vector<Atom> arrays;
    for (const char* name : names) {
        const Atom array = get(empty, name);
        EXPECT_EQ(lengthOf(array), 0u) << name;
        // Each array is compared with all the earlier ones, six pairs in total.
        for (Atom other : arrays)
            EXPECT_NE(array, other) << name << " shares its array";
        arrays.push_back(array);
    }
    // Without this check the inequalities above would prove little: a getter that made a new empty
    // array on each read would pass them too.
    EXPECT_EQ(get(empty, "tables"), arrays[0]) << "the getter answers the stored array each time";

    // Four separate arrays, so that two swapped arguments would show up as a wrong identity.
    ArrayObject* given[] = {newArray(), newArray(), newArray(), newArray()};
    ScriptObject* kept = make("SQLSchemaResult",
                              {given[0]->toAtom(), given[1]->toAtom(), given[2]->toAtom(), given[3]->toAtom()});
    ASSERT_NE(kept, nullptr);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(get(kept, names[i]), given[i]->toAtom()) << names[i];
}

TEST_F(SQLValueClassesTest, SchemaRecordsKeepTheirTextsAndAViewIsATable)
{
    // The arguments are database, name, sql and table, in that order. The sql text is kept as
    // given and not parsed, as the unfinished trigger text below shows.
    ScriptObject* index =
        make("SQLIndexSchema", {text("main"), text("i1"), text("create index i1 on t(a)"), text("t")});
    ScriptObject* trigger =
        make("SQLTriggerSchema", {text("aux"), text("g"), text("create trigger g ..."), text("u")});
    ASSERT_NE(index, nullptr);
    ASSERT_NE(trigger, nullptr);
    // Joined into one string, so a failure prints all four fields together and a swap is easy to
    // see.
    EXPECT_EQ(getText(index, "database") + "|" + getText(index, "name") + "|" + getText(index, "sql") + "|" +
                  getText(index, "table"),
              "main|i1|create index i1 on t(a)|t");
    EXPECT_EQ(getText(trigger, "table"), "u");
    EXPECT_TRUE(isA(index, "SQLSchema"));

    ArrayObject* columns = newArray();
    ScriptObject* table = make("SQLTableSchema", {text("main"), text("t"), text("create table t(a)"),
                                                             columns->toAtom()});
    // The view goes through the same four arguments as a table; the null in place of the columns
    // is replaced by an empty array, so readers of columns need no null check.
    ScriptObject* view =
        make("SQLViewSchema", {text("main"), text("v"), text("create view v as select 1"), kNullObjectAtom});
    ASSERT_NE(table, nullptr);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(get(table, "columns"), columns->toAtom());
    EXPECT_EQ(lengthOf(get(view, "columns")), 0u);
    EXPECT_TRUE(isA(view, "SQLTableSchema"));
    EXPECT_TRUE(isA(view, "SQLSchema"));
    EXPECT_EQ(getText(view, "sql"), "create view v as select 1");
    // A second view built from a null tells a new array per object from one empty array shared by
    // the class.
    ScriptObject* otherView =
        make("SQLViewSchema", {text("main"), text("w"), text("x"), kNullObjectAtom});
    ASSERT_NE(otherView, nullptr);
    EXPECT_NE(get(view, "columns"), get(otherView, "columns")) << "each null becomes an array of its own";
}

TEST_F(SQLValueClassesTest, AColumnSchemaKeepsItsSixValues)
{
    // allowNull is false between two true values, so a shift by one position among the flags
    // changes the printed text.
    ScriptObject* column = make("SQLColumnSchema",
                                {text("id"), kTrueAtom, kFalseAtom, kTrueAtom, text("INTEGER"), text("noCase")});
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(getText(column, "name") + " " + getText(column, "primaryKey") + " " + getText(column, "allowNull") +
                  " " + getText(column, "autoIncrement") + " " + getText(column, "dataType") + " " +
                  getText(column, "defaultCollationType"),
              "id true false true INTEGER noCase");
}

TEST_F(SQLValueClassesTest, TheEnumerationsAreConstructibleAndHoldTheirTexts)
{
    // The value cannot be derived from the constant's name by lowering its case: NO_CASE holds
    // "noCase".
    const struct Row {
        const char* className;
        const char* constant;
        const char* value;
    } rows[] = {{"SQLMode", "CREATE", "create"},
                {"SQLMode", "READ", "read"},
                {"SQLColumnNameStyle", "DEFAULT", "default"},
                {"SQLColumnNameStyle", "LONG", "long"},
                {"SQLTransactionLockType", "DEFERRED", "deferred"},
                {"SQLTransactionLockType", "EXCLUSIVE", "exclusive"},
                {"SQLCollationType", "BINARY", "binary"},
                {"SQLCollationType", "NO_CASE", "noCase"}};
    for (const Row& row : rows) {
        EXPECT_NE(make(row.className), nullptr) << row.constant;
        // The constants are read from the class object, not from the instance made above, which
        // only shows that the constructor accepts a call without arguments.
        EXPECT_EQ(getText(classNamed(std::string("zinth.data.") + row.className), row.constant), row.value);
    }
}

}  // namespace sql_value_classes_test
}  // namespace tolvane
