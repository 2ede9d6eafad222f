// SQLStatement's script object in a headless player: statements of
// synchronous and asynchronous connections with named and indexed
// parameters, typed result items of an item class, paging with a row limit
// and next, rows affected and the last inserted row id, the kept compiled
// form, cancellation, the parameter mismatch errors, the conversions of
// result values by declared type, and outside text bound as values.
#include "tests/storage/sql/script/SQLStatementFixture.h"
#include "tests/storage/sql/script/StatementBatchGate.h"

#include "storage/sql/SQLStatementExecution.h"
#include "storage/sql/SQLSchemaLoading.h"
#include "storage/sql/SQLStatementObject.h"
#include "storage/sql/engine/SQLDates.h"
#include "api.ids.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "tests/support/vmcore/CatchRaise.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/bytes/ByteArray.h"
#include "vm/values/bytes/ByteArrayClass.h"
#include "vm/values/bytes/ByteArrayObject.h"
#include "vm/values/dates/DateArithmetic.h"
#include "vm/values/dates/DateObject.h"
#include "vm/values/tables/AtomHashtable.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <strings.h>
#include <tuple>

namespace tolvane {
namespace sql_script_test {

using SQLStatementScript = SQLStatementFixture;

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

// Queued results come back newest first with their own values, whether they
// carry rows or not, also when results of both kinds alternate and when
// they are taken between executions; a listener of "result" takes the one
// just queued.
TEST_F(SQLStatementScript, QueuedResultsWithAndWithoutRowsComeBackNewestFirstWithTheirOwnValues)
{
    SQLConnectionObject* c = openedSynchronously("queue.db");
    ASSERT_NE(c, nullptr);
    SQLStatementObject* s = statement(c);
    SQLStatementObject* other = statement(c);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(other, nullptr);
    struct Expected {
        const char* label;
        double rowsAffected;
        double lastInsertRowID;
        int rowCount;  // -1: no data
    };
    const auto taken = [&](ScriptObject* result) { return result ? hold(result) : nullptr; };
    const auto check = [&](ScriptObject* result, const Expected& expected) {
        SCOPED_TRACE(expected.label);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(number(result, "rowsAffected"), expected.rowsAffected);
        EXPECT_EQ(number(result, "lastInsertRowID"), expected.lastInsertRowID);
        EXPECT_TRUE(prop(result, "complete") == kTrueAtom);
        ArrayObject* data = rows(result);
        EXPECT_EQ(data ? int(data->getLength()) : -1, expected.rowCount);
    };
    const std::vector<std::pair<std::string, Expected>> steps = {
        {"create table t(id integer primary key, v)", {"create", 0, 0, -1}},
        {"insert into t(v) values (10)", {"first insert", 1, 1, -1}},
        {"select v from t", {"select of one row", 0, 0, 1}},
        {"insert into t(v) values (20), (30)", {"second insert", 2, 3, -1}},
        {"select v from t order by id", {"select of three rows", 0, 0, 3}},
        {"update t set v = 7 where id > 0", {"update", 3, 0, -1}},
        {"select v from t where v > 100", {"select of no row", 0, 0, -1}},
    };
    for (const auto& [sql, expected] : steps) {
        ASSERT_FALSE(execute(s, sql).raised) << sql;
        // Another statement's results stay its own.
        ASSERT_FALSE(execute(other, "select 1 as n").raised);
    }
    EXPECT_EQ(s->queuedResults(), uint32_t(steps.size()));
    for (size_t i = steps.size(); i-- > 0;)
        check(taken(s->getResult()), steps[i].second);
    EXPECT_EQ(s->getResult(), nullptr);
    EXPECT_EQ(s->queuedResults(), 0u);
    EXPECT_EQ(other->queuedResults(), uint32_t(steps.size()));

    // Taken between executions: the queue never holds more than one.
    ASSERT_FALSE(execute(s, "delete from t where id = 1").raised);
    check(taken(s->getResult()), {"delete", 1, 0, -1});
    ASSERT_FALSE(execute(s, "select v from t").raised);
    check(taken(s->getResult()), {"select after the delete", 0, 0, 2});
    EXPECT_EQ(s->getResult(), nullptr);

    // A listener takes each result as it is announced.
    std::vector<ScriptObject*> announced;
    SQLValueFunction::Behaviour taking([&](Atom) { announced.push_back(taken(s->getResult())); });
    ASSERT_FALSE(call([&] {
                     s->addEventListener(str("result"), SQLValueFunction::make(toplevel, &taking), false, 0, false);
                 }).raised);
    ASSERT_FALSE(execute(s, "insert into t(v) values (40)").raised);
    ASSERT_FALSE(execute(s, "select v from t").raised);
    ASSERT_EQ(announced.size(), 2u);
    check(announced[0], {"insert taken by the listener", 1, 4, -1});
    check(announced[1], {"select taken by the listener", 0, 0, 3});
    EXPECT_EQ(s->queuedResults(), 0u);
}

// A data change counts its rows however its expressions read columns or
// call functions before the change itself (the engine reports those reads
// first), and stays compiled for the next execution.
TEST_F(SQLStatementScript, DataChangesCountTheirRowsWhateverTheirExpressionsReadFirst)
{
    SQLConnectionObject* c = nullptr;
    SQLStatementObject* s =
        statementWithTable("kinds.db", "create table t(id integer primary key, v integer)", &c);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(c->connectionDatabase()->exec("insert into t(v) values (1), (2), (3), (4)"), kSQLOk);
    const struct Case {
        const char* sql;
        double rowsAffected;
        double lastInsertRowID;
    } cases[] = {
        {"update t set v = v + 1", 4, 0},
        {"update t set v = v + 1", 4, 0},
        {"update t set v = abs(v) where v > 3", 3, 0},
        {"update t set v = random() % 10 + 100 where id <= 2", 2, 0},
        {"update t set v = (select max(v) from t) + id where id = 4", 1, 0},
        {"insert into t(v) select v from t where id <= 2", 2, 6},
        {"insert into t(v) values (abs(-9))", 1, 7},
        {"delete from t where v = abs(v) and id > 5", 2, 0},
        {"select v from t where v > (select min(v) from t)", 0, 0},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.sql);
        Outcome out;
        ASSERT_FALSE(execute(s, row.sql, nullptr, -1, catcher(&out)).raised);
        ASSERT_EQ(out.errors.size(), 0u) << errorText(out.errors[0]);
        ASSERT_EQ(out.results.size(), 1u);
        EXPECT_EQ(number(out.results[0], "rowsAffected"), row.rowsAffected);
        EXPECT_EQ(number(out.results[0], "lastInsertRowID"), row.lastInsertRowID);
        EXPECT_TRUE(s->get_prepared());
    }
}

TEST_F(SQLStatementScript, ParametersAreMatchedByNameWithTheirPrefixOrByIndexFromZero)
{
    SQLConnectionObject* c = nullptr;
    SQLStatementObject* s = statementWithTable("params.db", "create table t(a, b)", &c);
    ASSERT_NE(s, nullptr);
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
        // Named and indexed values together: each binds its own parameter.
        {"a name and an index for two parameters", "insert into t values (:a, ?)",
         [&] { return params({{":a", num(1)}, {"1", num(2)}}); }, "", ""},
        {"an index for the parameter the names leave", "insert into t values (:a, :b)",
         [&] { return params({{":b", num(2)}, {"0", num(1)}}); }, "", ""},
        // One parameter by name and by index would leave the other unbound
        // (NULL): the values cover fewer parameters than the text has.
        {"one parameter by name and by index", "insert into t values (:a, :b)",
         [&] { return params({{":a", num(1)}, {"0", num(1)}}); },
         "3115 1004 Mismatch in parameter count. Found 2 in SQL specified and 2 value(s) set in parameters "
         "property.\nExpecting values for ':a' and ':b'",
         "2,2,:a,:b"},
    };
    for (const Row& row : cases) {
        Outcome out;
        ASSERT_FALSE(execute(s, row.sql, row.parameters(), -1, catcher(&out)).raised) << row.label;
        ASSERT_EQ(out.results.size() + out.errors.size(), 1u) << row.label;
        if (row.error.empty()) {
            EXPECT_TRUE(out.errors.empty()) << row.label << ": " << errorText(out.errors[0]);
            if (!out.results.empty()) {
                EXPECT_EQ(number(out.results[0], "rowsAffected"), 1) << row.label;
            }
        } else {
            ASSERT_EQ(out.errors.size(), 1u) << row.label;
            EXPECT_EQ(errorText(out.errors[0]), row.error) << row.label;
            EXPECT_EQ(detailArguments(out.errors[0]), row.arguments) << row.label;
            EXPECT_EQ(text(prop(out.errors[0], "operation")), "execute") << row.label;
        }
    }
    // Each successful case stored exactly one row 1, 2.
    EXPECT_EQ(firstText(c, "select count(*) from t where a = 1 and b = 2"), "6");
    EXPECT_EQ(firstText(c, "select count(*) from t"), "6");
}

// A statement keeps the texts of the keys it was given and the names of its
// compiled parameters between executions: every execution must still match
// its own parameters object, whatever the last one held.
TEST_F(SQLStatementScript, ExecutionsAgainMatchTheirOwnKeysWhateverTheLastOnesWere)
{
    SQLConnectionObject* c = nullptr;
    SQLStatementObject* s = statementWithTable("keys.db", "create table t(a, b)", &c);
    ASSERT_NE(s, nullptr);
    auto num = [&](double v) { return core->doubleToAtom(v); };
    const std::string insert = "insert into t values (:a, :b)";
    const struct Row {
        const char* label;
        std::function<ScriptObject*()> parameters;
        // 0 when it stores the row (a, b).
        int errorDetail;
        double a, b;
    } cases[] = {
        {"both names", [&] { return params({{":a", num(1)}, {":b", num(2)}}); }, 0, 1, 2},
        {"both names made the other way round", [&] { return params({{":b", num(4)}, {":a", num(3)}}); }, 0, 3, 4},
        {"one name", [&] { return params({{":a", num(5)}}); }, 1004, 0, 0},
        {"a name the text lacks", [&] { return params({{":a", num(6)}, {":c", num(7)}}); }, 1003, 0, 0},
        {"indices where the names were", [&] { return params({{"0", num(8)}, {"1", num(9)}}); }, 0, 8, 9},
        {"the other prefix", [&] { return params({{":a", num(10)}, {"@b", num(11)}}); }, 1003, 0, 0},
        {"both names once more", [&] { return params({{":a", num(12)}, {":b", num(13)}}); }, 0, 12, 13},
    };
    std::string stored;
    for (const Row& row : cases) {
        Outcome out;
        ASSERT_FALSE(execute(s, insert, row.parameters(), -1, catcher(&out)).raised) << row.label;
        ASSERT_EQ(out.results.size() + out.errors.size(), 1u) << row.label;
        if (row.errorDetail) {
            ASSERT_EQ(out.errors.size(), 1u) << row.label;
            EXPECT_EQ(number(out.errors[0], "detailID"), row.errorDetail) << row.label;
            continue;
        }
        ASSERT_EQ(out.errors.size(), 0u) << row.label << ": " << errorText(out.errors[0]);
        stored += (stored.empty() ? "" : ",") + std::to_string(int(row.a)) + "|" + std::to_string(int(row.b));
    }
    EXPECT_EQ(firstText(c, "select group_concat(a || '|' || b) from (select a, b from t order by rowid)"), stored);

    // More distinct keys than the statement keeps: each text with its own
    // names, the later ones converted without being kept.
    constexpr int kTexts = 40;
    for (int i = 0; i < kTexts; ++i) {
        const std::string p = ":p" + std::to_string(i);
        const std::string q = ":q" + std::to_string(i);
        Outcome out;
        ASSERT_FALSE(execute(s, "insert into t values (" + p + ", " + q + ")",
                             params({{p.c_str(), num(100 + i)}, {q.c_str(), num(-100 - i)}}), -1, catcher(&out))
                         .raised)
            << i;
        ASSERT_EQ(out.errors.size(), 0u) << i << ": " << errorText(out.errors[0]);
    }
    EXPECT_EQ(firstText(c, "select count(*) from t where a >= 100 and b = -a"), std::to_string(kTexts));
    EXPECT_EQ(firstText(c, "select sum(a) from t where a >= 100"), std::to_string(kTexts * 100 + kTexts * (kTexts - 1) / 2));
}

