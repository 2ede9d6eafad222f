#include "storage/sql/SQLConnectionSupport.h"

#include "storage/sql/engine/SQLEngine.h"

#include <cstring>

namespace tolvane {

namespace {

struct SQLCodeRow {
    int code;
    int errorId;
    const char* text;
};

// Code 10 maps out of the order of its neighbours.
constexpr SQLCodeRow kSQLCodeRows[] = {
    {1, 3115, "SQL Error."},
    {2, 3116, "An internal logic error occurred."},
    {3, 3117, "Access permission denied."},
    {4, 3118, "Operation aborted."},
    {5, 3119, "Database file is currently locked."},
    {6, 3120, "Table is locked."},
    {7, 3121, "Out of memory."},
    {8, 3122, "Attempt to write a readonly database."},
    {10, 3128, "Disk I/O error occurred."},
    {11, 3123, "Database disk image is malformed."},
    {13, 3124, "Insertion failed because database is full."},
    {14, 3125, "Unable to open the database file."},
    {15, 3126, "Database lock protocol error."},
    {16, 3127, "Database is empty."},
    {17, 3129, "The database schema changed."},
    {18, 3130, "Too much data for one row of a table."},
    {19, 3131, "Abort due to constraint violation."},
    {20, 3132, "Data type mismatch."},
    {21, 3133, "An internal error occurred."},
    {22, 3134, "Feature not supported on this operating system."},
    {23, 3135, "Authorization denied."},
    {24, 3136, "Auxiliary database format error."},
    {25, 3137, "An index specified for a parameter was out of range."},
    {26, 3138, "File opened is not a database file."},
    {102, 3143, "Unencrypted databases may not be reencrypted."},
};

struct SQLIdText {
    int id;
    const char* text;
};

constexpr SQLIdText kSQLOtherErrorTexts[] = {
    {3113, "Reference specified is not of type File."},
    {3114, "An invalid open mode was specified."},
    {3139, "The page size specified was not valid for this operation."},
    {2004, "One of the parameters is invalid."},
    {2037, "Functions called in incorrect sequence, or earlier call was unsuccessful."},
};

constexpr SQLIdText kSQLDetailTexts[] = {
    {1001, "Connection closed."},
    {1002, "Database must be open to perform this operation."},
    {1003, "Parameter mismatch missing parameters"},
    {1004, "Parameter mismatch missing values."},
    {1005, "Auto compact could not be turned on."},
    {1006, "The pageSize value could not be set."},
    {1007, "The schema object with name '%s' of type '%s' in database '%s' was not found."},
    {1008, "The schema object with name '%s' in database '%s' was not found."},
    {1009, "No schema objects with type '%s' in database '%s' were found."},
    {1010, "No schema objects in database '%s' were found."},
    {1011, "An encryption key cannot be specified when the database is not encrypted."},
};

constexpr const char* kSQLOperationNames[] = {
    "ANALYZE", "ATTACH", "BEGIN", "COMPACT", "COMMIT", "CLOSE", "DEANALYZE", "DETACH", "EXECUTE", "OPEN",
    "REENCRYPT", "ROLLBACK", "SCHEMA", "SET_SAVEPOINT", "RELEASE_SAVEPOINT", "ROLLBACK_TO_SAVEPOINT",
};

// The leading decimal integer of a pragma's text; 0 when it has none, the
// extremes when it does not fit.
int leadingInteger(const char* text)
{
    if (!text)
        return 0;
    bool negative = *text == '-';
    if (negative)
        ++text;
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        if (value > int64_t(INT32_MAX) + 1)
            value = int64_t(INT32_MAX) + 1;
    }
    if (negative)
        return int(-value);
    return value > INT32_MAX ? INT32_MAX : int(value);
}

}  // namespace

int sqlResultCodeToErrorId(int resultCode)
{
    int primary = resultCode == kSQLNotEncrypted ? resultCode : (resultCode & 0xff);
    for (const SQLCodeRow& row : kSQLCodeRows)
        if (row.code == primary)
            return row.errorId;
    return -1;
}

const char* sqlErrorIdText(int errorId)
{
    for (const SQLCodeRow& row : kSQLCodeRows)
        if (row.errorId == errorId)
            return row.text;
    for (const SQLIdText& row : kSQLOtherErrorTexts)
        if (row.id == errorId)
            return row.text;
    return nullptr;
}

const char* sqlDetailText(int detailId)
{
    for (const SQLIdText& row : kSQLDetailTexts)
        if (row.id == detailId)
            return row.text;
    return nullptr;
}

const char* errorOperationName(const char* verb)
{
    if (!verb)
        return nullptr;
    for (const char* name : kSQLOperationNames)
        if (std::strcmp(name, verb) == 0)
            return name;
    return nullptr;
}

int openFlagsForMode(const std::string* mode)
{
    if (!mode)
        return 0;
    if (*mode == "create")
        return kSQLOpenReadWrite | kSQLOpenCreate;
    if (*mode == "read")
        return kSQLOpenReadOnly;
    if (*mode == "update")
        return kSQLOpenReadWrite;
    return 0;
}

bool validOpenPageSize(int openFlags, int pageSize)
{
    if (openFlags == kSQLOpenReadOnly)
        return pageSize == kSQLDefaultPageSize;
    return pageSize >= 512 && pageSize <= 65536 && (pageSize & (pageSize - 1)) == 0;
}

int setIntegerPragma(SQLDatabase* database, const std::string& name, int value)
{
    if (!database)
        return kSQLMisuse;
    std::string sql = "PRAGMA " + name + " = " + std::to_string(value);
    return database->exec(sql.c_str());
}

int readIntegerPragma(SQLDatabase* database, const std::string& name, int* value)
{
    *value = 0;
    if (!database)
        return kSQLMisuse;
    std::string sql = "PRAGMA " + name;
    std::string text;
    bool hadRow = false;
    int result = database->queryText(sql.c_str(), &text, &hadRow);
    if (result == kSQLOk && hadRow)
        *value = leadingInteger(text.c_str());
    return result;
}

bool readBooleanPragmaRow(const char* firstColumn)
{
    return firstColumn && firstColumn[0] == '1';
}

void appendKeyHex(const uint8_t* bytes, size_t length, std::string* text)
{
    static const char kDigits[] = "0123456789abcdef";
    text->reserve(text->size() + length * 2);
    for (size_t i = 0; i < length; ++i) {
        text->push_back(kDigits[bytes[i] >> 4]);
        text->push_back(kDigits[bytes[i] & 15]);
    }
}

int closeDatabase(SQLDatabase* database, bool commit)
{
    if (!database)
        return kSQLOk;
    database->setUpdateHook(nullptr, nullptr);
    if (commit)
        database->exec("commit;");
    return database->close();
}

std::string fileNameOfPath(const std::string& path)
{
    size_t cut = path.find_last_of("/:");
    if (cut == std::string::npos)
        return std::string();
    return path.substr(cut + 1);
}

std::string userVersionPragma(const char* schemaName)
{
    return quoteIdentifier(schemaName ? schemaName : "main") + ".user_version";
}

}  // namespace tolvane
