// SQLConnection's compiled half as application content meets it: the
// sandbox check of the constructor, the answers of a connection never
// opened, the order of the checks of open, attach, detach, begin and
// reencrypt (each row a state, a call and the first error it meets), the
// transaction shortcut of begin and the commit permission, generated and
// named savepoints with their texts (quotes inside a name doubled), schema
// types, attached names with quotes, and the count of update registrations.
#include "tests/library/api/SQLClassesFixture.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace sql_connection_class_test {

using namespace aot::api;

// Adds to the shared fixture what these tables need: a connection brought to a named state, keys
// of a chosen length, and direct access to the engine. Calls made through callAs, get and set take
// the path of application content and meet the class's checks, while query and execute go straight
// to the connection's database and skip them. Comparing the two shows what the class tracks itself
// and what it reads from the engine.
class SQLConnectionClassTest : public SQLClassesFixture {
protected:
    // A ByteArray of the length (the bytes are zeros).
    Atom key(uint32_t length)
    {
        ClassClosure* cls = apiClassNamed("zinth.utils.ByteArray");
        EXPECT_NE(cls, nullptr);
        Atom argv[] = {cls->toAtom()};
        Atom made = kNullObjectAtom;
        // The constructor runs inside asApplication so that an exception ends up in lastError
        // instead of leaving the helper; made stays the null object in that case and the next
        // check reports it.
        lastError = asApplication([&] { made = cls->construct(0, argv); });
        EXPECT_TRUE(isNonNullObject(made));
        ScriptObject* array = keep(atomToObject(made));
        // Setting length through the property is what sizes the array. The tests use 15 as a
        // length that is refused and 16 as one that is accepted.
        EXPECT_FALSE(set(array, "length", integer(int32_t(length))).raised);
        return array->toAtom();
    }
    // A connection opened synchronously on an in-memory database (or the
    // file), in a transaction when asked.
    SQLConnectionObject* opened(bool inTransaction = false, const char* file = nullptr)
    {
        SQLConnectionObject* c = newConnection();
        if (!c)
            return nullptr;
        // A null reference means an in-memory database. Mode, page size and key are left to their
        // defaults, so every connection made here starts with a page size of 1024, which
        // OpenChecksInItsOrder reads back.
        const Raised r = callAs(c, "open", {file ? fileAtom(file) : kNullObjectAtom});
        EXPECT_FALSE(r.raised) << errorOf(r);
        if (inTransaction) {
            EXPECT_FALSE(callAs(c, "begin").raised) << errorOf(lastError);
        }
        return c;
    }
    // Lets a row name its starting state as plain data; the connection itself is made only when
    // the row runs, so no row inherits what an earlier one did.
    enum class State { Closed, Open, InTransaction };
    SQLConnectionObject* inState(State state, const char* file)
    {
        // The file plays no part for a closed connection, since nothing is opened.
        if (state == State::Closed)
            return newConnection();
        return opened(state == State::InTransaction, file);
    }
    // The SQL text getSavepointName gives, its private body entered as the
    // connection's own methods enter it.
    std::string savepointText(SQLConnectionObject* c, const char* name, bool create)
    {
        std::string out;
        lastError = asApplication([&] {
            // The private method is called without the usual dispatch, so its environment has to
            // be fetched by hand. Slots in the vtable are one below the disp ids, hence the
            // subtraction.
            MethodEnv* env = c->vtable->methodEnv(SQLConnection::disp::getSavepointName - 1);
            // A null name and an empty one must stay distinct: null asks for a generated name
            // (create true) or the last generated one (create false), while "" is refused with
            // 3141.
            String* made = SQLConnection::getSavepointName(
                c, name ? core->newStringFromUtf8CString(name) : nullptr, create, env);
            out = text(made);
        });
        // A raised error comes back as its text, so a caller compares SQL and failures with the
        // same kind of check.
        return lastError.raised ? errorOf(lastError) : out;
    }
    std::string query(SQLConnectionObject* c, const std::string& sql)
    {
        std::string value;
        bool hadRow = false;
        SQLDatabase* database = c->connectionDatabase();
        // A closed connection, a failing query and a query without rows all give "(none)", which
        // keeps them apart from a row whose value is an empty text.
        if (!database || database->queryText(sql.c_str(), &value, &hadRow) != kSQLOk || !hadRow)
            return "(none)";
        return value;
    }
    int execute(SQLConnectionObject* c, const char* sql)
    {
        // Runs the SQL on the engine without the connection's state checks. With no database the
        // answer is -1, not an engine result.
        return c->connectionDatabase() ? c->connectionDatabase()->exec(sql) : -1;
    }
};