// Content changes one parameters object between executions (as the
// statement's own parameters property is used): a statement that recognises
// the keys of its last object by where they sat must notice every change of
// the keys, and always read the values as they are now.
TEST_F(SQLStatementScript, OneParametersObjectChangedBetweenExecutionsBindsWhatItHoldsEachTime)
{
    SQLConnectionObject* c = nullptr;
    SQLStatementObject* s = statementWithTable("same-object.db", "create table t(a, b)", &c);
    ASSERT_NE(s, nullptr);
    auto num = [&](double v) { return core->doubleToAtom(v); };
    auto key = [&](const char* name) { return core->internString(str(name))->toAtom(); };
    // With room for more keys, so that keys come and go in the same array.
    ScriptObject* p = hold(toplevel->objectClass->newScriptObjectInstance());
    if (!p->dynamicTable()->capacity()) {
        p->dynamicTable()->initCapacity(Krgc::GC::GetGC(p), 16);
        p->dynamicTable()->setDontEnumSupport();
    }
    p->setAtomProperty(key(":a"), num(1));
    p->setAtomProperty(key(":b"), num(2));
    Namespace* space = core->newNamespace(core->internString(str("urn:x")), Namespace::kPublic, 0);
    const struct Row {
        const char* label;
        std::function<void()> change;
        // 0 when it stores the row (a, b) as text.
        int errorDetail;
        const char* stored;
    } cases[] = {
        {"the first keys", [] {}, 0, "1|2"},
        {"new values under the same keys", [&] { p->setAtomProperty(key(":a"), num(3)); p->setAtomProperty(key(":b"), num(4)); }, 0, "3|4"},
        {"values of other kinds", [&] { p->setAtomProperty(key(":a"), str("text")->toAtom()); p->setAtomProperty(key(":b"), kNullObjectAtom); }, 0, "text|"},
        {"a key hidden from enumeration", [&] { p->setAtomPropertyIsEnumerable(key(":a"), false); }, 1004, nullptr},
        {"the key shown again", [&] { p->setAtomPropertyIsEnumerable(key(":a"), true); }, 0, "text|"},
        {"a key more", [&] { p->setAtomProperty(key(":c"), num(7)); }, 1004, nullptr},
        {"the extra key gone", [&] { p->deleteAtomProperty(key(":c")); }, 0, "text|"},
        {"a namespace value, which gives no value", [&] { p->setAtomProperty(key(":b"), space->toAtom()); }, 1004, nullptr},
        {"a number again", [&] { p->setAtomProperty(key(":b"), num(8.5)); }, 0, "text|8.5"},
        {"one key deleted", [&] { p->deleteAtomProperty(key(":b")); }, 1004, nullptr},
        {"the key put back", [&] { p->setAtomProperty(key(":b"), num(6)); }, 0, "text|6"},
        {"a key renamed", [&] { p->deleteAtomProperty(key(":a")); p->setAtomProperty(key(":z"), num(9)); }, 1003, nullptr},
        {"the first key back", [&] { p->deleteAtomProperty(key(":z")); p->setAtomProperty(key(":a"), num(10)); }, 0, "10|6"},
    };
    std::string stored;
    for (const Row& row : cases) {
        row.change();
        Outcome out;
        ASSERT_FALSE(execute(s, "insert into t values (:a, :b)", p, -1, catcher(&out)).raised) << row.label;
        ASSERT_EQ(out.results.size() + out.errors.size(), 1u) << row.label;
        if (row.errorDetail) {
            ASSERT_EQ(out.errors.size(), 1u) << row.label;
            EXPECT_EQ(number(out.errors[0], "detailID"), row.errorDetail) << row.label;
            continue;
        }
        ASSERT_EQ(out.errors.size(), 0u) << row.label << ": " << errorText(out.errors[0]);
        stored += std::string(stored.empty() ? "" : ",") + row.stored;
    }
    EXPECT_EQ(firstText(c, "select group_concat(ifnull(a, '') || '|' || ifnull(b, '')) from "
                           "(select a, b from t order by rowid)"),
              stored);

    // The object's table grows (its pairs move to a new array) and its keys
    // change while they keep their number; another object with the same keys.
    for (int i = 0; i < 40; ++i)
        p->setAtomProperty(key(("k" + std::to_string(i)).c_str()), num(i));
    for (int i = 0; i < 40; ++i)
        p->deleteAtomProperty(key(("k" + std::to_string(i)).c_str()));
    Outcome grown;
    ASSERT_FALSE(execute(s, "insert into t values (:a, :b)", p, -1, catcher(&grown)).raised);
    ASSERT_EQ(grown.errors.size(), 0u) << errorText(grown.errors[0]);
    ScriptObject* other = params({{":a", num(11)}, {":b", num(12)}});
    ASSERT_FALSE(execute(s, "insert into t values (:a, :b)", other, -1, catcher(&grown)).raised);
    ASSERT_EQ(grown.errors.size(), 0u) << errorText(grown.errors[0]);
    EXPECT_EQ(firstText(c, "select group_concat(a || '|' || b) from (select a, b from t order by rowid desc limit 2)"),
              "11|12,10|6");
}

// One parameters object, unchanged in its keys, executed with texts whose
// parameters sit in other orders, after a cancel and after a failed
// execution: each execution binds its keys where its own compiled form has
// them.
TEST_F(SQLStatementScript, KeptParameterPositionsBelongToTheCompiledFormTheyWereMatchedFor)
{
    SQLConnectionObject* c = nullptr;
    SQLStatementObject* s = statementWithTable("positions.db", "create table t(a, b)", &c);
    ASSERT_NE(s, nullptr);
    auto key = [&](const char* name) { return core->internString(str(name))->toAtom(); };
    ScriptObject* p = params({{":a", core->intToAtom(0)}, {":b", core->intToAtom(0)}});
    const char* inOrder = "insert into t(a, b) values (:a, :b)";
    const char* swapped = "insert into t(a, b) values (:b, :a)";
    const char* nested = "insert into t(b, a) select :a, :b";
    const struct Row {
        const char* label;
        const char* sql;
        std::function<void()> before;
        int errorDetail;
        const char* stored;  // a|b as the row is stored
    } cases[] = {
        {"the first match", inOrder, [] {}, 0, "1|2"},
        {"the same text again", inOrder, [] {}, 0, "3|4"},
        {"the parameters swapped in the text", swapped, [] {}, 0, "6|5"},
        {"the swapped text again", swapped, [] {}, 0, "8|7"},
        {"after a cancel, compiled again", swapped, [&] { s->internalCancel(); }, 0, "10|9"},
        {"another text of the same order", nested, [] {}, 0, "12|11"},
        {"a text with one parameter fewer", "insert into t(a) values (:a)", [] {}, 1004, nullptr},
        {"the first text back", inOrder, [] {}, 0, "15|16"},
        {"and again", inOrder, [] {}, 0, "17|18"},
    };
    int next = 1;
    std::string stored;
    for (const Row& row : cases) {
        SCOPED_TRACE(row.label);
        row.before();
        p->setAtomProperty(key(":a"), core->intToAtom(next++));
        p->setAtomProperty(key(":b"), core->intToAtom(next++));
        Outcome out;
        ASSERT_FALSE(execute(s, row.sql, p, -1, catcher(&out)).raised);
        ASSERT_EQ(out.results.size() + out.errors.size(), 1u);
        if (row.errorDetail) {
            ASSERT_EQ(out.errors.size(), 1u);
            EXPECT_EQ(number(out.errors[0], "detailID"), row.errorDetail);
            continue;
        }
        ASSERT_EQ(out.errors.size(), 0u) << errorText(out.errors[0]);
        stored += std::string(stored.empty() ? "" : ",") + row.stored;
    }
    EXPECT_EQ(firstText(c, "select group_concat(a || '|' || b) from (select a, b from t order by rowid)"), stored);
}

// Text values are bound where the statement keeps them, without a copy: a
// query paged with next() still compares with the text it was executed with,
// and a later execution's shorter or longer text replaces it.
TEST_F(SQLStatementScript, TextParametersStayBoundWhileAQueryIsPagedAndAreReplacedByTheNextExecution)
{
    SQLConnectionObject* c = nullptr;
    SQLStatementObject* s = statementWithTable("kept-text.db", "create table t(id integer primary key, v text)", &c);
    ASSERT_NE(s, nullptr);
    ASSERT_FALSE(execute(s, "insert into t(v) values ('apple'), ('banana'), ('cherry'), ('date'), ('elder'), "
                            "('fig'), ('grape')")
                     .raised);
    const std::string query = "select v from t where v >= :from and v <> :skip order by v";
    for (const auto& [from, skip, expected] :
         std::vector<std::tuple<std::string, std::string, std::string>>{
             {"banana", "date", "banana,cherry,elder,fig,grape"},
             {"c", "a very much longer text than any of the values stored in the table", "cherry,date,elder,fig,grape"},
             {"", "", "apple,banana,cherry,date,elder,fig,grape"},
             {"f", "fig", "grape"},
         }) {
        Outcome out;
        ScriptObject* p = params({{":from", str(from)->toAtom()}, {":skip", str(skip)->toAtom()}});
        ASSERT_FALSE(execute(s, query, p, 2, catcher(&out)).raised) << from;
        // The object's texts go away before the pages are read.
        p->setAtomProperty(core->internString(str(":from"))->toAtom(), kNullObjectAtom);
        for (int page = 0; page < 8 && !out.results.empty() && prop(out.results.back(), "complete") != kTrueAtom;
             ++page)
            ASSERT_FALSE(next(s, 2, catcher(&out)).raised) << from;
        ASSERT_EQ(out.errors.size(), 0u) << from << ": " << errorText(out.errors[0]);
        std::string got;
        for (ScriptObject* result : out.results) {
            ArrayObject* data = rows(result);
            for (uint32_t i = 0; data && i < data->getLength(); ++i)
                got += (got.empty() ? "" : ",") + text(prop(row(result, i), "v"));
        }
        EXPECT_EQ(got, expected) << from;
    }
}

