// SQLConnection's script object in a headless player: opening File
// references in a temporary folder synchronously and asynchronously, the
// argument refusals, failures thrown as SQLErrors, reported to the "error"
// listener or the console, and to a responder; completions as SQLEvents;
// update events; the column name style; schema results; and many
// asynchronous connections left open across the player's shut-down.
#include "tests/storage/sql/script/SQLStatementFixture.h"

#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"

#include "vm/objects/AbcEnv.h"
#include "vm/objects/MethodEnv.h"

#include <cstring>
#include <filesystem>

namespace tolvane {
namespace sql_script_test {

using SQLConnectionScript = SQLStatementFixture;

// On a synchronous connection the events are dispatched before the native returns, so this test
// reads the journal without pumping the player's messages.
TEST_F(SQLConnectionScript, SynchronousOpenOfAFileCreatesItAndReportsTheOpenEvent)
{
    SQLConnectionObject* c = connection();
    ASSERT_NE(c, nullptr);
    listen(c, {"open", "begin", "commit", "close"});
    EXPECT_FALSE(c->get_connected());
    const Thrown opened = open(c, fileAtom("made.db"), "create", 4096);
    ASSERT_FALSE(opened.raised) << opened.className << " " << opened.message;
    EXPECT_TRUE(c->get_connected());
    EXPECT_EQ(c->get_pageSize(), 4096u);
    EXPECT_TRUE(exists("made.db"));
    // Runs straight on the engine's handle, past the connection's natives, and so adds nothing to
    // the journal. The create table does not count as a change either, which matters for the total
    // below.
    ASSERT_EQ(c->connectionDatabase()->exec("create table t(id integer primary key, v text)"), kSQLOk);
    ASSERT_FALSE(call([&] { c->internalBegin(str("begin;"), nullptr); }).raised);
    EXPECT_TRUE(c->get_inTransaction());
    ASSERT_EQ(c->connectionDatabase()->exec("insert into t(v) values ('a'), ('b'), ('c')"), kSQLOk);
    ASSERT_FALSE(call([&] { c->internalCommit(nullptr); }).raised);
    EXPECT_FALSE(c->get_inTransaction());
    // Three inserted rows give a total of 3, and since the table began empty its automatic keys
    // are 1, 2 and 3, so the last row id is 3 as well.
    EXPECT_EQ(c->get_totalChanges(), 3);
    EXPECT_EQ(c->internalGetLastInsertRowID(), 3);
    ASSERT_FALSE(call([&] { c->internalClose(nullptr); }).raised);
    EXPECT_FALSE(c->get_connected());
    EXPECT_EQ(journal, (std::vector<std::string>{"open", "begin", "commit", "close"}));
    // The file is the engine's own: the command-line tool reads it.
    if (!sqliteToolInstalled())
        GTEST_SKIP() << kNoSqliteTool;
    // The tool prints the count and then the verdict of the integrity check, one per line. This
    // stands last because the skip above leaves the test at once; the checks before it have run
    // even where the tool is not installed.
    EXPECT_EQ(sqliteTool(path("made.db"), "select count(*) from t; pragma integrity_check;"), "3\nok");
}

// Wrong arguments are thrown at the caller in both ways of opening. Even openAsync raises them
// directly, so no pump is needed to see them.
TEST_F(SQLConnectionScript, ReferencesModesAndPageSizesAreRefusedBeforeAnyWork)
{
    SQLConnectionObject* c = connection();
    ASSERT_NE(c, nullptr);
    // The reference is a function, not a ready Atom, so that strings and objects are made inside
    // run() where an exception is caught, and not while the table is being built. A null mode
    // reaches the native as a null String.
    const struct Row {
        const char* label;
        std::function<Atom()> reference;
        const char* mode;
        int32_t pageSize;
        const char* className;
        int32_t id;
    } rows[] = {
        {"a string reference", [&] { return str("x.db")->toAtom(); }, "create", 1024, "ArgumentError", 3113},
        {"an object reference", [&] { return toplevel->objectClass->newScriptObjectInstance()->toAtom(); }, "create",
         1024, "ArgumentError", 3113},
        {"a File without a path", [&] { return emptyFile()->toAtom(); }, "create", 1024, "IllegalOperationError",
         2037},
        {"an unknown mode", [&] { return fileAtom("m.db"); }, "write", 1024, "ArgumentError", 3114},
        {"a mode in capitals", [&] { return fileAtom("m.db"); }, "CREATE", 1024, "ArgumentError", 3114},
        {"a null mode", [&] { return fileAtom("m.db"); }, nullptr, 1024, "ArgumentError", 3114},
        {"page size 1000", [&] { return fileAtom("m.db"); }, "create", 1000, "ArgumentError", 3139},
        {"page size 256", [&] { return fileAtom("m.db"); }, "create", 256, "ArgumentError", 3139},
        {"page size 131072", [&] { return fileAtom("m.db"); }, "create", 131072, "ArgumentError", 3139},
    };
    // Nine rows in two ways make eighteen refused calls on the same connection. That works because
    // a refused open leaves it unconnected, which is checked after each call. Of the sizes, 1000
    // lies between the powers of two, while 256 and 131072 are powers of two just outside 512 to
    // 65536.
    for (const Row& row : rows) {
        Atom reference = kNullObjectAtom;
        ASSERT_FALSE(run([&] { reference = row.reference(); }).raised) << row.label;
        for (bool synchronous : {true, false}) {
            const Thrown thrown = synchronous ? open(c, reference, row.mode, row.pageSize)
                                              : openAsync(c, reference, row.mode, nullptr, row.pageSize);
            EXPECT_EQ(thrown.className, row.className) << row.label << " " << thrown.message;
            EXPECT_EQ(thrown.id, row.id) << row.label;
            EXPECT_FALSE(c->get_connected()) << row.label;
        }
    }
    // The rows with a bad mode or page size carry a good reference to m.db, so a refusal that came
    // after the file was opened would leave it behind.
    EXPECT_FALSE(exists("m.db"));
    EXPECT_TRUE(journal.empty());
}

// The accepted counterpart of the refused sizes above: both limits, 512 and 65536, belong to the
// range.
TEST_F(SQLConnectionScript, PageSizesFrom512To65536OpenWithTheirSize)
{
    // Doubling from 512 gives eight sizes: 512, 1024, 2048, 4096, 8192, 16384, 32768 and 65536.
    // The page size belongs to the database file, so a new connection and a new file are used for
    // each one.
    for (int32_t size = 512; size <= 65536; size *= 2) {
        SQLConnectionObject* c = connection();
        ASSERT_NE(c, nullptr);
        const std::string name = "p" + std::to_string(size) + ".db";
        const Thrown opened = open(c, fileAtom(name), "create", size);
        ASSERT_FALSE(opened.raised) << size << " " << opened.message;
        // The table gives the database some content, so that the size is read back from a file
        // with pages in it and not from an empty one.
        ASSERT_EQ(c->connectionDatabase()->exec("create table t(a)"), kSQLOk);
        EXPECT_EQ(c->get_pageSize(), uint32_t(size));
        ASSERT_FALSE(call([&] { c->internalClose(nullptr); }).raised);
    }
}

TEST_F(SQLConnectionScript, AnInMemoryDatabaseOpensForNullAndUndefined)
{
    for (Atom reference : {kNullObjectAtom, kUndefinedAtom}) {
        SQLConnectionObject* c = connection();
        ASSERT_NE(c, nullptr);
        ASSERT_FALSE(open(c, reference).raised);
        EXPECT_TRUE(c->get_connected());
        // The first column of database_list is the sequence number, 0 for the main database.
        // firstText gives an empty string when a query fails or has no row, so "0" also shows that
        // the handle answers.
        EXPECT_EQ(firstText(c, "pragma database_list"), "0");
        ASSERT_FALSE(call([&] { c->internalClose(nullptr); }).raised);
    }
    // The engine's special name for a memory database must not be taken for a file name and
    // resolved against the home folder.
    EXPECT_FALSE(exists("home/:memory:"));
}

// The same failed open is made twice, first synchronously without a responder and then
// asynchronously with one, to show that it takes a different way out in each case.
TEST_F(SQLConnectionScript, ASynchronousFailureWithoutResponderIsThrownAsSQLError)
{
    SQLConnectionObject* c = connection();
    ASSERT_NE(c, nullptr);
    // The "error" listener is there to stay silent: it would write into the journal if the thrown
    // error were dispatched as an event too.
    listen(c, {"open", "error"});
    // The "read" mode does not create a file, so a missing one is a failure of the open itself and
    // not a refused argument.
    const Thrown thrown = open(c, fileAtom("missing.db"), "read");
    EXPECT_TRUE(thrown.raised);
    EXPECT_EQ(thrown.className, "SQLError");
    EXPECT_EQ(thrown.id, 3125);
    // A debugger is attached: the message carries the English text.
    EXPECT_EQ(thrown.message, "Error #3125: Unable to open the database file.");
    EXPECT_FALSE(c->get_connected());
    EXPECT_TRUE(journal.empty()) << "a thrown error is neither heard nor reported";
    EXPECT_EQ(consoleText(), "");
    EXPECT_FALSE(exists("missing.db"));

    // The same failure with a responder reaches its status function only.
    ScriptObject* r = responder("r");
    // The connection can be used again because the failed open left it unconnected. The failure
    // now arrives through the message pump, so the call itself must not raise.
    const Thrown withResponder = call([&] {
        SQLConnectionReferences::internalOpenAsync(c, fileAtom("missing.db"), str("read"), r, false, 1024, nullptr);
    });
    ASSERT_FALSE(withResponder.raised) << withResponder.message;
    ASSERT_TRUE(settle(1));
    // The status function gets an SQLError and not an event, which is why describe() writes the
    // class name before the error id, the operation and the detail id. The "error" listener from
    // above is still registered and adds no entry.
    EXPECT_EQ(journal, (std::vector<std::string>{"r status SQLError 3125 open 1001"}));
}

// The journal is checked by its running length: settle(n) waits until n entries have come in since
// the start of the test, so the counts below grow with each batch of work.
TEST_F(SQLConnectionScript, AsynchronousOperationsCompleteAsEventsOnThePlayersThread)
{
    SQLConnectionObject* c = connection();
    ASSERT_NE(c, nullptr);
    listen(c, {"open", "begin", "commit", "rollback", "setSavepoint", "rollbackToSavepoint", "releaseSavepoint",
               "analyze", "deanalyze", "compact", "attach", "detach", "cancel", "close", "error"});
    ASSERT_FALSE(openAsync(c, fileAtom("a.db")).raised);
    EXPECT_TRUE(journal.empty()) << "nothing completes before the pump runs";
    ASSERT_TRUE(settle(1));
    ASSERT_TRUE(c->get_connected());
    ASSERT_NE(c->workManager(false), nullptr);
    // The open has completed and no other operation is queued, so the test uses the engine's
    // handle from its own thread here.
    ASSERT_EQ(c->connectionDatabase()->exec("create table t(id integer primary key, v)"), kSQLOk);
    const std::string other = path("b.db");
    {
        SQLDatabase* b = nullptr;
        // The second database is made with a bare engine handle, without a connection object, and
        // so leaves no trace in the journal.
        ASSERT_EQ(SQLDatabase::open(other, 6, &b), kSQLOk);
        ASSERT_EQ(b->exec("pragma encoding = 'UTF-16'; create table u(id integer primary key, w); "
                          "insert into u values (1, 'from b')"),
                  kSQLOk);
        // Closed before the attach below, so that the connection is the one user of the file.
        b->close();
    }
    // Nine operations are queued in one go with no pump between them, and they depend on their
    // order: the savepoint needs the transaction, the rollback and release need the savepoint, and
    // the commit ends what begin started. internalClean is heard as "compact".
    ASSERT_FALSE(call([&] {
        c->internalBegin(str("begin;"), nullptr);
        c->internalSetSavepoint(str("savepoint \"s\";"), nullptr);
        c->internalRollbackSavepoint(str("rollback to savepoint \"s\";"), nullptr);
        c->internalReleaseSavepoint(str("release savepoint \"s\";"), nullptr);
        c->internalCommit(nullptr);
        c->internalAnalyze(nullptr, nullptr);
        c->internalDeanalyze(nullptr);
        c->internalClean(nullptr);
        // The quote in the schema name tests how the name is put into the SQL text. The query
        // below has to find the schema under exactly a'b.
        SQLConnectionReferences::internalAttach(c, str("a'b"), fileAtom("b.db"), nullptr, nullptr);
    }).raised);
    // Ten entries: the open and the nine operations just queued.
    ASSERT_TRUE(settle(10)) << ::testing::PrintToString(journal);
    EXPECT_EQ(firstText(c, "select w from \"a'b\".u where id = 1"), "from b");
    // The transaction was committed in the first batch, so this second commit has nothing to end
    // and fails. The failure counts as a completion, which takes the journal from ten to twelve
    // entries.
    ASSERT_FALSE(call([&] {
        c->internalDetach(str("a'b"), nullptr);
        c->internalCommit(nullptr);
    }).raised);
    ASSERT_TRUE(settle(12)) << ::testing::PrintToString(journal);
    ASSERT_FALSE(call([&] { c->internalClose(nullptr); }).raised);
    ASSERT_TRUE(settle(13));
    // The whole order is compared, with the failed commit in its place between detach and close:
    // an error from one operation does not hold back the next.
    EXPECT_EQ(journal, (std::vector<std::string>{"open", "begin", "setSavepoint", "rollbackToSavepoint",
                                                 "releaseSavepoint", "commit", "analyze", "deanalyze", "compact",
                                                 "attach", "detach", "error 3115 commit 2511", "close"}));
    EXPECT_FALSE(c->get_connected());
}

TEST_F(SQLConnectionScript, ResponderReceivesTheEventAndNoListenerHearsIt)
{
    SQLConnectionObject* c = connection();
    ASSERT_NE(c, nullptr);
    listen(c, {"open", "begin", "error"});
    ScriptObject* r = responder("r");
    ASSERT_FALSE(openAsync(c, fileAtom("r.db"), "create", r).raised);
    ASSERT_TRUE(settle(1));
    // The first begin opens the transaction and the two after it fail because it is open. Those
    // two differ in the responder alone: the second reports to the status function of r, the third
    // to the "error" listener.
    ASSERT_FALSE(call([&] {
        c->internalBegin(str("begin;"), r);
        c->internalBegin(str("begin;"), r);
        c->internalBegin(str("begin;"), nullptr);
    }).raised);
    ASSERT_TRUE(settle(4));
    // A plain "begin" or "open" entry would mean that a listener had heard a completion that
    // belongs to the responder. Both types are listened for, and neither appears without the
    // prefix.
    EXPECT_EQ(journal, (std::vector<std::string>{"r result open", "r result begin",
                                                 "r status SQLError 3115 begin 2509", "error 3115 begin 2509"}));
}

TEST_F(SQLConnectionScript, AnUnheardErrorWritesOneConsoleLine)
{
    SQLConnectionObject* c = connection();
    ASSERT_NE(c, nullptr);
    ASSERT_FALSE(openAsync(c, kNullObjectAtom).raised);
    // Listeners added after openAsync still hear "open", because the completion waits for the
    // pump. "error" is left out of the list, and that is what sends the failed commit to the
    // console.
    listen(c, {"open", "commit"});
    ASSERT_TRUE(settle(1));
    // Drops what the player has written so far, so that the text compared below is the output of
    // this one failure.
    consoleText().clear();
    ASSERT_FALSE(call([&] { c->internalCommit(nullptr); }).raised);
    // settle() cannot be used here, since an unheard error adds nothing to the journal. The loop
    // watches the console text instead and gives up after twenty seconds, in which case the
    // comparison below fails on an empty string.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (consoleText().empty() && std::chrono::steady_clock::now() < until)
        player->asyncManager()->pump(20);
    // The text is compared to the letter, with its odd spaces and full stops and the closing line
    // break.
    EXPECT_EQ(consoleText(),
              "Error #2044: Unhandled SQLErrorEvent:. errorID=3115, operation=commit , message=Error #3115: SQL "
              "Error. , details=cannot commit - no transaction is active\n");
    EXPECT_EQ(journal, (std::vector<std::string>{"open"}));
}

TEST_F(SQLConnectionScript, CancelOnAnIdleConnectionCompletesAsTheCancelEvent)
{
    SQLConnectionObject* c = connection();
    ASSERT_NE(c, nullptr);
    listen(c, {"open", "cancel"});
    ScriptObject* r = responder("r");
    ASSERT_FALSE(openAsync(c, kNullObjectAtom).raised);
    ASSERT_TRUE(settle(1));
    // A second request while the first is pending is the same cancel: one
    // completion, to the first requester.
    ASSERT_FALSE(call([&] {
        c->internalCancel(nullptr);
        c->internalCancel(r);
    }).raised);
    // Two entries and not three: the open and one cancel. The first request had no responder, so
    // the completion is heard by the listener and r gets nothing for its request.
    ASSERT_TRUE(settle(2));
    // With the earlier cancel finished, this request is a new one and has its own completion,
    // which goes to r.
    ASSERT_FALSE(call([&] { c->internalCancel(r); }).raised);
    ASSERT_TRUE(settle(3)) << ::testing::PrintToString(journal);
    // settle() returns as soon as the count is reached, so a surplus completion could still be
    // waiting. One more pump gives it the chance to show up before the journal is compared.
    player->asyncManager()->pump(20);
    EXPECT_EQ(journal, (std::vector<std::string>{"open", "cancel", "r result cancel"}));
}

// The row-change callback is called directly with chosen values, with no statement run, so that
// kinds and row ids can be tested that an ordinary insert would not easily produce.
TEST_F(SQLConnectionScript, RowChangesBecomeUpdateEventsOfTheirKind)
{
    SQLConnectionObject* c = connection();
    ASSERT_NE(c, nullptr);
    ASSERT_FALSE(open(c, kNullObjectAtom).raised);
    listen(c, {"insert", "update", "delete", "unknown"});
    // The kind picks the event type: 18 is heard as "insert", 23 as "update", 9 as "delete", and
    // 31, which is none of these, as "unknown". 9007199254740991 is 2^53 - 1, the end of the range
    // in which a double holds whole numbers exactly, so rounding would show in the text; -3 checks
    // that the sign is kept.
    const struct Row {
        int kind;
        const char* table;
        int64_t rowId;
        const char* heard;
    } rows[] = {
        {18, "t", 5, "insert t 5"},
        {23, "other", 9007199254740991, "update other 9007199254740991"},
        {9, "t", -3, "delete t -3"},
        {31, "t", 1, "unknown"},
    };
    for (const Row& row : rows) {
        journal.clear();
        ASSERT_FALSE(call([&] { SQLConnectionCore::onRowChanged(static_cast<SQLConnectionCore*>(c), row.kind, "main", row.table, row.rowId); }).raised);
        // The synchronous connection dispatches during the call, so the event is in the journal
        // without a pump. describe() adds table and row id for the three known kinds and writes
        // other types by their name alone.
        EXPECT_EQ(journal, (std::vector<std::string>{row.heard})) << row.kind;
    }
    // On a worker the change travels as a message and is heard on the
    // player's thread.
    SQLConnectionObject* a = connection();
    ASSERT_NE(a, nullptr);
    listen(a, {"open", "insert"});
    journal.clear();
    ASSERT_FALSE(openAsync(a, kNullObjectAtom).raised);
    ASSERT_TRUE(settle(1));
    // An ordinary thread stands in for the connection's worker. It is joined before the journal is
    // looked at, so the callback has returned by then and the change can only be waiting as a
    // message.
    std::thread worker([&] { SQLConnectionCore::onRowChanged(static_cast<SQLConnectionCore*>(a), 18, "main", "w", 77); });
    worker.join();
    // The one entry is the "open" of the asynchronous connection, as the journal was cleared
    // before it was opened.
    EXPECT_EQ(journal.size(), 1u) << "nothing is heard before the pump";
    ASSERT_TRUE(settle(2));
    EXPECT_EQ(journal.back(), "insert w 77");
}

TEST_F(SQLConnectionScript, ColumnNameStyleIsExactAndNullIsRefused)
{
    SQLConnectionObject* c = connection();
    ASSERT_NE(c, nullptr);
    ASSERT_FALSE(open(c, kNullObjectAtom).raised);
    const struct Row {
        const char* style;
        const char* readBack;
        const char* shortNames;
        const char* fullNames;
    } rows[] = {
        {"short", "short", "1", "0"},
        {"long", "long", "0", "1"},
        {"SHORT", "default", "0", "0"},
        {"", "default", "0", "0"},
    };
    for (const Row& row : rows) {
        ASSERT_FALSE(call([&] { c->internalSetColumnNameStyle(str(row.style)); }).raised) << row.style;
        String* style = nullptr;
        ASSERT_FALSE(call([&] { style = c->internalGetColumnNameStyle(); }).raised);
        EXPECT_EQ(text(style), row.readBack) << row.style;
        EXPECT_EQ(firstText(c, "pragma short_column_names"), row.shortNames) << row.style;
        EXPECT_EQ(firstText(c, "pragma full_column_names"), row.fullNames) << row.style;
    }
    // Null is not treated as the default style but refused, and the message has to name the
    // parameter.
    const Thrown nullStyle = call([&] { c->internalSetColumnNameStyle(nullptr); });
    EXPECT_EQ(nullStyle.className, "TypeError");
    EXPECT_EQ(nullStyle.id, 2007);
    EXPECT_NE(nullStyle.message.find("columnNameStyle"), std::string::npos) << nullStyle.message;
    // Closed: the pragmas cannot run.
    ASSERT_FALSE(call([&] { c->internalClose(nullptr); }).raised);
    // The argument is a good one here, so the error comes from the state of the connection and has
    // another class and id than the null style above.
    const Thrown closed = call([&] { c->internalSetColumnNameStyle(str("long")); });
    EXPECT_EQ(closed.className, "ArgumentError");
    EXPECT_EQ(closed.id, 2004);
}

TEST_F(SQLConnectionScript, SchemaResultsQueueNewestFirstAndALoadEndsAsTheSchemaEvent)
{
    SQLConnectionObject* c = connection();
    ASSERT_NE(c, nullptr);
    ASSERT_FALSE(open(c, kNullObjectAtom).raised);
    listen(c, {"schema", "error"});
    // Starts as a non-null pointer so that the null checked below must come from getSchemaResult()
    // and not from the initial value.
    ScriptObject* none = c;
    ASSERT_FALSE(call([&] { none = c->getSchemaResult(); }).raised);
    EXPECT_EQ(none, nullptr);
    ScriptObject* first = nullptr;
    ScriptObject* again = nullptr;
    ASSERT_FALSE(call([&] {
        // The second call hands back the result already under construction; a new one is made
        // after completeSchemaLoad has finished the first.
        first = c->newSchemaResult();
        again = c->newSchemaResult();
    }).raised);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, again) << "one result is under construction at a time";
    // kSQLDone is a result code that stands for success, so completeSchemaLoad takes the queueing
    // path and dispatches "schema" in spite of the type's name.
    SQLOperationFailure done;
    done.resultCode = kSQLDone;
    ASSERT_FALSE(call([&] { c->completeSchemaLoad(done, nullptr); }).raised);
    EXPECT_EQ(c->schemaResultUnderConstruction(), nullptr);
    ScriptObject* second = nullptr;
    ASSERT_FALSE(call([&] { second = c->newSchemaResult(); }).raised);
    ASSERT_FALSE(call([&] { c->completeSchemaLoad(done, nullptr); }).raised);
    EXPECT_EQ(journal, (std::vector<std::string>{"schema", "schema"}));
    // Finished results stay queued until they are fetched, so two loads without a
    // getSchemaResult() between them leave two.
    EXPECT_EQ(c->queuedSchemaResults(), 2u);
    // Results come off like a stack: of first and second, in the order they were finished, second
    // is fetched before first.
    ScriptObject* taken = nullptr;
    ASSERT_FALSE(call([&] { taken = c->getSchemaResult(); }).raised);
    EXPECT_EQ(taken, second) << "the newest first";
    ASSERT_FALSE(call([&] { taken = c->getSchemaResult(); }).raised);
    EXPECT_EQ(taken, first);
    // Empty arrays in place of null ones, each its own.
    const Atom tables = toplevel->getPublicProperty(first, "tables");
    // tables and views are compared as Atoms, that is by identity: one shared empty array would
    // let a change to one list show up in the other.
    const Atom views = toplevel->getPublicProperty(first, "views");
    ASSERT_TRUE(isNonNullObject(tables));
    EXPECT_NE(tables, views);
    EXPECT_EQ(text(toplevel->getPublicProperty(atomToObject(tables), "length")), "0");
    // A failed load is a failure under "schema", thrown on a synchronous
    // connection.
    SQLOperationFailure failed;
    failed.resultCode = 1;
    failed.hasMessage = true;
    failed.message = "no such table: x";
    failed.detailID = 2013;
    // Puts a result under construction again, so that the check at the end shows a failed load
    // lets go of it too and the next load starts with a new one.
    ASSERT_FALSE(call([&] { c->newSchemaResult(); }).raised);
    const Thrown thrown = call([&] { c->completeSchemaLoad(failed, nullptr); });
    EXPECT_EQ(thrown.className, "SQLError");
    EXPECT_EQ(thrown.id, 3115);
    EXPECT_EQ(c->schemaResultUnderConstruction(), nullptr);
}

// The fixture's tear-down is part of this test: the body ends on purpose with operations queued
// and connections open.
TEST_F(SQLConnectionScript, ManyAsynchronousConnectionsStayCorrectAcrossThePlayersShutDown)
{
    constexpr int kConnections = 16;
    std::vector<SQLConnectionObject*> connections;
    for (int i = 0; i < kConnections; ++i) {
        SQLConnectionObject* c = connection();
        ASSERT_NE(c, nullptr);
        listen(c, {"open", "begin", "close", "cancel", "error"});
        ASSERT_FALSE(openAsync(c, fileAtom("many" + std::to_string(i) + ".db")).raised);
        connections.push_back(c);
    }
    ASSERT_TRUE(settle(kConnections));
    // Of the sixteen connections, six are cancelled (0, 3, 6, 9, 12, 15) and eight closed (the
    // even ones); 0, 6 and 12 get both, with the cancel queued before the close.
    for (int i = 0; i < kConnections; ++i) {
        SQLConnectionObject* c = connections[size_t(i)];
        ASSERT_EQ(c->connectionDatabase()->exec("create table t(a)"), kSQLOk);
        ASSERT_FALSE(call([&] {
            // This connection has its file to itself, so the write lock that "immediate" takes at
            // once meets no other holder.
            c->internalBegin(str("begin immediate;"), nullptr);
            if (i % 3 == 0)
                c->internalCancel(nullptr);
            if (i % 2 == 0)
                c->internalClose(nullptr);
        }).raised);
    }
    // Half of the work completes; the player then shuts down with the rest
    // queued or open (the fixture's tear-down), which must neither crash nor
    // leak.
    player->asyncManager()->pump(20);
    // How far the work has come after one pump depends on timing, so the journal is not compared
    // as a whole. What is fixed is the set of entries allowed and the number of opens; an "error"
    // entry would fail the test.
    size_t opens = 0;
    for (const std::string& heard : journal) {
        opens += heard == "open";
        EXPECT_TRUE(heard == "open" || heard == "begin" || heard == "close" || heard == "cancel") << heard;
    }
    EXPECT_EQ(opens, size_t(kConnections));
    // Work still queued holds its connection.
    for (SQLConnectionObject* c : connections) {
        // No current operation is a legal state here, as a connection may already have finished
        // its work. The reference count is checked just for those still busy.
        if (c->currentOperation()) {
            EXPECT_GT(c->workReferences(), 0);
        }
    }
}

TEST_F(SQLConnectionScript, SQLErrorKeepsItsFieldsAndPrintsThem)
{
    ClassClosure* cls = nullptr;
    ASSERT_FALSE(run([&] {
        // The class is looked up by its qualified name in the domain of the player's own
        // definitions. Null or an object that is not a class ends as a null cls, which the
        // assertion below reports.
        const Atom found = toplevel->resolveDefinitionByName(toplevel->playerglobalEnv()->abcEnv()->domainEnv(),
                                                             str("zinth.errors.SQLError"));
        cls = isNonNullObject(found) ? dynamic_cast<ClassClosure*>(atomToObject(found)) : nullptr;
    }).raised);
    ASSERT_NE(cls, nullptr);
    auto* arrays = static_cast<ArrayClass*>(toplevel->arrayClass.value());
    // An array of one element, "t", for the row that passes detail arguments; the other rows leave
    // them out and have to read back an empty array, not null.
    ArrayObject* arguments = arrays->newArray(0);
    Atom argument = str("t")->toAtom();
    arguments->push(&argument, 1);
    // The signature string has one letter per argument, and arguments left off at the end take
    // their defaults. In "SsSiia" they are operation "execute", details "bad", message "m", id
    // 3115, detail id 0 and the array. The default detail id of -1 is left out of the printed
    // text, while 0 is a value like others and is printed.
    const struct Row {
        const char* label;
        std::function<ScriptObject*()> make;
        const char* printed;
        const char* details;
        const char* detailID;
        const char* argumentCount;
    } rows[] = {
        {"only an operation", [&] { return toplevel->constructWithSignature(cls, "S", str("open")); },
         "SQLError: '', details:'', operation:'open'", "", "-1", "0"},
        {"detail 0 is printed",
         [&] { return toplevel->constructWithSignature(cls, "SsSiia", str("execute"), "bad", str("m"), 3115, 0,
                                                       arguments->toAtom()); },
         "SQLError: 'm', details:'bad', operation:'execute', detailID:'0'", "bad", "0", "1"},
        {"null details and operation",
         [&] { return toplevel->constructWithSignature(cls, "asSii", kNullObjectAtom, nullptr, str("x"), 1, 2044); },
         "SQLError: 'x', details:'', operation:'null', detailID:'2044'", "", "2044", "0"},
    };
    for (const Row& row : rows) {
        ScriptObject* error = nullptr;
        const Thrown thrown = run([&] { error = row.make(); });
        ASSERT_FALSE(thrown.raised) << row.label << " " << thrown.message;
        ASSERT_NE(error, nullptr) << row.label;
        Atom printed = kNullObjectAtom;
        Atom details = kNullObjectAtom;
        Atom detailID = kNullObjectAtom;
        Atom count = kNullObjectAtom;
        // toString and the property reads run script code, so they go through run() as well, and
        // an exception there is reported with the label of its row.
        const Thrown read = run([&] {
            printed = toplevel->callMethodWithSignature(error, "toString", "");
            details = toplevel->getPublicProperty(error, "details");
            detailID = toplevel->getPublicProperty(error, "detailID");
            const Atom list = toplevel->getPublicProperty(error, "detailArguments");
            count = toplevel->getPublicProperty(atomToObject(list), "length");
        });
        ASSERT_FALSE(read.raised) << row.label << " " << read.className << " " << read.message;
        EXPECT_EQ(text(printed), row.printed) << row.label;
        EXPECT_EQ(text(details), row.details) << row.label;
        EXPECT_EQ(text(detailID), row.detailID) << row.label;
        EXPECT_EQ(text(count), row.argumentCount) << row.label;
    }
}

}  // namespace sql_script_test
}  // namespace tolvane

