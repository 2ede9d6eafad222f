// SQLStatement's script object in a headless player: statements of
// synchronous and asynchronous connections with named and indexed
// parameters, typed result items of an item class, paging with a row limit
// and next, rows affected and the last inserted row id, the kept compiled
// form, cancellation, the parameter mismatch errors, the conversions of
// result values by declared type, and outside text bound as values.
#include "tests/storage/sql/script/SQLScriptFixture.h"

#include "storage/sql/SQLStatementExecution.h"
#include "storage/sql/SQLStatementObject.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/bytes/ByteArray.h"
#include "vm/values/bytes/ByteArrayClass.h"
#include "vm/values/bytes/ByteArrayObject.h"
#include "vm/values/dates/DateArithmetic.h"
#include "vm/values/dates/DateObject.h"

#include <chrono>
#include <cmath>
#include <string>

namespace tolvane {
namespace sql_script_test {

class SQLStatementScript : public SQLScriptFixture {
protected:
    static constexpr int32_t kSQLStatementClassId = 379;

    // What a statement's responder received.
    struct Outcome {
        std::vector<ScriptObject*> results;
        std::vector<ScriptObject*> errors;
    };

    SQLStatementObject* statement(SQLConnectionObject* c)
    {
        SQLStatementObject* made = nullptr;
        const Thrown thrown = runAsApplication([&] {
            made = static_cast<SQLStatementObject*>(
                toplevel->constructWithSignature(toplevel->resolveClassById(kSQLStatementClassId), ""));
        });
        EXPECT_FALSE(thrown.raised) << thrown.className << " " << thrown.message;
        if (!made)
            return nullptr;
        keep(made);
        made->set_sqlConnection(c);
        return made;
    }

    // A responder whose result and status functions keep what they receive.
    ScriptObject* catcher(Outcome* outcome)
    {
        auto* onResult = new SQLValueFunction::Behaviour([this, outcome](Atom value) {
            outcome->results.push_back(isNonNullObject(value) ? keep(atomToObject(value)) : nullptr);
        });
        auto* onStatus = new SQLValueFunction::Behaviour([this, outcome](Atom value) {
            outcome->errors.push_back(isNonNullObject(value) ? keep(atomToObject(value)) : nullptr);
        });
        m_behaviours.emplace_back(onResult);
        m_behaviours.emplace_back(onStatus);
        ScriptObject* object = keep(toplevel->objectClass->newScriptObjectInstance());
        toplevel->setPublicProperty(object, "result", SQLValueFunction::make(toplevel, onResult)->toAtom());
        toplevel->setPublicProperty(object, "status", SQLValueFunction::make(toplevel, onStatus)->toAtom());
        return object;
    }

    // A parameters object with the values under their keys.
    ScriptObject* params(std::initializer_list<std::pair<const char*, Atom>> values)
    {
        ScriptObject* object = keep(toplevel->objectClass->newScriptObjectInstance());
        for (const auto& [key, value] : values)
            object->setAtomProperty(core->internString(str(key))->toAtom(), value);
        return object;
    }

    // As the compiled execute calls the native: a changed text asks for the
    // statement to be compiled again.
    Thrown execute(SQLStatementObject* s, const std::string& sql, ScriptObject* parameters = nullptr,
                   int32_t prefetch = -1, ScriptObject* responder = nullptr)
    {
        std::string& last = m_lastText[s];
        const bool finalize = last != sql;
        last = sql;
        return call([&] {
            s->internalExecute(str(sql), parameters ? parameters->toAtom() : kNullObjectAtom, finalize, prefetch,
                               responder);
        });
    }
    Thrown next(SQLStatementObject* s, int32_t prefetch, ScriptObject* responder)
    {
        return call([&] { s->internalNext(prefetch, responder); });
    }

