// The connection's verbs (transactions, savepoints, analysis, compaction,
// attach and detach, close, cancel) in every delivery form: synchronous with
// thrown errors or a responder, asynchronous with events or a responder.
#include "storage/sql/SQLConnectionSupport.h"
#include "tests/storage/sql/SQLConnectionTestSupport.h"

#include <filesystem>
#include <string>
#include <vector>

namespace sql_connection_test {

namespace {

struct DeliveryForm {
    const char* name;
    bool asynchronous;
    bool withResponder;
};

// Later tests pick rows by index: 0 and 1 are synchronous, 2 and 3 asynchronous, and the odd rows
// use a responder. Reordering the table would silently change what those tests cover.
constexpr DeliveryForm kDeliveryForms[] = {
    {"synchronous, events", false, false},
    {"synchronous, responder", false, true},
    {"asynchronous, events", true, false},
    {"asynchronous, responder", true, true},
};

}  // namespace

class SQLConnectionOperationsTest : public SQLConnectionFixture {
protected:
    // Opens an in-memory database in the form and waits for it.
    TestSQLConnection* openInForm(const DeliveryForm& form, TestResponder* responder,
                                  const tolvane::SQLDatabaseReference& reference = {})
    {
        TestSQLConnection* connection = newConnection();
        std::string mode = "create";
        // Zero means that the open was accepted. For an asynchronous connection the outcome comes
        // later, which is why the helper settles before it returns. Only the asynchronous call
        // takes the responder.
        int refused = form.asynchronous
                          ? connection->internalOpenAsync(reference, &mode, responder, false, 1024, nullptr)
                          : connection->internalOpen(reference, &mode, false, 1024, nullptr);
        EXPECT_EQ(0, refused);
        EXPECT_TRUE(settle(connection, 1));
        // Drops the report of the open, so a test's journal starts with its own verb. The separate
        // events list is not cleared here; tests that compare it clear it themselves.
        connection->journal.clear();
        return connection;
    }
    // Runs one verb and waits for what it reports; a thrown error is
    // journalled as such.
    void runAndSettle(TestSQLConnection* connection, const std::function<void()>& verb)
    {
        // The count given to settle() includes the entries already present: with three in the
        // journal it waits for the fourth.
        size_t before = connection->journal.size();
        try {
            verb();
        } catch (const ThrownSQLError& thrown) {
            // In the synchronous form without a responder a failure leaves no report, only an
            // exception. Journalling it gives every form one entry per verb, so the wait below
            // works for all of them.
            connection->journal.push_back(std::string("thrown ") + thrown.failure.verb);
        }
        EXPECT_TRUE(settle(connection, before + 1));
    }
};

TEST_F(SQLConnectionOperationsTest, EveryVerbCompletesInEveryDeliveryForm)
{
    std::string otherPath = folder.file("other.db");
    for (const DeliveryForm& form : kDeliveryForms) {
        SCOPED_TRACE(form.name);
        TestResponder responder("r");
        TestResponder* given = form.withResponder ? &responder : nullptr;
        TestSQLConnection* connection = openInForm(form, given);
        ASSERT_TRUE(connection->connectionDatabase());
        ASSERT_EQ(kSQLOk, connection->connectionDatabase()->exec("create table t(a, b); create index ta on t(a);"
                                                                 "insert into t values (1, 2), (3, 4);"));
        // Each form attaches a file of its own, ending in "se", "sr", "ae" or "ar". Sharing one
        // would let later forms attach an existing file, and the check of the created format would
        // prove nothing for them.
        std::string other = otherPath + (form.asynchronous ? "a" : "s") + (form.withResponder ? "r" : "e");
        std::string name = "t";
        // The order matters, as each verb leaves the state the next one needs: savepoints live
        // inside the first transaction, the commit ends it with the second savepoint still
        // standing, compaction runs outside any transaction, and the close comes last. The calls
        // capture locals by reference, which holds because each is settled before the next starts.
        const std::vector<std::pair<const char*, std::function<void()>>> verbs = {
            {"BEGIN", [&] { connection->internalBegin("begin immediate;", given); }},
            {"SET_SAVEPOINT", [&] { connection->internalSetSavepoint("savepoint s;", given); }},
            {"RELEASE_SAVEPOINT", [&] { connection->internalReleaseSavepoint("release savepoint s;", given); }},
            {"SET_SAVEPOINT", [&] { connection->internalSetSavepoint("savepoint s;", given); }},
            {"ROLLBACK_TO_SAVEPOINT",
             [&] { connection->internalRollbackSavepoint("rollback transaction to savepoint s;", given); }},
            {"COMMIT", [&] { connection->internalCommit(given); }},
            {"BEGIN", [&] { connection->internalBegin("begin;", given); }},
            {"ROLLBACK", [&] { connection->internalRollback(given); }},
            {"ANALYZE", [&] { connection->internalAnalyze(nullptr, given); }},
            {"ANALYZE", [&] { connection->internalAnalyze(&name, given); }},
            {"DEANALYZE", [&] { connection->internalDeanalyze(given); }},
            {"COMPACT", [&] { connection->internalClean(given); }},
            {"ATTACH", [&] { connection->internalAttach("other", fileReference(other), given, nullptr); }},
            {"DETACH", [&] { connection->internalDetach("other", given); }},
            {"CLOSE", [&] { connection->internalClose(given); }},
        };
        std::vector<std::string> expected;
        for (const auto& [verb, call] : verbs) {
            runAndSettle(connection, call);
            // The begin, for example, is expected as "BEGIN to r" with a responder and as "BEGIN
            // event" without one.
            expected.push_back(std::string(verb) + (given ? " to r" : " event"));
        }
        // The waits only make sure that enough reports came; comparing the whole journal also
        // rules out extra or reordered ones.
        EXPECT_EQ(expected, connection->journal);
        EXPECT_TRUE(connection->failures.empty());
        EXPECT_FALSE(connection->get_connected());
        EXPECT_EQ(0, connection->references) << "every operation let go of the connection";
        EXPECT_EQ(0, responder.references);
        // The attached file was created and stamped with the created format.
        SQLDatabase* check = nullptr;
        // Opened read-only, without the create flag, so this check cannot bring the file into
        // being itself: success means that the attach made it.
        ASSERT_EQ(kSQLOk, SQLDatabase::open(other, kSQLOpenReadOnly, &check));
        std::string version;
        bool hadRow = false;
        EXPECT_EQ(kSQLOk, check->queryText("pragma user_version", &version, &hadRow));
        EXPECT_EQ(std::to_string(tolvane::kSQLUserVersionCreated), version);
        check->close();
    }
}

TEST_F(SQLConnectionOperationsTest, FailuresGoToTheResponderAreThrownOrBecomeErrorEvents)
{
    struct Failing {
        const char* verb;
        std::function<void(TestSQLConnection*, TestResponder*)> call;
        int resultCode;
        // The message; none for a failure without details.
        const char* message;
    };
    // The entries do not build on one another, since each runs on a freshly opened connection. A
    // null message stands for a failure that must carry no message, a detail id of -1 and no
    // arguments.
    const std::vector<Failing> failing = {
        // No transaction to end: the engine's message and its detail id.
        {"COMMIT", [](TestSQLConnection* c, TestResponder* r) { c->internalCommit(r); }, kSQLError,
         "cannot commit - no transaction is active"},
        // A compaction inside a transaction fails without any detail.
        {"COMPACT",
         [](TestSQLConnection* c, TestResponder* r) {
             // The transaction is opened on the database itself and not through the connection's
             // verb, so it adds no report and the compaction's failure stays the only entry.
             ASSERT_EQ(kSQLOk, c->connectionDatabase()->exec("begin immediate;"));
             c->internalClean(r);
         },
         kSQLError, nullptr},
        {"DETACH", [](TestSQLConnection* c, TestResponder* r) { c->internalDetach("nothing", r); }, kSQLError,
         "no such database: nothing"},
        // A database opened without a key has no room for encrypted pages:
        // code 102, script error 3143, no details.
        {"REENCRYPT",
         [](TestSQLConnection* c, TestResponder* r) { c->internalRekey(std::vector<uint8_t>(16, 1), r); },
         tolvane::kSQLNotEncrypted, nullptr},
    };
    for (const DeliveryForm& form : kDeliveryForms) {
        for (const Failing& entry : failing) {
            SCOPED_TRACE(std::string(form.name) + " " + entry.verb);
            TestResponder responder("r");
            TestResponder* given = form.withResponder ? &responder : nullptr;
            TestSQLConnection* connection = openInForm(form, given);
            runAndSettle(connection, [&] { entry.call(connection, given); });
            // A responder takes precedence in both modes. Without one, the mode decides: a failed
            // commit gives "error COMMIT to r", "thrown COMMIT" when synchronous, or "error COMMIT
            // event" when asynchronous.
            std::string expected = form.withResponder      ? std::string("error ") + entry.verb + " to r"
                                   : !form.asynchronous ? std::string("thrown ") + entry.verb
                                                        : std::string("error ") + entry.verb + " event";
            EXPECT_EQ(std::vector<std::string>{expected}, connection->journal);
            ASSERT_EQ(1u, connection->failures.size());
            const tolvane::SQLOperationFailure& failure = connection->failures[0];
            EXPECT_EQ(entry.resultCode, failure.resultCode);
            // The table holds only two result codes, so anything but kSQLError is the code for a
            // database that is not encrypted, expected as 3143.
            EXPECT_EQ(entry.resultCode == kSQLError ? 3115 : 3143, tolvane::sqlResultCodeToErrorId(failure.resultCode));
            if (!entry.message) {
                EXPECT_FALSE(failure.hasMessage);
                EXPECT_EQ(-1, failure.detailID);
                EXPECT_TRUE(failure.detailArguments.empty());
                continue;
            }
            EXPECT_EQ(entry.message, failure.message);
            // The detail id and arguments are the engine table's for the
            // message.
            std::vector<std::string> arguments;
            // Derives the expected detail from the message through the engine's own table. The
            // check that follows rules out -1, as otherwise two lookups that found nothing would
            // count as a match.
            EXPECT_EQ(engineMessageDetail(failure.message, failure.resultCode, &arguments), failure.detailID);
            EXPECT_NE(-1, failure.detailID);
            EXPECT_EQ(arguments, failure.detailArguments);
        }
    }
}

TEST_F(SQLConnectionOperationsTest, AVerbQueuedBeforeTheOpenFailsWithDatabaseNotOpen)
{
    TestSQLConnection* connection = newConnection();
    // No open was ever requested and no responder given, yet the failure is not thrown: it arrives
    // as an event, which is why the test settles first.
    connection->internalBegin("begin;", nullptr);
    ASSERT_TRUE(settle(connection, 1));
    EXPECT_EQ(std::vector<std::string>{"error BEGIN event"}, connection->journal);
    ASSERT_EQ(1u, connection->failures.size());
    EXPECT_EQ(kSQLError, connection->failures[0].resultCode);
    // This failure is the connection's own, raised without an open database, so its detail id is
    // compared with a named constant and not looked up by message.
    EXPECT_EQ(tolvane::kSQLDetailNotOpen, connection->failures[0].detailID);
    EXPECT_EQ("Database must be open to perform this operation.", connection->failures[0].message);
}

TEST_F(SQLConnectionOperationsTest, NamesAndPathsWithQuotesNeverBecomeSQL)
{
    std::string mainPath = folder.file("main.db");
    // Holds both kinds of quote, so it would end an SQL string or identifier early if it were
    // pasted into the statement text.
    std::string quotedPath = folder.file("it's \"quoted\".db");
    TestSQLConnection* connection = newConnection();
    std::string mode = "create";
    ASSERT_EQ(0, connection->internalOpen(fileReference(mainPath), &mode, false, 1024, nullptr));
    SQLDatabase* database = connection->connectionDatabase();
    ASSERT_TRUE(database);
    ASSERT_EQ(kSQLOk, database->exec("create table t(k, v); insert into t values (1, 'main');"));

    connection->internalAttach("a'b", fileReference(quotedPath), nullptr, nullptr);
    // Written by hand, the schema name goes in double quotes, where the apostrophe is an ordinary
    // character. The statement works only if the attach used exactly the name a'b.
    ASSERT_EQ(kSQLOk, database->exec("create table \"a'b\".u(k, w); insert into \"a'b\".u values (1, 'other');"));
    // Both rows have k = 1, so the join gives one row, "main other", with a word from each
    // database.
    EXPECT_EQ("main other", firstText(connection, "select t.v || ' ' || u.w from t join \"a'b\".u u using (k)"));
    EXPECT_TRUE(std::filesystem::exists(quotedPath));
    connection->internalDetach("a'b", nullptr);
    // In the database list main has sequence 0 and temp 1, and attached databases follow from 2.
    // Getting "main" alone therefore shows that the detach removed the other one.
    EXPECT_EQ("main", firstText(connection, "select group_concat(name) from pragma_database_list where seq > 1 "
                                            "or name = 'main'"));

    // Pasted between double quotes, this would close the identifier and drop the table. Treated as
    // one name it can only be a table that does not exist.
    std::string hostile = "x\"; drop table t; --";
    try {
        connection->internalAnalyze(&hostile, nullptr);
        ADD_FAILURE() << "the analysis of a missing table succeeded";
    } catch (const ThrownSQLError& thrown) {
        EXPECT_EQ("ANALYZE", std::string(thrown.failure.verb));
        // Compares just the start of the message.
        EXPECT_EQ(0u, thrown.failure.message.rfind("no such table", 0)) << thrown.failure.message;
    }
    // The table and its row are still there, so the drop inside the name was never executed.
    EXPECT_EQ("1", firstText(connection, "select count(*) from t"));
}

TEST_F(SQLConnectionOperationsTest, ASavepointRolledBackTakesItsRowsAndTheOuterCommitKeepsTheRest)
{
    TestSQLConnection* connection = openInForm(kDeliveryForms[0], nullptr);
    SQLDatabase* database = connection->connectionDatabase();
    ASSERT_EQ(kSQLOk, database->exec("create table t(v)"));
    connection->internalBegin("begin;", nullptr);
    EXPECT_TRUE(connection->get_inTransaction());
    ASSERT_EQ(kSQLOk, database->exec("insert into t values (1)"));
    connection->internalSetSavepoint("savepoint inner;", nullptr);
    ASSERT_EQ(kSQLOk, database->exec("insert into t values (2), (3)"));
    connection->internalRollbackSavepoint("rollback transaction to savepoint inner;", nullptr);
    // Rolling back to a savepoint undoes its rows but leaves the savepoint standing; the release
    // then takes it off before the commit.
    connection->internalReleaseSavepoint("release savepoint inner;", nullptr);
    connection->internalCommit(nullptr);
    EXPECT_FALSE(connection->get_inTransaction());
    // Row 1 was inserted before the savepoint and is committed; rows 2 and 3 came after it and are
    // gone.
    EXPECT_EQ("1", firstText(connection, "select group_concat(v) from t"));
}

TEST_F(SQLConnectionOperationsTest, CloseEndsAnOpenTransactionByTheContentVersionAndLeavesNoJournal)
{
    struct Case {
        int contentVersion;
        const char* rowsAfter;
    };
    // With version 10 the close rolls the open transaction back and no row is left; with version 9
    // it commits and the one row stays.
    const Case cases[] = {{10, "0"}, {9, "1"}};
    int index = 0;
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.contentVersion);
        // A file for each case, close0.db and close1.db, so that the row count of one cannot be
        // changed by the other.
        std::string path = folder.file("close" + std::to_string(index++) + ".db");
        TestSQLConnection* connection = newConnection();
        connection->contentVersion = entry.contentVersion;
        std::string mode = "create";
        ASSERT_EQ(0, connection->internalOpen(fileReference(path), &mode, false, 1024, nullptr));
        ASSERT_EQ(kSQLOk, connection->connectionDatabase()->exec("create table t(v)"));
        connection->internalBegin("begin;", nullptr);
        ASSERT_EQ(kSQLOk, connection->connectionDatabase()->exec("insert into t values (1)"));
        // The events list records statement resets besides the reports, while the journal holds
        // the reports alone. The order of reset and close can therefore be checked only here.
        connection->events.clear();
        connection->internalClose(nullptr);
        EXPECT_EQ((std::vector<std::string>{"reset statements", "CLOSE event"}), connection->events)
            << "statements are finalized before the transaction ends";
        EXPECT_FALSE(connection->get_connected());
        EXPECT_FALSE(connection->closePending());
        // A rollback journal left beside the database would mean that the transaction had not been
        // ended.
        EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
        // The same connection object opens again after its close. The mode is still "create", but
        // the file exists and keeps its content, so the count shows what the close did to the
        // transaction.
        ASSERT_EQ(0, connection->internalOpen(fileReference(path), &mode, false, 1024, nullptr));
        EXPECT_EQ(entry.rowsAfter, firstText(connection, "select count(*) from t"));
        connection->internalClose(nullptr);
    }
    // A connection without a handle closes with success and no engine call.
    TestSQLConnection* unopened = newConnection();
    // Must report a close like any other even though there is no database behind it.
    unopened->internalClose(nullptr);
    ASSERT_TRUE(settle(unopened, 1));
    EXPECT_EQ(std::vector<std::string>{"CLOSE event"}, unopened->journal);
}

