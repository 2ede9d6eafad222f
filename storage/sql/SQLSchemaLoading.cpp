#include "storage/sql/SQLSchemaLoading.h"

#include "storage/sql/BackgroundSQLWorkManager.h"
#include "storage/sql/SQLConnectionSupport.h"
#include "storage/sql/engine/SQLEngine.h"

#include <strings.h>

namespace tolvane {

namespace {

constexpr int kSchemaAbort = 4;

// The detail text of the id with each %s replaced by the next argument.
std::string formatDetail(int detailId, const std::vector<std::string>& arguments)
{
    const char* text = sqlDetailText(detailId);
    std::string out;
    size_t next = 0;
    for (const char* at = text ? text : ""; *at; ++at) {
        if (at[0] == '%' && at[1] == 's') {
            out += next < arguments.size() ? arguments[next++] : std::string();
            ++at;
            continue;
        }
        out += *at;
    }
    return out;
}

std::string schemaRowText(const SQLResultRow& row, size_t column)
{
    if (column >= row.values.size() || row.values[column].kind != SQLValue::Text)
        return std::string();
    return row.values[column].bytes;
}

}  // namespace

GetSQLSchemaOperation::GetSQLSchemaOperation(SQLOperationOwner* connection, SQLWorkResponder* responder,
                                             const std::string* typeName, const std::string* objectName,
                                             std::string databaseName, bool includeColumnSchema)
    : BackgroundSQLOperation(connection, responder, true), includeColumnSchema(includeColumnSchema),
      databaseName(std::move(databaseName))
{
    buildSchemaQuery(typeName, objectName);
}

void GetSQLSchemaOperation::buildSchemaQuery(const std::string* typeName, const std::string* objectName)
{
    query = "select name, sql, tbl_name, type from ";
    if (strcasecmp(this->databaseName.c_str(), "temp") == 0)
        query += "sqlite_temp_master";
    else
        query += quoteIdentifier(this->databaseName) + ".sqlite_master";
    const char* notEngine = "tbl_name not like '%sqlite_%' and name not like '%sqlite_%'";
    std::vector<std::string> arguments;
    if (objectName && typeName) {
        query += " where (name = ?1 or (tbl_name = ?1 and tbl_name not like '%sqlite_%')) and type = ?2";
        boundTexts = {*objectName, *typeName};
        arguments = {*objectName, *typeName, this->databaseName};
        detailID = 1007;
    } else if (objectName) {
        query += std::string(" where (name = ?1 or tbl_name = ?1) and ") + notEngine;
        boundTexts = {*objectName};
        arguments = {*objectName, this->databaseName};
        detailID = 1008;
    } else if (typeName) {
        query += std::string(" where type = ?1 and ") + notEngine;
        boundTexts = {*typeName};
        arguments = {*typeName, this->databaseName};
        detailID = 1009;
    } else {
        query += std::string(" where ") + notEngine;
        arguments = {this->databaseName};
        detailID = 1010;
    }
    query += ";";
    setMessage(formatDetail(detailID, arguments).c_str());
    detailArguments = arguments;
}

std::vector<SQLColumnRecord> GetSQLSchemaOperation::readColumnRecords(SQLDatabase* database,
                                                                      const std::string& table,
                                                                      const std::string& databaseName, bool isView)
{
    std::vector<SQLColumnRecord> records;
    const std::string text = "select * from " + quoteIdentifier(databaseName) + "." + quoteIdentifier(table) + ";";
    SQLCompiledStatement* compiled = nullptr;
    if (SQLCompiledStatement::compile(database, text.data(), text.size(), false, &compiled) != kSQLOk || !compiled)
        return records;
    SQLColumnInfo columns;
    // A connection with full column names still gets bare names here.
    columns.fill(compiled, true);
    compiled->finalize();
    for (const std::string& name : columns.names) {
        SQLColumnRecord record;
        record.name = name;
        record.collation = "binary";
        if (!isView) {
            std::string declared;
            std::string collation;
            bool notNull = false;
            bool primaryKey = false;
            bool autoIncrement = false;
            if (database->tableColumnMetadata(databaseName.c_str(), table.c_str(), name.c_str(), &declared,
                                              &collation, &notNull, &primaryKey, &autoIncrement)
                != kSQLOk)
                continue;
            record.hasDataType = !declared.empty();
            record.dataType = declared;
            record.collation = strcasecmp(collation.c_str(), "NOCASE") == 0 ? "noCase" : "binary";
            record.primaryKey = primaryKey;
            record.allowNull = !notNull;
            record.autoIncrement = autoIncrement;
        }
        records.push_back(std::move(record));
    }
    return records;
}

void GetSQLSchemaOperation::execute(SQLDatabase** databaseField)
{
    SQLDatabase* database = databaseField ? *databaseField : nullptr;
    SQLCompiledStatement* compiled = nullptr;
    resultCode = SQLCompiledStatement::compile(database, query.data(), query.size(), false, &compiled);
    if (resultCode != kSQLOk || !compiled) {
        if (resultCode == kSQLOk)
            resultCode = kSQLError;
        return;
    }
    for (size_t i = 0; i < boundTexts.size() && resultCode == kSQLOk; ++i)
        resultCode = compiled->bind(int(i + 1), SQLValue::ofText(boundTexts[i]));
    if (resultCode != kSQLOk) {
        compiled->finalize();
        return;
    }
    const bool posting = !synchronous && manager;
    SQLSchemaBatch batch;
    int found = 0;
    bool any = false;
    while (!isCancelled()) {
        resultCode = compiled->step();
        if (resultCode != kSQLRow)
            break;
        any = true;
        SQLSchemaRow row;
        row.row = copyResultRow(compiled, 4);
        const std::string type = schemaRowText(row.row, 3);
        if (includeColumnSchema && (type == "table" || type == "view")) {
            row.hasColumns = true;
            row.columns = readColumnRecords(database, schemaRowText(row.row, 2), databaseName, type == "view");
        }
        found += row.row.byteSize;
        batch.rows.push_back(std::move(row));
        if (!posting) {
            connection->appendSchemaRows(batch, databaseName, false);
            batch.rows.clear();
        } else if (found >= batchBytes) {
            manager->postMessage(
                new BackgroundSQLWorkManager::SchemaResultMessage(connection, std::move(batch), databaseName, false));
            batch = SQLSchemaBatch();
            found = 1;
        }
    }
    compiled->finalize();
    if (isCancelled()) {
        reportDetails = false;
        resultCode = kSchemaAbort;
        hasMessage = false;
        message.clear();
        detailID = -1;
        detailArguments.clear();
        return;
    }
    if (resultCode != kSQLDone) {
        // A step failure keeps the engine's own detail.
        hasMessage = false;
        message.clear();
        detailID = -1;
        detailArguments.clear();
        captureEngineError(database);
        return;
    }
    if (!any) {
        resultCode = kSQLError;
        return;
    }
    hasMessage = false;
    message.clear();
    detailID = -1;
    detailArguments.clear();
    if (posting)
        manager->postMessage(
            new BackgroundSQLWorkManager::SchemaResultMessage(connection, std::move(batch), databaseName, true));
}

void GetSQLSchemaOperation::reportResult()
{
    connection->completeSchemaLoad(failure("SCHEMA"), responder);
}

}  // namespace tolvane