TEST_F(SQLConnectionClassTest, OnlyApplicationContentMakesAConnection)
{
    EXPECT_EQ(newAs(remoteCode, kConnectionClassId), nullptr);
    EXPECT_EQ(errorOf(lastError), "SecurityError 3205");
    EXPECT_NE(newAs(applicationCode, kConnectionClassId), nullptr);
    EXPECT_FALSE(lastError.raised);
    // The same refusal is reached here through the class closure's construct, which shows that the
    // check belongs to construction itself and not to the newAs helper.
    EXPECT_EQ(messageOf(remoteCode,
                        [&] {
                            ClassClosure* cls = toplevel->resolveClassById(kConnectionClassId);
                            Atom argv[] = {cls->toAtom()};
                            cls->construct(0, argv);
                        }),
              "Error #3205: Only application-sandbox content can access this feature.");
}

TEST_F(SQLConnectionClassTest, AConnectionNeverOpenedAnswersItsClosedValues)
{
    SQLConnectionObject* c = newConnection();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(getText(c, "columnNameStyle"), "default");
    // Reading these properties on a closed connection gives zero and raises nothing; the setters
    // tested further down raise 3104 instead.
    for (const char* name : {"lastInsertRowID", "cacheSize", "pageSize", "totalChanges"})
        EXPECT_EQ(getText(c, name), "0") << name;
    EXPECT_EQ(get(c, "connected"), kFalseAtom);
    // Each of these methods must meet the state check first. The reencrypt row shows it: its null
    // key would give 2007 on an open connection, yet here the answer is 3104.
    const struct Row {
        const char* member;
        std::vector<Atom> args;
    } rows[] = {{"begin", {}},          {"commit", {}},      {"rollback", {}},         {"setSavepoint", {}},
                {"releaseSavepoint", {}}, {"rollbackToSavepoint", {}}, {"analyze", {}}, {"deanalyze", {}},
                {"compact", {}},        {"cancel", {}},      {"loadSchema", {}},       {"reencrypt", {kNullObjectAtom}}};
    for (const Row& row : rows)
        EXPECT_EQ(errorOf(callAs(c, row.member, row.args)), "IllegalOperationError 3104") << row.member;
    EXPECT_EQ(errorOf(set(c, "cacheSize", integer(10))), "IllegalOperationError 3104");
    EXPECT_EQ(errorOf(set(c, "columnNameStyle", text("long"))), "IllegalOperationError 3104");
    EXPECT_EQ(messageOf(applicationCode, [&] { invoke(c, "begin"); }),
              "Error #3104: A SQLConnection must be open to perform this operation.");
}