TEST_F(SQLStatementScript, ValuesBindByTheirTypeAndOutsideTextNeverBecomesSQL)
{
    SQLConnectionObject* c = nullptr;
    SQLStatementObject* s = statementWithTable("types.db", "create table t(k text, v)", &c);
    ASSERT_NE(s, nullptr);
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
        if (row.stored) {
            EXPECT_EQ(firstText(c, (std::string("select v from t where k = '") + row.key + "'").c_str()), row.stored)
                << row.key;
        }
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

// A string parameter is stored as its UTF-16 units (the databases made here
// store UTF-16): any character, U+FFFF and a surrogate pair included, comes
// back as it went in, in both modes; a broken surrogate is stored as U+FFFD,
// as the string's UTF-8 form has it. A typed column still converts the text
// (a numeric column reads " 12 " as 12).
TEST_F(SQLStatementScript, StringParametersAreStoredAsTheirUtf16Units)
{
    for (bool synchronous : {true, false}) {
        SCOPED_TRACE(synchronous ? "synchronous" : "asynchronous");
        SQLConnectionObject* c = openedIn(synchronous, "units");
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(c->connectionDatabase()->exec("create table t(k text, v text, n numeric)"), kSQLOk);
        SQLStatementObject* insert = statement(c);
        SQLStatementObject* select = statement(c);
        ASSERT_TRUE(insert && select);
        const struct Row {
            const char* key;
            std::vector<uint16_t> units;
            std::vector<uint16_t> stored;
            const char* hex;
        } cases[] = {
            {"latin-1", {'a', 0xE9, 0xFF}, {'a', 0xE9, 0xFF}, "6100E900FF00"},
            {"wide", {0x20AC, 0xFFFF, 0xD83D, 0xDE00}, {0x20AC, 0xFFFF, 0xD83D, 0xDE00}, "AC20FFFF3DD800DE"},
            {"broken", {'a', 0xD800, 'b', 0xDC00}, {'a', 0xFFFD, 'b', 0xFFFD}, "6100FDFF6200FDFF"},
            {"empty", {}, {}, ""},
        };
        for (const Row& row : cases) {
            Outcome out;
            String* value = core->newStringFromUtf16(row.units.data(), int32_t(row.units.size()));
            ScriptObject* p = params({{":k", str(row.key)->toAtom()}, {":v", value->toAtom()},
                                      {":n", str(" 12 ")->toAtom()}});
            ASSERT_FALSE(execute(insert, "insert into t(k, v, n) values (:k, :v, :n)", p, -1, catcher(&out)).raised);
            ASSERT_TRUE(settleOutcome(out, 1)) << row.key;
            ASSERT_EQ(out.errors.size(), 0u) << row.key << " " << errorText(out.errors[0]);
            Outcome read;
            ASSERT_FALSE(execute(select, "select v, hex(v) as h, typeof(n) as tn, n from t where k = :k",
                                 params({{":k", str(row.key)->toAtom()}}), -1, catcher(&read))
                             .raised);
            ASSERT_TRUE(settleOutcome(read, 1)) << row.key;
            ASSERT_EQ(read.results.size(), 1u) << row.key;
            ScriptObject* item = this->row(read.results[0], 0);
            ASSERT_NE(item, nullptr) << row.key;
            EXPECT_EQ(text(prop(item, "h")), row.hex) << row.key;
            const Atom back = prop(item, "v");
            ASSERT_TRUE(isStringAtom(back)) << row.key;
            auto* backText = static_cast<String*>(atomPointer(back));
            std::vector<uint16_t> units;
            for (int32_t i = 0; i < backText->length(); ++i)
                units.push_back(backText->charCodeAt(i));
            EXPECT_EQ(units, row.stored) << row.key;
            EXPECT_EQ(text(prop(item, "tn")), "integer") << row.key;
            EXPECT_EQ(core->atomToNumber(prop(item, "n")), 12) << row.key;
        }
    }
}

// XML and XMLList values bind as their markup text, a Date as the Julian day
// of its local fields, an invalid Date as the fields of an invalid time
// (each 0, month 1), and a namespace value is dropped, so that the count
// check sees one value fewer.
TEST_F(SQLStatementScript, MarkupDatesAndNamespacesBindAsTheirKind)
{
    SQLConnectionObject* c = nullptr;
    SQLStatementObject* s = statementWithTable("kinds.db", "create table t(k text, v)", &c);
    ASSERT_NE(s, nullptr);
    ScriptObject* xml = nullptr;
    ScriptObject* list = nullptr;
    ScriptObject* date = nullptr;
    ScriptObject* invalid = nullptr;
    // Markup made outside any running method, which takes the public
    // namespace as the default one.
    const std::optional<Atom> markupRaised = catchRaise(core, [&] {
        xml = hold(toplevel->constructWithSignature(toplevel->xmlClass(), "S", str("<a b='1'><c>x &amp; y</c></a>")));
        list = hold(toplevel->constructWithSignature(toplevel->xmlListClass(), "S", str("<p/><q>2</q>")));
    });
    ASSERT_FALSE(markupRaised.has_value());
    const Thrown made = call([&] {
                     date = hold(toplevel->constructWithSignature(toplevel->dateClass(), "nnnnnnn", 2001.0, 1.0, 3.0,
                                                                   4.0, 5.0, 6.0, 7.0));
                     invalid = hold(toplevel->constructWithSignature(toplevel->dateClass(), "n",
                                                                      std::numeric_limits<double>::quiet_NaN()));
                 });
    ASSERT_FALSE(made.raised) << made.className << " " << made.message;
    const struct Row {
        const char* key;
        Atom value;
        const char* type;
        std::string stored;
    } cases[] = {
        {"xml", xml->toAtom(), "text", "<a b=\"1\">\n  <c>x &amp; y</c>\n</a>"},
        {"list", list->toAtom(), "text", "<p/>\n<q>2</q>"},
        {"date", date->toAtom(), "real", std::to_string(julianDayMilliseconds(2001, 2, 3, 4, 5, 6.007))},
        {"invalid date", invalid->toAtom(), "real", std::to_string(julianDayMilliseconds(0, 1, 0, 0, 0, 0))},
    };
    for (const Row& row : cases) {
        Outcome out;
        ScriptObject* p = params({{":k", str(row.key)->toAtom()}, {":v", row.value}});
        ASSERT_FALSE(execute(s, "insert into t values (:k, :v)", p, -1, catcher(&out)).raised) << row.key;
        ASSERT_EQ(out.errors.size(), 0u) << row.key << " " << errorText(out.errors[0]);
        const std::string where = std::string(" from t where k = '") + row.key + "'";
        EXPECT_EQ(firstText(c, ("select typeof(v)" + where).c_str()), row.type) << row.key;
        // Dates as their day's millisecond count.
        const std::string value = row.type == std::string("real")
                                      ? firstText(c, ("select cast(round(v * 86400000) as integer)" + where).c_str())
                                      : firstText(c, ("select v" + where).c_str());
        EXPECT_EQ(value, row.stored) << row.key;
    }
    Atom ns = kNullObjectAtom;
    ASSERT_FALSE(call([&] { ns = core->newNamespace(core->internString(str("urn:x")), Namespace::kPublic, 0)->toAtom(); }).raised);
    Outcome dropped;
    ASSERT_FALSE(execute(s, "insert into t values (:k, :v)", params({{":k", str("ns")->toAtom()}, {":v", ns}}), -1,
                         catcher(&dropped))
                     .raised);
    ASSERT_EQ(dropped.errors.size(), 1u);
    EXPECT_EQ(errorText(dropped.errors[0]),
              "3115 1004 Mismatch in parameter count. Found 2 in SQL specified and 1 value(s) set in parameters "
              "property.\nExpecting values for ':k' and ':v'");
    EXPECT_EQ(firstText(c, "select count(*) from t"), "4");
}

// Values bound into typed columns through the natives, by the strict rules:
// a text that is no number into a numeric or integer column, a fraction into
// an integer column and a text that is no date into a date column fail with
// the type mismatch (3132) and their detail; convertible values are stored
// converted.
TEST_F(SQLStatementScript, TypedColumnsConvertOrRefuseWhatIsBoundThroughTheNatives)
{
    SQLConnectionObject* c = openedSynchronously("strict.db");
    ASSERT_NE(c, nullptr);
    SQLStatementObject* s = statement(c);
    ASSERT_NE(s, nullptr);
    ASSERT_FALSE(execute(s, "create table typed(id integer primary key, i integer, n numeric, b boolean, d date, "
                            "v varchar(8), ba bytearray)")
                     .raised);
    s->getResult();
    auto* byteArrays = static_cast<ByteArrayClass*>(toplevel->byteArrayClass());
    ByteArrayObject* bytes = byteArrays->newByteArray();
    bytes->byteArray().write("xyz", 3);
    hold(bytes);
    const struct Row {
        const char* column;
        Atom value;
        // "" when stored, else errorID detailID
        const char* error;
        // quote() of the stored value
        const char* stored;
    } rows[] = {
        {"i", str("12")->toAtom(), "", "12"},
        {"i", str("abc")->toAtom(), "3132 2300", nullptr},
        {"i", core->doubleToAtom(2.5), "3132 2302", nullptr},
        {"i", core->doubleToAtom(3.0), "", "3"},
        {"n", str(" 7 ")->toAtom(), "", "7"},
        {"n", str("seven")->toAtom(), "3132 2300", nullptr},
        {"b", str("false")->toAtom(), "", "1"},
        {"b", str("")->toAtom(), "", "0"},
        {"b", core->doubleToAtom(0.0), "", "0"},
        {"d", str("not a date")->toAtom(), "3132 2301", nullptr},
        {"v", core->doubleToAtom(42.0), "", "'42'"},
        // Already one AMF ByteArray value: not wrapped again.
        {"ba", bytes->toAtom(), "", "X'0C0778797A'"},
        {"ba", str("ab")->toAtom(), "", "X'0C056162'"},
    };
    int id = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.column) + " " + text(row.value));
        Outcome out;
        ++id;
        ScriptObject* p = params({{":id", core->intToAtom(id)}, {":v", row.value}});
        ASSERT_FALSE(execute(s, std::string("insert into typed(id, ") + row.column + ") values (:id, :v)", p, -1,
                             catcher(&out))
                         .raised);
        ASSERT_EQ(out.results.size() + out.errors.size(), 1u);
        if (*row.error) {
            ASSERT_EQ(out.errors.size(), 1u);
            const std::string seen = text(prop(out.errors[0], "errorID")) + " " + text(prop(out.errors[0], "detailID"));
            EXPECT_EQ(seen, row.error);
            EXPECT_EQ(firstText(c, ("select count(*) from typed where id = " + std::to_string(id)).c_str()), "0");
            continue;
        }
        ASSERT_EQ(out.errors.size(), 0u) << errorText(out.errors[0]);
        const std::string sql =
            std::string("select quote(") + row.column + ") from typed where id = " + std::to_string(id);
        EXPECT_EQ(firstText(c, sql.c_str()), row.stored);
    }
    // The BYTEARRAY column gives the ByteArray back.
    Outcome back;
    ASSERT_FALSE(execute(s, "select ba from typed where ba is not null order by id", nullptr, -1, catcher(&back)).raised);
    ASSERT_EQ(back.results.size(), 1u);
    auto* first = dynamic_cast<ByteArrayObject*>(atomToObject(prop(row(back.results[0], 0), "ba")));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->byteArray().length(), 3u);
}