namespace tolvane {
namespace sql_script_test {

// A statement that writes what the connection asks of it.
class JournalStatement final : public SQLConnectionStatement {
public:
    // The journal is borrowed and must outlive the statement.
    explicit JournalStatement(std::vector<std::string>* journal) : m_journal(journal) {}
    void resetHandle() override { m_journal->push_back("reset"); }
    void internalCancel() override { m_journal->push_back("cancel"); }
    void setConnection(SQLConnectionObject* connection) override
    {
        // A null connection is how a statement learns that it has been detached, so the two cases
        // are written differently.
        m_journal->push_back(connection ? "connection" : "no connection");
    }
    void flagForFinalize() override { m_journal->push_back("finalize"); }

private:
    std::vector<std::string>* m_journal;
};

TEST_F(SQLConnectionScript, StatementsAreListedOnceAndToldOfStyleCancelAndDetach)
{
    SQLConnectionObject* c = connection();
    ASSERT_NE(c, nullptr);
    ASSERT_FALSE(open(c, kNullObjectAtom).raised);
    // Declared before the statements, and so destroyed after them, because both keep a pointer to
    // it.
    std::vector<std::string> told;
    JournalStatement first(&told);
    JournalStatement second(&told);
    c->addStatement(&first);
    // Adding the same statement again changes nothing: two entries for three calls. A double entry
    // would make it receive each message below twice.
    c->addStatement(&first);
    c->addStatement(&second);
    EXPECT_EQ(c->statementCount(), 2u);
    ASSERT_FALSE(call([&] { c->internalSetColumnNameStyle(str("long")); }).raised);
    // A change of column name style flags the statements for finalizing, whereas the cancel
    // further down merely resets them.
    EXPECT_EQ(told, (std::vector<std::string>{"finalize", "finalize"}));
    told.clear();
    // A synchronous cancel resets the compiled handles.
    ASSERT_FALSE(call([&] { c->internalCancel(nullptr); }).raised);
    EXPECT_EQ(told, (std::vector<std::string>{"reset", "reset"}));
    told.clear();
    c->removeStatement(&first);
    // Removing a statement that is no longer listed does nothing, and in particular does not take
    // second off the list.
    c->removeStatement(&first);
    EXPECT_EQ(c->statementCount(), 1u);
    // Of the two, second alone is still listed, and it is told to cancel before it loses its
    // connection. The detach also empties the list, so the connection keeps no pointers to these
    // local objects once the test returns.
    c->detachStatements();
    EXPECT_EQ(told, (std::vector<std::string>{"cancel", "no connection"}));
    EXPECT_EQ(c->statementCount(), 0u);
}

}  // namespace sql_script_test
}  // namespace tolvane