TEST_F(SQLConnectionClassTest, OpenChecksInItsOrder)
{
    SQLConnectionObject* open = opened();
    ASSERT_NE(open, nullptr);
    // Most failing rows break several rules at once, so the error tells which check runs first.
    // Row one has a bad mode, page size 7 and a 15-byte key, yet reports 3101 because the
    // connection is already open. Read together, the rows give the order: already open, the key
    // rules (3140, 3141), mode (3114), page size (3139), reference (3113).
    const struct Row {
        const char* what;
        bool connected;
        Atom reference;
        const char* mode;
        int32_t pageSize;
        Atom key;
        const char* error;
    } rows[] = {
        {"already open before the key", true, kNullObjectAtom, "bogus", 7, key(15), "IllegalOperationError 3101"},
        {"key length before the mode", false, fileAtom("k.db"), "bogus", 7, key(15), "ArgumentError 3140"},
        {"a key for memory before the mode", false, kNullObjectAtom, "bogus", 7, key(16), "ArgumentError 3141"},
        {"mode before the page size", false, kNullObjectAtom, "bogus", 7, kNullObjectAtom, "ArgumentError 3114"},
        {"a null mode", false, kNullObjectAtom, nullptr, 1024, kNullObjectAtom, "ArgumentError 3114"},
        {"read with 4096", false, kNullObjectAtom, "read", 4096, kNullObjectAtom, "ArgumentError 3139"},
        {"create with 511", false, kNullObjectAtom, "create", 511, kNullObjectAtom, "ArgumentError 3139"},
        {"update with 32769", false, kNullObjectAtom, "update", 32769, kNullObjectAtom, "ArgumentError 3139"},
        {"read with 1020", false, kNullObjectAtom, "read", 1020, kNullObjectAtom, "ArgumentError 3139"},
        {"create with 1020", false, kNullObjectAtom, "create", 1020, kNullObjectAtom, "ArgumentError 3139"},
        {"page size before the reference", false, text("x.db"), "create", 100, kNullObjectAtom,
         "ArgumentError 3139"},
        {"a reference that is no File", false, text("x.db"), "create", 1024, kNullObjectAtom, "ArgumentError 3113"},
        {"create with 4096", false, fileAtom("p.db"), "create", 4096, kNullObjectAtom, "none"},
        {"a sixteen-byte key on a file", false, fileAtom("e.db"), "create", 1024, key(16), "none"},
    };
    for (const Row& row : rows) {
        // Rows that expect a closed connection each get a new one: after a successful open, every
        // later row would stop at 3101. The rows marked connected share a single open connection,
        // which a refused call must leave as it was.
        SQLConnectionObject* c = row.connected ? open : newConnection();
        ASSERT_NE(c, nullptr);
        // A null mode is passed as the null string atom, which is an explicit argument and fails
        // with 3114; it does not stand for the default mode.
        const std::vector<Atom> args = {row.reference, row.mode ? text(row.mode) : kNullStringAtom, kFalseAtom,
                                        integer(row.pageSize), row.key};
        EXPECT_EQ(errorOf(callAs(c, "open", args)), row.error) << row.what;
        // A failed open must leave the connection closed, and a refused second open must leave it
        // connected.
        EXPECT_EQ(get(c, "connected"), boolean(row.connected || std::string(row.error) == "none")) << row.what;
        // openAsync checks the same way, the responder third.
        if (!row.connected && std::string(row.error) != "none") {
            // The failed open left c closed, so the same connection can be used again. The null in
            // third place is the responder, which moves the page size and key one place along.
            // These argument errors are raised by the call itself, not reported later by an event.
            const std::vector<Atom> asyncArgs = {row.reference, args[1], kNullObjectAtom, kFalseAtom, args[3],
                                                 row.key};
            EXPECT_EQ(errorOf(callAs(c, "openAsync", asyncArgs)), row.error) << "openAsync: " << row.what;
        }
    }
    // The refused open with page size 7 changed nothing on the connection that was already open.
    EXPECT_EQ(getText(open, "pageSize"), "1024");
    // Sizes outside 512..32768 or not a multiple of 8 fail for every mode.
    for (const char* mode : {"create", "read", "update"}) {
        // Each value breaks a rule at its edge: 511 and 32769 lie one outside the range, 1020 lies
        // inside it but leaves 4 when divided by 8, and -1024 is a multiple of 8 that only the
        // range refuses.
        for (int32_t pageSize : {511, 32769, 1020, 0, -1024}) {
            SQLConnectionObject* c = newConnection();
            EXPECT_EQ(errorOf(callAs(c, "open", {kNullObjectAtom, text(mode), kFalseAtom, integer(pageSize)})),
                      "ArgumentError 3139")
                << mode << " " << pageSize;
        }
    }
}

TEST_F(SQLConnectionClassTest, AttachAndDetachCheckInTheirOrder)
{
    // As with open, rows carry later faults on purpose. The order for attach is name (3102),
    // closed (3104), transaction (3103), key (3140, 3141), reference (3113); detach shares the
    // first three. The name comes even before the state, so an empty name on a closed connection
    // gives 3102 and not 3104.
    const struct Row {
        const char* what;
        State state;
        const char* member;
        Atom name;
        Atom reference;
        Atom key;
        const char* error;
    } rows[] = {
        {"attach: empty name on a closed connection", State::Closed, "attach", text(""), kNullObjectAtom, key(15),
         "ArgumentError 3102"},
        {"attach: null name", State::Closed, "attach", kNullStringAtom, kNullObjectAtom, key(15),
         "ArgumentError 3102"},
        {"attach: closed before the key", State::Closed, "attach", text("a"), kNullObjectAtom, key(15),
         "IllegalOperationError 3104"},
        {"attach: transaction before the key", State::InTransaction, "attach", text("a"), kNullObjectAtom, key(15),
         "IllegalOperationError 3103"},
        {"attach: key length", State::Open, "attach", text("a"), fileAtom("a.db"), key(15), "ArgumentError 3140"},
        {"attach: a key for memory", State::Open, "attach", text("a"), kNullObjectAtom, key(16),
         "ArgumentError 3141"},
        {"attach: a reference that is no File", State::Open, "attach", text("a"), text("a.db"), kNullObjectAtom,
         "ArgumentError 3113"},
        {"detach: empty name", State::Closed, "detach", text(""), kNullObjectAtom, kNullObjectAtom,
         "ArgumentError 3102"},
        {"detach: null name", State::InTransaction, "detach", kNullStringAtom, kNullObjectAtom, kNullObjectAtom,
         "ArgumentError 3102"},
        {"detach: closed", State::Closed, "detach", text("a"), kNullObjectAtom, kNullObjectAtom,
         "IllegalOperationError 3104"},
        {"detach: in a transaction", State::InTransaction, "detach", text("a"), kNullObjectAtom, kNullObjectAtom,
         "IllegalOperationError 3103"},
    };
    for (const Row& row : rows) {
        SQLConnectionObject* c = inState(row.state, nullptr);
        ASSERT_NE(c, nullptr);
        // The two calls have different signatures: attach takes name, reference, responder and
        // key, while detach is given the name alone, so the reference and key of a detach row go
        // unused.
        const std::vector<Atom> args = std::string(row.member) == "attach"
                                           ? std::vector<Atom>{row.name, row.reference, kNullObjectAtom, row.key}
                                           : std::vector<Atom>{row.name};
        EXPECT_EQ(errorOf(callAs(c, row.member, args)), row.error) << row.what;
    }
    EXPECT_EQ(messageOf(applicationCode, [&] { invoke(newConnection(), "detach", {text("")}); }),
              "Error #3102: Name argument specified was invalid. It must not be null or empty.");
}