// A sealed item class without a property for one of the columns: storing
// that column fails, the failure is reported as uncaught, and the item's
// other columns are set.
TEST_F(SQLStatementScript, ASealedItemClassReportsTheColumnItLacksAndKeepsTheOthers)
{
    for (bool synchronous : {true, false}) {
        SCOPED_TRACE(synchronous ? "synchronous" : "asynchronous");
        SQLConnectionObject* c = openedIn(synchronous, "sealed");
        ASSERT_NE(c, nullptr);
        SQLStatementObject* s = statement(c);
        ASSERT_NE(s, nullptr);
        ClassClosure* point = toplevel->resolveClassById(int32_t(aot::api::Point::kClassIndex));
        ASSERT_NE(point, nullptr);
        s->set_itemClass(point);
        EXPECT_EQ(s->get_itemClass(), point);
        consoleText().clear();
        Outcome out;
        ASSERT_FALSE(execute(s, "select 1.5 as x, 'not there' as z, -2 as y", nullptr, -1, catcher(&out)).raised);
        ASSERT_TRUE(settleOutcome(out, 1));
        ASSERT_EQ(out.errors.size(), 0u) << errorText(out.errors[0]);
        ScriptObject* item = row(out.results[0], 0);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->vtable, point->ivtable());
        EXPECT_EQ(number(item, "x"), 1.5);
        EXPECT_EQ(number(item, "y"), -2);
        EXPECT_NE(consoleText().find("1056"), std::string::npos) << consoleText();
        // Null goes back to Object.
        s->set_itemClass(nullptr);
        EXPECT_EQ(s->get_itemClass(), toplevel->objectClass.value());
    }
}

