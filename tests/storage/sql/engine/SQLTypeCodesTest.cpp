// Declared-type codes and the strict conversion of values bound into typed
// columns.
#include "tests/storage/sql/engine/SQLEngineTestSupport.h"

#include "storage/sql/engine/SQLTypeCodes.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace sql_engine_test {

// Names are matched by the words they contain and without regard to case, so POINT counts as an
// integer type because it holds INT.
TEST(SQLDeclaredTypeCode, NamesGiveTheirCodes)
{
    struct Case {
        const char* name;
        char code;
    };
    // The last row fixes which word wins when a name holds two: DATEBLOB is a date but DOUBLEBLOB
    // a blob, INT wins over TEXT, and REAL over DATE. A null or empty name gives the same code as
    // NUMERIC. Reordering the checks in declaredTypeCode would show up here first.
    const Case cases[] = {
        {nullptr, 'c'},       {"", 'c'},           {"TEXT", 'a'},       {"varchar(20)", 'a'}, {"CLOB", 'a'},
        {"STRING", 'a'},      {"NONE", 'b'},       {"BLOB", 'b'},       {"NUMERIC", 'c'},     {"NUMBER", 'c'},
        {"INTEGER", 'd'},     {"int", 'd'},        {"UINT", 'd'},       {"POINT", 'd'},       {"REAL", 'e'},
        {"FLOAT", 'e'},       {"double", 'e'},     {"DATE", 'f'},       {"DATETIME", 'f'},    {"BOOLEAN", 'g'},
        {"Bool", 'g'},        {"OBJECT", 'h'},     {"BYTEARRAY", 'i'},  {"XML", 'A'},         {"XMLLIST", 'B'},
        {"DOUBLEBLOB", 'b'},  {"DATEBLOB", 'f'},   {"BOOLTEXT", 'a'},   {"TEXTINT", 'd'},     {"REALDATE", 'e'},
    };
    // A null name cannot be streamed as a C string, so the message puts a word in its place.
    for (const Case& entry : cases)
        EXPECT_EQ(entry.code, declaredTypeCode(entry.name)) << (entry.name ? entry.name : "(null)");
}

// Decodes the AMF3 byte-array header the conversion puts before the bytes:
// the marker, then the U29 length with the low bit set.
bool decodeByteArrayHeader(const std::string& bytes, size_t* length, size_t* headerSize)
{
    // The outputs are written only when the whole header is valid, so callers must check the
    // result before using them.
    if (bytes.empty() || uint8_t(bytes[0]) != 0x0C)
        return false;
    uint32_t value = 0;
    size_t at = 1;
    // The first three bytes give 7 bits each, with the high bit saying that another byte follows.
    // A length of 64 is written as 64 * 2 + 1 = 129, in the bytes 0x81 0x01: the first leaves 1,
    // the second gives (1 << 7) | 1 = 129, and 129 >> 1 is 64 again.
    for (int i = 0; i < 4; ++i, ++at) {
        if (at >= bytes.size())
            return false;
        uint8_t byte = uint8_t(bytes[at]);
        // The fourth byte has no continuation bit and gives all 8 bits, which makes 3 * 7 + 8 =
        // 29. The break skips the loop's own increment, so at is raised by hand to end just past
        // the header.
        if (i == 3) {
            value = (value << 8) | byte;
            ++at;
            break;
        }
        value = (value << 7) | (byte & 0x7f);
        if (!(byte & 0x80)) {
            ++at;
            break;
        }
    }
    // In AMF3 a clear low bit means a reference to an earlier object, with no bytes following
    // inline.
    if (!(value & 1))
        return false;
    *length = value >> 1;
    *headerSize = at;
    return true;
}

TEST(SQLApplyTypeCode, ByteArrayHeaderAtEveryU29Width)
{
    // The lengths stand on both sides of each change in width. With the low bit added, 63 becomes
    // 127 and fits in one byte, while 64 needs two; 8191 becomes 16383 and fits in two, 8192 needs
    // three; 1048575 becomes 2097151 and fits in three, 1048576 needs four.
    for (size_t length : {size_t(0), size_t(1), size_t(63), size_t(64), size_t(8191), size_t(8192), size_t(1048575),
                          size_t(1048576)}) {
        SQLValue value = SQLValue::ofBlob(std::string(length, 'x'));
        sqlErrorDetail failure;
        ASSERT_EQ(0, applyTypeCode('i', &value, nullptr, nullptr, &failure)) << length;
        ASSERT_EQ(SQLValue::Blob, value.kind);
        size_t decoded = 0;
        size_t headerSize = 0;
        ASSERT_TRUE(decodeByteArrayHeader(value.bytes, &decoded, &headerSize)) << length;
        EXPECT_EQ(length, decoded);
        // Header and content together must fill the value exactly, with nothing added after the
        // content.
        EXPECT_EQ(length + headerSize, value.bytes.size());
        EXPECT_EQ(std::string(length, 'x'), value.bytes.substr(headerSize));
    }
}