TEST_F(SQLConnectionClassTest, ANameWithAQuoteIsAttachedAndDetachedByThatName)
{
    SQLConnectionObject* c = opened();
    ASSERT_NE(c, nullptr);
    ASSERT_FALSE(callAs(c, "attach", {text("a'b"), fileAtom("quoted.db")}).raised) << errorOf(lastError);
    // Inside an SQL string literal two single quotes stand for one, so this looks for the name
    // a'b. A count of 1 proves that the quoting used to build the statement did not end up in the
    // stored name.
    EXPECT_EQ(query(c, "select count(*) from pragma_database_list where name = 'a''b'"), "1");
    // In a double-quoted identifier the single quote is an ordinary character and is not doubled.
    // Writing and reading a table through this name shows that the attached database can be used
    // under it.
    ASSERT_EQ(execute(c, "create table \"a'b\".t(v); insert into \"a'b\".t values (5)"), kSQLOk);
    EXPECT_EQ(query(c, "select v from \"a'b\".t"), "5");
    // Detach has to quote the name the same way as attach did; otherwise the engine would not find
    // it and the count below would stay at 1.
    ASSERT_FALSE(callAs(c, "detach", {text("a'b")}).raised) << errorOf(lastError);
    EXPECT_EQ(query(c, "select count(*) from pragma_database_list where name = 'a''b'"), "0");
}

TEST_F(SQLConnectionClassTest, BeginChecksConnectionThenTakesItsShortcutThenTheLockType)
{
    // The lock type is compared exactly, so "DEFERRED" fails with 3112 while "deferred" passes. It
    // is looked at only when begin is really going to run: inside a transaction even "bogus"
    // succeeds.
    const struct Row {
        const char* what;
        State state;
        Atom lockType;
        const char* error;
        bool inTransactionAfter;
    } rows[] = {
        {"closed before the lock type", State::Closed, text("bogus"), "IllegalOperationError 3104", false},
        {"inside a transaction the lock type is not looked at", State::InTransaction, text("bogus"), "none", true},
        {"a lock type in capitals", State::Open, text("DEFERRED"), "ArgumentError 3112", false},
        {"deferred", State::Open, text("deferred"), "none", true},
        {"exclusive", State::Open, text("exclusive"), "none", true},
        {"immediate", State::Open, text("immediate"), "none", true},
        {"no lock type", State::Open, kNullStringAtom, "none", true},
    };
    for (const Row& row : rows) {
        SQLConnectionObject* c = inState(row.state, nullptr);
        ASSERT_NE(c, nullptr);
        journal.clear();
        // The listener goes on after inState has done its own begin, and the journal is emptied
        // for each row, so only the begin under test can be recorded.
        listenFor(c, {"begin"});
        EXPECT_EQ(errorOf(callAs(c, "begin", {row.lockType})), row.error) << row.what;
        if (row.state == State::Closed)
            continue;
        EXPECT_EQ(get(c, "inTransaction"), boolean(row.inTransactionAfter)) << row.what;
        // Success alone does not mean an event. A begin inside an open transaction returns without
        // error but must leave the journal empty; only a begin that started a transaction reports
        // one.
        const bool ran = row.state == State::Open && row.inTransactionAfter;
        EXPECT_EQ(journal, ran ? std::vector<std::string>{"begin"} : std::vector<std::string>{}) << row.what;
    }
    EXPECT_EQ(messageOf(applicationCode, [&] { invoke(opened(), "begin", {text("later")}); }),
              "Error #3112: An invalid transaction lock type was specified.");
}

