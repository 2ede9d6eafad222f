/*
 * Turns the text of an SQLite error message into a numeric detail id and the strings that were put
 * into that message. engineMessageDetail first settles some constraint failures by their extended
 * result code, then runs the message down a constant table of formats until an entry fits.
 * matchFormat does the fitting: it cuts the format into pieces, walks them along the message and
 * hands the text taken by the placeholders to appendArgument, which strips quotes and may split at
 * dots. Nothing is kept between calls. The copy and free functions pair the new and delete of a
 * detail record.
 */
#include "storage/sql/engine/SQLErrorDetail.h"

#include <sqlite3.h>

#include <cstring>

// The copy is deep: message and argument strings are duplicated, so it stays valid after the
// source record changes or goes away. It comes from new, so it has to go back through
// freeErrorDetail, not free().
sqlErrorDetail* copyErrorDetail(const sqlErrorDetail* detail)
{
    if (!detail)
        return nullptr;
    return new sqlErrorDetail(*detail);
}

void freeErrorDetail(sqlErrorDetail* detail)
{
    delete detail;
}

namespace {

// One of the engine's message formats: "%s" takes the text up to the next
// literal piece (the last one takes the rest), "%d" a run of digits. Each
// placeholder becomes one argument; the splitter below turns a dotted name
// into its parts.
struct EngineMessageFormat {
    const char* format;
    int detailId;
    bool splitDotted;
};

// Tried from top to bottom, and the first entry that fits decides the id, so the place of an entry
// matters when a message could fit two. Several wordings may share an id: "near %s: syntax error"
// and "incomplete input" both give 2003. A new entry needs literal text between two placeholders,
// because the matcher finds the end of a "%s" by the literal after it.
const EngineMessageFormat kEngineMessageFormats[] = {
    {"near %s: syntax error", 2003, false},
    {"incomplete input", 2003, false},
    {"unrecognized token: %s", 2209, false},
    {"parser stack overflow", 2001, false},
    {"too many arguments on function %s", 2002, false},
    {"no such table: %s", 2013, true},
    {"no such view: %s", 2058, true},
    {"no such column: %s", 2036, true},
    {"ambiguous column name: %s", 2093, true},
    {"no such function: %s", 2094, false},
    {"wrong number of arguments to function %s()", 2095, false},
    {"misuse of aggregate function %s()", 2406, false},
    {"misuse of aggregate: %s()", 2407, false},
    {"misuse of aliased aggregate %s", 2092, false},
    {"no such index: %s", 2081, true},
    {"no such trigger: %s", 2034, true},
    {"no such collation sequence: %s", 2067, false},
    {"no such savepoint: %s", 2508, false},
    {"no such database: %s", 2408, false},
    {"unknown database %s", 2408, false},
    {"table %s already exists", 2061, true},
    {"index %s already exists", 2062, true},
    {"trigger %s already exists", 2030, true},
    {"duplicate column name: %s", 2064, false},
    {"table %s has %d columns but %d values were supplied", 2100, false},
    {"%d values for %d columns", 2100, false},
    {"table %s has no column named %s", 2409, false},
    {"too many SQL variables", 2091, false},
    {"variable number must be between ?1 and ?%d", 2090, false},
    {"view %s is circularly defined", 2069, false},
    {"table %s may not be dropped", 2070, false},
    {"use DROP VIEW to delete view %s", 2071, false},
    {"use DROP TABLE to delete table %s", 2072, false},
    {"table %s may not be indexed", 2076, false},
    {"views may not be indexed", 2077, false},
    {"virtual tables may not be indexed", 2078, false},
    {"table %s may not be modified", 2088, false},
    {"cannot modify %s because it is a view", 2089, false},
    {"table %s may not be altered", 2045, false},
    {"view %s may not be altered", 2403, false},
    {"object name reserved for internal use: %s", 2402, false},
    {"default value of column [%s] is not constant", 2404, false},
    {"AUTOINCREMENT is only allowed on an INTEGER PRIMARY KEY", 2066, false},
    {"table %s has more than one primary key", 2065, false},
    {"cannot start a transaction within a transaction", 2509, false},
    {"cannot rollback - no transaction is active", 2510, false},
    {"cannot commit - no transaction is active", 2511, false},
    {"cannot commit transaction - SQL statements in progress", 2304, false},
    {"cannot rollback transaction - SQL statements in progress", 2303, false},
    {"cannot ATTACH database within transaction", 2105, false},
    {"cannot DETACH database within transaction", 2202, false},
    {"database %s is already in use", 2106, false},
    {"database %s is locked", 2204, false},
    {"cannot detach database %s", 2203, false},
    {"too many attached databases - max %d", 2104, false},
    {"unable to open database: %s", 2201, false},
    {"unable to open database file", 2201, false},
    {"unable to open database", 2201, false},
    {"attached databases must use the same text encoding as main database", 2108, false},
    {"database schema is locked: %s", 2101, false},
    {"database table is locked: %s", 2305, false},
    {"database table is locked", 2305, false},
    {"malformed database schema (%s)", 2207, false},
    {"unsupported file format", 2208, false},
    {"string or blob too big", 2307, false},
    {"statement too long", 2102, false},
    {"too many columns in result set", 2015, false},
    {"too many columns on %s", 2015, false},
    {"too many columns in %s", 2015, false},
    {"too many terms in compound SELECT", 2026, false},
    {"too many terms in ORDER BY clause", 2017, false},
    {"%s ORDER BY term does not match any column in the result set", 2019, false},
    {"%s %s BY term out of range - should be between 1 and %d", 2016, false},
    {"SELECTs to the left and right of %s do not have the same number of result columns", 2022, false},
    {"cannot join using column %s - column not present in both tables", 2011, false},
    {"a NATURAL join may not have an ON or USING clause", 2009, false},
    {"cannot have both ON and USING clauses in the same join", 2010, false},
    {"at most %d tables in a join", 2044, false},
    {"only a single result allowed for a SELECT that is part of an expression", 2012, false},
    {"temporary trigger may not have qualified name", 2028, false},
    {"cannot create trigger on system table", 2031, false},
    {"cannot create %s trigger on view: %s", 2032, true},
    {"cannot create INSTEAD OF trigger on table: %s", 2033, true},
    {"temporary table name must be unqualified", 2060, false},
    {"parameters are not allowed in views", 2068, false},
    {"RAISE() may only be used within a trigger-program", 2099, false},
    {"not authorized", 2056, false},
    {"not authorized to use function: %s", 2405, false},
    {"Cannot add a PRIMARY KEY column", 2046, false},
    {"Cannot add a UNIQUE column", 2047, false},
    {"Cannot add a NOT NULL column with default value NULL", 2048, false},
    {"Cannot add a column with non-constant default", 2049, false},
    {"Cannot add a column to a view", 2050, false},
    {"no such module: %s", 2501, false},
    {"virtual tables may not be altered", 2503, false},
    {"out of memory", 2200, false},
};

// The text of one argument as the engine quoted it, without the quotes.
std::string unquoted(const std::string& text)
{
    // Without this check a lone quote character would count as both opening and closing mark, and
    // size() - 2 would wrap around.
    if (text.size() >= 2) {
        char first = text.front();
        char last = text.back();
        // One layer comes off, and just when both ends belong together: [t1] gives t1, while [t1"
        // stays as it is.
        if ((first == '"' && last == '"') || (first == '\'' && last == '\'') || (first == '`' && last == '`')
            || (first == '[' && last == ']'))
            return text.substr(1, text.size() - 2);
    }
    return text;
}

// Adds one argument, or with splitDotted one per dotted part: main.t.a gives main, t and a, in
// that order. The quotes come off before the split.
void appendArgument(const std::string& raw, bool splitDotted, std::vector<std::string>* arguments)
{
    std::string text = unquoted(raw);
    if (!splitDotted) {
        arguments->push_back(text);
        return;
    }
    size_t start = 0;
    while (true) {
        size_t dot = text.find('.', start);
        if (dot == std::string::npos) {
            // The last part, or the whole text if there was no dot. It is added even when empty,
            // so at least one argument comes out of a call.
            arguments->push_back(text.substr(start));
            return;
        }
        arguments->push_back(text.substr(start, dot - start));
        start = dot + 1;
    }
}

// One step of a parsed format. The literal string is filled for the Literal kind and stays empty
// for the two placeholder kinds.
struct FormatPiece {
    enum Kind { Literal, Text, Digits } kind;
    std::string literal;
};

// Cuts a format at its placeholders: "table %s has no column named %s" gives the literal "table ",
// a Text piece, the literal " has no column named " and another Text piece. Neighbouring literal
// characters are gathered into one piece.
std::vector<FormatPiece> formatPieces(const char* format)
{
    std::vector<FormatPiece> pieces;
    std::string literal;
    for (const char* at = format; *at; ++at) {
        // A '%' before any other character is kept as literal text. Reading at[1] at the last
        // character is fine, since it is then the terminating zero.
        if (at[0] == '%' && (at[1] == 's' || at[1] == 'd')) {
            if (!literal.empty())
                pieces.push_back({FormatPiece::Literal, literal});
            literal.clear();
            pieces.push_back({at[1] == 's' ? FormatPiece::Text : FormatPiece::Digits, std::string()});
            ++at;
            continue;
        }
        literal += *at;
    }
    if (!literal.empty())
        pieces.push_back({FormatPiece::Literal, literal});
    return pieces;
}

// Matches the whole message against one format; a text placeholder takes
// the shortest non-empty text after which the next literal piece follows
// (the last literal piece must end the message), so the match is one search
// per piece, linear in the message.
bool matchFormat(const std::string& message, const EngineMessageFormat& entry, std::vector<std::string>* arguments)
{
    std::vector<FormatPiece> pieces = formatPieces(entry.format);
    // How much of the message is matched so far. It never passes message.size(), which compare()
    // below relies on, as it throws for a start beyond the end.
    size_t at = 0;
    std::vector<std::string> taken;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const FormatPiece& piece = pieces[i];
        if (piece.kind == FormatPiece::Literal) {
            // compare() clips to what is left of the message, so a message that ends too early
            // comes out as unequal.
            if (message.compare(at, piece.literal.size(), piece.literal) != 0)
                return false;
            at += piece.literal.size();
            continue;
        }
        size_t end = at;
        if (piece.kind == FormatPiece::Digits) {
            if (end < message.size() && message[end] == '-')
                ++end;
            while (end < message.size() && message[end] >= '0' && message[end] <= '9')
                ++end;
        } else if (i + 1 == pieces.size()) {
            end = message.size();
        } else {
            // The literal is used here to find where the placeholder stops; the next round
            // compares it and steps over it.
            const std::string& next = pieces[i + 1].literal;
            if (i + 2 == pieces.size()) {
                // The + 1 keeps room for one character of text. For near "x": syntax error, at is
                // 5, the message has 22 characters and the last literal 14, so end is 8 and the
                // text taken is "x", still in its quotes.
                if (message.size() < at + 1 + next.size())
                    return false;
                end = message.size() - next.size();
            } else {
                end = message.find(next, at + 1);
                if (end == std::string::npos)
                    return false;
            }
        }
        // Nothing was taken: no digit where a number must stand, or no text left for a final "%s".
        if (end <= at)
            return false;
        taken.push_back(message.substr(at, end - at));
        at = end;
    }
    // Leftover text means that the format fits just the start. This keeps "unable to open
    // database" from matching the message "unable to open database file".
    if (at != message.size())
        return false;
    // Arguments are handed over after the whole message has matched, so a failed try leaves the
    // caller's vector untouched.
    for (const std::string& raw : taken)
        appendArgument(raw, entry.splitDotted, arguments);
    return true;
}

}  // namespace

