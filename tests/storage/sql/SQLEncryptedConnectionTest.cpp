// Connections with encryption keys: a new database opened with a key is
// encrypted and reopens with it, a wrong key or none fails the open with
// "file is not a database" and leaves the connection closed, re-encryption
// completes in every delivery form and its refusals carry only their code,
// and attached files take keys of their own.
#include "storage/sql/SQLConnectionSupport.h"
#include "tests/storage/sql/SQLConnectionTestSupport.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace sql_connection_test {

namespace {

// Sends real database files through connections with keys and checks three things: what the script
// would receive, what the open handle reads back, and whether this marker can be found in the raw
// bytes on disk. Every open, close, attach and re-encryption is followed by a wait for one more
// journal entry, so the entry count keeps the steps in order. Where a synchronous call may throw,
// the catch block pushes a "thrown" entry, and both kinds of connection can then be settled in the
// same way.
constexpr const char* kMarker = "KEYED-CONNECTION-TEXT";

std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> bytesOf(const std::string& text)
{
    // Takes the characters without a terminating zero: "0123456789abcdef" becomes 16 bytes.
    return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace

class SQLEncryptedConnectionTest : public SQLConnectionFixture {
protected:
    // Opens the file with the key, synchronously or with a worker, and waits
    // for the completion or the failure.
    TestSQLConnection* openWithKey(const std::string& path, const std::vector<uint8_t>* key, bool asynchronous,
                                   const char* mode = "create")
    {
        // A new connection each time, with an empty journal, so one entry means the open is over.
        // The fixture owns it, and a test can still inspect it after a refused open.
        TestSQLConnection* connection = newConnection();
        std::string openMode = mode;
        try {
            const int refused =
                asynchronous ? connection->internalOpenAsync(fileReference(path), &openMode, nullptr, false, 1024, key)
                             : connection->internalOpen(fileReference(path), &openMode, false, 1024, key);
            // Zero is expected for wrong keys too: a bad key shows up as a thrown or delivered
            // failure, not in the return value.
            EXPECT_EQ(0, refused);
        } catch (const ThrownSQLError&) {
            // The failure itself is already in failures; only the journal entry is missing after a
            // throw, and settle() below would wait for it until its limit.
            connection->journal.push_back("thrown OPEN");
        }
        EXPECT_TRUE(settle(connection, 1));
        return connection;
    }
    void closeNow(TestSQLConnection* connection)
    {
        // Read before the close, because a synchronous connection records its entry inside
        // internalClose. With one entry after the open, this waits for two.
        const size_t before = connection->journal.size();
        connection->internalClose(nullptr);
        EXPECT_TRUE(settle(connection, before + 1));
    }

    const std::vector<uint8_t> key = bytesOf("0123456789abcdef");
    // Same length as the right key and different only in the last character, so the refusal
    // depends on the key's content, not its size.
    const std::vector<uint8_t> wrongKey = bytesOf("0123456789abcdeg");
};

// Runs the whole cycle for both kinds of connection, each on its own file: write with the key,
// close, search the raw file, read back with the key, then try the two bad keys.
TEST_F(SQLEncryptedConnectionTest, AKeyedDatabaseReopensWithItsKeyAndFailsWithAnyOther)
{
    for (bool asynchronous : {false, true}) {
        SCOPED_TRACE(asynchronous ? "asynchronous" : "synchronous");
        const std::string path = folder.file(asynchronous ? "a.db" : "s.db");
        TestSQLConnection* writer = openWithKey(path, &key, asynchronous);
        ASSERT_TRUE(writer->get_connected());
        ASSERT_EQ(kSQLOk, writer->connectionDatabase()->exec(
                              (std::string("create table t(v); insert into t values ('") + kMarker + "');").c_str()));
        // The test never sets user_version, so the value must come from the open that created the
        // database.
        EXPECT_EQ(firstText(writer, "pragma user_version"), std::to_string(tolvane::kSQLUserVersionCreated));
        closeNow(writer);
        // Clear pages would hold the inserted text byte for byte. The reader below gets the same
        // text back, which shows that it did reach the file and is only unreadable there.
        EXPECT_EQ(std::string::npos, fileText(path).find(kMarker));

        TestSQLConnection* reader = openWithKey(path, &key, asynchronous, "read");
        ASSERT_TRUE(reader->get_connected());
        EXPECT_EQ(firstText(reader, "select v from t"), kMarker);
        closeNow(reader);

        const struct Row {
            const char* label;
            // Null opens the file with no key at all, which is a different case from a wrong one.
            const std::vector<uint8_t>* key;
        } rows[] = {{"a wrong key", &wrongKey}, {"no key", nullptr}};
        for (const Row& row : rows) {
            TestSQLConnection* refused = openWithKey(path, row.key, asynchronous, "update");
            EXPECT_FALSE(refused->get_connected()) << row.label;
            // An ASSERT, because the lines below index the first failure.
            ASSERT_EQ(1u, refused->failures.size()) << row.label;
            EXPECT_EQ(kSQLNotADatabase, refused->failures[0].resultCode) << row.label;
            EXPECT_EQ(3138, tolvane::sqlResultCodeToErrorId(refused->failures[0].resultCode));
            EXPECT_EQ("file is not a database", refused->failures[0].message) << row.label;
        }
    }
}

// REENCRYPT in the four delivery forms: the new key opens the database
// afterwards, the old one no longer does; inside a transaction the
// re-encryption fails with 5 and no details.
TEST_F(SQLEncryptedConnectionTest, ReencryptionCompletesInEveryDeliveryFormAndRefusalsCarryOnlyTheirCode)
{
    for (bool asynchronous : {false, true}) {
        for (bool withResponder : {false, true}) {
            SCOPED_TRACE(std::string(asynchronous ? "asynchronous" : "synchronous") +
                         (withResponder ? ", responder" : ", events"));
            // Each combination gets a file of its own: asynchronous with a responder uses
            // "rear.db", synchronous with events "rese.db".
            const std::string path =
                folder.file(std::string("re") + (asynchronous ? "a" : "s") + (withResponder ? "r" : "e") + ".db");
            // Lives for one pass of the loop while the connection lives until the fixture ends, so
            // every delivery to it must be settled before the pass is over.
            TestResponder responder("r");
            TestResponder* given = withResponder ? &responder : nullptr;
            TestSQLConnection* connection = openWithKey(path, &key, asynchronous);
            ASSERT_TRUE(connection->get_connected());
            ASSERT_EQ(kSQLOk, connection->connectionDatabase()->exec("create table t(v); insert into t values (42);"));
            // Drops the entry of the open, so the first re-encryption is entry 1 and the refused
            // one entry 2.
            connection->journal.clear();
            const std::vector<uint8_t> newKey = bytesOf("a new key");
            connection->internalRekey(newKey, given);
            ASSERT_TRUE(settle(connection, 1));
            EXPECT_EQ(connection->journal.back(), withResponder ? "REENCRYPT to r" : "REENCRYPT event");
            EXPECT_TRUE(connection->failures.empty());
            // Read through the same handle: the connection goes on working after the key change
            // without being reopened.
            EXPECT_EQ(firstText(connection, "select v from t"), "42");

            // Leaves a transaction open on purpose, which is what makes the next re-encryption
            // fail.
            ASSERT_EQ(kSQLOk, connection->connectionDatabase()->exec("begin; insert into t values (1);"));
            try {
                // Throws only for the synchronous connection without a responder; the other three
                // forms record the error themselves. Either way the journal grows by one.
                connection->internalRekey(key, given);
            } catch (const ThrownSQLError&) {
                connection->journal.push_back("thrown REENCRYPT");
            }
            ASSERT_TRUE(settle(connection, 2));
            ASSERT_EQ(1u, connection->failures.size());
            EXPECT_EQ(kSQLBusy, connection->failures[0].resultCode);
            EXPECT_FALSE(connection->failures[0].hasMessage);
            EXPECT_EQ(-1, connection->failures[0].detailID);
            EXPECT_TRUE(connection->failures[0].detailArguments.empty());
            ASSERT_EQ(kSQLOk, connection->connectionDatabase()->exec("rollback;"));
            closeNow(connection);

            // The refused call above asked for this very key, so its rejection here also shows
            // that the failed re-encryption changed nothing.
            TestSQLConnection* old = openWithKey(path, &key, asynchronous, "update");
            EXPECT_FALSE(old->get_connected());
            TestSQLConnection* reopened = openWithKey(path, &newKey, asynchronous, "update");
            ASSERT_TRUE(reopened->get_connected());
            // The row 42 remains; the row inserted before the refused re-encryption went with the
            // rollback. Two rows would mean it had been committed.
            EXPECT_EQ(firstText(reopened, "select count(*) from t"), "1");
            closeNow(reopened);
        }
    }
}

// ATTACH with a key of its own: a new file is encrypted with it; a key for
// an existing clear file fails with 14 and "Invalid key value" (2109); a
// wrong key for an encrypted one with "file is not a database".
TEST_F(SQLEncryptedConnectionTest, AttachedFilesTakeKeysOfTheirOwn)
{
    const std::string mainPath = folder.file("main.db");
    const std::string other = folder.file("other.db");
    const std::string clear = folder.file("clear.db");
    // This connection is synchronous and its journal is never cleared: the open is entry 1, the
    // attach 2 and the detach 3.
    TestSQLConnection* connection = openWithKey(mainPath, &key, false);
    ASSERT_TRUE(connection->get_connected());
    const std::vector<uint8_t> otherKey = bytesOf("key of the other");
    connection->internalAttach("o", fileReference(other), nullptr, &otherKey);
    ASSERT_TRUE(settle(connection, 2));
    EXPECT_EQ(connection->journal.back(), "ATTACH event");
    ASSERT_EQ(kSQLOk, connection->connectionDatabase()->exec(
                          (std::string("create table o.u(w); insert into o.u values ('") + kMarker + "');").c_str()));
    EXPECT_EQ(firstText(connection, "select w from o.u"), kMarker);
    EXPECT_EQ(firstText(connection, "pragma o.user_version"), std::to_string(tolvane::kSQLUserVersionCreated));
    // Detached before the raw file is searched, and before the same file is attached again under
    // another name with the wrong key.
    connection->internalDetach("o", nullptr);
    ASSERT_TRUE(settle(connection, 3));
    EXPECT_EQ(std::string::npos, fileText(other).find(kMarker));

    TestSQLConnection* plain = openWithKey(clear, nullptr, false);
    // Creating a table gives the clear file real content before a key is tried on it.
    ASSERT_EQ(kSQLOk, plain->connectionDatabase()->exec("create table c(x)"));
    closeNow(plain);
    const struct Row {
        const char* label;
        std::string path;
        const std::vector<uint8_t>* key;
        int resultCode;
        // A value of -1 means that the detail is not compared for this row.
        int detailID;
        const char* message;
    } rows[] = {
        {"a key for a clear file", clear, &otherKey, kSQLCantOpen, 2109, "Invalid key value"},
        {"a wrong key", other, &wrongKey, kSQLNotADatabase, -1, "file is not a database"},
    };
    for (const Row& row : rows) {
        // Failures start afresh for each row while the journal goes on growing, hence the wait for
        // one entry more than before.
        connection->failures.clear();
        const size_t before = connection->journal.size();
        try {
            connection->internalAttach("x", fileReference(row.path), nullptr, row.key);
        } catch (const ThrownSQLError&) {
            connection->journal.push_back("thrown ATTACH");
        }
        ASSERT_TRUE(settle(connection, before + 1)) << row.label;
        ASSERT_EQ(1u, connection->failures.size()) << row.label;
        EXPECT_EQ(row.resultCode, connection->failures[0].resultCode) << row.label;
        if (row.detailID > 0) {
            EXPECT_EQ(row.detailID, connection->failures[0].detailID) << row.label;
        }
        EXPECT_EQ(row.message, connection->failures[0].message) << row.label;
        // A refused attach must leave no schema behind; the second row also needs the name x to be
        // free again.
        EXPECT_EQ("", firstText(connection, "select name from pragma_database_list where name = 'x'")) << row.label;
    }
}

}  // namespace sql_connection_test