TEST_F(SQLConnectionClassTest, ATransactionOpenedBySQLMakesBeginQuietAndCommitAllowed)
{
    SQLConnectionObject* c = opened();
    ASSERT_NE(c, nullptr);
    listenFor(c, {"begin", "commit", "rollback"});
    EXPECT_EQ(errorOf(callAs(c, "commit")), "IllegalOperationError 3105");
    EXPECT_EQ(messageOf(applicationCode, [&] { invoke(c, "rollback"); }),
              "Error #3105: Operation is only allowed if a connection has an open transaction.");
    // Content's statements may not run transaction commands: the engine's
    // own SQL opens the transaction behind the class's back.
    ASSERT_EQ(execute(c, "begin exclusive"), kSQLOk);
    // The property reflects the engine's state: it turns true although no begin was called on the
    // connection object.
    EXPECT_EQ(get(c, "inTransaction"), kTrueAtom);
    ASSERT_FALSE(callAs(c, "begin").raised);
    EXPECT_TRUE(journal.empty()) << "begin inside an open transaction runs and reports nothing";
    // After the quiet begin, commit passes its permission check and ends the transaction that the
    // engine's own SQL had started.
    EXPECT_EQ(errorOf(callAs(c, "commit")), "none");
    EXPECT_EQ(journal, std::vector<std::string>{"commit"});
    EXPECT_EQ(get(c, "inTransaction"), kFalseAtom);
    EXPECT_EQ(errorOf(callAs(c, "rollback")), "IllegalOperationError 3105") << "commit took the permission";
    // A transaction that ends behind the class's back leaves the permission:
    // rollback passes its check and the engine refuses it.
    ASSERT_EQ(execute(c, "begin"), kSQLOk);
    // The engine already has a transaction, so this begin takes the shortcut, but it still grants
    // the permission that commit and rollback check.
    ASSERT_FALSE(callAs(c, "begin").raised);
    ASSERT_EQ(execute(c, "commit"), kSQLOk);
    // The transaction is gone by now, yet the permission is still set, so the call reaches the
    // engine and fails there with SQLError 3115. The second attempt stops earlier, at the class's
    // own check, with 3105.
    EXPECT_EQ(errorOf(callAs(c, "rollback")), "SQLError 3115");
    EXPECT_EQ(errorOf(callAs(c, "rollback")), "IllegalOperationError 3105")
        << "rollback cleared the permission before the engine failed";
}

TEST_F(SQLConnectionClassTest, ASavepointWithoutATransactionAllowsCommit)
{
    SQLConnectionObject* c = opened();
    ASSERT_NE(c, nullptr);
    listenFor(c, {"setSavepoint", "commit"});
    ASSERT_FALSE(callAs(c, "setSavepoint").raised) << errorOf(lastError);
    // A savepoint set outside a transaction makes the engine open one, so commit is allowed
    // afterwards without any begin.
    EXPECT_EQ(get(c, "inTransaction"), kTrueAtom);
    EXPECT_EQ(errorOf(callAs(c, "releaseSavepoint", {text("")})), "ArgumentError 3141")
        << "the empty name fails once the transaction check let it through";
    EXPECT_EQ(errorOf(callAs(c, "commit")), "none");
    // The releaseSavepoint call refused for its empty name leaves no entry here.
    EXPECT_EQ(journal, (std::vector<std::string>{"setSavepoint", "commit"}));
    // Unlike releaseSavepoint on the next line, setSavepoint needs no open transaction, so with
    // the transaction gone it still gets as far as the name and fails there.
    EXPECT_EQ(errorOf(callAs(c, "setSavepoint", {text("")})), "ArgumentError 3141");
    EXPECT_EQ(errorOf(callAs(c, "releaseSavepoint", {text("")})), "IllegalOperationError 3105")
        << "commit took the permission: the transaction check comes before the name";
    EXPECT_EQ(messageOf(applicationCode, [&] { invoke(c, "setSavepoint", {text("")}); }),
              "Error #3141: The requested database configuration is not supported.");
}