TEST_F(SQLStatementScript, ResultValuesAreConvertedByTheirColumnsDeclaredType)
{
    // Asynchronous: the rows are copied and converted by the player's
    // message pump, as script of no running method (XML then uses the public
    // namespace). Synchronous: each row is converted as it is stepped,
    // straight from the statement.
    for (bool synchronous : {false, true}) {
        SCOPED_TRACE(synchronous ? "synchronous" : "asynchronous");
        SQLConnectionObject* c = openedIn(synchronous, "convert");
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(c->connectionDatabase()->exec("create table t(k text, d date, b boolean, n numeric, x xml, s text, "
                                                "i integer);"
                                                "insert into t(k, d) values ('noon', 2451545.0);"
                                                "insert into t(k, b) values ('zero', 0), ('two', 2), "
                                                "('false', 'false');"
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
        // XML is made under the default XML namespace of the running code:
        // the test calls the synchronous native from a frame without one
        // (1082), so the text is kept there too.
        if (!synchronous) {
            EXPECT_FALSE(isStringAtom(value("good xml", "x")));
        }
        EXPECT_TRUE(atomIsNull(value("noon", "b")));
        const Atom three = value("three", "s");
        EXPECT_TRUE(isStringAtom(three));
        EXPECT_EQ(text(three), "3");
        EXPECT_EQ(core->atomToNumber(value("big", "i")), 9007199254740992.0);
    }
}

// Plain Object items take a row's values by their names' atoms when no
// value's conversion can run script; rows that hold such a value, and items
// of other classes, go through the class's own stores. Both give the same
// items.
TEST_F(SQLStatementScript, PlainItemsHoldEveryColumnWhicheverStoreTheRowTakes)
{
    for (bool synchronous : {true, false}) {
        SCOPED_TRACE(synchronous ? "synchronous" : "asynchronous");
        SQLConnectionObject* c = openedIn(synchronous, "plain");
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(c->connectionDatabase()->exec("create table t(k integer primary key, v, d date);"
                                                "insert into t values (1, 'one', null), (2, x'00', null), "
                                                "(3, 3.5, 2451545.0), (4, null, null);"),
                  kSQLOk);
        SQLStatementObject* s = statement(c);
        ASSERT_NE(s, nullptr);
        Outcome out;
        ASSERT_FALSE(execute(s, "select k as \"7\", v, k, 'first' as a, v as a, d, k * 2 as toString from t order by k",
                             nullptr, -1, catcher(&out))
                         .raised);
        ASSERT_TRUE(settleOutcome(out, 1));
        ASSERT_EQ(out.errors.size(), 0u) << errorText(out.errors[0]);
        ArrayObject* data = rows(out.results[0]);
        ASSERT_NE(data, nullptr);
        ASSERT_EQ(data->getLength(), 4u);
        for (uint32_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            ScriptObject* item = row(out.results[0], i);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->vtable, toplevel->objectClass->ivtable());
            const double k = double(i + 1);
            // A name of decimal digits is the item's index property.
            EXPECT_EQ(core->atomToNumber(item->getUintProperty(7)), k);
            EXPECT_EQ(number(item, "k"), k);
            EXPECT_EQ(number(item, "toString"), 2 * k);
            // The later of two columns of one name is the one kept.
            EXPECT_EQ(text(prop(item, "a")), text(prop(item, "v")));
            EXPECT_NE(text(prop(item, "a")), "first");
            std::vector<std::string> keys;
            for (int32_t at = item->nextNameIndex(0); at > 0; at = item->nextNameIndex(at))
                keys.push_back(text(item->nextName(at)));
            std::sort(keys.begin(), keys.end());
            EXPECT_EQ(keys, (std::vector<std::string>{"7", "a", "d", "k", "toString", "v"}));
        }
        EXPECT_EQ(text(prop(row(out.results[0], 0), "v")), "one");
        EXPECT_TRUE(atomIsNull(prop(row(out.results[0], 0), "d")));
        // The BLOB is read as an AMF3 value, the DATE as a Date.
        EXPECT_FALSE(isStringAtom(prop(row(out.results[0], 1), "v")));
        EXPECT_EQ(number(row(out.results[0], 2), "v"), 3.5);
        const Atom date = prop(row(out.results[0], 2), "d");
        ASSERT_TRUE(isNonNullObject(date));
        EXPECT_NE(dynamic_cast<DateObject*>(atomToObject(date)), nullptr);
        EXPECT_TRUE(atomIsNull(prop(row(out.results[0], 3), "v")));
        // A query of no rows has no data, with a row limit or without.
        for (int32_t limit : {5, -1}) {
            Outcome none;
            ASSERT_FALSE(execute(s, "select k from t where k > 100", nullptr, limit, catcher(&none)).raised);
            ASSERT_TRUE(settleOutcome(none, 1));
            ASSERT_EQ(none.results.size(), 1u) << limit;
            EXPECT_TRUE(atomIsNull(prop(none.results[0], "data"))) << limit;
        }
    }
}

// Column names are UTF-8 text of the engine: each becomes the property of
// that name, whatever its characters.
TEST_F(SQLStatementScript, ColumnNamesOutsideLatin1AreTheItemsPropertyNames)
{
    for (bool synchronous : {true, false}) {
        SCOPED_TRACE(synchronous ? "synchronous" : "asynchronous");
        SQLConnectionObject* c = openedIn(synchronous, "names");
        ASSERT_NE(c, nullptr);
        SQLStatementObject* s = statement(c);
        ASSERT_NE(s, nullptr);
        Outcome out;
        ASSERT_FALSE(execute(s, "select 1 as \"\u540d\u524d\", 2 as \"na\u00efve\", 3 as \"\U0001F600\"", nullptr, -1,
                             catcher(&out))
                         .raised);
        ASSERT_TRUE(settleOutcome(out, 1));
        ASSERT_EQ(out.errors.size(), 0u) << errorText(out.errors[0]);
        ScriptObject* item = row(out.results[0], 0);
        ASSERT_NE(item, nullptr);
        std::vector<std::string> keys;
        for (int32_t i = item->nextNameIndex(0); i > 0; i = item->nextNameIndex(i))
            keys.push_back(text(item->nextName(i)));
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(keys, (std::vector<std::string>{"na\u00efve", "\u540d\u524d", "\U0001F600"}));
        auto named = [&](const char* name) { return text(item->getAtomProperty(core->internString(str(name))->toAtom())); };
        EXPECT_EQ(named("\u540d\u524d"), "1");
        EXPECT_EQ(named("na\u00efve"), "2");
        EXPECT_EQ(named("\U0001F600"), "3");
    }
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

TEST_F(SQLStatementScript, RowsCrossInBatchesThatCloseOnceTheyReachTheirSize)
{
    SQLConnectionObject* c = openedAsynchronously("batches.db");
    ASSERT_NE(c, nullptr);
    // One text column: a row is 8 bytes plus its text as UTF-16 with a
    // terminator, so 25,599 characters make a row of 51,208 bytes, a batch
    // of its own, and 12,000 characters a row of 24,010, three to a batch.
    const struct Row {
        int characters;
        int rows;
        uint32_t batches;
    } cases[] = {{25599, 3, 3}, {12000, 7, 3}, {10, 5, 1}, {10, 0, 0}};
    for (const Row& row : cases) {
        ASSERT_EQ(c->connectionDatabase()->exec("drop table if exists t; create table t(v text)"), kSQLOk);
        const std::string value(size_t(row.characters), 'w');
        for (int i = 0; i < row.rows; ++i)
            ASSERT_EQ(c->connectionDatabase()->execWithTexts("insert into t values (?1)", {value}), kSQLOk);
        SQLStatementObject* s = statement(c);
        ASSERT_NE(s, nullptr);
        Outcome out;
        ASSERT_FALSE(execute(s, "select v from t", nullptr, -1, catcher(&out)).raised);
        ASSERT_TRUE(settleOutcome(out, 1));
        ASSERT_EQ(out.errors.size(), 0u) << errorText(out.errors[0]);
        EXPECT_EQ(s->receivedBatches(), row.batches) << row.characters << " x " << row.rows;
        ArrayObject* data = rows(out.results[0]);
        EXPECT_EQ(data ? int(data->getLength()) : 0, row.rows);
    }
}

TEST_F(SQLStatementScript, ACancelBetweenBatchesStopsThePostingAndEndsWithAbort)
{
    SQLConnectionObject* c = openedAsynchronously("cancel.db");
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->connectionDatabase()->exec("create table t(v text)"), kSQLOk);
    const std::string value(25599, 'c');
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(c->connectionDatabase()->execWithTexts("insert into t values (?1)", {value}), kSQLOk);
    SQLStatementObject* s = statement(c);
    ASSERT_NE(s, nullptr);
    StatementBatchGate gate;
    g_statementGate = &gate;
    ExecuteSQLStatement::setBatchPostedHook(&holdAfterFirstBatch);
    Outcome out;
    ASSERT_FALSE(execute(s, "select v from t", nullptr, -1, catcher(&out)).raised);
    {
        std::unique_lock<std::mutex> held(gate.lock);
        ASSERT_TRUE(gate.changed.wait_for(held, std::chrono::seconds(20), [&] { return gate.posted; }));
    }
    // The worker waits after its first batch: the cancel lands between
    // batches.
    s->internalCancel();
    EXPECT_TRUE(s->cancelRequested());
    {
        std::lock_guard<std::mutex> held(gate.lock);
        gate.open = true;
        g_statementGate = nullptr;
    }
    gate.changed.notify_all();
    const bool settled = settleOutcome(out, 1);
    ExecuteSQLStatement::setBatchPostedHook(nullptr);
    ASSERT_TRUE(settled);
    ASSERT_EQ(out.errors.size(), 1u);
    EXPECT_EQ(text(prop(out.errors[0], "errorID")), "3118");
    EXPECT_EQ(text(prop(out.errors[0], "detailID")), "-1");
    // The batch posted before the cancel was delivered, no other.
    EXPECT_EQ(s->receivedBatches(), 1u);
    EXPECT_FALSE(s->get_prepared());
    EXPECT_FALSE(s->isExecuting());
    EXPECT_FALSE(s->cancelRequested());
    // The statement runs again afterwards.
    Outcome again;
    ASSERT_FALSE(execute(s, "select count(*) as n from t", nullptr, -1, catcher(&again)).raised);
    ASSERT_TRUE(settleOutcome(again, 1));
    ASSERT_EQ(again.results.size(), 1u);
    EXPECT_EQ(text(prop(row(again.results[0], 0), "n")), "6");
}

// An item class whose construction of its n-th item first runs an action of
// the test, as an item class's script constructor can (its items are plain
// Objects). It is laid out as Event's class object, whose VTable it borrows
// as the fixture's recording classes do; it adds no field (what it does is
// kept here).
class ActingItemClass final : public ClassClosure {
public:
    explicit ActingItemClass(VTable* cvtable) : ClassClosure(cvtable) {}
    // One laid out as Event's class object; null when that class is missing
    // or too small to hold it.
    template <class PlayerTop>
    static ActingItemClass* make(PlayerTop* toplevel, Krgc::GC* gc)
    {
        ClassClosure* eventClass = toplevel->resolveClassById(EventDispatcherObject::kEventClassId);
        if (!eventClass)
            return nullptr;
        const Traits* layout = eventClass->vtable->traits;
        if (sizeof(ActingItemClass) > layout->nativeSize())
            return nullptr;
        return new (gc, layout->instanceSize() - sizeof(ActingItemClass), Krgc::GC::kZero)
            ActingItemClass(eventClass->vtable);
    }
    Atom construct(int32_t argc, Atom* argv) override
    {
        if (++made() == actAt() && action())
            action()();
        return toplevel()->objectClass->construct(argc, argv);
    }
    static int& made()
    {
        static int count = 0;
        return count;
    }
    static int& actAt()
    {
        static int at = 0;
        return at;
    }
    static std::function<void()>& action()
    {
        static std::function<void()> run;
        return run;
    }
};

// A synchronous execution converts each row as it steps it: when the script
// code of a conversion cancels the statement or closes its connection, the
// compiled statement is gone, the rest of the result is never read and the
// execution ends as cancelled.
TEST_F(SQLStatementScript, AConversionThatTakesTheCompiledStatementAwayEndsTheExecutionAsCancelled)
{
    for (const bool closing : {false, true}) {
        SCOPED_TRACE(closing ? "the connection closed" : "the statement cancelled");
        SQLConnectionObject* c = nullptr;
        SQLStatementObject* s =
            statementWithTable(closing ? "acting-close.db" : "acting-cancel.db", "create table t(v text)", &c);
        ASSERT_NE(s, nullptr);
        for (int i = 0; i < 5; ++i)
            ASSERT_EQ(c->connectionDatabase()->execWithTexts("insert into t values (?1)", {"row " + std::to_string(i)}),
                      kSQLOk);
        ActingItemClass* made = ActingItemClass::make(toplevel, core->gc);
        ASSERT_NE(made, nullptr);
        auto* acting = keep(made);
        ActingItemClass::made() = 0;
        ActingItemClass::actAt() = 3;
        ActingItemClass::action() = [&] {
            if (closing)
                c->internalClose(nullptr);
            else
                s->internalCancel();
        };
        s->set_itemClass(acting);
        Outcome out;
        const Thrown thrown = execute(s, "select v from t", nullptr, -1, catcher(&out));
        ActingItemClass::action() = nullptr;
        ASSERT_FALSE(thrown.raised) << thrown.message;
        ASSERT_EQ(out.results.size(), 0u);
        ASSERT_EQ(out.errors.size(), 1u);
        EXPECT_EQ(text(prop(out.errors[0], "errorID")), "3118");
        // The third row's item was the last one made.
        EXPECT_EQ(ActingItemClass::made(), 3);
        EXPECT_FALSE(s->get_prepared());
        EXPECT_FALSE(s->isExecuting());
        if (closing) {
            EXPECT_FALSE(c->get_connected());
            continue;
        }
        // A cancelled statement runs again.
        s->set_itemClass(nullptr);
        Outcome again;
        ASSERT_FALSE(execute(s, "select count(*) as n from t", nullptr, -1, catcher(&again)).raised);
        ASSERT_EQ(again.results.size(), 1u);
        EXPECT_EQ(text(prop(row(again.results[0], 0), "n")), "5");
    }
}

// A synchronous execution's own script code may execute the statement
// again: a row's conversion (the running query's compiled form is gone then,
// so it ends as cancelled) and its responder (after its result). The
// execution started there ends with its own result and responder, and so
// does every one after them; a failure leaves nothing of itself (message,
// detail, arguments, responder) to the next execution.
TEST_F(SQLStatementScript, ExecutionsStartedByTheScriptOfARunningOneEndWithTheirOwnOutcome)
{
    SQLConnectionObject* c = nullptr;
    SQLStatementObject* s = statementWithTable("again.db", "create table t(id integer primary key, v text)", &c);
    ASSERT_NE(s, nullptr);
    for (int i = 1; i <= 3; ++i)
        ASSERT_EQ(c->connectionDatabase()->execWithTexts("insert into t(id, v) values (?1, 'row')", {std::to_string(i)}),
                  kSQLOk);
    auto num = [&](double v) { return core->doubleToAtom(v); };
    const std::string insert = "insert into t(id, v) values (:id, :v)";
    auto insertParameters = [&](int id) { return params({{":id", num(id)}, {":v", str("v")->toAtom()}}); };

    // From the conversion of the second row of a query.
    ActingItemClass* made = ActingItemClass::make(toplevel, core->gc);
    ASSERT_NE(made, nullptr);
    auto* acting = keep(made);
    Outcome query, fromRow;
    ActingItemClass::made() = 0;
    ActingItemClass::actAt() = 2;
    ActingItemClass::action() = [&] {
        s->internalExecute(str(insert), insertParameters(10)->toAtom(), true, -1, catcher(&fromRow));
    };
    s->set_itemClass(acting);
    Thrown thrown = execute(s, "select v from t order by id", nullptr, -1, catcher(&query));
    ActingItemClass::action() = nullptr;
    s->set_itemClass(nullptr);
    ASSERT_FALSE(thrown.raised) << thrown.message;
    ASSERT_EQ(query.results.size(), 0u);
    ASSERT_EQ(query.errors.size(), 1u);
    EXPECT_EQ(text(prop(query.errors[0], "errorID")), "3118");
    ASSERT_EQ(fromRow.errors.size(), 0u) << errorText(fromRow.errors[0]);
    ASSERT_EQ(fromRow.results.size(), 1u);
    EXPECT_EQ(number(fromRow.results[0], "lastInsertRowID"), 10);
    EXPECT_EQ(number(fromRow.results[0], "rowsAffected"), 1);

    // From the responder of an insert, which then receives only its own
    // result.
    Outcome first, second;
    ScriptObject* secondResponder = catcher(&second);
    SQLValueFunction::Behaviour onResult([&](Atom value) {
        first.results.push_back(isNonNullObject(value) ? hold(atomToObject(value)) : nullptr);
        if (first.results.size() == 1)
            s->internalExecute(str(insert), insertParameters(21)->toAtom(), false, -1, secondResponder);
    });
    SQLValueFunction::Behaviour onStatus([&](Atom value) {
        first.errors.push_back(isNonNullObject(value) ? hold(atomToObject(value)) : nullptr);
    });
    ScriptObject* firstResponder = hold(toplevel->objectClass->newScriptObjectInstance());
    toplevel->setPublicProperty(firstResponder, "result", SQLValueFunction::make(toplevel, &onResult)->toAtom());
    toplevel->setPublicProperty(firstResponder, "status", SQLValueFunction::make(toplevel, &onStatus)->toAtom());
    thrown = execute(s, insert, insertParameters(20), -1, firstResponder);
    ASSERT_FALSE(thrown.raised) << thrown.message;
    ASSERT_EQ(first.errors.size(), 0u) << errorText(first.errors[0]);
    ASSERT_EQ(second.errors.size(), 0u) << errorText(second.errors[0]);
    ASSERT_EQ(first.results.size(), 1u);
    ASSERT_EQ(second.results.size(), 1u);
    EXPECT_EQ(number(first.results[0], "lastInsertRowID"), 20);
    EXPECT_EQ(number(second.results[0], "lastInsertRowID"), 21);
    EXPECT_FALSE(s->isExecuting());

    // Without a responder the next result is queued; no responder before
    // hears of it.
    ASSERT_FALSE(execute(s, insert, insertParameters(22)).raised);
    ScriptObject* queued = s->getResult();
    ASSERT_NE(queued, nullptr);
    EXPECT_EQ(number(queued, "lastInsertRowID"), 22);
    EXPECT_EQ(first.results.size() + second.results.size() + fromRow.results.size(), 3u);

    // Two failures in a row, each with its own details: the second as a
    // statement that never failed reports it.
    Outcome mismatch, missing, reference;
    ASSERT_FALSE(execute(s, insert, params({{":id", num(30)}}), -1, catcher(&mismatch)).raised);
    ASSERT_EQ(mismatch.errors.size(), 1u);
    EXPECT_EQ(number(mismatch.errors[0], "detailID"), 1004);
    ASSERT_FALSE(execute(s, "insert into missing values (1)", nullptr, -1, catcher(&missing)).raised);
    SQLStatementObject* fresh = statement(c);
    ASSERT_NE(fresh, nullptr);
    ASSERT_FALSE(execute(fresh, "insert into missing values (1)", nullptr, -1, catcher(&reference)).raised);
    ASSERT_EQ(missing.errors.size(), 1u);
    ASSERT_EQ(reference.errors.size(), 1u);
    EXPECT_EQ(errorText(missing.errors[0]), errorText(reference.errors[0]));
    EXPECT_EQ(detailArguments(missing.errors[0]), detailArguments(reference.errors[0]));
    EXPECT_EQ(text(prop(missing.errors[0], "message")), text(prop(reference.errors[0], "message")));

    // A failure thrown through the native, then a success.
    thrown = execute(s, "select * from missing");
    ASSERT_TRUE(thrown.raised);
    EXPECT_EQ(thrown.className, "SQLError");
    ASSERT_FALSE(execute(s, insert, insertParameters(31)).raised);
    queued = s->getResult();
    ASSERT_NE(queued, nullptr);
    EXPECT_EQ(number(queued, "lastInsertRowID"), 31);
    EXPECT_EQ(s->getResult(), nullptr);
    EXPECT_EQ(firstText(c, "select group_concat(id) from (select id from t order by id)"), "1,2,3,10,20,21,22,31");
}

// A query stays compiled between executions, with the names and type codes
// of its result columns; when the schema changes under it, the engine
// compiles it again and the items follow the new columns and their declared
// types.
TEST_F(SQLStatementScript, AKeptQueryFollowsTheSchemaItIsCompiledAgainFor)
{
    for (bool synchronous : {true, false}) {
        SCOPED_TRACE(synchronous ? "synchronous" : "asynchronous");
        SQLConnectionObject* c = openedIn(synchronous, "recompiled");
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(c->connectionDatabase()->exec("create table t(k text, v text); insert into t values ('a', 2451545.0)"),
                  kSQLOk);
        SQLStatementObject* s = statement(c);
        ASSERT_NE(s, nullptr);
        auto first = [&]() -> ScriptObject* {
            Outcome out;
            EXPECT_FALSE(execute(s, "select * from t", nullptr, -1, catcher(&out)).raised);
            EXPECT_TRUE(settleOutcome(out, 1));
            EXPECT_EQ(out.errors.size(), 0u) << errorText(out.errors.empty() ? nullptr : out.errors[0]);
            return out.results.empty() ? nullptr : row(out.results[0], 0);
        };
        ScriptObject* before = first();
        ASSERT_NE(before, nullptr);
        EXPECT_TRUE(isStringAtom(prop(before, "v")));
        EXPECT_EQ(text(prop(before, "v")), "2451545.0");
        EXPECT_TRUE(s->get_prepared());
        // Another column, and the text column declared as a date.
        ASSERT_EQ(c->connectionDatabase()->exec("drop table t; create table t(k text, v date, w integer);"
                                                "insert into t values ('a', 2451545.0, 7)"),
                  kSQLOk);
        EXPECT_TRUE(s->get_prepared());
        ScriptObject* after = first();
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(text(prop(after, "k")), "a");
        EXPECT_EQ(text(prop(after, "w")), "7");
        const Atom date = prop(after, "v");
        ASSERT_TRUE(isNonNullObject(date));
        auto* made = dynamic_cast<DateObject*>(atomToObject(date));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->getFullYear(), 2000);
        EXPECT_EQ(made->getHours(), 12);
    }
}