namespace tolvane {
namespace sql_script_test {

// 100,000 rows inserted through an SQLStatement in one asynchronous
// transaction with its result events, a savepoint rolled back, a second
// database attached and joined, then the file read again in the read mode
// and by the command-line tool.
TEST_F(SQLConnectionScript, AHundredThousandRowsSurviveCloseAndReopenInReadMode)
{
    constexpr int kRows = 100000;
    // The joined database, made by a connection of its own.
    {
        SQLConnectionObject* maker = connection();
        ASSERT_NE(maker, nullptr);
        ASSERT_FALSE(open(maker, fileAtom("names.db")).raised);
        SQLStatementObject* made = statement(maker);
        ASSERT_NE(made, nullptr);
        ASSERT_FALSE(execute(made, "create table u(id integer primary key, w text)").raised);
        // The recursive query counts from 1 to 200, giving ids 1000, 2000 ... 200000 with the
        // texts "thousand 1" ... "thousand 200". Half of these ids lie beyond the 100,000 rows of
        // the other table, so the join has rows without a partner to leave out.
        ASSERT_FALSE(execute(made, "insert into u(id, w) select value * 1000, 'thousand ' || value "
                                   "from (with recursive n(value) as (select 1 union all select value + 1 from n "
                                   "where value < 200) select value from n)")
                         .raised);
        ASSERT_FALSE(call([&] { maker->internalClose(nullptr); }).raised);
    }

    SQLConnectionObject* writer = connection();
    ASSERT_NE(writer, nullptr);
    listen(writer, {"open", "begin", "commit", "setSavepoint", "rollbackToSavepoint", "attach", "close", "error"});
    ASSERT_FALSE(openAsync(writer, fileAtom("rows.db")).raised);
    ASSERT_TRUE(settle(1));
    SQLStatementObject* s = statement(writer);
    ASSERT_NE(s, nullptr);
    // Every execution ends with a "result" event; its result is taken from
    // the queue at once, errors land in the connection's journal.
    size_t results = 0;
    // The function made below keeps the address of this object, not a copy, so it has to stay
    // alive for as long as results may come in.
    SQLValueFunction::Behaviour counted = [&](Atom) {
        ++results;
        s->getResult();
    };
    SQLValueFunction* onResult = SQLValueFunction::make(toplevel, &counted);
    ASSERT_FALSE(call([&] { s->addEventListener(str("result"), onResult, false, 0, false); }).raised);
    // Results do not go into the journal, so settle() cannot count them. The final comparison is
    // for equality: a surplus result fails just as a missing one does.
    auto settleResults = [&](size_t count) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (results < count && std::chrono::steady_clock::now() < until)
            player->asyncManager()->pump(20);
        return results == count;
    };
    ASSERT_FALSE(execute(s, "create table t(id integer primary key, v text)").raised);
    ASSERT_TRUE(settleResults(1));
    // One transaction spans the inserts; without it the engine would commit after each row, and
    // the savepoint could not be set inside it.
    ASSERT_FALSE(call([&] { writer->internalBegin(str("begin exclusive;"), nullptr); }).raised);
    ASSERT_TRUE(settle(2));
    // One parameters object, captured afresh by each execution.
    ScriptObject* value = params({});
    const Atom key = core->internString(str(":v"))->toAtom();
    const std::string insert = "insert into t(v) values (:v)";
    for (int i = 0; i < kRows; ++i) {
        // The same object is overwritten for the next row while earlier executions may still be
        // queued. This works because execute takes the value at the time of the call; otherwise
        // several rows could end up with the same text.
        value->setAtomProperty(key, str("row " + std::to_string(i))->toAtom());
        ASSERT_FALSE(execute(s, insert, value).raised) << i;
        // Keep the worker's queue short.
        if (i % 1000 == 999) {
            // The create table gave the first result, so after the insert with i = 999 a thousand
            // inserts make 1001 results, which is i + 2.
            ASSERT_TRUE(settleResults(size_t(i) + 2)) << i;
        }
    }
    ASSERT_TRUE(settleResults(size_t(kRows) + 1));
    ASSERT_FALSE(call([&] { writer->internalSetSavepoint(str("savepoint \"extra\";"), nullptr); }).raised);
    ASSERT_TRUE(settle(3));
    value->setAtomProperty(key, str("extra")->toAtom());
    for (int i = 0; i < 10; ++i)
        ASSERT_FALSE(execute(s, insert, value).raised);
    // One result from the create table, 100,000 from the rows and ten from the rows after the
    // savepoint.
    ASSERT_TRUE(settleResults(size_t(kRows) + 11));
    // The query runs on the writer's own handle and so sees the rows of its open transaction, the
    // ten extra ones included: 100,010.
    EXPECT_EQ(firstText(writer, "select count(*) from t"), std::to_string(kRows + 10));
    // Rolling back to the savepoint removes the ten extra rows but leaves the transaction open, so
    // the commit after it keeps the 100,000. The attach follows once the transaction has ended.
    ASSERT_FALSE(call([&] {
        writer->internalRollbackSavepoint(str("rollback to savepoint \"extra\";"), nullptr);
        writer->internalCommit(nullptr);
        SQLConnectionReferences::internalAttach(writer, str("names"), fileAtom("names.db"), nullptr, nullptr);
    }).raised);
    ASSERT_TRUE(settle(6)) << ::testing::PrintToString(journal);