    // Pumps until the outcome holds count results and errors together.
    bool settleOutcome(const Outcome& outcome, size_t count, int seconds = 20)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (outcome.results.size() + outcome.errors.size() < count) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            player->asyncManager()->pump(20);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    Atom prop(ScriptObject* object, const char* name) { return toplevel->getPublicProperty(object, name); }
    double number(ScriptObject* object, const char* name) { return core->atomToNumber(prop(object, name)); }
    ArrayObject* rows(ScriptObject* result)
    {
        const Atom data = prop(result, "data");
        return isNonNullObject(data) ? static_cast<ArrayObject*>(atomToObject(data)) : nullptr;
    }
    ScriptObject* row(ScriptObject* result, uint32_t index)
    {
        ArrayObject* data = rows(result);
        if (!data)
            return nullptr;
        const Atom item = data->getUintProperty(index);
        return isNonNullObject(item) ? atomToObject(item) : nullptr;
    }
    // errorID detailID details
    std::string errorText(ScriptObject* error)
    {
        if (!error)
            return "null";
        return text(prop(error, "errorID")) + " " + text(prop(error, "detailID")) + " " + text(prop(error, "details"));
    }
    // The keys of an object as its enumeration visits them, joined by
    // commas, and quoted as a names error lists them.
    std::string enumerationOrder(ScriptObject* object)
    {
        std::string out;
        for (int32_t i = object->nextNameIndex(0); i > 0; i = object->nextNameIndex(i))
            out += (out.empty() ? "" : ",") + text(object->nextName(i));
        return out;
    }
    std::string quotedInEnumerationOrder(ScriptObject* object)
    {
        std::vector<std::string> keys;
        for (int32_t i = object->nextNameIndex(0); i > 0; i = object->nextNameIndex(i))
            keys.push_back(text(object->nextName(i)));
        std::string out;
        for (size_t i = 0; i < keys.size(); ++i)
            out += (i == 0 ? "'" : i + 1 < keys.size() ? ", '" : " and '") + keys[i] + "'";
        return out;
    }
    std::string detailArguments(ScriptObject* error)
    {
        const Atom arguments = prop(error, "detailArguments");
        if (!isNonNullObject(arguments))
            return "null";
        auto* array = static_cast<ArrayObject*>(atomToObject(arguments));
        std::string out;
        for (uint32_t i = 0; i < array->getLength(); ++i)
            out += (i ? "," : "") + text(array->getUintProperty(i));
        return out;
    }

    SQLConnectionObject* openedSynchronously(const char* name)
    {
        SQLConnectionObject* c = connection();
        if (!c)
            return nullptr;
        const Thrown opened = open(c, fileAtom(name));
        EXPECT_FALSE(opened.raised) << opened.message;
        return c;
    }
    SQLConnectionObject* openedAsynchronously(const char* name)
    {
        SQLConnectionObject* c = connection();
        if (!c)
            return nullptr;
        listen(c, {"open"});
        const Thrown opened = openAsync(c, fileAtom(name));
        EXPECT_FALSE(opened.raised) << opened.message;
        EXPECT_TRUE(settle(journal.size() + 1));
        journal.clear();
        return c;
    }