// An application's contact list on the connection: 10,000 contacts stored
// with parameters, paged into an item class 100 at a time, updated and
// deleted; 9,000 are left, 3,600 of them active.
void SQLStatementFixture::storeAndPageContacts(SQLConnectionObject* c)
{
    ASSERT_EQ(c->connectionDatabase()->exec("create table contacts(id integer primary key, name text, born date, "
                                            "active boolean, photo bytearray, extra object)"),
              kSQLOk);
    const auto started = std::chrono::steady_clock::now();
    SQLStatementObject* insert = statement(c);
    ASSERT_NE(insert, nullptr);
    ASSERT_EQ(c->connectionDatabase()->exec("begin"), kSQLOk);
    auto* byteArrays = static_cast<ByteArrayClass*>(toplevel->byteArrayClass());
    Outcome stored;
    ScriptObject* r = catcher(&stored);
    constexpr int kContacts = 10000;
    for (int i = 0; i < kContacts; ++i) {
        ByteArrayObject* photo = byteArrays->newByteArray();
        photo->byteArray().writeU32(uint32_t(i));
        ScriptObject* extra = params({{"rank", core->intToAtom(i % 7)}});
        ScriptObject* born = toplevel->constructWithSignature(toplevel->dateClass(), "nn", 1990.0 + i % 20, 5.0);
        ScriptObject* p = params({{":name", str("contact " + std::to_string(i))->toAtom()},
                                  {":born", born->toAtom()},
                                  {":active", i % 2 ? kTrueAtom : kFalseAtom},
                                  {":photo", photo->toAtom()},
                                  {":extra", extra->toAtom()}});
        ASSERT_FALSE(execute(insert,
                             "insert into contacts(name, born, active, photo, extra) "
                             "values (:name, :born, :active, :photo, :extra)",
                             p, -1, r)
                         .raised);
        // Keep the queue short: wait for every thousandth insert.
        if (i % 1000 == 999) {
            ASSERT_TRUE(settleOutcome(stored, size_t(i + 1), 60));
        }
    }
    ASSERT_TRUE(settleOutcome(stored, kContacts, 60));
    ASSERT_EQ(stored.errors.size(), 0u) << errorText(stored.errors[0]);
    ASSERT_EQ(c->connectionDatabase()->exec("commit"), kSQLOk);
    EXPECT_EQ(number(stored.results.back(), "lastInsertRowID"), kContacts);
    stored.results.clear();

    SQLStatementObject* page = statement(c);
    ASSERT_NE(page, nullptr);
    ClassClosure* itemClass = toplevel->arrayClass.value();
    page->set_itemClass(itemClass);
    Outcome pages;
    ScriptObject* pr = catcher(&pages);
    ASSERT_FALSE(execute(page, "select id, name, born, active, photo, extra from contacts order by id", nullptr, 100,
                         pr)
                     .raised);
    int seen = 0;
    for (int n = 1; n <= kContacts / 100; ++n) {
        ASSERT_TRUE(settleOutcome(pages, size_t(n), 60)) << n;
        ASSERT_EQ(pages.errors.size(), 0u) << errorText(pages.errors[0]);
        ScriptObject* result = pages.results.back();
        ArrayObject* data = rows(result);
        ASSERT_NE(data, nullptr);
        ASSERT_EQ(data->getLength(), 100u);
        for (uint32_t i = 0; i < data->getLength(); ++i, ++seen) {
            ScriptObject* item = atomToObject(data->getUintProperty(i));
            ASSERT_NE(dynamic_cast<ArrayObject*>(item), nullptr);
            if (seen % 997 != 0)
                continue;
            EXPECT_EQ(text(prop(item, "name")), "contact " + std::to_string(seen));
            auto* born = dynamic_cast<DateObject*>(atomToObject(prop(item, "born")));
            ASSERT_NE(born, nullptr);
            EXPECT_EQ(born->getFullYear(), 1990 + seen % 20);
            EXPECT_EQ(born->getMonth(), 5);
            EXPECT_TRUE(prop(item, "active") == (seen % 2 ? kTrueAtom : kFalseAtom));
            auto* photo = dynamic_cast<ByteArrayObject*>(atomToObject(prop(item, "photo")));
            ASSERT_NE(photo, nullptr);
            photo->byteArray().setPosition(0);
            EXPECT_EQ(photo->byteArray().length(), 4u);
            EXPECT_EQ(text(prop(atomToObject(prop(item, "extra")), "rank")), std::to_string(seen % 7));
        }
        if (n < kContacts / 100) {
            ASSERT_FALSE(next(page, 100, pr).raised);
        }
    }
    EXPECT_EQ(seen, kContacts);
    // The last page of exactly 100 rows stops at the row limit; one more
    // next() finds the end.
    ASSERT_FALSE(next(page, 100, pr).raised);
    ASSERT_TRUE(settleOutcome(pages, size_t(kContacts / 100 + 1)));
    EXPECT_TRUE(prop(pages.results.back(), "complete") == kTrueAtom);
    EXPECT_FALSE(page->isExecuting());

    SQLStatementObject* change = statement(c);
    ASSERT_NE(change, nullptr);
    Outcome changed;
    ScriptObject* cr = catcher(&changed);
    ASSERT_FALSE(execute(change, "update contacts set active = :a where id % 10 = 0",
                         params({{":a", kFalseAtom}}), -1, cr)
                     .raised);
    ASSERT_FALSE(execute(change, "delete from contacts where id > :limit", params({{":limit", core->intToAtom(9000)}}),
                         -1, cr)
                     .raised);
    ASSERT_TRUE(settleOutcome(changed, 2));
    ASSERT_EQ(changed.errors.size(), 0u) << errorText(changed.errors[0]);
    EXPECT_EQ(number(changed.results[0], "rowsAffected"), kContacts / 10);
    EXPECT_EQ(number(changed.results[1], "rowsAffected"), kContacts - 9000);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 120.0);

}


