// Encrypted database files through the layer's file system: no clear text
// in the file, the header fields of page 1 clear, a changed byte read as a
// corrupt page, a hot journal of a killed process rolled back under the
// key, re-encryption and its refusals, a key without room refusing to write
// clear text, no WAL and no mapped pages for keyed files, keys of attached
// files, and damaged files of both kinds opened and queried.
#include "storage/sql/engine/SQLCodecFiles.h"
#include "tests/storage/sql/engine/SQLEngineTestSupport.h"

#include <sqlite3.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace sql_engine_test {

using tolvane::isEncryptedFormat;
using tolvane::sqlite3_key;
using tolvane::sqlite3_rekey;

namespace {

constexpr const char* kMarker = "PLAINTEXT-MARKER";

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

size_t occurrences(const std::string& haystack, const std::string& needle)
{
    size_t count = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1))
        ++count;
    return count;
}

// A connection on the file with the key installed as the open operation
// installs it (after the open, before any page is read); null key: none.
SQLDatabase* openWithKey(const std::string& path, const std::string* key, int flags = kSQLOpenReadWrite)
{
    SQLDatabase* db = nullptr;
    if (SQLDatabase::open(path, flags, &db) != kSQLOk)
        return nullptr;
    if (key && sqlite3_key(db, key->data(), int(key->size())) != kSQLOk) {
        db->close();
        return nullptr;
    }
    return db;
}

// A new database with a table of rows holding the marker text.
void makeDatabase(const std::string& path, const std::string* key, int pageSize, int rows)
{
    SQLDatabase* db = openWithKey(path, key, kSQLOpenReadWrite | kSQLOpenCreate);
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(kSQLOk, db->exec(("PRAGMA page_size = " + std::to_string(pageSize)).c_str()));
    ASSERT_EQ(kSQLOk, db->exec("create table t(id integer primary key, v text, n integer)"));
    const std::string fill = "begin; insert into t(v, n) select '" + std::string(kMarker) +
                             " ' || value, value from (with recursive c(value) as (select 1 union all select value + "
                             "1 from c where value < " + std::to_string(rows) + ") select value from c); commit;";
    ASSERT_EQ(kSQLOk, db->exec(fill.c_str())) << db->errorMessage();
    db->close();
}

// The engine's code for reading the schema and a sum over the rows; the
// sum when it succeeds.
int readSum(const std::string& path, const std::string* key, std::string* sum)
{
    SQLDatabase* db = openWithKey(path, key);
    if (!db)
        return -1;
    int result = db->verifySchema("main");
    bool hadRow = false;
    if (result == kSQLOk)
        result = db->queryText("select count(*) || ' ' || sum(n) from t", sum, &hadRow);
    db->close();
    return result;
}

std::string expectedSum(int rows)
{
    return std::to_string(rows) + " " + std::to_string(int64_t(rows) * (rows + 1) / 2);
}

}  // namespace

class SQLCodecFilesTest : public ::testing::Test {
protected:
    TempFolder folder;
    const std::string key = "sixteen byte key";
};