TEST_F(SQLConnectionClassTest, SavepointNamesAreGeneratedPushedAndPopped)
{
    SQLConnectionObject* c = opened();
    ASSERT_NE(c, nullptr);
    // The worked example's texts, name by name.
    EXPECT_EQ(savepointText(c, nullptr, true), "\"$oxu_sp$0\"");
    EXPECT_EQ(savepointText(c, nullptr, true), "\"$oxu_sp$1\"");
    EXPECT_EQ(savepointText(c, nullptr, false), "\"$oxu_sp$1\"");
    EXPECT_EQ(savepointText(c, nullptr, false), "\"$oxu_sp$0\"");
    EXPECT_EQ(savepointText(c, nullptr, false), "\"\"");
    EXPECT_EQ(savepointText(c, "sp", true), "\"sp\"");
    EXPECT_EQ(savepointText(c, nullptr, true), "\"$oxu_sp$0\"") << "a named savepoint leaves the stack alone";
    EXPECT_EQ(savepointText(c, "", true), "ArgumentError 3141");
    // The name a"b"" holds three quotes, which become six, and the enclosing pair brings the total
    // to eight. A name passed by the caller is quoted as given, with no check that it was ever
    // created.
    EXPECT_EQ(savepointText(c, "a\"b\"\"", false), "\"a\"\"b\"\"\"\"\"") << "every quote inside doubled";
}

TEST_F(SQLConnectionClassTest, TheWorkedSavepointExampleRunsOnTheEngine)
{
    SQLConnectionObject* c = opened();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(execute(c, "create table t(v)"), kSQLOk);
    // Listening for "error" as well makes the journal comparison below also prove that no error
    // event was sent.
    listenFor(c, {"setSavepoint", "releaseSavepoint", "rollbackToSavepoint", "error"});
    ASSERT_FALSE(callAs(c, "setSavepoint").raised) << errorOf(lastError);
    ASSERT_EQ(execute(c, "insert into t values (1)"), kSQLOk);
    ASSERT_FALSE(callAs(c, "setSavepoint").raised) << errorOf(lastError);
    ASSERT_EQ(execute(c, "insert into t values (2)"), kSQLOk);
    // The engine knows the generated names.
    EXPECT_EQ(query(c, "select count(*) from t"), "2");
    // Without a name this takes the newest generated one, $1. Releasing it keeps row 2, which now
    // belongs to the outer savepoint $0; the unnamed rollback that follows takes $0 and undoes
    // both rows.
    ASSERT_FALSE(callAs(c, "releaseSavepoint").raised) << errorOf(lastError);
    ASSERT_FALSE(callAs(c, "rollbackToSavepoint").raised) << errorOf(lastError);
    EXPECT_EQ(query(c, "select count(*) from t"), "0") << "rolled back to the first savepoint";
    // "release savepoint "";": no such savepoint, thrown on a synchronous
    // connection.
    const Raised empty = callAs(c, "releaseSavepoint");
    EXPECT_EQ(errorOf(empty), "SQLError 3115");
    ASSERT_FALSE(callAs(c, "setSavepoint", {text("sp")}).raised) << errorOf(lastError);
    // The failed release appears neither as "releaseSavepoint" nor as "error": on a synchronous
    // connection it is only thrown.
    EXPECT_EQ(journal, (std::vector<std::string>{"setSavepoint", "setSavepoint", "releaseSavepoint",
                                                 "rollbackToSavepoint", "setSavepoint"}));
    EXPECT_EQ(execute(c, "release savepoint \"sp\""), kSQLOk) << "the engine holds the named savepoint";
}

TEST_F(SQLConnectionClassTest, AQuoteInASavepointNameNeverEndsTheName)
{
    SQLConnectionObject* c = opened();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(execute(c, "create table t(v); insert into t values (1)"), kSQLOk);
    // If the quote were not doubled, the name would end after x and the rest would run as a
    // statement of its own, dropping the table. Doubled, the whole text remains one identifier.
    const char* hostile = "x\"; DROP TABLE t; --";
    listenFor(c, {"setSavepoint", "releaseSavepoint", "rollbackToSavepoint"});
    ASSERT_FALSE(callAs(c, "setSavepoint", {text(hostile)}).raised) << errorOf(lastError);
    ASSERT_EQ(execute(c, "insert into t values (2)"), kSQLOk);
    // The rollback undoes row 2 but keeps the savepoint, which is why the release on the next line
    // can still find it under the same name.
    ASSERT_FALSE(callAs(c, "rollbackToSavepoint", {text(hostile)}).raised) << errorOf(lastError);
    ASSERT_FALSE(callAs(c, "releaseSavepoint", {text(hostile)}).raised) << errorOf(lastError);
    EXPECT_EQ(journal, (std::vector<std::string>{"setSavepoint", "rollbackToSavepoint", "releaseSavepoint"}));
    EXPECT_EQ(query(c, "select count(*) from t"), "1") << "table t is still there, rolled back to one row";
    // The savepoint was the outermost one, so releasing it also ended the transaction that it had
    // opened.
    EXPECT_EQ(get(c, "inTransaction"), kFalseAtom);
}