TEST_F(SQLStatementScript, TenThousandContactsAreStoredPagedUpdatedAndDeleted)
{
    SQLConnectionObject* c = openedAsynchronously("contacts.db");
    ASSERT_NE(c, nullptr);
    storeAndPageContacts(c);
    if (HasFatalFailure())
        return;
    // The file is the engine's own: the command-line tool reads it.
    if (!sqliteToolInstalled())
        GTEST_SKIP() << kNoSqliteTool;
    EXPECT_EQ(sqliteTool(path("contacts.db"), "select count(*), sum(active) from contacts;"), "9000|3600");
}

// The same contacts in a database opened with a key: the file holds none of
// their texts, reopens with the key, refuses a wrong one (code 26, error
// 3138), and a re-encryption changes the key.
TEST_F(SQLStatementScript, EncryptedContactsReopenWithTheirKeyAndAreReencrypted)
{
    ByteArrayObject* key = keyArray("contacts key 16b");
    ByteArrayObject* wrong = keyArray("contacts key 16c");
    ByteArrayObject* changed = keyArray("a changed key!!!");
    SQLConnectionObject* c = connection();
    ASSERT_NE(c, nullptr);
    listen(c, {"open", "reencrypt", "close", "error"});
    ASSERT_FALSE(call([&] {
                     SQLConnectionReferences::internalOpenAsync(c, fileAtom("secret.db"), str("create"), nullptr, false,
                                                                1024, key);
                 }).raised);
    ASSERT_TRUE(settle(1));
    storeAndPageContacts(c);
    if (HasFatalFailure())
        return;
    ASSERT_FALSE(call([&] { c->internalClose(nullptr); }).raised);
    ASSERT_TRUE(settle(2));
    EXPECT_EQ(grepCount(path("secret.db"), "contact 1"), "0");
    EXPECT_EQ(grepCount(path("secret.db"), "SQLite format 3"), "0");

    auto reopen = [&](ByteArrayObject* with) {
        SQLConnectionObject* r = connection();
        const Thrown thrown = call([&] {
            SQLConnectionReferences::internalOpen(r, fileAtom("secret.db"), str("update"), false, 1024, with);
        });
        return std::make_pair(r, thrown);
    };
    const auto [refused, thrown] = reopen(wrong);
    EXPECT_TRUE(thrown.raised);
    EXPECT_EQ(thrown.className, "SQLError");
    EXPECT_EQ(thrown.id, 3138);
    EXPECT_FALSE(refused->get_connected());

    const auto [reader, opened] = reopen(key);
    ASSERT_FALSE(opened.raised) << opened.message;
    SQLStatementObject* s = statement(reader);
    ASSERT_NE(s, nullptr);
    Outcome counted;
    ASSERT_FALSE(execute(s, "select count(*) as n, sum(active) as a from contacts", nullptr, -1, catcher(&counted))
                     .raised);
    ASSERT_EQ(counted.results.size(), 1u);
    EXPECT_EQ(text(prop(row(counted.results[0], 0), "n")), "9000");
    EXPECT_EQ(text(prop(row(counted.results[0], 0), "a")), "3600");
    Outcome rekeyed;
    ASSERT_FALSE(call([&] { reader->internalRekey(changed, catcher(&rekeyed)); }).raised);
    ASSERT_EQ(rekeyed.results.size() + rekeyed.errors.size(), 1u);
    ASSERT_EQ(rekeyed.errors.size(), 0u) << errorText(rekeyed.errors[0]);
    ASSERT_FALSE(call([&] { reader->internalClose(nullptr); }).raised);

    const auto [old, oldOpened] = reopen(key);
    EXPECT_EQ(oldOpened.id, 3138);
    EXPECT_FALSE(old->get_connected());
    const auto [fresh, freshOpened] = reopen(changed);
    ASSERT_FALSE(freshOpened.raised) << freshOpened.message;
    EXPECT_EQ(firstText(fresh, "select count(*) from contacts"), "9000");
    EXPECT_EQ(grepCount(path("secret.db"), "contact 1"), "0");
}

// The schema of a database: every object kind with its columns, filters by
// type and name, the not-found errors, the temporary database, and names
// that are outside text.
TEST_F(SQLStatementScript, SchemaLoadsListObjectsWithTheirColumnsAndRefuseWhatIsMissing)
{
    for (bool synchronous : {true, false}) {
        SCOPED_TRACE(synchronous ? "synchronous" : "asynchronous");
        journal.clear();
        SQLConnectionObject* c = openedIn(synchronous, "schema");
        ASSERT_NE(c, nullptr);
        auto load = [&](const char* type, const char* name, const char* database, bool columns, Outcome* out) {
            ASSERT_FALSE(call([&] {
                             c->internalLoadSchema(type ? str(type) : nullptr, name ? str(name) : nullptr,
                                                   str(database), columns, catcher(out));
                         }).raised);
            ASSERT_TRUE(settleOutcome(*out, 1));
        };
        auto names = [&](ScriptObject* result, const char* list) {
            const Atom value = prop(result, list);
            if (!isNonNullObject(value))
                return std::string("null");
            auto* array = static_cast<ArrayObject*>(atomToObject(value));
            std::string out;
            for (uint32_t i = 0; i < array->getLength(); ++i)
                out += (i ? "," : "") + text(prop(atomToObject(array->getUintProperty(i)), "name"));
            return out;
        };
        // An empty database has nothing to list.
        Outcome empty;
        load(nullptr, nullptr, "main", true, &empty);
        ASSERT_EQ(empty.errors.size(), 1u);
        EXPECT_EQ(errorText(empty.errors[0]), "3115 1010 No schema objects in database 'main' were found.");
        EXPECT_EQ(text(prop(empty.errors[0], "operation")), "schema");

        ASSERT_EQ(c->connectionDatabase()->exec(
                      "create table people(id integer primary key autoincrement, name text collate nocase not null, "
                      "born date);"
                      "create table notes(body);"
                      "create index people_name on people(name);"
                      "create view adults as select id, name from people;"
                      "create trigger people_gone after delete on people begin delete from notes; end;"),
                  kSQLOk);
        Outcome all;
        load(nullptr, nullptr, "main", true, &all);
        ASSERT_EQ(all.errors.size(), 0u) << errorText(all.errors[0]);
        ASSERT_EQ(all.results.size(), 1u);
        ScriptObject* schema = all.results[0];
        EXPECT_EQ(names(schema, "tables"), "people,notes");
        EXPECT_EQ(names(schema, "indices"), "people_name");
        EXPECT_EQ(names(schema, "views"), "adults");
        EXPECT_EQ(names(schema, "triggers"), "people_gone");
        auto* tables = static_cast<ArrayObject*>(atomToObject(prop(schema, "tables")));
        ScriptObject* people = atomToObject(tables->getUintProperty(0));
        EXPECT_EQ(text(prop(people, "database")), "main");
        EXPECT_NE(text(prop(people, "sql")).find("people(id integer primary key autoincrement"), std::string::npos);
        auto* columns = static_cast<ArrayObject*>(atomToObject(prop(people, "columns")));
        ASSERT_EQ(columns->getLength(), 3u);
        const struct Column {
            const char* name;
            const char* primaryKey;
            const char* allowNull;
            const char* autoIncrement;
            const char* dataType;
            const char* collation;
        } expected[] = {{"id", "true", "true", "true", "integer", "binary"},
                        {"name", "false", "false", "false", "text", "noCase"},
                        {"born", "false", "true", "false", "date", "binary"}};
        for (uint32_t i = 0; i < 3; ++i) {
            ScriptObject* column = atomToObject(columns->getUintProperty(i));
            EXPECT_EQ(text(prop(column, "name")), expected[i].name);
            EXPECT_EQ(text(prop(column, "primaryKey")), expected[i].primaryKey) << expected[i].name;
            EXPECT_EQ(text(prop(column, "allowNull")), expected[i].allowNull) << expected[i].name;
            EXPECT_EQ(text(prop(column, "autoIncrement")), expected[i].autoIncrement) << expected[i].name;
            // The engine answers the declared type in its own letter case.
            EXPECT_EQ(strcasecmp(text(prop(column, "dataType")).c_str(), expected[i].dataType), 0)
                << expected[i].name << " " << text(prop(column, "dataType"));
            EXPECT_EQ(text(prop(column, "defaultCollationType")), expected[i].collation) << expected[i].name;
        }
        auto* views = static_cast<ArrayObject*>(atomToObject(prop(schema, "views")));
        auto* viewColumns = static_cast<ArrayObject*>(atomToObject(prop(atomToObject(views->getUintProperty(0)),
                                                                        "columns")));
        ASSERT_EQ(viewColumns->getLength(), 2u);
        ScriptObject* viewName = atomToObject(viewColumns->getUintProperty(1));
        EXPECT_EQ(text(prop(viewName, "name")), "name");
        EXPECT_EQ(text(prop(viewName, "allowNull")), "true");
        EXPECT_EQ(text(prop(viewName, "defaultCollationType")), "binary");
        auto* indices = static_cast<ArrayObject*>(atomToObject(prop(schema, "indices")));
        EXPECT_EQ(text(prop(atomToObject(indices->getUintProperty(0)), "table")), "people");

        const struct Filter {
            const char* type;
            const char* name;
            bool columns;
            std::string outcome;
        } filters[] = {
            {"table", nullptr, false, "tables people,notes; indices ; views ; triggers "},
            {nullptr, "people", false, "tables people; indices people_name; views ; triggers people_gone"},
            {"index", "people_name", false, "tables ; indices people_name; views ; triggers "},
            {"table", "nobody", false,
             "3115 1007 The schema object with name 'nobody' of type 'table' in database 'main' was not found."},
            {nullptr, "x' or '1'='1", false,
             "3115 1008 The schema object with name 'x' or '1'='1' in database 'main' was not found."},
            {"trigger'--", nullptr, false,
             "3115 1009 No schema objects with type 'trigger'--' in database 'main' were found."},
        };
        for (const Filter& filter : filters) {
            Outcome out;
            load(filter.type, filter.name, "main", filter.columns, &out);
            std::string seen;
            if (!out.errors.empty()) {
                seen = errorText(out.errors[0]);
            } else if (!out.results.empty()) {
                ScriptObject* result = out.results[0];
                seen = "tables " + names(result, "tables") + "; indices " + names(result, "indices") + "; views " +
                       names(result, "views") + "; triggers " + names(result, "triggers");
                auto* found = static_cast<ArrayObject*>(atomToObject(prop(result, "tables")));
                if (found->getLength()) {
                    EXPECT_TRUE(atomIsNull(prop(atomToObject(found->getUintProperty(0)), "columns")));
                }
            }
            EXPECT_EQ(seen, filter.outcome) << (filter.type ? filter.type : "-") << " "
                                            << (filter.name ? filter.name : "-");
        }
        // The temporary database reads its own schema table.
        ASSERT_EQ(c->connectionDatabase()->exec("create temp table scratch(a)"), kSQLOk);
        Outcome temp;
        load(nullptr, nullptr, "temp", false, &temp);
        ASSERT_EQ(temp.results.size(), 1u);
        EXPECT_EQ(names(temp.results[0], "tables"), "scratch");
        // Nothing was split into two results: each load queued one.
        EXPECT_EQ(c->schemaResultUnderConstruction(), nullptr);
        ASSERT_FALSE(call([&] { c->internalClose(nullptr); }).raised);
        settle(journal.size());
    }
}

