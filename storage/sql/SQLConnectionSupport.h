// Routines the connection and its operations share: the maps from engine
// result codes to script error ids and from detail ids to texts, the open
// modes and page sizes, integer pragmas, key text and closing a handle.
#pragma once

#include "storage/sql/engine/SQLEngine.h"

#include <cstddef>
#include <cstdint>
#include <string>

class SQLDatabase;

namespace tolvane {

// Runtime detail ids (the engine's own start at 2000).
enum SQLRuntimeDetail : int {
    kSQLDetailConnectionClosed = 1001,
    kSQLDetailNotOpen = 1002,
    kSQLDetailMissingParameters = 1003,
    kSQLDetailMissingValues = 1004,
    kSQLDetailAutoCompact = 1005,
    kSQLDetailPageSize = 1006,
    kSQLDetailKeyNotEncrypted = 1011,
};

// Script error ids raised before any work is queued.
constexpr int kSQLErrorNotAFile = 3113;
constexpr int kSQLErrorInvalidOpenMode = 3114;
constexpr int kSQLErrorInvalidPageSize = 3139;
constexpr int kSQLErrorInvalidArgument = 2004;
constexpr int kSQLErrorCantOpen = 3125;

// The runtime's result code for a re-encryption of a database without
// encrypted pages.
constexpr int kSQLNotEncrypted = kSQLNotEncryptedFormat;

// The page size a new database gets when none is asked for.
constexpr int kSQLDefaultPageSize = 1024;

// The format version of created databases, as written into user_version.
constexpr int kSQLUserVersionCreated = 200600;

// Engine result code to script error id (3115 to 3143); -1 for codes that
// have none (interrupted, not found and every unknown code). Extended codes
// are reduced to their primary code first.
int sqlResultCodeToErrorId(int resultCode);

// The English text of a script error id of this family; null when unknown.
const char* sqlErrorIdText(int errorId);

// The text of a runtime detail id (1001 to 1011), with printf-style
// placeholders where the detail takes arguments; null for other ids.
const char* sqlDetailText(int detailId);

// The operation name a failure is reported under: the verb itself when it is
// one of the operation names of SQLErrorOperation, else null.
const char* errorOperationName(const char* verb);

// The engine open flags of an open mode ("create" 6, "read" 1, "update" 2);
// 0 for a missing or unknown mode (the caller raises 3114).
int openFlagsForMode(const std::string* mode);

// A page size an open accepts: a power of two from 512 to 65536 (the engine
// ignores any other value silently, so it is refused here); the read mode
// accepts only the default 1024, since it creates nothing.
bool validOpenPageSize(int openFlags, int pageSize);

// "PRAGMA <name> = <value>" on the handle; the engine's result code. The name
// is the runtime's own (a schema name in it goes through quoteIdentifier).
int setIntegerPragma(SQLDatabase* database, const std::string& name, int value);
// "PRAGMA <name>": the decimal integer at the start of the first column of
// the first row (an optional '-' then digits); value stays 0 without a row.
int readIntegerPragma(SQLDatabase* database, const std::string& name, int* value);
// Whether the first column's text of a boolean pragma's row is true.
bool readBooleanPragmaRow(const char* firstColumn);

// Appends the bytes as hexadecimal text, two lower-case digits per byte.
void appendKeyHex(const uint8_t* bytes, size_t length, std::string* text);

// Removes the update hook, commits when asked, closes the handle; the
// close's result code.
int closeDatabase(SQLDatabase* database, bool commit);

// The part of a path after its last '/' or ':' (empty when there is none).
std::string fileNameOfPath(const std::string& path);

// The user version pragma of a schema, with the name quoted.
std::string userVersionPragma(const char* schemaName);

}  // namespace tolvane