// Page sizes 1024 to 65536: the file holds none of the texts stored in it;
// bytes 16 to 23 of page 1 are those of a clear database with the same page
// size and a reserve of 32 (made with an empty key), the other bytes of the
// header are not; the key reads it back, a wrong key or none gives "file is
// not a database".
TEST_F(SQLCodecFilesTest, EncryptedFilesHoldNoClearTextAndKeepTheHeaderFieldsClear)
{
    const std::string empty;
    const std::string wrong = "sixteen byte kez";
    for (int size = 1024; size <= 65536; size *= 2) {
        SCOPED_TRACE(size);
        const std::string encrypted = folder.file("e" + std::to_string(size) + ".db");
        const std::string clear = folder.file("c" + std::to_string(size) + ".db");
        makeDatabase(encrypted, &key, size, 300);
        makeDatabase(clear, &empty, size, 300);
        const std::string e = readFile(encrypted);
        const std::string c = readFile(clear);
        ASSERT_GE(e.size(), size_t(size));
        EXPECT_EQ(0u, occurrences(e, kMarker));
        EXPECT_EQ(300u, occurrences(c, kMarker));
        EXPECT_EQ(e.substr(16, 8), c.substr(16, 8));
        EXPECT_EQ(int(uint8_t(c[20])), 32) << "the reserve";
        EXPECT_NE(e.substr(0, 16), c.substr(0, 16));
        EXPECT_NE(e.substr(24, 76), c.substr(24, 76));
        std::string sum;
        EXPECT_EQ(kSQLOk, readSum(encrypted, &key, &sum));
        EXPECT_EQ(sum, expectedSum(300));
        EXPECT_EQ(kSQLNotADatabase, readSum(encrypted, &wrong, &sum));
        EXPECT_EQ(kSQLNotADatabase, readSum(encrypted, nullptr, &sum));
        // The clear database of the same layout reads without a key.
        EXPECT_EQ(kSQLOk, readSum(clear, nullptr, &sum));
        EXPECT_EQ(sum, expectedSum(300));
        // Both are in the encrypted page format, and the sqlite3 layout is
        // the engine's own: its integrity check passes.
        SQLDatabase* db = openWithKey(encrypted, &key);
        ASSERT_NE(db, nullptr);
        EXPECT_TRUE(isEncryptedFormat(db));
        EXPECT_EQ(firstText(db, "pragma integrity_check"), "ok");
        db->close();
    }
}

// A changed byte of page 2 makes that page corrupt (11); of page 1, the
// database is not a database (26). The clear copy of the same damage is
// read without complaint.
TEST_F(SQLCodecFilesTest, AChangedByteReadsAsACorruptPageOrNotADatabase)
{
    const std::string path = folder.file("damaged.db");
    makeDatabase(path, &key, 1024, 200);
    const std::string good = readFile(path);
    const struct Row {
        const char* where;
        size_t offset;
        int result;
    } rows[] = {
        {"page 1 usable", 200, kSQLNotADatabase},   {"page 1 tag", 1024 - 32 + 5, kSQLNotADatabase},
        {"page 1 IV", 1024 - 8, kSQLNotADatabase},  {"page 1 clear header", 21, kSQLNotADatabase},
        {"page 2 usable", 1024 + 500, kSQLCorrupt}, {"page 2 tag", 2048 - 20, kSQLCorrupt},
        {"page 2 IV", 2048 - 1, kSQLCorrupt},
    };
    for (const Row& row : rows) {
        std::string damaged = good;
        damaged[row.offset] = char(damaged[row.offset] ^ 0x10);
        writeFile(path, damaged);
        std::string sum;
        EXPECT_EQ(row.result, readSum(path, &key, &sum)) << row.where;
    }
    writeFile(path, good);
    std::string sum;
    EXPECT_EQ(kSQLOk, readSum(path, &key, &sum));
}

// A process that spilled changed pages into the file and died before its
// commit leaves a hot journal: the journal holds no clear text, and the next
// connection with the key rolls it back.
TEST_F(SQLCodecFilesTest, AHotJournalOfAKilledProcessRollsBackUnderTheKey)
{
    const std::string path = folder.file("hot.db");
    makeDatabase(path, &key, 1024, 3000);
    const std::string before = readFile(path);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child: a small cache, so that the update writes pages into the
        // file before it commits; then it is killed.
        SQLDatabase* db = openWithKey(path, &key);
        if (db) {
            db->exec("PRAGMA cache_size = 8");
            db->exec("begin; update t set n = n + 1000000, v = 'CHANGED-ROW-TEXT';");
        }
        raise(SIGKILL);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::string journal = readFile(path + "-journal");
    ASSERT_GT(journal.size(), 1024u) << "the child left a journal with page images";
    EXPECT_EQ(0u, occurrences(journal, kMarker));
    const std::string spilled = readFile(path);
    EXPECT_NE(spilled, before) << "the child wrote pages into the file";
    EXPECT_EQ(0u, occurrences(spilled, "CHANGED-ROW-TEXT"));
    std::string sum;
    EXPECT_EQ(kSQLOk, readSum(path, &key, &sum));
    EXPECT_EQ(sum, expectedSum(3000));
    EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
    SQLDatabase* db = openWithKey(path, &key);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(firstText(db, "pragma integrity_check"), "ok");
    db->close();
}