// The schema of an attached database: its own objects, each naming that
// database; an attached database without objects fails with 1010.
TEST_F(SQLStatementScript, TheSchemaOfAnAttachedDatabaseListsItsOwnObjects)
{
    for (bool synchronous : {true, false}) {
        SCOPED_TRACE(synchronous ? "synchronous" : "asynchronous");
        journal.clear();
        SQLConnectionObject* c = openedIn(synchronous, "host");
        ASSERT_NE(c, nullptr);
        listen(c, {"attach", "error"});
        const std::string suffix = synchronous ? "s" : "a";
        ASSERT_FALSE(call([&] {
                         SQLConnectionReferences::internalAttach(c, str("far"), fileAtom("far-" + suffix + ".db"),
                                                                 nullptr, nullptr);
                         SQLConnectionReferences::internalAttach(c, str("bare"), fileAtom("bare-" + suffix + ".db"),
                                                                 nullptr, nullptr);
                     }).raised);
        ASSERT_TRUE(settle(journal.size() + (synchronous ? 0 : 2)));
        ASSERT_EQ(c->connectionDatabase()->exec("create table main.near(a); create table far.away(x integer not null, "
                                                "y text); create view far.seen as select y from far.away;"),
                  kSQLOk);
        auto load = [&](const char* database, Outcome* out) {
            ASSERT_FALSE(call([&] { c->internalLoadSchema(nullptr, nullptr, str(database), true, catcher(out)); })
                             .raised);
            ASSERT_TRUE(settleOutcome(*out, 1));
        };
        Outcome far;
        load("far", &far);
        ASSERT_EQ(far.errors.size(), 0u) << errorText(far.errors[0]);
        ScriptObject* schema = far.results[0];
        auto* tables = static_cast<ArrayObject*>(atomToObject(prop(schema, "tables")));
        ASSERT_EQ(tables->getLength(), 1u);
        ScriptObject* away = atomToObject(tables->getUintProperty(0));
        EXPECT_EQ(text(prop(away, "name")), "away");
        EXPECT_EQ(text(prop(away, "database")), "far");
        auto* columns = static_cast<ArrayObject*>(atomToObject(prop(away, "columns")));
        ASSERT_EQ(columns->getLength(), 2u);
        EXPECT_EQ(text(prop(atomToObject(columns->getUintProperty(0)), "allowNull")), "false");
        auto* views = static_cast<ArrayObject*>(atomToObject(prop(schema, "views")));
        ASSERT_EQ(views->getLength(), 1u);
        EXPECT_EQ(text(prop(atomToObject(views->getUintProperty(0)), "database")), "far");
        Outcome bare;
        load("bare", &bare);
        ASSERT_EQ(bare.errors.size(), 1u);
        EXPECT_EQ(errorText(bare.errors[0]), "3115 1010 No schema objects in database 'bare' were found.");
        ASSERT_FALSE(call([&] { c->internalClose(nullptr); }).raised);
        settle(journal.size());
    }
}

// Parameter names and parameters objects made at random (fixed seed):
// names with each prefix, names the text lacks, names differing in letter
// case or prefix, indexes in and out of range, text outside ASCII. Each
// execution gives a result or the mismatch and range errors, within its
// time bound; values that name exactly the text's parameters always bind.
TEST_F(SQLStatementScript, RandomParameterNamesGiveAResultOrTheMismatchErrors)
{
    SQLConnectionObject* c = openedSynchronously("names.db");
    ASSERT_NE(c, nullptr);
    SQLStatementObject* s = statement(c);
    ASSERT_NE(s, nullptr);
    std::mt19937 random(1172);
    const char prefixes[] = {':', '@', '$'};
    auto randomName = [&] {
        std::string name(1, prefixes[random() % 3]);
        const int length = 1 + int(random() % 8);
        for (int i = 0; i < length; ++i)
            name += "abcXYZ_019"[random() % 10];
        return name;
    };
    int results = 0;
    int errors = 0;
    const double started = testsupport::threadCpuSeconds();
    for (int round = 0; round < 300; ++round) {
        std::vector<std::string> names;
        const int count = 1 + int(random() % 5);
        std::string sql = "select ";
        for (int i = 0; i < count; ++i) {
            std::string name = randomName();
            while (std::find(names.begin(), names.end(), name) != names.end())
                name += "q";
            names.push_back(name);
            sql += (i ? ", " : "") + name;
        }
        const int shape = round % 4;
        std::vector<std::pair<std::string, Atom>> values;
        for (int i = 0; i < count; ++i) {
            std::string key = names[size_t(i)];
            if (shape == 1)
                key = std::to_string(i);
            else if (shape == 2 && random() % 2)
                key[0] = prefixes[(std::string(prefixes, 3).find(key[0]) + 1) % 3];
            else if (shape == 3)
                key = random() % 2 ? "\u00e9" + key : std::to_string(random() % 9) + key.substr(1);
            values.emplace_back(key, core->intToAtom(i));
        }
        if (shape >= 2 && random() % 3 == 0)
            values.pop_back();
        ScriptObject* p = hold(toplevel->objectClass->newScriptObjectInstance());
        for (const auto& [key, value] : values)
            p->setAtomProperty(core->internString(str(key))->toAtom(), value);
        Outcome out;
        ASSERT_FALSE(execute(s, sql, p, -1, catcher(&out)).raised) << sql;
        ASSERT_EQ(out.results.size() + out.errors.size(), 1u) << sql;
        if (shape <= 1) {
            ASSERT_EQ(out.errors.size(), 0u) << sql << " " << errorText(out.errors[0]);
        }
        if (!out.errors.empty()) {
            ++errors;
            const std::string id = text(prop(out.errors[0], "errorID")) + " " + text(prop(out.errors[0], "detailID"));
            EXPECT_TRUE(id == "3115 1003" || id == "3115 1004" || id == "3137 2090") << sql << " " << id;
        } else {
            ++results;
            ScriptObject* item = row(out.results[0], 0);
            ASSERT_NE(item, nullptr) << sql;
        }
    }
    EXPECT_LT(testsupport::threadCpuSeconds() - started, 20.0 * testsupport::kSanitizerSlowdown);
    EXPECT_GT(results, 0);
    EXPECT_GT(errors, 0);
}

// Holds every worker after its first posted batch until all of them are
// there and the test has cancelled their statements.
struct StatementCrowdGate {
    std::mutex lock;
    std::condition_variable changed;
    int posted = 0;
    bool open = false;
};
StatementCrowdGate* g_statementCrowd = nullptr;

void holdCrowdAfterFirstBatch(ExecuteSQLStatement*)
{
    StatementCrowdGate* gate = g_statementCrowd;
    if (!gate)
        return;
    std::unique_lock<std::mutex> held(gate->lock);
    ++gate->posted;
    gate->changed.notify_all();
    gate->changed.wait(held, [&] { return gate->open; });
}

TEST_F(SQLStatementScript, SixteenConnectionsCancelTheirStatementsBetweenBatches)
{
    constexpr int kConnections = 16;
    const std::string value(25599, 'm');
    std::vector<SQLConnectionObject*> connections;
    std::vector<SQLStatementObject*> statements;
    for (int i = 0; i < kConnections; ++i) {
        SQLConnectionObject* c = openedAsynchronously(("crowd" + std::to_string(i) + ".db").c_str());
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(c->connectionDatabase()->exec("create table t(v text)"), kSQLOk);
        for (int row = 0; row < 4; ++row)
            ASSERT_EQ(c->connectionDatabase()->execWithTexts("insert into t values (?1)", {value}), kSQLOk);
        connections.push_back(c);
        SQLStatementObject* s = statement(c);
        ASSERT_NE(s, nullptr);
        statements.push_back(s);
    }
    StatementCrowdGate gate;
    g_statementCrowd = &gate;
    ExecuteSQLStatement::setBatchPostedHook(&holdCrowdAfterFirstBatch);
    std::vector<Outcome> outcomes(kConnections);
    for (int i = 0; i < kConnections; ++i)
        ASSERT_FALSE(execute(statements[size_t(i)], "select v from t", nullptr, -1, catcher(&outcomes[size_t(i)]))
                         .raised);
    bool allThere = false;
    {
        std::unique_lock<std::mutex> held(gate.lock);
        allThere = gate.changed.wait_for(held, std::chrono::seconds(30), [&] { return gate.posted == kConnections; });
    }
    for (SQLStatementObject* s : statements)
        s->internalCancel();
    {
        std::lock_guard<std::mutex> held(gate.lock);
        gate.open = true;
        g_statementCrowd = nullptr;
    }
    gate.changed.notify_all();
    bool settled = allThere;
    for (const Outcome& out : outcomes)
        settled = settled && settleOutcome(out, 1, 30);
    ExecuteSQLStatement::setBatchPostedHook(nullptr);
    ASSERT_TRUE(allThere);
    ASSERT_TRUE(settled);
    for (int i = 0; i < kConnections; ++i) {
        const Outcome& out = outcomes[size_t(i)];
        ASSERT_EQ(out.errors.size(), 1u) << i;
        EXPECT_EQ(text(prop(out.errors[0], "errorID")), "3118") << i;
        EXPECT_EQ(statements[size_t(i)]->receivedBatches(), 1u) << i;
        EXPECT_FALSE(statements[size_t(i)]->isExecuting()) << i;
    }
    // Every connection still runs statements afterwards.
    std::vector<Outcome> again(kConnections);
    for (int i = 0; i < kConnections; ++i)
        ASSERT_FALSE(execute(statements[size_t(i)], "select count(*) as n from t", nullptr, -1,
                             catcher(&again[size_t(i)]))
                         .raised);
    for (int i = 0; i < kConnections; ++i) {
        ASSERT_TRUE(settleOutcome(again[size_t(i)], 1, 30)) << i;
        ASSERT_EQ(again[size_t(i)].results.size(), 1u) << i;
        EXPECT_EQ(text(prop(row(again[size_t(i)].results[0], 0), "n")), "4") << i;
    }
}

}  // namespace sql_script_test
}  // namespace tolvane
