// Loading the schema of one database of a connection (loadSchema): the
// schema table's rows (tables, views, indices, triggers; the engine's own
// objects left out), filtered by type and name, with the columns of tables
// and views when asked for. The rows are read by the worker (or at once for
// a synchronous connection), sent in batches of about 5,200 bytes and built
// into the connection's SQLSchemaResult on the player's thread; a load that
// finds nothing fails with the not-found detail of its filter (1007 to
// 1010).
//
// The type, the name and the database name are outside text: the name and
// the type are bound as parameters and the database name is written as a
// quoted identifier, never spliced into the query.
#pragma once

#include "storage/sql/BackgroundSQLOperation.h"
#include "storage/sql/SQLResultRows.h"

#include <string>
#include <vector>

namespace tolvane {

class GetSQLSchemaOperation final : public BackgroundSQLOperation {
public:
    static constexpr int kBatchBytes = 5200;

    GetSQLSchemaOperation(SQLOperationOwner* connection, SQLWorkResponder* responder, const std::string* typeName,
                          const std::string* objectName, std::string databaseName, bool includeColumnSchema);

    void execute(SQLDatabase** databaseField) override;
    void reportResult() override;

    // The columns of a table or view of the database (a table's from the
    // engine's column metadata; a view's all nullable, binary).
    static std::vector<SQLColumnRecord> readColumnRecords(SQLDatabase* database, const std::string& table,
                                                          const std::string& databaseName, bool isView);

    // The query of the filter (name and type bound as ?1, ?2) and the preset
    // not-found error that a load without rows reports.
    void buildSchemaQuery(const std::string* typeName, const std::string* objectName);

    bool includeColumnSchema;
    int batchBytes = kBatchBytes;
    std::string query;
    std::vector<std::string> boundTexts;
    std::string databaseName;
};

}  // namespace tolvane