namespace {

SQLDatabase* g_interrupted = nullptr;

void interruptOnFirstStep(SQLDatabase* connection, int)
{
    if (connection == g_interrupted) {
        g_interrupted = nullptr;
        connection->interrupt();
    }
}

}  // namespace

// Re-encryption: the new key reads the database and the old one no longer
// does; in a transaction 5, on a read-only connection 8, on a database
// without the room 102, after an interrupt 9 with the old key still in
// force; an empty new key stores the pages in clear; a database in the
// format opened without a key is read as stored and encrypted.
TEST_F(SQLCodecFilesTest, ReencryptionChangesTheKeyAndEveryRefusalKeepsTheOldOne)
{
    const std::string path = folder.file("rekey.db");
    const std::string fresh = "another key";
    makeDatabase(path, &key, 1024, 2000);
    {
        SQLDatabase* db = openWithKey(path, &key);
        ASSERT_NE(db, nullptr);
        ASSERT_EQ(kSQLOk, db->exec("begin; insert into t(v, n) values ('x', 0);"));
        EXPECT_EQ(kSQLBusy, sqlite3_rekey(db, fresh.data(), int(fresh.size())));
        ASSERT_EQ(kSQLOk, db->exec("rollback;"));
        g_interrupted = db;
        tolvane::setRekeyStepHook(&interruptOnFirstStep);
        EXPECT_EQ(kSQLInterrupted, sqlite3_rekey(db, fresh.data(), int(fresh.size())));
        tolvane::setRekeyStepHook(nullptr);
        EXPECT_EQ(kSQLInterrupted, db->lastResult());
        EXPECT_EQ(firstText(db, "select count(*) || ' ' || sum(n) from t"), expectedSum(2000));
        db->close();
        std::string sum;
        EXPECT_EQ(kSQLOk, readSum(path, &key, &sum)) << "the old key is still in force";
        EXPECT_FALSE(std::filesystem::exists(path + "-rekey"));
    }
    {
        SQLDatabase* db = openWithKey(path, &key, kSQLOpenReadOnly);
        ASSERT_NE(db, nullptr);
        EXPECT_EQ(kSQLReadOnly, sqlite3_rekey(db, fresh.data(), int(fresh.size())));
        db->close();
    }
    {
        SQLDatabase* db = openWithKey(path, &key);
        ASSERT_NE(db, nullptr);
        ASSERT_EQ(kSQLOk, sqlite3_rekey(db, fresh.data(), int(fresh.size())));
        // The same connection goes on reading and writing.
        ASSERT_EQ(kSQLOk, db->exec("insert into t(v, n) values ('after', 0)"));
        EXPECT_EQ(firstText(db, "select count(*) from t"), "2001");
        db->close();
    }
    std::string sum;
    EXPECT_EQ(kSQLNotADatabase, readSum(path, &key, &sum));
    EXPECT_EQ(kSQLOk, readSum(path, &fresh, &sum));
    EXPECT_EQ(sum, "2001 " + std::to_string(2000 * 2001 / 2));
    EXPECT_EQ(0u, occurrences(readFile(path), kMarker));
    EXPECT_FALSE(std::filesystem::exists(path + "-rekey"));

    // An empty new key: the pages are stored in clear, the room stays.
    {
        SQLDatabase* db = openWithKey(path, &fresh);
        ASSERT_NE(db, nullptr);
        ASSERT_EQ(kSQLOk, sqlite3_rekey(db, "", 0));
        db->close();
    }
    EXPECT_EQ(2000u, occurrences(readFile(path), kMarker));
    EXPECT_EQ(kSQLOk, readSum(path, nullptr, &sum));
    // In the format, opened without a key: read as stored, then encrypted.
    {
        SQLDatabase* db = openWithKey(path, nullptr);
        ASSERT_NE(db, nullptr);
        ASSERT_TRUE(isEncryptedFormat(db));
        ASSERT_EQ(kSQLOk, sqlite3_rekey(db, key.data(), int(key.size())));
        db->close();
    }
    EXPECT_EQ(0u, occurrences(readFile(path), kMarker));
    EXPECT_EQ(kSQLOk, readSum(path, &key, &sum));

    // Without the room for encrypted pages: 102, nothing changes.
    const std::string plain = folder.file("plain.db");
    makeDatabase(plain, nullptr, 1024, 10);
    const std::string plainBefore = readFile(plain);
    SQLDatabase* db = openWithKey(plain, nullptr);
    ASSERT_NE(db, nullptr);
    EXPECT_FALSE(isEncryptedFormat(db));
    EXPECT_EQ(kSQLNotEncryptedFormat, sqlite3_rekey(db, key.data(), int(key.size())));
    db->close();
    EXPECT_EQ(plainBefore, readFile(plain));
}

