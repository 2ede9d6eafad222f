// The classifier and the restricted compile under hostile text: random SQL
// of a fixed seed, megabyte statements and deep parentheses are refused or
// handed to the engine, each within a second of processor time (three
// under the address sanitizer), never crashing.
#include "tests/storage/sql/engine/SQLEngineTestSupport.h"

#include "storage/sql/engine/SQLStatementClassifier.h"

#include <random>
#include <string>

namespace sql_engine_test {

class SQLClassifierFuzzTest : public MemoryDatabaseTest {
protected:
    void SetUp() override
    {
        MemoryDatabaseTest::SetUp();
        ASSERT_EQ(kSQLOk, m_db->exec("create table t(a INTEGER, b DATE, c BOOLEAN)"));
    }
    // Compiles the text restricted within the time bound; the result.
    int compileBounded(const std::string& text)
    {
        double start = threadSeconds();
        int result = 0;
        SQLCompiledStatement* statement = compileRestricted(text, &result);
        if (statement)
            statement->finalize();
        EXPECT_LT(threadSeconds() - start, kHostileInputSeconds) << text.size() << " bytes";
        return result;
    }
};

TEST_F(SQLClassifierFuzzTest, RandomTextIsRefusedOrCompiled)
{
    static const char* kPieces[] = {
        "select", "insert", "into", "update", "set", "values", "begin", "commit", "pragma", "attach", "(", ")",
        ",", ";", "'", "\"", "[", "]", "`", "--", "/*", "*/", "?", "?7", ":v", "@w", "$x", "t", "a", "b", "c",
        "=", "from", "where", "sqlite_master", "explain", "rollback", "to", "savepoint", "1.5e", "x'0A'", "\n",
        " ", ".", "create", "virtual", "table", "or", "replace", "with", "recursive",
    };
    std::mt19937 random(20261218);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        int pieces = int(random() % 24);
        for (int i = 0; i < pieces; ++i) {
            text += kPieces[random() % (sizeof kPieces / sizeof kPieces[0])];
            if (random() % 2)
                text += ' ';
        }
        // Now and then one byte of noise.
        if (!text.empty() && random() % 5 == 0)
            text[random() % text.size()] = char(random());
        int result = compileBounded(text);
        EXPECT_TRUE(result == kSQLOk || result == kSQLError || result == 18 || result == kSQLRange) << text << ": " << result;
        // The same text classified alone: a refusal always names its detail.
        SQLClassification classification = classifyStatement(text.data(), text.size());
        if (classification.refused) {
            EXPECT_GT(classification.detailId, 2000);
            EXPECT_FALSE(classification.message.empty());
        }
    }
}

TEST_F(SQLClassifierFuzzTest, MegabyteStatementsAndDeepNesting)
{
    const size_t kMegabyte = 1 << 20;
    std::string deep = "select " + std::string(100000, '(') + "1" + std::string(100000, ')');
    std::string unclosed = "insert into t (a) values (" + std::string(100000, '(') + "?";
    std::string longList = "insert into t (a, b, c) values ";
    while (longList.size() < kMegabyte)
        longList += "(?, ?, ?),";
    longList += "(1, 2, 3)";
    std::string longString = "select '" + std::string(kMegabyte, 'x') + "'";
    std::string longComment = "/*" + std::string(kMegabyte, '*');
    std::string longName = "pragma " + std::string(kMegabyte, 'p') + ".x";
    std::string manyUpdates = "update t set a = ?";
    while (manyUpdates.size() < kMegabyte)
        manyUpdates += ", a = ?";
    const std::string* inputs[] = {&deep, &unclosed, &longList, &longString, &longComment, &longName, &manyUpdates};
    for (const std::string* input : inputs) {
        double start = threadSeconds();
        SQLClassification classification = classifyStatement(input->data(), input->size());
        EXPECT_LT(threadSeconds() - start, kHostileInputSeconds) << input->substr(0, 20);
        int result = compileBounded(*input);
        EXPECT_NE(kSQLMisuse, result) << input->substr(0, 20);
        if (classification.refused) {
            EXPECT_EQ(kSQLError, result);
        }
    }
    // The long list binds its typed columns: the last values of a row go to c.
    SQLClassification list = classifyStatement(longList.data(), longList.size());
    ASSERT_FALSE(list.targets.empty());
    EXPECT_EQ("c", list.columns[list.targets.back().column]);
    EXPECT_EQ(int(list.targets.size()), list.targets.back().number);
}

}  // namespace sql_engine_test