    // A join across both databases, through a statement.
    SQLStatementObject* join = statement(writer);
    ASSERT_NE(join, nullptr);
    Outcome joined;
    ASSERT_FALSE(execute(join,
                         "select count(*) as n, min(u.w) as first, max(t.v) as last from t join names.u on "
                         "u.id = t.id",
                         nullptr, -1, catcher(&joined))
                     .raised);
    ASSERT_TRUE(settleOutcome(joined, 1));
    // The assertion builds its message when it fails, so errors[0] is not read from an empty list.
    ASSERT_EQ(joined.errors.size(), 0u) << errorText(joined.errors[0]);
    ScriptObject* counts = row(joined.results[0], 0);
    ASSERT_NE(counts, nullptr);
    // Row ids 1000 ... 100,000 hold "row 999" ... "row 99999".
    EXPECT_EQ(text(prop(counts, "n")), "100");
    // min and max compare text here, not numbers: "thousand 1" is a prefix of "thousand 10" and
    // "thousand 100" and sorts before them.
    EXPECT_EQ(text(prop(counts, "first")), "thousand 1");
    EXPECT_EQ(text(prop(counts, "last")), "row 99999");

    ASSERT_FALSE(call([&] { writer->internalClose(nullptr); }).raised);
    ASSERT_TRUE(settle(7)) << ::testing::PrintToString(journal);
    EXPECT_EQ(journal, (std::vector<std::string>{"open", "begin", "setSavepoint", "rollbackToSavepoint", "commit",
                                                 "attach", "close"}));
    // Still the count from before the join, which ran on a statement of its own and reported to
    // its own responder.
    EXPECT_EQ(results, size_t(kRows) + 11);
    // A rollback journal left beside the file would mean that the transaction had not been
    // finished.
    EXPECT_FALSE(exists("rows.db-journal"));