// A key installed by hand on a database without the room for the tag and
// the IV: the codec refuses the pages (the engine's I/O error) instead of
// writing them in clear, and the file holds no new text.
TEST_F(SQLCodecFilesTest, AKeyWithoutRoomNeverWritesClearText)
{
    const std::string path = folder.file("noroom.db");
    makeDatabase(path, nullptr, 1024, 20);
    const std::string before = readFile(path);
    SQLDatabase* db = openWithKey(path, &key);
    ASSERT_NE(db, nullptr) << "the key is taken; the pages are not";
    const int result = db->exec("insert into t(v, n) values ('NEW-CLEAR-TEXT', 1)");
    EXPECT_EQ(kSQLIOError, result) << db->errorMessage();
    db->close();
    const std::string after = readFile(path);
    EXPECT_EQ(0u, occurrences(after, "NEW-CLEAR-TEXT"));
    EXPECT_EQ(before, after);
}

// A keyed file offers neither WAL nor memory-mapped pages (both would
// bypass the codec) and its connection keeps temporary storage in memory.
TEST_F(SQLCodecFilesTest, KeyedFilesRefuseTheLogAndMappedPagesAndKeepTemporaryStorageInMemory)
{
    const std::string path = folder.file("keyed.db");
    makeDatabase(path, &key, 4096, 500);
    SQLDatabase* db = openWithKey(path, &key);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(firstText(db, "pragma temp_store"), "2");
    EXPECT_EQ(firstText(db, "pragma journal_mode = wal"), "delete");
    // The engine is told that nothing of the file can be mapped.
    EXPECT_EQ(firstText(db, "pragma mmap_size = 1000000"), "0");
    EXPECT_EQ(firstText(db, "select count(*) || ' ' || sum(n) from t"), expectedSum(500));
    ASSERT_EQ(kSQLOk, db->exec("update t set n = n + 1"));
    db->close();
    const std::string bytes = readFile(path);
    EXPECT_EQ(int(bytes[18]), 1) << "still a rollback-journal file";
    EXPECT_EQ(int(bytes[19]), 1);
    EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
    EXPECT_EQ(0u, occurrences(bytes, kMarker));
    std::string sum;
    EXPECT_EQ(kSQLOk, readSum(path, &key, &sum));
    // A file without a key keeps what the engine offers.
    const std::string plain = folder.file("plainwal.db");
    makeDatabase(plain, nullptr, 4096, 5);
    SQLDatabase* clear = openWithKey(plain, nullptr);
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(firstText(clear, "pragma journal_mode = wal"), "wal");
    EXPECT_EQ(firstText(clear, "pragma journal_mode = delete"), "delete");
    clear->close();
}