    std::vector<std::unique_ptr<SQLValueFunction::Behaviour>> m_behaviours;
    std::unordered_map<SQLStatementObject*, std::string> m_lastText;
};

TEST_F(SQLStatementScript, InsertUpdateDeleteAndSelectReportTheirCountsAndKeepQueriesCompiled)
{
    SQLConnectionObject* c = openedSynchronously("counts.db");
    ASSERT_NE(c, nullptr);
    SQLStatementObject* s = statement(c);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(c->statementCount(), 1u);
    Outcome out;
    ScriptObject* r = catcher(&out);

    ASSERT_FALSE(execute(s, "create table t(id integer primary key, v text)", nullptr, -1, r).raised);
    // A finished CREATE TABLE is compiled afresh each time.
    EXPECT_FALSE(s->get_prepared());
    ASSERT_FALSE(execute(s, "insert into t(v) values ('a'), ('b'), ('c')", nullptr, -1, r).raised);
    ASSERT_FALSE(execute(s, "update t set v = 'z' where id >= 2", nullptr, -1, r).raised);
    ASSERT_FALSE(execute(s, "delete from t where id = 1", nullptr, -1, r).raised);
    ASSERT_FALSE(execute(s, "select id, v from t order by id", nullptr, -1, r).raised);
    EXPECT_TRUE(s->get_prepared());
    ASSERT_EQ(out.errors.size(), 0u) << errorText(out.errors[0]);
    ASSERT_EQ(out.results.size(), 5u);
    const struct Row {
        const char* label;
        double rowsAffected;
        double lastInsertRowID;
        uint32_t rowCount;
    } expected[] = {
        {"create", 0, 0, 0}, {"insert", 3, 3, 0}, {"update", 2, 0, 0}, {"delete", 1, 0, 0}, {"select", 0, 0, 2},
    };
    for (size_t i = 0; i < 5; ++i) {
        ScriptObject* result = out.results[i];
        EXPECT_EQ(number(result, "rowsAffected"), expected[i].rowsAffected) << expected[i].label;
        EXPECT_EQ(number(result, "lastInsertRowID"), expected[i].lastInsertRowID) << expected[i].label;
        EXPECT_TRUE(prop(result, "complete") == kTrueAtom) << expected[i].label;
        ArrayObject* data = rows(result);
        EXPECT_EQ(data ? data->getLength() : 0u, expected[i].rowCount) << expected[i].label;
    }
    EXPECT_EQ(text(prop(row(out.results[4], 0), "id")), "2");
    EXPECT_EQ(text(prop(row(out.results[4], 1), "v")), "z");
    EXPECT_FALSE(s->isExecuting());
    // Cancel with nothing running finalizes the compiled form only.
    s->internalCancel();
    EXPECT_FALSE(s->get_prepared());
    EXPECT_FALSE(s->cancelRequested());
}

TEST_F(SQLStatementScript, WithoutAResponderTheResultIsQueuedAndAnnouncedAndErrorsAreThrown)
{
    SQLConnectionObject* c = openedSynchronously("events.db");
    ASSERT_NE(c, nullptr);
    SQLStatementObject* s = statement(c);
    ASSERT_NE(s, nullptr);
    SQLValueFunction* function = recorder();
    ASSERT_FALSE(call([&] { s->addEventListener(str("result"), function, false, 0, false); }).raised);
    ASSERT_FALSE(execute(s, "create table t(v)").raised);
    ASSERT_FALSE(execute(s, "insert into t values (1)").raised);
    EXPECT_EQ(journal, (std::vector<std::string>{"result", "result"}));
    // Two queued results: the newer first.
    EXPECT_EQ(s->queuedResults(), 2u);
    ScriptObject* newer = s->getResult();
    ASSERT_NE(newer, nullptr);
    EXPECT_EQ(number(newer, "rowsAffected"), 1);
    ScriptObject* older = s->getResult();
    ASSERT_NE(older, nullptr);
    EXPECT_EQ(number(older, "rowsAffected"), 0);
    EXPECT_EQ(s->getResult(), nullptr);

    const Thrown thrown = execute(s, "select * from missing");
    ASSERT_TRUE(thrown.raised);
    EXPECT_EQ(thrown.className, "SQLError");
    EXPECT_EQ(thrown.id, 3115);
    EXPECT_FALSE(s->isExecuting());
    EXPECT_FALSE(s->get_prepared());
}

TEST_F(SQLStatementScript, ParametersAreMatchedByNameWithTheirPrefixOrByIndexFromZero)
{
    SQLConnectionObject* c = openedSynchronously("params.db");
    ASSERT_NE(c, nullptr);
    SQLStatementObject* s = statement(c);
    ASSERT_NE(s, nullptr);
    ASSERT_FALSE(execute(s, "create table t(a, b)").raised);
    s->getResult();
    auto num = [&](double v) { return core->doubleToAtom(v); };
    // Values are visited in the object's enumeration order.
    ScriptObject* twoStrangers = params({{":x", num(1)}, {":y", num(2)}});
    const struct Row {
        const char* label;
        const char* sql;
        std::function<ScriptObject*()> parameters;
        // "" when it succeeds, else errorID detailID details
        std::string error;
        std::string arguments;
    } cases[] = {
        {"named with a colon", "insert into t values (:a, :b)",
         [&] { return params({{":a", num(1)}, {":b", num(2)}}); }, "", ""},
        {"named with an at sign", "insert into t values (@a, @b)",
         [&] { return params({{"@a", num(1)}, {"@b", num(2)}}); }, "", ""},
        {"indexed from 0", "insert into t values (?, ?)", [&] { return params({{"0", num(1)}, {"1", num(2)}}); },
         "", ""},
        {"no parameters and an empty object", "insert into t values (1, 2)", [&] { return params({}); }, "", ""},
        {"one value missing", "insert into t values (:a, :b)", [&] { return params({{":a", num(1)}}); },
         "3115 1004 Mismatch in parameter count. Found 2 in SQL specified and 1 value(s) set in parameters "
         "property.\nExpecting values for ':a' and ':b'",
         "2,1,:a,:b"},
        {"no values at all", "insert into t values (:a, ?)", [&] { return nullptr; },
         "3115 1004 Mismatch in parameter count. Found 2 in SQL specified and 0 value(s) set in parameters "
         "property.\nExpecting values for ':a'",
         "2,0,:a"},
        {"a colon name for an at sign parameter", "insert into t values (@a, @b)",
         [&] { return params({{":a", num(1)}, {"@b", num(2)}}); },
         "3115 1003 ':a' parameter name(s) found in parameters property but not in the SQL specified.", ":a"},
        {"two names the text lacks", "insert into t values (:a, :b)",
         [&] { return params({{":x", num(1)}, {":y", num(2)}}); },
         "3115 1003 " + quotedInEnumerationOrder(twoStrangers) +
             " parameter name(s) found in parameters property but not in the SQL specified.",
         enumerationOrder(twoStrangers)},
        {"one indexed value without parameters", "insert into t values (1, 2)",
         [&] { return params({{"0", num(1)}}); }, "3137 2090 variable number must be between ?0 and ?-1", "-1"},
    };
    for (const Row& row : cases) {
        Outcome out;
        ASSERT_FALSE(execute(s, row.sql, row.parameters(), -1, catcher(&out)).raised) << row.label;
        ASSERT_EQ(out.results.size() + out.errors.size(), 1u) << row.label;
        if (row.error.empty()) {
            EXPECT_TRUE(out.errors.empty()) << row.label << ": " << errorText(out.errors[0]);
            if (!out.results.empty())
                EXPECT_EQ(number(out.results[0], "rowsAffected"), 1) << row.label;
        } else {
            ASSERT_EQ(out.errors.size(), 1u) << row.label;
            EXPECT_EQ(errorText(out.errors[0]), row.error) << row.label;
            EXPECT_EQ(detailArguments(out.errors[0]), row.arguments) << row.label;
            EXPECT_EQ(text(prop(out.errors[0], "operation")), "execute") << row.label;
        }
    }
    // Each successful case stored exactly one row 1, 2.
    EXPECT_EQ(firstText(c, "select count(*) from t where a = 1 and b = 2"), "4");
    EXPECT_EQ(firstText(c, "select count(*) from t"), "4");
}

TEST_F(SQLStatementScript, ValuesBindByTheirTypeAndOutsideTextNeverBecomesSQL)
{
    SQLConnectionObject* c = openedSynchronously("types.db");
    ASSERT_NE(c, nullptr);
    SQLStatementObject* s = statement(c);
    ASSERT_NE(s, nullptr);
    ASSERT_FALSE(execute(s, "create table t(k text, v)").raised);
    s->getResult();
    const std::string hostile = "x'); drop table t; --";
    ScriptObject* plain = params({{"n", core->doubleToAtom(5)}});
    const struct Row {
        const char* key;
        Atom value;
        const char* type;
        const char* stored;
    } cases[] = {
        {"seven", core->doubleToAtom(7), "integer", "7"},
        {"fraction", core->doubleToAtom(7.25), "real", "7.25"},
        {"beyond 32 bits", core->doubleToAtom(4294967295.0), "real", "4294967295.0"},
        {"true", kTrueAtom, "integer", "1"},
        {"null", kNullObjectAtom, "null", ""},
        {"undefined", kUndefinedAtom, "null", ""},
        {"hostile text", str(hostile)->toAtom(), "text", hostile.c_str()},
        {"object", plain->toAtom(), "blob", nullptr},
    };
    for (const Row& row : cases) {
        Outcome out;
        ScriptObject* p = params({{":k", str(row.key)->toAtom()}, {":v", row.value}});
        ASSERT_FALSE(execute(s, "insert into t values (:k, :v)", p, -1, catcher(&out)).raised) << row.key;
        ASSERT_EQ(out.errors.size(), 0u) << row.key << " " << errorText(out.errors[0]);
        EXPECT_EQ(firstText(c, (std::string("select typeof(v) from t where k = '") + row.key + "'").c_str()),
                  row.type)
            << row.key;
        if (row.stored)
            EXPECT_EQ(firstText(c, (std::string("select v from t where k = '") + row.key + "'").c_str()), row.stored)
                << row.key;
    }
    EXPECT_EQ(firstText(c, "select count(*) from t"), "8");
    // The object comes back as an object with its property.
    Outcome out;
    ASSERT_FALSE(execute(s, "select v from t where k = 'object'", nullptr, -1, catcher(&out)).raised);
    ASSERT_EQ(out.results.size(), 1u);
    const Atom back = prop(row(out.results[0], 0), "v");
    ASSERT_TRUE(isNonNullObject(back));
    EXPECT_EQ(text(prop(atomToObject(back), "n")), "5");
}

TEST_F(SQLStatementScript, ResultValuesAreConvertedByTheirColumnsDeclaredType)
{
    // Asynchronous: the rows are converted by the player's message pump, as
    // script of no running method (XML then uses the public namespace).
    SQLConnectionObject* c = openedAsynchronously("convert.db");
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->connectionDatabase()->exec("create table t(k text, d date, b boolean, n numeric, x xml, s text, "
                                            "i integer);"
                                            "insert into t(k, d) values ('noon', 2451545.0);"
                                            "insert into t(k, b) values ('zero', 0), ('two', 2), ('false', 'false');"
                                            "insert into t(k, n) values ('abc', 'abc'), ('twelve', ' 12 ');"
                                            "insert into t(k, x) values ('bad xml', '<a><b></a>'), "
                                            "('good xml', '<a>1</a>');"
                                            "insert into t(k, s) values ('three', 3);"
                                            "insert into t(k, i) values ('big', 9007199254740993);"),
              kSQLOk);
    SQLStatementObject* s = statement(c);
    ASSERT_NE(s, nullptr);
    auto value = [&](const char* key, const char* column) {
        Outcome out;
        EXPECT_FALSE(execute(s, std::string("select ") + column + " from t where k = '" + key + "'", nullptr, -1,
                             catcher(&out))
                         .raised);
        EXPECT_TRUE(settleOutcome(out, 1)) << key;
        EXPECT_EQ(out.results.size(), 1u) << key;
        ScriptObject* item = out.results.empty() ? nullptr : row(out.results[0], 0);
        return item ? prop(item, column) : kUndefinedAtom;
    };
    // Noon of 1 January 2000 in local time.
    const Atom noon = value("noon", "d");
    ASSERT_TRUE(isNonNullObject(noon));
    auto* date = dynamic_cast<DateObject*>(atomToObject(noon));
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->getFullYear(), 2000);
    EXPECT_EQ(date->getMonth(), 0);
    EXPECT_EQ(date->getDate(), 1);
    EXPECT_EQ(date->getHours(), 12);
    EXPECT_EQ(date->getMinutes(), 0);
    EXPECT_TRUE(value("zero", "b") == kFalseAtom);
    EXPECT_TRUE(value("two", "b") == kTrueAtom);
    EXPECT_TRUE(value("false", "b") == kTrueAtom);
    EXPECT_EQ(text(value("abc", "n")), "abc");
    EXPECT_TRUE(isStringAtom(value("abc", "n")));
    const Atom twelve = value("twelve", "n");
    EXPECT_FALSE(isStringAtom(twelve));
    EXPECT_EQ(core->atomToNumber(twelve), 12);
    const Atom bad = value("bad xml", "x");
    EXPECT_TRUE(isStringAtom(bad));
    EXPECT_EQ(text(bad), "<a><b></a>");
    EXPECT_FALSE(isStringAtom(value("good xml", "x")));
    EXPECT_TRUE(atomIsNull(value("noon", "b")));
    const Atom three = value("three", "s");
    EXPECT_TRUE(isStringAtom(three));
    EXPECT_EQ(text(three), "3");
    EXPECT_EQ(core->atomToNumber(value("big", "i")), 9007199254740992.0);
}