TEST_F(SQLConnectionOperationsTest, ASynchronousConnectionCollectedInATransactionCommitsIt)
{
    std::string path = folder.file("collected.db");
    std::string mode = "create";
    {
        // A local and not one of the fixture's connections, so that it is gone at the end of the
        // block, before the file is opened again.
        TestSQLConnection connection(nullptr, &hub);
        ASSERT_EQ(0, connection.internalOpen(fileReference(path), &mode, false, 1024, nullptr));
        ASSERT_EQ(kSQLOk, connection.connectionDatabase()->exec("create table t(v)"));
        connection.internalBegin("begin;", nullptr);
        ASSERT_EQ(kSQLOk, connection.connectionDatabase()->exec("insert into t values (1), (2)"));
        connection.events.clear();
        // The owner's destruction.
        connection.releaseOnDestruction();
        // The statements are reset, but no close is reported.
        EXPECT_EQ(std::vector<std::string>{"reset statements"}, connection.events);
        EXPECT_FALSE(connection.get_connected());
    }
    EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
    TestSQLConnection reopened(nullptr, &hub);
    ASSERT_EQ(0, reopened.internalOpen(fileReference(path), &mode, false, 1024, nullptr));
    // Both inserted rows are read back through a second connection, so they were committed to the
    // file.
    EXPECT_EQ("2", firstText(&reopened, "select count(*) from t"));
}