// Attached files with keys of their own: a new one is encrypted with its
// key and joins with the main database; a key for an existing clear file is
// refused with "Invalid key value" (2109); a wrong key, or none, for an
// encrypted one gives "file is not a database". The main database's key is
// the codec's key for every index.
TEST_F(SQLCodecFilesTest, AttachedFilesTakeTheirOwnKeys)
{
    const std::string mainPath = folder.file("main.db");
    const std::string other = folder.file("other.db");
    const std::string otherKey = "other key";
    makeDatabase(mainPath, &key, 1024, 50);
    // Attached files are opened with the main database's flags: create.
    SQLDatabase* db = openWithKey(mainPath, &key, kSQLOpenReadWrite | kSQLOpenCreate);
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(kSQLOk, db->attach(other, "o", reinterpret_cast<const uint8_t*>(otherKey.data()), otherKey.size()));
    ASSERT_EQ(kSQLOk, db->exec("create table o.u(id integer primary key, w text); insert into o.u(w) select 'ATTACHED-"
                               "SECRET ' || v from t;"));
    EXPECT_EQ(firstText(db, "select count(*) from t join o.u using (id)"), "50");
    const void* gotKey = nullptr;
    int gotLength = 0;
    for (int index : {0, 2}) {
        tolvane::sqlite3CodecGetKey(db, index, &gotKey, &gotLength);
        ASSERT_EQ(gotLength, 16) << index;
        EXPECT_EQ(std::string(static_cast<const char*>(gotKey), 16), key) << index;
    }
    ASSERT_EQ(kSQLOk, db->execWithTexts("detach ?1", {"o"}));
    const std::string otherBytes = readFile(other);
    EXPECT_EQ(0u, occurrences(otherBytes, "ATTACHED-SECRET"));
    EXPECT_EQ(int(uint8_t(otherBytes[20])), 32);

    EXPECT_EQ(kSQLNotADatabase, db->attach(other, "w", reinterpret_cast<const uint8_t*>("wrong"), 5));
    EXPECT_EQ(kSQLNotADatabase, db->attach(other, "n", nullptr, 0));
    ASSERT_EQ(kSQLOk, db->attach(other, "o", reinterpret_cast<const uint8_t*>(otherKey.data()), otherKey.size()));
    EXPECT_EQ(firstText(db, "select count(*) from o.u"), "50");
    ASSERT_EQ(kSQLOk, db->execWithTexts("detach ?1", {"o"}));

    const std::string clear = folder.file("clear.db");
    makeDatabase(clear, nullptr, 1024, 5);
    EXPECT_EQ(kSQLError, db->attach(clear, "c", reinterpret_cast<const uint8_t*>(otherKey.data()), otherKey.size()));
    sqlErrorDetail* detail = takeErrorDetail(db);
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->detailId, 2109);
    EXPECT_EQ(detail->message, "Invalid key value");
    freeErrorDetail(detail);
    // Without a key the clear file attaches as it is.
    ASSERT_EQ(kSQLOk, db->attach(clear, "c", nullptr, 0));
    EXPECT_EQ(firstText(db, "select count(*) from c.t"), "5");
    db->close();
}

