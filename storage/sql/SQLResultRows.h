// Rows of a statement copied on the thread that steps it, as they travel to
// the player's thread: one value per column in the engine's storage class
// (INTEGER and FLOAT read as doubles, TEXT as UTF-8, BLOB as bytes), the
// batch's column names and type codes beside them, and the copied size that
// decides when a batch is sent.
#pragma once

#include "storage/sql/engine/SQLEngine.h"

#include <memory>
#include <vector>

namespace tolvane {

// The bytes of a BLOB, owned.
struct SQLBlobValue {
    std::vector<uint8_t> data;
    int length() const { return int(data.size()); }
};

struct SQLResultRow {
    // Per column: Null, Integer, Real, Text or Blob with the value.
    std::vector<SQLValue> values;
    // 8 bytes per column plus the value sizes (text as UTF-16 with its
    // terminator, blobs by their length).
    int byteSize = 0;
    // A direct row copies nothing: its values are the statement's current
    // row (a synchronous execution converts each row as it is stepped).
    // They can be read only while the statement object still holds that
    // compiled statement: the handle generation it had when the row was
    // stepped.
    SQLCompiledStatement* statement = nullptr;
    bool direct = false;
    uint32_t generation = 0;

    static SQLResultRow directRow(SQLCompiledStatement* current, uint32_t generation)
    {
        SQLResultRow row;
        row.statement = current;
        row.direct = true;
        row.generation = generation;
        return row;
    }
    // The value of the column, read where the row holds it.
    SQLValueView value(size_t column) const
    {
        if (direct)
            return statement->columnView(int(column));
        SQLValueView view;
        if (column >= values.size())
            return view;
        const SQLValue& held = values[column];
        view.kind = held.kind;
        view.number = held.kind == SQLValue::Integer ? double(held.integer) : held.real;
        view.bytes = held.bytes.data();
        view.size = held.bytes.size();
        return view;
    }
};

struct SQLResultBatch {
    std::shared_ptr<const SQLColumnInfo> columns;
    std::vector<SQLResultRow> rows;
    int byteSize = 0;
};

// The description of one column of a table or view in a schema load.
struct SQLColumnRecord {
    std::string name;
    bool hasDataType = false;
    std::string dataType;
    // "binary" or "noCase".
    std::string collation;
    bool primaryKey = false;
    bool allowNull = true;
    bool autoIncrement = false;
};

// One row of a schema table (name, sql, tbl_name, type) with the columns of
// a table or view when they were asked for.
struct SQLSchemaRow {
    SQLResultRow row;
    bool hasColumns = false;
    std::vector<SQLColumnRecord> columns;
};

struct SQLSchemaBatch {
    std::vector<SQLSchemaRow> rows;
};

// The receiver of a statement's row batches on the player's thread (the
// statement's script object). Counted while a message carries it.
class SQLResultReceiver {
public:
    virtual void retainReceiver() = 0;
    virtual void releaseReceiver() = 0;
    // Player's thread: converts the rows into items of the pending result.
    virtual void receiveRows(SQLResultBatch& batch) = 0;

protected:
    ~SQLResultReceiver() = default;
};

// Copies the statement's current row (the engine's values, integers as
// doubles) and its size.
SQLResultRow copyResultRow(SQLCompiledStatement* statement, int columnCount);

// The UTF-16 code units of a UTF-8 text.
size_t utf16Length(const std::string& utf8);

}  // namespace tolvane