TEST_F(SQLConnectionOperationsTest, RowChangesBecomeUpdateEventsAtOnceOrThroughTheWorker)
{
    // Only the two forms without a responder are used, as row changes are delivered as events.
    for (const DeliveryForm& form : {kDeliveryForms[0], kDeliveryForms[2]}) {
        SCOPED_TRACE(form.name);
        TestSQLConnection* connection = openInForm(form, nullptr);
        // A listener that throws does not fail the statement.
        connection->throwFromUpdate = !form.asynchronous;
        SQLDatabase* database = connection->connectionDatabase();
        ASSERT_EQ(kSQLOk, database->exec("create table t(v)"));
        database->setUpdateHook(&tolvane::SQLConnectionCore::onRowChanged, connection);
        // Run on the test's thread in both forms. In the synchronous one the listener throws while
        // this executes, and the result must still be kSQLOk.
        ASSERT_EQ(kSQLOk, database->exec("insert into t values ('a'); update t set v = 'b'; delete from t where v = 'b';"));
        // Removing the hook stops new reports only; those already on their way in the asynchronous
        // form still arrive in the wait below.
        database->setUpdateHook(nullptr, nullptr);
        ASSERT_TRUE(settle(connection, 3));
        EXPECT_EQ((std::vector<std::string>{"update 18 t 1", "update 23 t 1", "update 9 t 1"}), connection->journal);
    }
}