TEST_F(SQLStatementScript, AsynchronousPagesArriveInOrderUntilTheLastEndsTheResult)
{
    SQLConnectionObject* c = openedAsynchronously("pages.db");
    ASSERT_NE(c, nullptr);
    SQLStatementObject* s = statement(c);
    ASSERT_NE(s, nullptr);
    Outcome out;
    ScriptObject* r = catcher(&out);
    ASSERT_FALSE(execute(s, "create table t(id integer primary key, v text)", nullptr, -1, r).raised);
    ASSERT_TRUE(settleOutcome(out, 1));
    // 25 rows, each big enough that the whole result spans several batches.
    const std::string filler(3000, 'f');
    for (int i = 1; i <= 25; ++i) {
        ScriptObject* p = params({{":v", str(std::to_string(i) + filler)->toAtom()}});
        ASSERT_FALSE(execute(s, "insert into t(v) values (:v)", p, -1, r).raised);
    }
    ASSERT_TRUE(settleOutcome(out, 26));
    ASSERT_EQ(out.errors.size(), 0u) << errorText(out.errors[0]);
    EXPECT_EQ(number(out.results.back(), "lastInsertRowID"), 25);
    out.results.clear();

    ASSERT_FALSE(execute(s, "select id, v from t order by id", nullptr, 10, r).raised);
    EXPECT_TRUE(s->isExecuting());
    ASSERT_TRUE(settleOutcome(out, 1));
    EXPECT_TRUE(s->isExecuting());
    ASSERT_FALSE(next(s, 10, r).raised);
    ASSERT_TRUE(settleOutcome(out, 2));
    EXPECT_TRUE(s->isExecuting());
    ASSERT_FALSE(next(s, 10, r).raised);
    ASSERT_TRUE(settleOutcome(out, 3));
    EXPECT_FALSE(s->isExecuting());
    ASSERT_EQ(out.errors.size(), 0u) << errorText(out.errors[0]);
    const uint32_t sizes[] = {10, 10, 5};
    const bool complete[] = {false, false, true};
    int expectedId = 1;
    for (size_t page = 0; page < 3; ++page) {
        ArrayObject* data = rows(out.results[page]);
        ASSERT_NE(data, nullptr);
        ASSERT_EQ(data->getLength(), sizes[page]) << page;
        EXPECT_EQ(prop(out.results[page], "complete") == kTrueAtom, complete[page]) << page;
        for (uint32_t i = 0; i < data->getLength(); ++i, ++expectedId) {
            ScriptObject* item = atomToObject(data->getUintProperty(i));
            EXPECT_EQ(text(prop(item, "id")), std::to_string(expectedId));
            EXPECT_EQ(text(prop(item, "v")), std::to_string(expectedId) + filler);
        }
    }
}