// Databases without a file of their own take no codec: an in-memory main
// database and the temporary one answer 0 and stay as they are; an
// in-memory database is not in the encrypted page format. A codec attached
// by index to the main database is the one sqlite3_key installs.
TEST_F(SQLCodecFilesTest, DatabasesWithoutAFileTakeNoCodec)
{
    SQLDatabase* memory = nullptr;
    ASSERT_EQ(kSQLOk, SQLDatabase::open(":memory:", kSQLOpenReadWrite | kSQLOpenCreate, &memory));
    EXPECT_EQ(kSQLOk, sqlite3_key(memory, key.data(), int(key.size())));
    const void* got = nullptr;
    int length = -1;
    tolvane::sqlite3CodecGetKey(memory, 0, &got, &length);
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_FALSE(isEncryptedFormat(memory));
    EXPECT_EQ(kSQLNotEncryptedFormat, sqlite3_rekey(memory, key.data(), int(key.size())));
    ASSERT_EQ(kSQLOk, memory->exec("create table t(v); insert into t values (1)"));
    memory->close();

    const std::string path = folder.file("byindex.db");
    SQLDatabase* db = nullptr;
    ASSERT_EQ(kSQLOk, SQLDatabase::open(path, kSQLOpenReadWrite | kSQLOpenCreate, &db));
    EXPECT_EQ(kSQLOk, tolvane::sqlite3CodecAttach(db, 1, key.data(), int(key.size())));
    EXPECT_EQ(kSQLOk, tolvane::sqlite3CodecAttach(db, 0, key.data(), int(key.size())));
    ASSERT_EQ(kSQLOk, db->exec((std::string("create table t(v); insert into t values ('") + kMarker + "')").c_str()));
    tolvane::sqlite3CodecGetKey(db, 1, &got, &length);
    EXPECT_EQ(length, 16);
    db->close();
    EXPECT_EQ(0u, occurrences(readFile(path), kMarker));
    SQLDatabase* again = openWithKey(path, &key);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(firstText(again, "select v from t"), kMarker);
    again->close();
}

// Damaged files, clear and encrypted: random bytes changed in random pages
// and truncated copies, each opened and queried. The engine's error or a
// result, never a crash, each within its time bound; an encrypted file
// never gives a wrong answer, since every damaged page reads as zeros.
TEST_F(SQLCodecFilesTest, DamagedClearAndEncryptedFilesGiveTheEnginesErrorOrRightAnswers)
{
    const std::string clearPath = folder.file("fuzz-clear.db");
    const std::string encryptedPath = folder.file("fuzz-encrypted.db");
    makeDatabase(clearPath, nullptr, 1024, 1500);
    makeDatabase(encryptedPath, &key, 1024, 1500);
    const std::string right = expectedSum(1500);
    std::mt19937 random(172);
    for (const bool encrypted : {false, true}) {
        const std::string original = readFile(encrypted ? encryptedPath : clearPath);
        const size_t pages = original.size() / 1024;
        int errors = 0;
        int answers = 0;
        for (int round = 0; round < 60; ++round) {
            std::string damaged = original;
            if (round % 10 == 9) {
                damaged.resize(size_t(random()) % original.size());
            } else {
                const int changes = 1 + int(random() % 8);
                for (int i = 0; i < changes; ++i) {
                    const size_t page = size_t(random()) % pages;
                    const size_t at = page * 1024 + size_t(random()) % 1024;
                    damaged[at] = char(damaged[at] ^ char(1 + random() % 255));
                }
            }
            const std::string path = folder.file(std::string("case-") + (encrypted ? "e" : "c") + ".db");
            writeFile(path, damaged);
            const double started = testsupport::threadCpuSeconds();
            std::string sum;
            const int result = readSum(path, encrypted ? &key : nullptr, &sum);
            EXPECT_LT(testsupport::threadCpuSeconds() - started, kHostileInputSeconds) << round;
            if (result == kSQLOk) {
                ++answers;
                if (encrypted) {
                    EXPECT_EQ(sum, right) << round;
                }
            } else {
                ++errors;
                EXPECT_TRUE(result == kSQLCorrupt || result == kSQLNotADatabase || result == kSQLIOError ||
                            result == kSQLError)
                    << round << " " << result;
            }
            std::filesystem::remove(path);
        }
        EXPECT_GT(errors, 0) << encrypted;
        EXPECT_GT(answers + errors, 0);
    }
}

}  // namespace sql_engine_test