int engineMessageDetail(const std::string& message, int extendedCode, std::vector<std::string>* arguments)
{
    // Clearing first means that a reused vector carries nothing over from an earlier message, also
    // when -1 is returned.
    arguments->clear();
    // For the codes listed here the format table is not consulted. Other codes go on to it.
    switch (extendedCode) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY: {
        static const char kPrefix[] = "UNIQUE constraint failed: ";
        if (message.compare(0, sizeof kPrefix - 1, kPrefix) == 0) {
            // The rest is a list such as "t.a, t.b": it is cut at ", " and each piece loses what
            // stands up to its first dot, which gives a and b. A piece without a dot is kept
            // whole.
            std::string columns = message.substr(sizeof kPrefix - 1);
            size_t start = 0;
            while (start <= columns.size()) {
                size_t comma = columns.find(", ", start);
                std::string one = columns.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                size_t dot = one.find('.');
                arguments->push_back(dot == std::string::npos ? one : one.substr(dot + 1));
                if (comma == std::string::npos)
                    break;
                start = comma + 2;
            }
        }
        // The prefix, when present, adds at least one argument, so 2410 is left for a primary key
        // failure worded in some other way. A unique failure gives 2206 even without arguments.
        return extendedCode == SQLITE_CONSTRAINT_PRIMARYKEY && arguments->empty() ? 2410 : 2206;
    }
    case SQLITE_CONSTRAINT_NOTNULL: {
        static const char kPrefix[] = "NOT NULL constraint failed: ";
        // Unlike in the unique case the table name stays: "t.a" gives the two arguments t and a.
        if (message.compare(0, sizeof kPrefix - 1, kPrefix) == 0)
            appendArgument(message.substr(sizeof kPrefix - 1), true, arguments);
        return 2411;
    }
    case SQLITE_CONSTRAINT_TRIGGER:
        // The text comes from RAISE in a trigger and can say anything, so it is passed on whole.
        // Matched against the table, a RAISE text like "no such table: x" would be taken for the
        // engine's own error.
        arguments->push_back(message);
        return 2412;
    default:
        break;
    }
    for (const EngineMessageFormat& entry : kEngineMessageFormats) {
        std::vector<std::string> found;
        if (matchFormat(message, entry, &found)) {
            *arguments = std::move(found);
            return entry.detailId;
        }
    }
    return -1;
}