TEST_F(SQLConnectionClassTest, LoadSchemaTakesTheFourSchemaClassesOrNull)
{
    SQLConnectionObject* c = opened();
    ASSERT_NE(c, nullptr);
    // One object of each kind, so every count is either 1 or 0. An integer primary key gets no
    // index of its own in SQLite, which leaves ib as the only index.
    ASSERT_EQ(execute(c, "create table t(a integer primary key, b text); create index ib on t(b);"
                         "create view v as select b from t; create trigger g after insert on t begin select 1; end"),
              kSQLOk);
    // Rows without counts are those that must fail, and the loop stops after checking their error.
    // A null type loads all four kinds; a schema class loads its own kind and leaves the other
    // three arrays present but empty.
    const struct Row {
        ClassClosure* type;
        const char* error;
        const char* counts;  // tables views indices triggers
    } rows[] = {
        {toplevel->resolveClassById(kStatementClassId), "ArgumentError 3111", nullptr},
        {apiClassNamed("zinth.data.SQLResult"), "ArgumentError 3111", nullptr},
        {nullptr, "none", "1 1 1 1"},
        {apiClassNamed("zinth.data.SQLTableSchema"), "none", "1 0 0 0"},
        {apiClassNamed("zinth.data.SQLViewSchema"), "none", "0 1 0 0"},
        {apiClassNamed("zinth.data.SQLIndexSchema"), "none", "0 0 1 0"},
        {apiClassNamed("zinth.data.SQLTriggerSchema"), "none", "0 0 0 1"},
    };
    for (const Row& row : rows) {
        const Raised r = callAs(c, "loadSchema", {row.type ? row.type->toAtom() : kNullObjectAtom});
        EXPECT_EQ(errorOf(r), row.error);
        if (!row.counts)
            continue;
        // loadSchema only stores its result; getSchemaResult hands it over, and callAs leaves the
        // returned value in lastResult.
        ASSERT_FALSE(callAs(c, "getSchemaResult").raised);
        ASSERT_TRUE(isNonNullObject(lastResult));
        ScriptObject* result = keep(atomToObject(lastResult));
        std::string counts;
        for (const char* name : {"tables", "views", "indices", "triggers"})
            counts += (counts.empty() ? "" : " ") +
                      std::to_string(static_cast<ArrayObject*>(atomToObject(get(result, name)))->getLength());
        EXPECT_EQ(counts, row.counts);
    }
    // The base class of all objects is refused too: the type has to be one of the schema classes,
    // not merely an ancestor of them.
    EXPECT_EQ(messageOf(applicationCode, [&] { invoke(c, "loadSchema", {toplevel->objectClass->toAtom()}); }),
              "Error #3111: An invalid schema type was specified.");
}

TEST_F(SQLConnectionClassTest, ReencryptChecksInItsOrder)
{
    // The state comes before the key: a 15-byte key gives 3104 when closed, 3103 in a transaction,
    // and its own error 3140 only on an open connection outside a transaction.
    const struct Row {
        const char* what;
        State state;
        Atom newKey;
        const char* error;
    } rows[] = {
        {"closed before the transaction", State::Closed, key(15), "IllegalOperationError 3104"},
        {"closed with a null key", State::Closed, kNullObjectAtom, "IllegalOperationError 3104"},
        {"a transaction before the key", State::InTransaction, key(15), "IllegalOperationError 3103"},
        {"the key's length", State::Open, key(15), "ArgumentError 3140"},
        {"a null key", State::Open, kNullObjectAtom, "ArgumentError 2007"},
    };
    for (const Row& row : rows) {
        SQLConnectionObject* c = inState(row.state, "reencrypt.db");
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(errorOf(callAs(c, "reencrypt", {row.newKey})), row.error) << row.what;
        // Rows that open the database share one file, so each closes its connection before the
        // next row opens it again.
        if (row.state != State::Closed)
            callAs(c, "close");
    }
    SQLConnectionObject* c = opened();
    EXPECT_EQ(messageOf(applicationCode, [&] { invoke(c, "reencrypt", {kNullObjectAtom}); }),
              "Error #2007: Parameter newEncryptionKey must be non-null.");
}