// Converting twice must give the same bytes as converting once, otherwise a value read from such a
// column and bound again would gain a header each time.
TEST(SQLApplyTypeCode, ABlobThatIsAlreadyOneByteArrayValueIsStoredAsItIs)
{
    for (size_t length : {size_t(0), size_t(1), size_t(64), size_t(8192), size_t(1048576)}) {
        SQLValue once = SQLValue::ofBlob(std::string(length, 'p'));
        sqlErrorDetail failure;
        ASSERT_EQ(0, applyTypeCode('i', &once, nullptr, nullptr, &failure)) << length;
        SQLValue twice = once;
        ASSERT_EQ(0, applyTypeCode('i', &twice, nullptr, nullptr, &failure)) << length;
        EXPECT_EQ(once.bytes, twice.bytes) << length;
        // One byte more or less than the header announces: wrapped.
        for (const std::string& near : {once.bytes + "p", once.bytes.substr(0, once.bytes.size() - 1)}) {
            // For length 0 the value is just the two bytes 0C 01, and cutting one leaves only the
            // marker, so that input is left out. For length 1 the cut value 0C 03 is still tested:
            // it announces one byte that is not there.
            if (near.size() < 2)
                continue;
            SQLValue other = SQLValue::ofBlob(near);
            ASSERT_EQ(0, applyTypeCode('i', &other, nullptr, nullptr, &failure)) << length;
            // Wrapping adds at least the marker and one length byte, so a longer result shows that
            // the value was treated as plain content.
            EXPECT_GT(other.bytes.size(), near.size()) << length;
        }
    }
}

// Numbers are bound without the conversion where it would leave them as they
// are: every code and number the shortcut takes must come out of the
// conversion unchanged and without a failure.
TEST(SQLApplyTypeCode, TheCodesThatKeepNumbersLeaveEveryNumberAsItIs)
{
    // Code 0 stands for a parameter without a typed column, as parameterTypeCode reports it in the
    // update test below.
    const char codes[] = {0, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'A', 'B'};
    const int64_t integers[] = {0, 1, -1, 7, int64_t(1) << 40, INT64_MIN, INT64_MAX};
    // Two entries test exactness: -0.0 compares equal to 0.0, so its sign is checked apart with
    // signbit, and 9007199254740993 has no exact double and is already rounded to ...992 by the
    // compiler.
    const double reals[] = {0.0, -0.0, 1.0, 0.5, -7.25, 1e300, 9007199254740993.0, 1e-300};
    // Counts the combinations really checked, because the loops skip whatever the shortcut does
    // not take and would pass if it took nothing. The lower limit at the end is 8 codes with 7
    // integers plus 7 codes with 8 reals, 112 in all.
    int kept = 0;
    for (char code : codes) {
        for (int64_t integer : integers) {
            if (!typeCodeKeepsNumbers(code, true))
                continue;
            SQLValue value = SQLValue::ofInteger(integer);
            sqlErrorDetail failure;
            ASSERT_EQ(applyTypeCode(code, &value, nullptr, nullptr, &failure), 0) << int(code) << " " << integer;
            EXPECT_EQ(value.kind, SQLValue::Integer) << int(code);
            EXPECT_EQ(value.integer, integer) << int(code);
            ++kept;
        }
        for (double real : reals) {
            if (!typeCodeKeepsNumbers(code, false))
                continue;
            SQLValue value = SQLValue::ofReal(real);
            sqlErrorDetail failure;
            ASSERT_EQ(applyTypeCode(code, &value, nullptr, nullptr, &failure), 0) << int(code) << " " << real;
            EXPECT_EQ(value.kind, SQLValue::Real) << int(code);
            EXPECT_EQ(std::signbit(value.real), std::signbit(real)) << int(code);
            EXPECT_EQ(value.real, real) << int(code);
            ++kept;
        }
    }
    // The shortcut is taken for most codes (not only the untyped one).
    EXPECT_GE(kept, 8 * 7 + 7 * 8);
    // And never where the conversion changes or refuses a number.
    EXPECT_FALSE(typeCodeKeepsNumbers('a', true));
    // The table in the next test shows why: code g turns the real 0.0 into an integer, and code d
    // refuses 1.5.
    EXPECT_FALSE(typeCodeKeepsNumbers('g', false));
    EXPECT_FALSE(typeCodeKeepsNumbers('d', false));
}

