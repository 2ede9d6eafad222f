// The execution of a statement (execute and next of SQLStatement): one
// operation, made on the player's thread with copies of the text and the
// parameter values, run by the connection's worker (or at once for a
// synchronous connection). It compiles the text (recording the statement's
// kind), matches and binds the parameters, steps at most prefetch rows and
// sends the copied rows to the player's thread in batches of about 51,200
// bytes (a synchronous execution, already on that thread, converts each row
// from the statement as it is stepped); the completion reports rows affected
// and the last inserted row id, or the failure under "EXECUTE".
//
// The statement keeps its compiled form between executions: a query or a
// data change that finishes, or stops at its row limit, is only reset and
// bound again next time, and next() steps on from where the last batch
// stopped. Other statements are compiled afresh each time.
#pragma once

#include "storage/sql/BackgroundSQLOperation.h"
#include "storage/sql/SQLResultRows.h"
#include "vm/core/Atom.h"

#include <memory>
#include <string>
#include <vector>

namespace tolvane {

class ArrayObject;
class SQLStatementObject;
class String;
class Toplevel;

// The kinds of a parameter value.
enum class SQLParameterType : int {
    kInt = 0,
    kNumber = 1,
    kString = 2,
    kBlob = 3,
    kNull = 4,
    kBoolean = 5,
    kDate = 6,
    kXML = 7,
    kXMLList = 8,
};

// One value of the parameters object, copied on the player's thread.
struct SQLParameterRecord {
    // The key with its prefix (":name", "@name", "$name"); none for an
    // indexed value.
    bool named = false;
    std::string name;
    // The layout (SQLParameterKeyCache::Layout::stamp) whose key the name
    // and the flag were copied from; 0 when they were set otherwise.
    uint64_t nameStamp = 0;
    // An indexed value's key (from 0) until matching makes it the engine's
    // position (from 1); a named value's position once matched (-1 before).
    int index = -1;
    SQLParameterType type = SQLParameterType::kNull;
    int32_t intValue = 0;
    // A number, or a date's time value in milliseconds.
    double number = 0;
    // Text (UTF-16, broken surrogates made U+FFFD) of a string, XML or
    // XMLList value.
    std::u16string text;
    SQLBlobValue blob;
};

// The operations of a statement: they hold the statement (counted) and
// point it at themselves while they run.
class BackgroundSQLStatementOperation : public BackgroundSQLOperation {
public:
    BackgroundSQLStatementOperation(SQLOperationOwner* connection, SQLWorkResponder* responder,
                                    SQLStatementObject* statement, bool hasText,
                                    std::shared_ptr<const std::string> sqlText,
                                    Holding holding = Holding::kCounted);
    ~BackgroundSQLStatementOperation() noexcept(false) override;

    void releaseReferences() override;
    void attachToOwners() override;
    void detachFromOwners() override;
    void reportResult() override;

    SQLStatementObject* statement;
    bool hasText;
    // The text as UTF-8, shared with the statement (which converts a text
    // once for all its executions); null for next().
    std::shared_ptr<const std::string> sqlText;
};

class ExecuteSQLStatement final : public BackgroundSQLStatementOperation {
public:
    static constexpr int kBatchBytes = 51200;

    ExecuteSQLStatement(SQLOperationOwner* connection, SQLWorkResponder* responder, SQLStatementObject* statement,
                        bool hasText, std::shared_ptr<const std::string> sqlText, int prefetch, bool rePrepare,
                        SQLUpdateHook updateHook, Holding holding = Holding::kCounted);
    ~ExecuteSQLStatement() noexcept(false) override;

    void execute(SQLDatabase** databaseField) override;
    void reportResult() override;
    // No statement any more, its cancel flag set, or a cancel requested on
    // the connection's worker (defined beside the statement's script
    // object).
    inline bool shouldStop();

    // Steps of execute (public for the tests of the parameter rules).
    int matchParameters(SQLCompiledStatement* compiled);
    // The count mismatch (detail 1004) of n parameters and v values.
    int failParameterCount(SQLCompiledStatement* compiled, int n, int v);
    int bindParameters(SQLCompiledStatement* compiled, SQLDatabase* database);
    void releaseParameters();
    void stepRows(SQLCompiledStatement* compiled);

    int prefetch;
    int batchBytes = kBatchBytes;
    bool rePrepare;
    double lastInsertRowID = 0;
    double rowsAffected = 0;
    std::shared_ptr<const SQLColumnInfo> columnInfo;
    bool hasParameters = false;
    std::vector<SQLParameterRecord> parameters;
    SQLUpdateHook updateHook;
    // Set when a synchronous execution's conversions took the compiled
    // statement away (a cancel, the connection's close): it ends as
    // cancelled and touches neither the statement nor the database again.
    bool statementLost = false;
    // Called on the stepping thread after each batch is posted (tests hold
    // the worker there with a gate); none by default.
    using BatchPostedHook = void (*)(ExecuteSQLStatement* operation);
    static void setBatchPostedHook(BatchPostedHook hook);

private:
    void stopAsCancelled();
    // A finished batch of copied rows, to the player's thread.
    void postBatch(SQLResultBatch& batch);
};

// Copies the values of a parameters object into records (player's thread;
// defined beside the statement's script object): integer keys give indexed records, string keys named ones; Dates, Booleans,
// whole numbers that fit 32 bits, other numbers, XML, XMLList and Strings by
// their type, other objects as AMF3 bytes, null and undefined as NULL; a
// namespace gives no record. False when the object has no enumerable
// property (no list then).
//
// The keys' texts can be kept between executions: a statement executed again
// with a parameters object of the same keys (interned strings, the same
// objects) converts each key once. The holder keeps the keys the cache names
// alive, so that a key's address always means that key.
struct SQLParameterKeyCache {
    static constexpr size_t kKeys = 32;
    struct Entry {
        String* key = nullptr;
        std::string text;
    };
    std::vector<Entry> entries;
    ArrayObject* holder = nullptr;
    // Where the last plain Object's keys sat in its property table, with the
    // records they gave: an object whose table has the same array, length
    // and count, and the same key word at each of those places, has exactly
    // those keys, enumerated in the same order, so only its values are read
    // again. Only keys the holder keeps alive are recorded, so that a word
    // always means the same key.
    struct Layout {
        const Atom* atoms = nullptr;
        uint32_t capacity = 0;
        uint32_t count = 0;
        struct Key {
            uint32_t position = 0;
            Atom word = 0;
            bool named = false;
            std::string name;
            int index = -1;
            // The engine's position the key's value was bound to by the last
            // match (from 1).
            int matched = 0;
        };
        std::vector<Key> keys;
        // Given anew to every layout recorded (never 0): a record copied
        // from a key of this layout carries it.
        uint64_t stamp = 0;
        // The compiled statement the keys' positions were matched for (its
        // address and the statement's handle generation then); none before
        // a match.
        const void* matchedStatement = nullptr;
        uint32_t matchedGeneration = 0;
    };
    Layout layout;
    // The stamps given to layouts so far.
    uint64_t stamps = 0;
    // The records of the last capture are the layout's keys, one each, in
    // order.
    bool recordsFollowLayout = false;
};
bool captureParameters(Toplevel* toplevel, Atom parameters, std::vector<SQLParameterRecord>* records,
                       SQLParameterKeyCache* keys = nullptr);

}  // namespace tolvane
