// Database files the layer opens or refuses: a file whose INT or UINT
// primary key is kept as the row id is refused as "unsupported file format"
// and never read with NULL ids; random and truncated files give the
// engine's error; paths holding quotes open as they are.
#include "tests/storage/sql/engine/SQLEngineTestSupport.h"

#include <sqlite3.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace sql_engine_test {

// Writes a fixture file with the engine's own calls (the layer refuses to
// write the schema table).
void makeFixture(const std::string& path, const std::vector<const char*>& statements)
{
    // ASSERT_ macros return only from the function they stand in, so this helper must return void,
    // and a failed step leaves the calling test running with the failure recorded.
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr));
    // All statements run in order on one connection, so a setting such as writable_schema made by
    // one entry still holds for the next.
    for (const char* sql : statements)
        ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, sql, nullptr, nullptr, nullptr)) << sql << ": " << sqlite3_errmsg(db);
    // The file is closed before the layer sees it, so the layer reads the schema from the file
    // through a connection of its own.
    sqlite3_close(db);
}

// A file that cannot be opened gives an empty vector and no failure. The path test below relies on
// this to tell whether a file exists under the exact name.
std::vector<char> fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Old content is replaced, and an empty vector still creates a file of zero bytes, which the cut
// at 0 needs.
void writeBytes(const std::string& path, const std::vector<char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

class SQLFilesTest : public ::testing::Test {
protected:
    // Opens the file and reads its schema; the result, with the detail id.
    int openAndVerify(const std::string& path, int* detailId, SQLDatabase** kept = nullptr)
    {
        // The caller owns the handle only when it passed kept and the result is kSQLOk, and must
        // then close it. In the other cases the handle is closed here and *kept is left untouched.
        SQLDatabase* db = nullptr;
        int result = SQLDatabase::open(path, kSQLOpenReadWrite, &db);
        *detailId = -1;
        // A failed open returns with the detail id still -1, since there is no open handle to take
        // a detail from.
        if (result != kSQLOk)
            return result;
        result = db->verifySchema("main");
        if (result != kSQLOk) {
            // The detail is taken before db is closed below, and it may be null. Its id is copied
            // out before the detail is freed.
            sqlErrorDetail* detail = takeErrorDetail(db);
            *detailId = detail ? detail->detailId : -1;
            freeErrorDetail(detail);
        }
        if (kept && result == kSQLOk)
            *kept = db;
        else
            db->close();
        return result;
    }

    TempFolder m_folder;
};

// The three files differ only in the schema text. The INTEGER case goes through the same rewriting
// of the schema table and must still open, which shows that the rewriting alone does not cause the
// refusal.
TEST_F(SQLFilesTest, RowIdKeysOfIntAndUintTablesAreRefused)
{
    struct Case {
        const char* declared;
        bool refused;
    };
    // The lower-case entry checks that the refusal does not depend on how the type and the key
    // words are written.
    const Case cases[] = {
        {"CREATE TABLE t(id UINT PRIMARY KEY, v)", true},
        {"CREATE TABLE t(id int primary key, v)", true},
        {"CREATE TABLE t(id INTEGER PRIMARY KEY, v)", false},
    };
    int index = 0;
    for (const Case& entry : cases) {
        // The file as an engine that keeps these keys as the row id writes
        // it: an INTEGER PRIMARY KEY table whose schema text says otherwise.
        std::string path = m_folder.file("rowid" + std::to_string(index++) + ".db");
        // The declared text goes into a single-quoted SQL literal, so a case must not hold a
        // single quote.
        std::string update = std::string("UPDATE sqlite_master SET sql = '") + entry.declared + "' WHERE name = 't'";
        // The order matters: the row goes in while id is a true INTEGER PRIMARY KEY, so 20 is kept
        // only as the row id and the column's place in the record holds NULL. Only then is the
        // schema text replaced, which needs writable_schema to be on.
        makeFixture(path, {"CREATE TABLE t(id INTEGER PRIMARY KEY, v)", "INSERT INTO t VALUES (20, 'x')",
                           "PRAGMA writable_schema = ON", update.c_str(), "PRAGMA writable_schema = OFF"});
        int detailId = -1;
        SQLDatabase* db = nullptr;
        int result = openAndVerify(path, &detailId, &db);
        if (entry.refused) {
            EXPECT_EQ(kSQLError, result) << entry.declared;
            EXPECT_EQ(2208, detailId) << entry.declared;
            // The helper has already closed a refused file and db is still null, so there is
            // nothing to close here.
            continue;
        }
        ASSERT_EQ(kSQLOk, result) << entry.declared;
        EXPECT_EQ("20", firstText(db, "select id from t where id = 20"));
        db->close();
    }
}

// The counterpart of the test above: here the engine itself created the tables from these
// declarations. The UINT key has its own index and its value in the row, and the WITHOUT ROWID
// table has no row id at all. A check that looked at the declared type alone would wrongly refuse
// both.
TEST_F(SQLFilesTest, KeysTheEngineIndexesItselfOpen)
{
    std::string path = m_folder.file("indexed.db");
    makeFixture(path, {"CREATE TABLE t(id UINT PRIMARY KEY, v)", "INSERT INTO t VALUES (20, 'x')",
                       "CREATE TABLE w(k INT PRIMARY KEY, v) WITHOUT ROWID", "INSERT INTO w VALUES (3, 'y')"});
    int detailId = -1;
    SQLDatabase* db = nullptr;
    ASSERT_EQ(kSQLOk, openAndVerify(path, &detailId, &db));
    EXPECT_EQ("20", firstText(db, "select id from t where id = 20"));
    EXPECT_EQ("y", firstText(db, "select v from w where k = 3"));
    db->close();
}

TEST_F(SQLFilesTest, RandomAndTruncatedFilesGiveTheEnginesError)
{
    std::string good = m_folder.file("good.db");
    // The recursive query stops at i = 2000, and each row holds 80 hex characters, so the table
    // alone takes over 160000 bytes. Half of the file is then a real cut through many pages.
    makeFixture(good, {"CREATE TABLE t(a, b)", "CREATE INDEX ti ON t(b)",
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                       "INSERT INTO t SELECT i, hex(randomblob(40)) FROM n"});
    std::vector<char> bytes = fileBytes(good);
    // The cuts and the header copy below take up to 4096 bytes from this vector. With fewer bytes
    // their iterators would run past the end, so the test stops here.
    ASSERT_GT(bytes.size(), size_t(8192));
    // The seed is fixed and the generator's sequence is set by the C++ standard, so a failing
    // input can be made again.
    std::mt19937 random(171);
    std::vector<std::vector<char>> inputs;
    // 0 gives an empty file, 15 ends inside the 16-byte string that starts a database file, and
    // 100 ends right after the database header.
    for (size_t cut : {size_t(0), size_t(1), size_t(15), size_t(100), size_t(4096), bytes.size() / 2})
        inputs.emplace_back(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut));
    // No size may be below 100, because the header copy writes 100 bytes into a buffer of this
    // size.
    for (size_t size : {size_t(100), size_t(4096), size_t(1 << 20)}) {
        std::vector<char> noise(size);
        for (char& c : noise)
            c = char(random());
        inputs.push_back(noise);
        // The header kept, the pages after it noise.
        std::vector<char> headed = noise;
        std::copy(bytes.begin(), bytes.begin() + 100, headed.begin());
        inputs.push_back(headed);
    }
    int index = 0;
    for (const std::vector<char>& input : inputs) {
        std::string path = m_folder.file("bad" + std::to_string(index++) + ".db");
        writeBytes(path, input);
        double start = threadSeconds();
        int detailId = -1;
        SQLDatabase* db = nullptr;
        int result = openAndVerify(path, &detailId, &db);
        if (result == kSQLOk) {
            // An empty or cut file can still be a database the engine reads:
            // then reading it gives rows or the engine's error, nothing else.
            std::string text;
            bool hadRow = false;
            int read = db->queryText("select count(*) from t", &text, &hadRow);
            // index was already raised when the path was built, so "input 1" in a message means
            // bad0.db.
            EXPECT_TRUE(read == kSQLOk || read == kSQLError || read == 11) << "input " << index << ": " << read;
            db->close();
        } else {
            EXPECT_TRUE(result == kSQLNotADatabase || result == 11 || result == kSQLError) << "input " << index
                                                                                          << ": " << result;
        }
        // The limit covers opening, reading the schema and the query, whichever branch was taken.
        EXPECT_LT(threadSeconds() - start, kHostileInputSeconds) << "input " << index;
    }
}