TEST(SQLApplyTypeCode, NumbersAndTextInEveryDirection)
{
    struct Case {
        char code;
        SQLValue in;
        int result;
        SQLValue::Kind kind;
        int detailId;
    };
    // Code d only checks that a real has no fraction: 2.0 stays a Real here and becomes 2 when the
    // column stores it. Text is turned into a number first, so "2.5" under d fails with the value
    // already a Real, while "abc" under e stays Text. Twenty nines do not fit 64 bits and become a
    // Real. A successful conversion leaves the detail id at -1.
    const Case cases[] = {
        {'d', SQLValue::ofReal(2.0), 0, SQLValue::Real, -1},
        {'d', SQLValue::ofReal(1.5), 20, SQLValue::Real, 2302},
        {'e', SQLValue::ofReal(1.5), 0, SQLValue::Real, -1},
        {'c', SQLValue::ofText(" 12 "), 0, SQLValue::Integer, -1},
        {'c', SQLValue::ofText("1e3"), 0, SQLValue::Real, -1},
        {'c', SQLValue::ofText("99999999999999999999"), 0, SQLValue::Real, -1},
        {'d', SQLValue::ofText("2.5"), 20, SQLValue::Real, 2302},
        {'e', SQLValue::ofText("abc"), 20, SQLValue::Text, 2300},
        {'c', SQLValue::ofText(""), 20, SQLValue::Text, 2300},
        {'c', SQLValue::ofBlob("1"), 20, SQLValue::Blob, 2300},
        {'a', SQLValue::ofInteger(42), 0, SQLValue::Text, -1},
        {'a', SQLValue::ofReal(2.0), 0, SQLValue::Text, -1},
        {'g', SQLValue::ofText("false"), 0, SQLValue::Integer, -1},
        {'g', SQLValue::ofText("0"), 0, SQLValue::Integer, -1},
        {'g', SQLValue::ofText(""), 0, SQLValue::Integer, -1},
        {'g', SQLValue::ofReal(0.0), 0, SQLValue::Integer, -1},
        {'g', SQLValue::ofBlob("z"), 0, SQLValue::Blob, -1},
        {'h', SQLValue::ofText("x"), 0, SQLValue::Text, -1},
        {'A', SQLValue::ofInteger(3), 0, SQLValue::Integer, -1},
        {'d', SQLValue::null(), 0, SQLValue::Null, -1},
    };
    for (const Case& entry : cases) {
        // The conversion changes the value in place, so it works on a copy of the constant case.
        SQLValue value = entry.in;
        sqlErrorDetail failure;
        EXPECT_EQ(entry.result, applyTypeCode(entry.code, &value, nullptr, nullptr, &failure)) << entry.code;
        EXPECT_EQ(entry.kind, value.kind) << entry.code;
        EXPECT_EQ(entry.detailId, failure.detailId) << entry.code;
    }
    SQLValue text = SQLValue::ofReal(2.0);
    // A null failure pointer is accepted when the caller does not want the detail. The result
    // keeps its ".0", so the text still shows that it came from a real.
    applyTypeCode('a', &text, nullptr, nullptr, nullptr);
    EXPECT_EQ("2.0", text.bytes);
    // The word is not read as a truth value: "false" gives 1. In the bound values below, empty
    // text gives 0.
    SQLValue boolean = SQLValue::ofText("false");
    applyTypeCode('g', &boolean, nullptr, nullptr, nullptr);
    EXPECT_EQ(1, boolean.integer);
}