TEST_F(SQLConnectionClassTest, StateGuardsOfTheOtherMembers)
{
    // The rows divide the members by whether an open transaction blocks them: cacheSize, compact
    // and deanalyze raise 3103, while analyze, columnNameStyle and cancel go through.
    const struct Row {
        const char* member;
        bool setter;
        const char* inTransaction;  // the error inside a transaction
    } rows[] = {
        {"cacheSize", true, "IllegalOperationError 3103"},     {"compact", false, "IllegalOperationError 3103"},
        {"deanalyze", false, "IllegalOperationError 3103"},    {"analyze", false, "none"},
        {"columnNameStyle", true, "none"},                     {"cancel", false, "none"},
    };
    for (const Row& row : rows) {
        // Each row gets its own connection, since members such as cancel or a changed column style
        // could affect the rows after it.
        SQLConnectionObject* c = opened(true);
        ASSERT_NE(c, nullptr);
        const Raised r = row.setter ? set(c, row.member,
                                          std::string(row.member) == "cacheSize" ? integer(100) : text("long"))
                                    : callAs(c, row.member);
        EXPECT_EQ(errorOf(r), row.inTransaction) << row.member;
    }
    SQLConnectionObject* c = opened();
    ASSERT_NE(c, nullptr);
    ASSERT_FALSE(set(c, "cacheSize", integer(321)).raised);
    EXPECT_EQ(getText(c, "cacheSize"), "321");
    ASSERT_FALSE(set(c, "columnNameStyle", text("short")).raised);
    EXPECT_EQ(getText(c, "columnNameStyle"), "short");
    ASSERT_EQ(execute(c, "create table t(v); insert into t values (1); insert into t values (2)"), kSQLOk);
    // The rows were inserted by the engine's own SQL, so this value comes from the engine: the
    // second row of a new table has row id 2.
    EXPECT_EQ(getText(c, "lastInsertRowID"), "2");
    listenFor(c, {"close"});
    ASSERT_FALSE(callAs(c, "close").raised);
    // Closing brings back the answers of a connection never opened, dropping the "short" style and
    // the row id 2 seen above.
    EXPECT_EQ(getText(c, "columnNameStyle"), "default");
    EXPECT_EQ(getText(c, "lastInsertRowID"), "0");
}

TEST_F(SQLConnectionClassTest, UpdateRegistrationsCountCallsNotListeners)
{
    SQLConnectionObject* c = opened();
    ASSERT_NE(c, nullptr);
    // Each recorder writes its prefix and the event's type into the journal, which tells the two
    // listeners apart in the final check.
    AnswerFunction* first = recorder("first ");
    AnswerFunction* second = recorder("second ");
    // Only the types insert, update and delete count. Each add raises the count, even for a
    // listener already there; a remove lowers it if some listener of that type exists beforehand,
    // whichever listener is named. So removing second from "insert" goes from 3 to 2 although
    // first stays registered, and the last step stays at 0 because no "update" listener is left.
    const struct Step {
        const char* member;
        const char* type;
        AnswerFunction* listener;
        int count;
    } steps[] = {
        {"addEventListener", "update", first, 1},
        {"addEventListener", "update", second, 2},
        {"addEventListener", "update", second, 3},  // the same listener again still registers
        {"addEventListener", "open", first, 3},
        {"removeEventListener", "update", first, 2},
        {"removeEventListener", "delete", first, 2},  // no "delete" listener: nothing to unregister
        {"addEventListener", "insert", first, 3},
        {"removeEventListener", "insert", second, 2},  // never added, yet another "insert" listener exists
        {"removeEventListener", "insert", first, 1},   // "insert" has a listener until this removal
        {"removeEventListener", "update", second, 0},
        {"removeEventListener", "update", second, 0},
    };
    for (const Step& step : steps) {
        ASSERT_FALSE(callAs(c, step.member, {text(step.type), step.listener->toAtom()}).raised) << errorOf(lastError);
        EXPECT_EQ(c->updateListenerCount(), step.count) << step.member << " " << step.type;
    }
    // Two update listeners, one removed: the other still hears updates.
    ASSERT_FALSE(callAs(c, "addEventListener", {text("update"), first->toAtom()}).raised);
    // The steps above ended at 0 with no listeners left, so the count is now 2, and the removal
    // that follows brings it to 1. Updates must keep being reported as long as it is above zero.
    ASSERT_FALSE(callAs(c, "addEventListener", {text("update"), second->toAtom()}).raised);
    ASSERT_FALSE(callAs(c, "removeEventListener", {text("update"), first->toAtom()}).raised);
    ASSERT_EQ(execute(c, "create table t(v); insert into t values (1)"), kSQLOk);
    // The update runs through a statement object, as content would run it, and not through the
    // execute helper, so the event takes its normal path to the remaining listener.
    SQLStatementObject* s = newStatement(c, "update t set v = 2");
    ASSERT_FALSE(callAs(s, "execute").raised) << errorOf(lastError);
    EXPECT_EQ(journal, std::vector<std::string>{"second update"});
    ASSERT_FALSE(callAs(c, "removeEventListener", {text("update"), second->toAtom()}).raised);
    EXPECT_EQ(c->updateListenerCount(), 0);
}

}  // namespace sql_connection_class_test
}  // namespace tolvane
