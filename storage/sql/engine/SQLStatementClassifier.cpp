/*
 * Looks at the first statement of an SQL text without running it and reports whether it is
 * refused, which bound parameters go straight into which columns, and which names start with
 * "sqlite_". classifyStatement cuts the text into tokens, wraps them in a bounds-checked reader
 * and branches on the leading keyword. For INSERT, REPLACE and UPDATE it first numbers the
 * parameters, then walks the token list to pair those numbers with column positions. Tokens are
 * offsets into the caller's text, so that text must stay in place during the call. The parsing is
 * deliberately partial: on a form it does not follow, a walker stops early.
 */
#include "storage/sql/engine/SQLStatementClassifier.h"

#include <cstdlib>
#include <string_view>
#include <cstring>
#include <strings.h>
#include <unordered_map>

namespace {

// A half-open byte range, begin to end, in the statement text. Literal covers numbers and
// single-quoted strings; Quoted covers names in double quotes, backticks or brackets, with the
// quotes inside the range.
struct SQLToken {
    enum Kind { Word, Quoted, Literal, Parameter, Punct } kind;
    size_t begin;
    size_t end;
};

// Bytes from 0x80 up count, which keeps UTF-8 names in one piece. The argument is unsigned because
// a plain char may be negative for those bytes. Digits count too, so the tokenizer checks the
// first byte to tell numbers from words.
bool isIdentifierByte(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$'
           || c >= 0x80;
}

// Splits the first statement into tokens (comments and spaces dropped);
// stops at the first ';'.
std::vector<SQLToken> firstStatementTokens(const char* text, size_t length)
{
    std::vector<SQLToken> tokens;
    tokens.reserve(length / 4 + 1);
    size_t at = 0;
    while (at < length) {
        unsigned char c = uint8_t(text[at]);
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            ++at;
            continue;
        }
        if (c == '-' && at + 1 < length && text[at + 1] == '-') {
            // The newline itself is left for the whitespace branch.
            while (at < length && text[at] != '\n')
                ++at;
            continue;
        }
        if (c == '/' && at + 1 < length && text[at + 1] == '*') {
            at += 2;
            while (at + 1 < length && !(text[at] == '*' && text[at + 1] == '/'))
                ++at;
            // Steps over the closing mark; an unclosed comment runs to the end of the text.
            at = at + 2 <= length ? at + 2 : length;
            continue;
        }
        if (c == ';')
            break;
        size_t begin = at;
        if (c == '\'' || c == '"' || c == '`' || c == '[') {
            char close = c == '[' ? ']' : char(c);
            ++at;
            while (at < length) {
                if (text[at] == close) {
                    // A doubled quote stands for one quote inside the text, so 'it''s' is a single
                    // token. Brackets have no such escape and end at the first ']'.
                    if (close != ']' && at + 1 < length && text[at + 1] == close) {
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                ++at;
            }
            // The range includes the closing quote. If that is absent, the token reaches to the
            // end of the text, which name() has to allow for.
            tokens.push_back({c == '\'' ? SQLToken::Literal : SQLToken::Quoted, begin, at});
            continue;
        }
        // This test must come before the word branch, because '$' is also an identifier byte: $a
        // at the start of a token is a parameter, while the '$' in a$b stays part of the word.
        if (c == '?' || c == ':' || c == '@' || (c == '$' && at + 1 < length && isIdentifierByte(uint8_t(text[at + 1])))) {
            ++at;
            while (at < length && isIdentifierByte(uint8_t(text[at])))
                ++at;
            tokens.push_back({SQLToken::Parameter, begin, at});
            continue;
        }
        if (isIdentifierByte(c)) {
            // Numbers take dots, so 1.5 is one token. Words do not, so main.t becomes three, which
            // readTableName depends on.
            bool number = c >= '0' && c <= '9';
            while (at < length && (isIdentifierByte(uint8_t(text[at])) || (number && text[at] == '.')))
                ++at;
            tokens.push_back({number ? SQLToken::Literal : SQLToken::Word, begin, at});
            continue;
        }
        ++at;
        // Any other byte stands alone, so an operator like <= gives two tokens.
        tokens.push_back({SQLToken::Punct, begin, at});
    }
    return tokens;
}

// Holds a pointer and a reference, not copies, so the text and the token vector must outlive it.
// isWord, isPunct and isName return false past the end, which lets the parsers look ahead freely;
// name() and token() do not check the index.
class SQLTokenReader {
public:
    SQLTokenReader(const char* text, const std::vector<SQLToken>& tokens) : m_text(text), m_tokens(tokens) {}

    size_t size() const { return m_tokens.size(); }
    bool isWord(size_t i, const char* keyword) const
    {
        if (i >= m_tokens.size() || m_tokens[i].kind != SQLToken::Word)
            return false;
        size_t length = m_tokens[i].end - m_tokens[i].begin;
        // The lengths are compared first, so ORDER is not taken for OR. Case is ignored, and a
        // quoted "begin" never gets here, as its kind is not Word.
        return length == std::strlen(keyword) && strncasecmp(m_text + m_tokens[i].begin, keyword, length) == 0;
    }
    bool isPunct(size_t i, char c) const
    {
        return i < m_tokens.size() && m_tokens[i].kind == SQLToken::Punct && m_text[m_tokens[i].begin] == c;
    }
    bool isName(size_t i) const
    {
        return i < m_tokens.size() && (m_tokens[i].kind == SQLToken::Word || m_tokens[i].kind == SQLToken::Quoted);
    }
    // A name without its quotes (doubled quotes made single).
    std::string name(size_t i) const
    {
        const SQLToken& token = m_tokens[i];
        std::string raw(m_text + token.begin, token.end - token.begin);
        if (token.kind != SQLToken::Quoted || raw.size() < 2)
            return raw;
        char close = raw[0] == '[' ? ']' : raw[0];
        // Drops both quotes, or just the opening one when the token was never closed.
        std::string inner = raw.substr(1, raw.size() - (raw.back() == close ? 2 : 1));
        if (close == ']')
            return inner;
        std::string result;
        for (size_t k = 0; k < inner.size(); ++k) {
            result += inner[k];
            // Skips the second quote of a pair, so "a""b" gives a"b.
            if (inner[k] == close && k + 1 < inner.size() && inner[k + 1] == close)
                ++k;
        }
        return result;
    }
    const SQLToken& token(size_t i) const { return m_tokens[i]; }
    std::string text(size_t i) const { return std::string(m_text + m_tokens[i].begin, m_tokens[i].end - m_tokens[i].begin); }

private:
    const char* m_text;
    const std::vector<SQLToken>& m_tokens;
};

void refuse(SQLClassification* result, int detailId, std::string message)
{
    result->refused = true;
    result->detailId = detailId;
    result->message = std::move(message);
}

// The engine's numbers of every parameter token, in text order: "?" takes
// the next number after the largest so far, "?NNN" its own, and a named one
// the next number on its first appearance and the same one afterwards.
std::vector<int> parameterNumbers(const char* text, const SQLTokenReader& reader)
{
    // One slot per token, not per parameter, so the parsers can look a number up by token index.
    // Other tokens keep 0. For ?, ?5, :a, ?, :a the numbers are 1, 5, 6, 7, 6.
    std::vector<int> numbers(reader.size(), 0);
    // The keys point into the statement text and include the leading sign, so :a and @a are two
    // parameters.
    std::unordered_map<std::string_view, int> named;
    int largest = 0;
    for (size_t i = 0; i < reader.size(); ++i) {
        const SQLToken& token = reader.token(i);
        if (token.kind != SQLToken::Parameter)
            continue;
        std::string_view name(text + token.begin, token.end - token.begin);
        int number;
        if (name[0] == '?') {
            if (name.size() == 1) {
                number = largest + 1;
            } else {
                // The engine refuses numbers past its limit; the count stops
                // growing long before an int would overflow.
                number = 0;
                // The last step starts from at most 99999999 and so ends at 999999999 at most,
                // which leaves room for largest + 1.
                for (size_t k = 1; k < name.size() && number < 100000000; ++k)
                    number = name[k] >= '0' && name[k] <= '9' ? number * 10 + (name[k] - '0') : number;
            }
        } else {
            auto found = named.find(name);
            if (found != named.end()) {
                number = found->second;
            } else {
                number = largest + 1;
                named.emplace(name, number);
            }
        }
        if (number > largest)
            largest = number;
        numbers[i] = number;
    }
    return numbers;
}

// "[database.]table" at i; the index after it, or 0 when there is none.
size_t readTableName(const SQLTokenReader& reader, size_t i, SQLClassification* result)
{
    if (!reader.isName(i))
        return 0;
    if (reader.isPunct(i + 1, '.') && reader.isName(i + 2)) {
        result->database = reader.name(i);
        result->table = reader.name(i + 2);
        return i + 3;
    }
    result->table = reader.name(i);
    return i + 1;
}

// INSERT|REPLACE [OR x] INTO name [AS alias] (columns) VALUES (row), (row)...
void insertTargets(const SQLTokenReader& reader, size_t i, const std::vector<int>& numbers, SQLClassification* result)
{
    // Skips two tokens, OR and the conflict word after it.
    if (reader.isWord(i, "OR"))
        i += 2;
    if (!reader.isWord(i, "INTO"))
        return;
    i = readTableName(reader, i + 1, result);
    if (!i)
        return;
    if (reader.isWord(i, "AS"))
        i += 2;
    // Without a column list there are no names to pair the values with.
    if (!reader.isPunct(i, '('))
        return;
    std::vector<std::string>& columns = result->columns;
    ++i;
    while (i < reader.size() && !reader.isPunct(i, ')')) {
        if (!reader.isName(i))
            return;
        columns.push_back(reader.name(i));
        ++i;
        if (reader.isPunct(i, ','))
            ++i;
    }
    ++i;
    // An INSERT fed by a SELECT ends here with no targets, and classifyStatement then clears the
    // names gathered so far.
    if (!reader.isWord(i, "VALUES"))
        return;
    ++i;
    // Each row: a parenthesised list whose items are told apart at depth 1.
    while (reader.isPunct(i, '(')) {
        size_t column = 0;
        int depth = 1;
        size_t itemStart = i + 1;
        ++i;
        while (i < reader.size() && depth > 0) {
            // The depth test keeps commas and brackets of nested calls from ending an item. With
            // columns (a, b, c), the row (?, lower(?), ?) gives the targets 1 to column 0 and 3 to
            // column 2; parameter 2 is counted but is not a whole item.
            bool itemEnds = depth == 1 && (reader.isPunct(i, ',') || reader.isPunct(i, ')'));
            if (itemEnds) {
                // The item must be exactly one token long, which also proves that itemStart is a
                // valid index. Values beyond the column list are dropped.
                if (i == itemStart + 1 && reader.token(itemStart).kind == SQLToken::Parameter && column < columns.size())
                    result->targets.push_back({numbers[itemStart], column});
                // Counts items of any kind, so later values keep their position.
                ++column;
                itemStart = i + 1;
            }
            if (reader.isPunct(i, '('))
                ++depth;
            else if (reader.isPunct(i, ')'))
                --depth;
            ++i;
        }
        // A comma starts another row, whose columns count from 0 again: (?), (?) gives two targets
        // for column 0.
        if (!reader.isPunct(i, ','))
            break;
        ++i;
    }
}

// UPDATE [OR x] name SET col = expr, ... [FROM|WHERE|RETURNING|ORDER|LIMIT ...]
void updateTargets(const SQLTokenReader& reader, size_t i, const std::vector<int>& numbers, SQLClassification* result)
{
    if (reader.isWord(i, "OR"))
        i += 2;
    i = readTableName(reader, i, result);
    if (!i)
        return;
    if (reader.isWord(i, "AS"))
        i += 2;
    if (!reader.isWord(i, "SET"))
        return;
    ++i;
    // Each column is listed once, however often it is set.
    std::unordered_map<std::string, size_t> listed;
    // i + 2 < size() makes sure that a value token exists. The form SET (a, b) = ... ends the
    // loop, as '(' is not a name.
    while (i + 2 < reader.size() && reader.isName(i) && reader.isPunct(i + 1, '=')) {
        std::string name = reader.name(i);
        auto known = listed.find(name);
        if (known == listed.end()) {
            // The size is read before push_back, so it is the index the new column is about to
            // get.
            known = listed.emplace(name, result->columns.size()).first;
            result->columns.push_back(name);
        }
        size_t column = known->second;
        size_t itemStart = i + 2;
        int depth = 0;
        i = itemStart;
        while (i < reader.size()) {
            // At depth 0 a comma or a clause keyword ends the value; inside brackets, as in
            // coalesce(?, 1) or a subquery, it does not.
            if (depth == 0
                && (reader.isPunct(i, ',') || reader.isWord(i, "WHERE") || reader.isWord(i, "FROM")
                    || reader.isWord(i, "RETURNING") || reader.isWord(i, "ORDER") || reader.isWord(i, "LIMIT")))
                break;
            if (reader.isPunct(i, '('))
                ++depth;
            else if (reader.isPunct(i, ')'))
                --depth;
            ++i;
        }
        // For SET a = ? WHERE id = ? the value ends at WHERE, giving parameter 1 to column 0. No
        // comma follows, so the loop stops and the parameter in the WHERE clause gets no target.
        if (i == itemStart + 1 && reader.token(itemStart).kind == SQLToken::Parameter)
            result->targets.push_back({numbers[itemStart], column});
        if (!reader.isPunct(i, ','))
            break;
        ++i;
    }
}

}  // namespace

SQLClassification classifyStatement(const char* text, size_t length)
{
    SQLClassification result;
    std::vector<SQLToken> tokens = firstStatementTokens(text, length);
    SQLTokenReader reader(text, tokens);
    size_t i = 0;
    // EXPLAIN and EXPLAIN QUERY PLAN are passed over, so the statement behind them is judged like
    // a bare one.
    if (reader.isWord(i, "EXPLAIN")) {
        ++i;
        if (reader.isWord(i, "QUERY") && reader.isWord(i + 1, "PLAN"))
            i += 2;
    }
    if (reader.isWord(i, "BEGIN")) {
        refuse(&result, 2083, "BEGIN is not allowed in SQL.");
    } else if (reader.isWord(i, "COMMIT") || reader.isWord(i, "END")) {
        refuse(&result, 2084, "COMMIT is not allowed in SQL.");
    } else if (reader.isWord(i, "ROLLBACK")) {
        refuse(&result, 2085, "ROLLBACK is not allowed in SQL.");
    } else if (reader.isWord(i, "SAVEPOINT")) {
        refuse(&result, 2506, "SAVEPOINT is not allowed in SQL.");
    } else if (reader.isWord(i, "RELEASE")) {
        refuse(&result, 2507, "RELEASE is not allowed in SQL.");
    } else if (reader.isWord(i, "VACUUM")) {
        refuse(&result, 2037, "VACUUM is not allowed from SQL.");
    } else if (reader.isWord(i, "ATTACH") || reader.isWord(i, "DETACH")) {
        refuse(&result, 2053, "ATTACH is not allowed from SQL.");
    } else if (reader.isWord(i, "CREATE") && reader.isWord(i + 1, "VIRTUAL")) {
        refuse(&result, 2038, "CREATE VIRTUAL TABLE is not allowed in SQL.");
    } else if (reader.isWord(i, "PRAGMA")) {
        refuse(&result, 2005, "PRAGMA is not allowed in SQL.");
        if (reader.isName(i + 1) && reader.isPunct(i + 2, '.'))
            result.pragmaDatabase = reader.name(i + 1);
    } else if (reader.isWord(i, "ANALYZE")) {
        refuse(&result, 2051, "ANALYZE is not allowed in SQL.");
    } else if (reader.isWord(i, "INSERT") || reader.isWord(i, "REPLACE")) {
        insertTargets(reader, i + 1, parameterNumbers(text, reader), &result);
    } else if (reader.isWord(i, "UPDATE")) {
        updateTargets(reader, i + 1, parameterNumbers(text, reader), &result);
    }
    // Runs for refused statements too and looks at names in any position. Text in single quotes is
    // a Literal and is left out, and a name used twice is listed twice.
    for (size_t k = 0; k < reader.size(); ++k) {
        if (!reader.isName(k))
            continue;
        const SQLToken& token = reader.token(k);
        size_t skip = token.kind == SQLToken::Quoted ? 1 : 0;
        // The skip steps over the opening quote. The length test comes first so that the
        // comparison stays inside the token: a quoted "sqlite_master" is 15 bytes long and needs
        // at least 8.
        if (token.end - token.begin >= 7 + skip && strncasecmp(text + token.begin + skip, "sqlite_", 7) == 0)
            result.engineTableNames.push_back(reader.name(k));
    }
    if (result.targets.empty()) {
        result.database.clear();
        result.table.clear();
        result.columns.clear();
    }
    return result;
}