class SQLTypedBindTest : public MemoryDatabaseTest {
protected:
    void SetUp() override
    {
        MemoryDatabaseTest::SetUp();
        // The columns cover the text, numeric, integer, real, date, boolean, object and byte-array
        // codes, so the tests can pick a conversion by naming a column.
        ASSERT_EQ(kSQLOk, m_db->exec("create table typed(id integer primary key, b BOOLEAN, d DATE, i INTEGER, "
                                     "r REAL, s STRING, v VARCHAR(8), ba BYTEARRAY, n NUMERIC, o OBJECT)"));
    }
    // Inserts one value into one column through a bound parameter; the
    // bind's result (the row is written only when the bind succeeded).
    int insertOne(const std::string& column, SQLValue value)
    {
        // The column name goes into the SQL unquoted, so pass only plain names from the table
        // above. The value itself is bound.
        int result = 0;
        SQLCompiledStatement* statement =
            compileRestricted("insert into typed (id, " + column + ") values (:id, :v)", &result);
        // EXPECT and not ASSERT, because ASSERT_ macros cannot be used in a function that returns
        // a value. The null check after it takes over the early return.
        EXPECT_EQ(kSQLOk, result) << m_db->errorMessage();
        if (!statement)
            return result;
        // The id is raised before the value is bound, so it moves on even when that bind fails.
        // stored() therefore always refers to the latest attempt.
        EXPECT_EQ(kSQLOk, statement->bind(1, SQLValue::ofInteger(++m_nextId)));
        int bound = statement->bind(2, value);
        if (bound == kSQLOk) {
            EXPECT_EQ(kSQLDone, statement->step()) << m_db->errorMessage();
        }
        statement->finalize();
        return bound;
    }
    // Reads the row of the latest insertOne. quote() keeps the storage class visible: text 42
    // comes back as '42' with quotes, the number as 42, and a null as the word NULL.
    std::string stored(const std::string& column)
    {
        std::string sql = "select quote(" + column + ") from typed where id = " + std::to_string(m_nextId);
        return firstText(m_db, sql.c_str());
    }

    int m_nextId = 0;
};

TEST_F(SQLTypedBindTest, ValuesBoundIntoTypedColumnsAreConverted)
{
    struct Case {
        const char* column;
        SQLValue value;
        const char* storedAs;  // the engine's quote() of the stored value
    };
    // For the byte arrays the length byte is twice the size plus one: xyz has 3 bytes and gives
    // 07, ab has 2 and gives 05. Text bound into such a column is wrapped by its bytes in the same
    // way. The real 2.0 is stored as 2 through the column's own integer affinity.
    const Case cases[] = {
        {"b", SQLValue::ofText("false"), "1"},
        {"b", SQLValue::ofText(""), "0"},
        {"b", SQLValue::ofInteger(7), "1"},
        {"i", SQLValue::ofReal(2.0), "2"},
        {"i", SQLValue::ofText("12"), "12"},
        {"r", SQLValue::ofText("2.5"), "2.5"},
        {"v", SQLValue::ofInteger(42), "'42'"},
        {"ba", SQLValue::ofBlob("xyz"), "X'0C0778797A'"},
        {"ba", SQLValue::ofText("ab"), "X'0C056162'"},
        {"o", SQLValue::ofText("kept"), "'kept'"},
        {"d", SQLValue::null(), "NULL"},
    };
    for (const Case& entry : cases) {
        ASSERT_EQ(kSQLOk, insertOne(entry.column, entry.value)) << entry.column << ": " << m_db->errorMessage();
        EXPECT_EQ(entry.storedAs, stored(entry.column)) << entry.column;
    }
    ASSERT_EQ(kSQLOk, insertOne("d", SQLValue::ofText("2001-02-03 04:05:06")));
    // The engine computes the expected Julian day itself, so the test needs no rounded constant.
    EXPECT_EQ(firstText(m_db, "select quote(julianday('2001-02-03 04:05:06'))"), stored("d"));
}

TEST_F(SQLTypedBindTest, StrictFailuresCarryTheirDetail)
{
    struct Case {
        const char* column;
        SQLValue value;
        int detailId;
        const char* message;
    };
    // A blob bound into a REAL column gets the same message as text that is no number.
    const Case cases[] = {
        {"d", SQLValue::ofText("no date at all"), 2301, "could not convert string value to date"},
        {"i", SQLValue::ofReal(1.5), 2302, "could not convert floating point value to integer without loss of data."},
        {"n", SQLValue::ofText("twelve"), 2300, "could not convert text value to numeric value."},
        {"r", SQLValue::ofBlob("\x01"), 2300, "could not convert text value to numeric value."},
    };
    for (const Case& entry : cases) {
        // The bind itself must fail, and insertOne then skips the step. The final count of 0
        // confirms that no row was written.
        EXPECT_EQ(kSQLMismatch, insertOne(entry.column, entry.value)) << entry.column;
        sqlErrorDetail detail = lastDetail();
        EXPECT_EQ(entry.detailId, detail.detailId) << entry.column;
        EXPECT_EQ(entry.message, detail.message) << entry.column;
    }
    EXPECT_EQ("0", firstText(m_db, "select count(*) from typed"));
}