    SQLConnectionObject* reader = connection();
    ASSERT_NE(reader, nullptr);
    ASSERT_FALSE(open(reader, fileAtom("rows.db"), "read").raised);
    SQLStatementObject* count = statement(reader);
    ASSERT_NE(count, nullptr);
    Outcome counted2;
    // The comparison gives 1 or 0 per row, so its sum counts the rows that would have survived the
    // rollback to the savepoint.
    ASSERT_FALSE(execute(count, "select count(*) as n, sum(v = 'extra') as extra from t", nullptr, -1,
                         catcher(&counted2))
                     .raised);
    ASSERT_EQ(counted2.results.size(), 1u);
    EXPECT_EQ(text(prop(row(counted2.results[0], 0), "n")), std::to_string(kRows));
    EXPECT_EQ(text(prop(row(counted2.results[0], 0), "extra")), "0");
    Outcome refused;
    // With a responder the failure goes to it even on a synchronous connection, so the call does
    // not raise. No pump is needed either: the error is there when execute returns.
    ASSERT_FALSE(execute(count, "insert into t(v) values ('no')", nullptr, -1, catcher(&refused)).raised);
    ASSERT_EQ(refused.errors.size(), 1u) << "read mode";
    EXPECT_EQ(text(prop(refused.errors[0], "errorID")), "3122");
    ASSERT_FALSE(call([&] { reader->internalClose(nullptr); }).raised);
    if (!sqliteToolInstalled())
        GTEST_SKIP() << kNoSqliteTool;
    EXPECT_EQ(sqliteTool(path("rows.db"), "select count(*) from t; pragma integrity_check;"),
              std::to_string(kRows) + "\nok");
}

}  // namespace sql_script_test
}  // namespace tolvane