TEST_F(SQLStatementScript, AMegabyteValueAndAMegabyteStatementStayInsideTheirTimeBound)
{
    SQLConnectionObject* c = openedSynchronously("large.db");
    ASSERT_NE(c, nullptr);
    SQLStatementObject* s = statement(c);
    ASSERT_NE(s, nullptr);
    ASSERT_FALSE(execute(s, "create table t(v)").raised);
    const auto started = std::chrono::steady_clock::now();
    std::string big(1 << 20, 'q');
    big[12345] = '\'';
    Outcome out;
    ASSERT_FALSE(execute(s, "insert into t values (:v)", params({{":v", str(big)->toAtom()}}), -1, catcher(&out))
                     .raised);
    // A megabyte statement of nested parentheses: an error or a result,
    // never a crash.
    std::string nested = "select " + std::string(500000, '(') + "1" + std::string(500000, ')');
    ASSERT_FALSE(execute(s, nested, nullptr, -1, catcher(&out)).raised);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_LT(seconds, 10.0);
    ASSERT_EQ(out.results.size() + out.errors.size(), 2u);
    ASSERT_GE(out.results.size(), 1u);
    EXPECT_EQ(firstText(c, "select length(v) from t"), std::to_string(1 << 20));
    EXPECT_EQ(out.errors.size(), 1u);
}

}  // namespace sql_script_test
}  // namespace tolvane