TEST_F(SQLTypedBindTest, UpdateSetParametersAreConvertedToo)
{
    // This one row is the target of the update, and m_nextId keeps its id for the last bind and
    // for stored().
    ASSERT_EQ(kSQLOk, insertOne("b", SQLValue::ofInteger(0)));
    int result = 0;
    SQLCompiledStatement* statement =
        compileRestricted("update typed set i = ?, b = (?), v = ? where id = ?", &result);
    ASSERT_NE(nullptr, statement) << m_db->errorMessage();
    // Parameter numbers start at 1. Only a bare ? set directly to a column takes that column's
    // code; the one in the WHERE clause has none.
    EXPECT_EQ('d', statement->parameterTypeCode(1));
    // A parameter inside an expression keeps the engine's own affinity.
    EXPECT_EQ(0, statement->parameterTypeCode(2));
    EXPECT_EQ('a', statement->parameterTypeCode(3));
    EXPECT_EQ(0, statement->parameterTypeCode(4));
    // A refused value does not spoil the statement: the same parameter is bound again on the next
    // line and the update still runs.
    EXPECT_EQ(kSQLMismatch, statement->bind(1, SQLValue::ofReal(0.25)));
    EXPECT_EQ(kSQLOk, statement->bind(1, SQLValue::ofText("8")));
    EXPECT_EQ(kSQLOk, statement->bind(2, SQLValue::ofText("false")));
    EXPECT_EQ(kSQLOk, statement->bind(3, SQLValue::ofReal(1.5)));
    EXPECT_EQ(kSQLOk, statement->bind(4, SQLValue::ofInteger(m_nextId)));
    EXPECT_EQ(kSQLDone, statement->step());
    statement->finalize();
    EXPECT_EQ("8", stored("i"));
    // The parentheses around the parameter take away its code, so the text stays 'false'. Bound
    // directly into b by insertOne, the same text is stored as 1.
    EXPECT_EQ("'false'", stored("b"));
    EXPECT_EQ("'1.5'", stored("v"));
}

TEST_F(SQLTypedBindTest, ResultColumnsReportTheirTableColumnCodes)
{
    ASSERT_EQ(kSQLOk, m_db->exec("create view v as select b from typed"));
    int result = 0;
    SQLCompiledStatement* statement =
        compileRestricted("select b, d, I, ba, o, n + 1, 'x', typed.s from typed", &result);
    ASSERT_NE(nullptr, statement) << m_db->errorMessage();
    SQLColumnInfo info;
    info.fill(statement, false);
    // The names and codes are read after this, so fill must keep copies and nothing that belongs
    // to the statement.
    statement->finalize();
    // The engine names a plain column by its declared name; the type is
    // found whatever the case the query wrote it in.
    EXPECT_EQ((std::vector<std::string>{"b", "d", "i", "ba", "o", "n + 1", "'x'", "s"}), info.names);
    // n + 1 and 'x' come from no table column and get code b, which differs from the c that
    // declaredTypeCode gives for a null name.
    EXPECT_EQ((std::vector<char>{'g', 'f', 'd', 'i', 'h', 'b', 'b', 'a'}), info.typeCodes);
}

TEST_F(SQLTypedBindTest, ColumnNamesWithAFullStopAreCutOrJoinedByTheNameStyle)
{
    int result = 0;
    SQLCompiledStatement* statement =
        compileRestricted("select b as \"typed.b\", d as \"a.b.c\", s as plain from typed", &result);
    ASSERT_NE(nullptr, statement) << m_db->errorMessage();
    SQLColumnInfo full;
    // With false each full stop becomes an underscore, so a.b.c turns into a_b_c. With true the
    // part up to and including the first full stop is dropped, which leaves b.c with its second
    // stop in place.
    full.fill(statement, false);
    SQLColumnInfo cut;
    cut.fill(statement, true);
    statement->finalize();
    EXPECT_EQ((std::vector<std::string>{"typed_b", "a_b_c", "plain"}), full.names);
    EXPECT_EQ((std::vector<std::string>{"b", "b.c", "plain"}), cut.names);
    // The name style must not affect the types: they belong to the column behind the alias.
    EXPECT_EQ(full.typeCodes, cut.typeCodes);
    cut.clear();
    EXPECT_EQ(cut.count(), 0u);
}

}  // namespace sql_engine_test