TEST_F(SQLFilesTest, PathsHoldingQuotesAndUriTextOpenAsFiles)
{
    for (const char* name : {"it's \"quoted\".db", "file:odd?vfs=none.db"}) {
        std::string path = m_folder.file(name);
        SQLDatabase* db = nullptr;
        ASSERT_EQ(kSQLOk, SQLDatabase::open(path, kSQLOpenReadWrite | kSQLOpenCreate, &db)) << name;
        ASSERT_EQ(kSQLOk, db->exec("create table t(a); insert into t values (1);"));
        db->close();
        // Reading the same path with a plain stream proves that the database was written under
        // that literal name. Had part of the name been taken as URI options, the file would be
        // elsewhere and the vector empty.
        EXPECT_FALSE(fileBytes(path).empty()) << name;
    }
    // Without the create flag an absent file must fail. As no handle comes back to ask for a
    // message, the text arrives through the last argument.
    SQLDatabase* missing = nullptr;
    std::string failure;
    EXPECT_EQ(kSQLCantOpen, SQLDatabase::open(m_folder.file("absent.db"), kSQLOpenReadOnly, &missing, &failure));
    EXPECT_EQ(nullptr, missing);
    EXPECT_FALSE(failure.empty());
}

TEST_F(SQLFilesTest, NamesAndPathsAreBoundOrQuotedNeverSpliced)
{
    std::string other = m_folder.file("other 'q' \"d\".db");
    makeFixture(other, {"CREATE TABLE o(id INTEGER PRIMARY KEY, w)", "INSERT INTO o VALUES (1, 'joined')"});
    SQLDatabase* db = nullptr;
    ASSERT_EQ(kSQLOk, SQLDatabase::open(m_folder.file("main.db"), kSQLOpenReadWrite | kSQLOpenCreate, &db));
    ASSERT_EQ(kSQLOk, db->exec("create table t(id integer primary key, v); insert into t values (1, 'main');"));
    const std::string name = "a'b";
    // Both the path and the schema name hold quotes and go in as bound values, so neither needs
    // escaping. Later uses of the name as an identifier need quoteIdentifier.
    ASSERT_EQ(kSQLOk, db->execWithTexts("attach ?1 as ?2", {other, name})) << db->errorMessage();
    ASSERT_EQ(kSQLOk, db->verifySchema(name));
    std::string joined = "select t.v || '+' || o.w from t join " + quoteIdentifier(name) + ".o o on o.id = t.id";
    EXPECT_EQ("main+joined", firstText(db, joined.c_str()));
    ASSERT_EQ(kSQLOk, db->execWithTexts("detach ?1", {name}));
    // The second detach fails because the first one really removed the name.
    EXPECT_EQ(kSQLError, db->execWithTexts("detach ?1", {name}));
    // A name that would close the quote and run a second statement is one
    // identifier: the table is not found and t stays.
    std::string analyze = "analyze " + quoteIdentifier("x\"; drop table t; --") + ";";
    EXPECT_EQ(kSQLError, db->exec(analyze.c_str()));
    // The message tells a missing table from a syntax error, which would also give kSQLError but
    // would mean that the quoting broke the statement.
    EXPECT_NE(std::string::npos, db->errorMessage().find("no such table")) << db->errorMessage();
    EXPECT_EQ("main", firstText(db, "select v from t"));
    std::string pragma = "pragma " + quoteIdentifier("main") + ".user_version = 200600";
    EXPECT_EQ(kSQLOk, db->exec(pragma.c_str()));
    EXPECT_EQ("200600", firstText(db, "pragma user_version"));
    db->close();
}

// Each inner quote is doubled and one pair is put around the result, so a name of two quotes
// becomes six: four inside and two outside.
TEST(SQLQuoteIdentifier, DoublesEveryQuote)
{
    EXPECT_EQ("\"plain\"", quoteIdentifier("plain"));
    EXPECT_EQ("\"x\"\"; drop table t; --\"", quoteIdentifier("x\"; drop table t; --"));
    EXPECT_EQ("\"\"\"\"\"\"", quoteIdentifier("\"\""));
}

}  // namespace sql_engine_test