TEST_F(SQLConnectionOperationsTest, CancelRollsBackASynchronousTransactionAndCompletesOnAWorker)
{
    // Synchronous, nothing open: statements reset, nothing reported.
    TestSQLConnection* idle = openInForm(kDeliveryForms[0], nullptr);
    idle->events.clear();
    idle->internalCancel(nullptr);
    EXPECT_EQ(std::vector<std::string>{"reset statements"}, idle->events);

    // Synchronous with a transaction: the rollback's completion.
    TestResponder responder("r");
    TestSQLConnection* busy = openInForm(kDeliveryForms[1], &responder);
    // The transaction is begun on the database itself and not through internalBegin, so the cancel
    // has to find it without having been told.
    ASSERT_EQ(kSQLOk, busy->connectionDatabase()->exec("create table t(v); begin; insert into t values (1);"));
    busy->events.clear();
    busy->internalCancel(&responder);
    // A synchronous cancel reports as the rollback it performs; the asynchronous one further down
    // reports as "CANCEL".
    EXPECT_EQ((std::vector<std::string>{"reset statements", "ROLLBACK to r"}), busy->events);
    EXPECT_FALSE(busy->get_inTransaction());
    EXPECT_EQ("0", firstText(busy, "select count(*) from t"));

    // Asynchronous: the worker rolls back and the cancel completes once.
    TestSQLConnection* async = openInForm(kDeliveryForms[3], &responder);
    ASSERT_EQ(kSQLOk, async->connectionDatabase()->exec("create table t(v); begin; insert into t values (1);"));
    async->events.clear();
    async->internalCancel(&responder);
    // The work is done on the worker, so the events may be compared only after its report has
    // arrived.
    ASSERT_TRUE(settle(async, 1));
    EXPECT_EQ((std::vector<std::string>{"reset statements", "CANCEL to r"}), async->events);
    EXPECT_FALSE(async->get_inTransaction());
}

TEST_F(SQLConnectionOperationsTest, WorkAbandonedAtShutDownReportsNothingAndLetsGo)
{
    TestResponder responder("r");
    TestSQLConnection* connection = openInForm(kDeliveryForms[3], &responder);
    tolvane::BackgroundSQLWorkManager* manager = connection->workManager(false);
    ASSERT_TRUE(manager);
    // Keeps both verbs in the queue; otherwise the worker could run the begin before the abort,
    // and there would be something to report.
    manager->holdWorker();
    connection->internalBegin("begin;", &responder);
    connection->internalCommit(&responder);
    EXPECT_EQ(2u, manager->queuedCount());
    // Each pending operation holds a reference of its own on the responder, so two queued verbs
    // make two.
    EXPECT_EQ(2, responder.references);
    manager->abort();
    // Delivers whatever the abort may have posted. Without this step the empty journal would prove
    // nothing.
    hub.processMessagesFromCore(kSettleMs);
    EXPECT_TRUE(connection->journal.empty());
    // Operations that never ran must still give back their references, or the responder would be
    // kept alive after the shut-down.
    EXPECT_EQ(0, responder.references);
}

}  // namespace sql_connection_test
