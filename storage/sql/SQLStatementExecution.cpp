/*
 * Runs one execution of a SQL statement from compiled text to reported outcome. execute() compiles
 * the text when the statement has no compiled form, then matches and binds the parameter values
 * and steps rows, leaving its outcome in resultCode and the row counters; reportResult() later
 * turns these into a result or an error on the statement. Rows travel by two routes: copied into
 * batches and posted through the manager, or converted directly while the engine stands on them.
 * The compiled form belongs to the statement, not the operation, so a query stopped at its row
 * limit can be continued by a later operation. Cancellation is polled between steps through
 * shouldStop() and ends as an abort code.
 */
#include "storage/sql/SQLStatementExecution.h"

#include "storage/sql/BackgroundSQLWorkManager.h"
#include "storage/sql/SQLStatementObject.h"
#include "storage/sql/engine/SQLEngine.h"
#include "vm/values/dates/DateArithmetic.h"
#include "vm/values/strings/UtfConversion.h"

#include <atomic>
#include <cmath>
#include <cstdio>

namespace tolvane {

namespace {

// Atomic because the hook is read on the stepping thread, which need not be the thread that sets
// it.
std::atomic<ExecuteSQLStatement::BatchPostedHook> s_batchPostedHook{nullptr};

constexpr int kKindDelete = 9;
constexpr int kKindInsert = 18;
constexpr int kKindSelect = 21;
constexpr int kKindUpdate = 23;
constexpr int kSQLAbort = 4;
constexpr int kMismatchedNamesDetail = 1003;
constexpr int kMismatchedCountDetail = 1004;

// Joins quoted names: 'a', 'b' and 'c'.
void appendQuotedName(std::string* out, const std::string& name, size_t position, size_t count)
{
    // The separator depends on the position: with three names, position 0 opens with a plain
    // quote, position 1 with a comma and position 2 with "and". Two names therefore read 'a' and
    // 'b', and a single name takes the first branch.
    if (position == 0)
        *out += "'";
    else if (position + 1 < count)
        *out += ", '";
    else
        *out += " and '";
    *out += name;
    *out += "'";
}

std::string utf8OfUnits(const std::u16string& units)
{
    // Two passes over the same units: the first has no output buffer and gives the byte count, the
    // second fills a string of exactly that size. Empty text, or a count that is not positive,
    // gives an empty string.
    const auto* data = reinterpret_cast<const uint16_t*>(units.data());
    const int32_t count = utf16ToUtf8(data, int32_t(units.size()), nullptr, 0);
    if (count <= 0)
        return std::string();
    std::string bytes(size_t(count), '\0');
    utf16ToUtf8(data, int32_t(units.size()), reinterpret_cast<uint8_t*>(bytes.data()), count);
    return bytes;
}

// One calendar field of a time value. A field that is not a number, as for an invalid date,
// becomes 0, since converting NaN to int is undefined.
int dateField(double time, uint32_t code)
{
    const double field = dateFieldFromTime(&time, code);
    return std::isnan(field) ? 0 : int(field);
}

}  // namespace

size_t utf16Length(const std::string& utf8)
{
    // Counts the bytes that start a character and skips continuation bytes (10xxxxxx). A two-byte
    // "é" gives 1; a four-byte emoji gives 2, because its lead byte passes both tests.
    size_t units = 0;
    for (unsigned char c : utf8) {
        if ((c & 0xC0) != 0x80)
            ++units;
        // A four-byte sequence is a surrogate pair.
        if ((c & 0xF8) == 0xF0)
            ++units;
    }
    return units;
}

// Copies the current row so that it outlives the next step, and estimates its size for batching: 8
// bytes per column plus the payload. An integer and the text "abc" give 16 + 8 + (2 * 3 + 2) = 32.
// Integers leave as reals, so the receiver converts one kind of number.
SQLResultRow copyResultRow(SQLCompiledStatement* statement, int columnCount)
{
    SQLResultRow row;
    row.byteSize = 8 * columnCount;
    row.values.reserve(size_t(columnCount));
    for (int column = 0; column < columnCount; ++column) {
        SQLValue value = statement->columnValue(column);
        switch (value.kind) {
        case SQLValue::Integer:
            value = SQLValue::ofReal(double(value.integer));
            row.byteSize += 8;
            break;
        case SQLValue::Real:
            row.byteSize += 8;
            break;
        case SQLValue::Text:
            row.byteSize += int(2 * utf16Length(value.bytes) + 2);
            break;
        case SQLValue::Blob:
            row.byteSize += int(value.bytes.size());
            break;
        case SQLValue::Null:
            break;
        }
        row.values.push_back(std::move(value));
    }
    return row;
}

// ---- BackgroundSQLStatementOperation

BackgroundSQLStatementOperation::BackgroundSQLStatementOperation(SQLOperationOwner* connection,
                                                                 SQLWorkResponder* responder,
                                                                 SQLStatementObject* statement, bool hasText,
                                                                 std::shared_ptr<const std::string> sqlText,
                                                                 Holding holding)
    // Only closing a connection depends on the content version.
    : BackgroundSQLOperation(connection, responder, true, holding, false), statement(statement), hasText(hasText),
      sqlText(std::move(sqlText))
{
    // With a hold that is not counted, the calling frame keeps the statement alive. The releases
    // below test the same condition, so that a count is dropped only where one was taken.
    if (statement && holding == Holding::kCounted)
        statement->retainReceiver();
}

BackgroundSQLStatementOperation::~BackgroundSQLStatementOperation() noexcept(false)
{
    // Repeating the release is harmless after an earlier one: the statement field is null by then,
    // so its hold is not dropped twice.
    BackgroundSQLStatementOperation::releaseReferences();
}

void BackgroundSQLStatementOperation::releaseReferences()
{
    // The statement's pointer to its running operation is cleared only if it still names this one,
    // as a later operation may have replaced it. The field is nulled before the hold is dropped,
    // so that code entered from the release finds nothing left to release.
    if (statement) {
        if (statement->currentOperation() == this)
            statement->setCurrentOperation(nullptr);
        SQLStatementObject* held = statement;
        statement = nullptr;
        if (holding == Holding::kCounted)
            held->releaseReceiver();
    }
    BackgroundSQLOperation::releaseReferences();
}

void BackgroundSQLStatementOperation::attachToOwners()
{
    BackgroundSQLOperation::attachToOwners();
    // The downcast holds only while the object really is an ExecuteSQLStatement; another subclass
    // of this base would need its own way to register.
    if (statement)
        statement->setCurrentOperation(static_cast<ExecuteSQLStatement*>(this));
}

void BackgroundSQLStatementOperation::detachFromOwners()
{
    BackgroundSQLOperation::detachFromOwners();
    if (statement && statement->currentOperation() == this)
        statement->setCurrentOperation(nullptr);
}

void BackgroundSQLStatementOperation::reportResult()
{
    // Drops the hold as soon as the outcome is delivered. Later release calls see a null statement
    // and leave the count alone.
    if (statement) {
        SQLStatementObject* held = statement;
        statement = nullptr;
        if (holding == Holding::kCounted)
            held->releaseReceiver();
    }
}

// ---- ExecuteSQLStatement

ExecuteSQLStatement::ExecuteSQLStatement(SQLOperationOwner* connection, SQLWorkResponder* responder,
                                         SQLStatementObject* statement, bool hasText,
                                         std::shared_ptr<const std::string> sqlText,
                                         int prefetch, bool rePrepare, SQLUpdateHook updateHook, Holding holding)
    : BackgroundSQLStatementOperation(connection, responder, statement, hasText, std::move(sqlText), holding),
      prefetch(prefetch), rePrepare(rePrepare), updateHook(updateHook)
{
}

ExecuteSQLStatement::~ExecuteSQLStatement() noexcept(false)
{
    releaseParameters();
    columnInfo.reset();
}

void ExecuteSQLStatement::releaseParameters()
{
    // Run on the player's thread, the statement takes the records back for
    // its next execution.
    if (synchronous && statement && !parameters.empty())
        statement->keepSpareParameters(&parameters);
    // If the statement took the records, this vector now holds its empty spare list and there is
    // nothing to clear. Otherwise the copied texts and blobs are let go here rather than when the
    // operation is destroyed.
    parameters.clear();
    parameters.shrink_to_fit();
    hasParameters = false;
}

void ExecuteSQLStatement::stopAsCancelled()
{
    // Resetting the handle finalizes the compiled form and also clears the statement's cancel
    // flag. Later code can therefore not rely on that flag: the abort code set below is what sends
    // reportResult() to its error branch.
    if (statement)
        statement->resetHandle();
    releaseParameters();
    resultCode = kSQLAbort;
    reportDetails = false;
}

void ExecuteSQLStatement::execute(SQLDatabase** databaseField)
{
    SQLDatabase* database = databaseField ? *databaseField : nullptr;
    struct HookScope {
        SQLDatabase* database = nullptr;
        // A synchronous execution's conversions may close the connection
        // (which frees its database): only the database still open is
        // unhooked.
        SQLOperationOwner* owner = nullptr;
        ~HookScope()
        {
            // The pointers are compared without touching the database, which may already be freed.
            // On the worker route owner stays null and the hook is removed without this test.
            if (database && (!owner || owner->connectionDatabase() == database))
                database->setUpdateHook(nullptr, nullptr);
        }
    } hook;
    // Installed before the first early return; the scope object removes it on whichever path
    // leaves the function.
    if (updateHook && database && connection) {
        database->setUpdateHook(updateHook, static_cast<SQLOperationOwner*>(connection));
        hook.database = database;
        hook.owner = synchronous ? connection : nullptr;
    }
    if (shouldStop() || !database) {
        stopAsCancelled();
        return;
    }
    // Dropping the compiled form here makes the next test compile the text afresh.
    if (rePrepare)
        statement->resetHandle();
    if (!statement->handle()) {
        SQLCompiledStatement* compiled = nullptr;
        static const std::string kNoText;
        const std::string& text = sqlText ? *sqlText : kNoText;
        resultCode = SQLCompiledStatement::compile(database, text.data(), text.size(), true, &compiled);
        if (resultCode == kSQLOk && !compiled) {
            // Only spaces and comments: the engine has nothing to run.
            resultCode = kSQLOk;
            // Ends with a success code and no handle. dispatchResult() treats that code as
            // complete, so the script gets a finished result without rows.
            releaseParameters();
            return;
        }
        if (resultCode != kSQLOk) {
            statement->resetHandle();
            releaseParameters();
            captureEngineError(database);
            return;
        }
        statement->setHandle(compiled);
        statement->recordKind(compiled->statementKind());
        // A reset statement is marked complete. Without clearing the mark, the block below would
        // reset the form that was just compiled.
        statement->setComplete(false);
    }
    SQLCompiledStatement* compiled = statement->handle();
    // A finished form must be rewound before it can run again. A query stopped at its row limit is
    // not complete, so next() skips this and goes on after the last row delivered.
    if (statement->complete()) {
        resultCode = compiled->reset();
        if (resultCode != kSQLOk)
            return;
        statement->setComplete(false);
    }
    // Runs even for a text without parameters, so that surplus named values are noticed. next()
    // has no text and keeps the values bound earlier.
    if (hasText) {
        resultCode = bindParameters(compiled, database);
        if (resultCode != kSQLOk)
            return;
    }
    stepRows(compiled);
    // The statement field may be null and the database freed at this point, so nothing below may
    // run.
    if (statementLost)
        return;
    if (shouldStop()) {
        stopAsCancelled();
        return;
    }
    captureEngineError(database);
    // Stays 0 for a query or a schema change, so a count left over in the engine from an earlier
    // data change is not reported as this statement's.
    rowsAffected = 0;
    const int kind = statement->statementKind();
    if (kind == kKindInsert || kind == kKindUpdate || kind == kKindDelete)
        rowsAffected = double(database->changes());
    if (kind == kKindInsert)
        lastInsertRowID = double(database->lastInsertRowId());
    // kSQLRow means the row limit was reached with the query still open: the handle is kept and
    // the statement stays incomplete. kSQLDone keeps the handle for queries and data changes and
    // finalizes other kinds.
    if (resultCode == kSQLRow || resultCode == kSQLDone) {
        if (resultCode == kSQLDone && kind != kKindDelete && kind != kKindInsert && kind != kKindUpdate &&
            kind != kKindSelect)
            statement->resetHandle();
        if (resultCode == kSQLDone)
            statement->setComplete(true);
    } else {
        // A failed form is not reused: the next execution finds no handle and compiles again.
        statement->resetHandle();
        releaseParameters();
    }
}

void ExecuteSQLStatement::setBatchPostedHook(BatchPostedHook hook)
{
    s_batchPostedHook.store(hook);
}

void ExecuteSQLStatement::postBatch(SQLResultBatch& batch)
{
    // The batch is moved into the message, so it is replaced by a fresh one, which resets its size
    // and also drops its columns; a caller that goes on filling it must set them again.
    manager->postMessage(new BackgroundSQLWorkManager::DataResultMessage(statement, std::move(batch)));
    batch = SQLResultBatch();
    // Loaded once into a local, so that a hook cleared by another thread between the test and the
    // call cannot lead to a null call.
    if (BatchPostedHook hook = s_batchPostedHook.load())
        hook(this);
}

void ExecuteSQLStatement::stepRows(SQLCompiledStatement* compiled)
{
    // A synchronous execution runs on the player's thread: each row is
    // converted as it is stepped, read straight from the statement.
    const bool direct = synchronous || !manager;
    SQLResultBatch batch;
    int rows = 0;
    // A query's rows are expected up to the row limit (not a data change's
    // single step).
    if (direct && compiled->columnCount() > 0)
        statement->expectRows(prefetch);
    // A limit of -1 means no limit. With a limit of 10, 25 rows arrive as 10, 10 and 5. With
    // exactly 10 rows the loop ends on kSQLRow, and only the following next() finds the end,
    // without rows.
    while (prefetch == -1 || rows < prefetch) {
        if (shouldStop())
            break;
        resultCode = compiled->step();
        if (resultCode != kSQLRow)
            break;
        // Read once, at the first row, and shared by the batches of this operation. A run that
        // yields no row leaves it null.
        if (!columnInfo)
            columnInfo = compiled->resultColumns();
        if (direct) {
            // The generation rises each time the handle is reset, so comparing it after the
            // conversion also detects a new compiled form that happens to have the same address.
            const uint32_t generation = statement->handleGeneration();
            statement->appendResultRow(columnInfo, SQLResultRow::directRow(compiled, generation));
            ++rows;
            // The conversion's script code cancelled the statement or closed
            // its connection: the compiled statement is gone.
            if (!statement || statement->handleGeneration() != generation) {
                statementLost = true;
                stopAsCancelled();
                return;
            }
            continue;
        }
        if (!batch.columns)
            batch.columns = columnInfo;
        SQLResultRow row = copyResultRow(compiled, int(columnInfo->count()));
        batch.byteSize += row.byteSize;
        batch.rows.push_back(std::move(row));
        // The size is tested after the row is added, so a batch can exceed the threshold: with the
        // default of 51,200, two rows of 30,000 leave together as 60,000.
        if (batch.byteSize >= batchBytes && !shouldStop()) {
            postBatch(batch);
            batch.columns = columnInfo;
        }
        ++rows;
    }
    // Also sends the rows read before a failing step; raiseError() then discards what the
    // statement had gathered.
    if (!batch.rows.empty() && !shouldStop())
        postBatch(batch);
    if (shouldStop())
        stopAsCancelled();
}

int ExecuteSQLStatement::failParameterCount(SQLCompiledStatement* compiled, int n, int v)
{
    char head[160];
    std::snprintf(head, sizeof head,
                  "Mismatch in parameter count. Found %d in SQL specified and %d value(s) set in parameters "
                  "property.\n",
                  n, v);
    std::string text = head;
    // The detail arguments follow the order of the message: the count in the text, the count of
    // values, then the parameter names. Parameters without a name are left out of both.
    addDetailArgument(std::to_string(n));
    addDetailArgument(std::to_string(v));
    for (int i = 1; i <= n; ++i) {
        std::string name;
        if (!compiled->parameterName(i, &name))
            continue;
        if (i == 1)
            text += "Expecting values for ";
        appendQuotedName(&text, name, size_t(i - 1), size_t(n));
        addDetailArgument(name);
    }
    detailID = kMismatchedCountDetail;
    setMessage(text.c_str());
    releaseParameters();
    return kSQLError;
}

// Turns the keys of the records into engine positions, which count from 1. On failure the detail
// and message are set and the records are gone.
int ExecuteSQLStatement::matchParameters(SQLCompiledStatement* compiled)
{
    const int n = compiled->parameterCount();
    const int v = hasParameters ? int(parameters.size()) : 0;
    // A text without parameters passes this test whatever was given; named values are then
    // reported by name below.
    if (n > 0 && v != n)
        return failParameterCount(compiled, n, v);
    std::vector<const std::string*> missing;
    for (SQLParameterRecord& record : parameters) {
        if (record.named) {
            record.index = compiled->parameterIndex(record.name);
            if (record.index == 0)
                missing.push_back(&record.name);
        } else {
            // Key 0 becomes position 1. The step is not repeatable: matching the same records
            // twice would shift them again.
            record.index += 1;
        }
    }
    // The pointers lead into the parameter records, so the message must be complete before
    // releaseParameters() clears them.
    if (!missing.empty()) {
        std::string text;
        for (size_t i = 0; i < missing.size(); ++i) {
            appendQuotedName(&text, *missing[i], i, missing.size());
            addDetailArgument(*missing[i]);
        }
        text += " parameter name(s) found in parameters property but not in the SQL specified.";
        detailID = kMismatchedNamesDetail;
        setMessage(text.c_str());
        releaseParameters();
        return kSQLError;
    }
    // A value by name and a value by index for one parameter would bind it
    // twice and leave another without a value (bound as NULL): the values
    // then cover fewer parameters than the text has.
    // Positions seen so far: a word for the usual few, a list beyond.
    uint64_t seenWord = 0;
    std::vector<bool> seenList;
    // Positions run from 1 to n. With n = 63 the highest uses bit 63 of the word; n = 64 would
    // need a bit 64, so the list takes over, with an unused slot 0.
    if (n >= 64)
        seenList.assign(size_t(n) + 1, false);
    for (const SQLParameterRecord& record : parameters) {
        // A position outside the text's range is not a duplicate; it is left for the bind call to
        // judge.
        if (record.index < 1 || record.index > n)
            continue;
        const size_t position = size_t(record.index);
        const bool seen = n < 64 ? (seenWord >> position) & 1 : bool(seenList[position]);
        // For example, a value named after the first parameter and a value under key 0 both land
        // on position 1, leaving the second of two parameters empty although the counts agree.
        if (seen)
            return failParameterCount(compiled, n, v);
        if (n < 64)
            seenWord |= uint64_t{1} << position;
        else
            seenList[position] = true;
    }
    return kSQLOk;
}

int ExecuteSQLStatement::bindParameters(SQLCompiledStatement* compiled, SQLDatabase* database)
{
    // A synchronous execution with the keys of the last one, bound to the
    // same compiled form, binds them where the last match put them: the same
    // keys against the same parameters match the same way.
    const bool known = synchronous && statement && statement->knownParameterPositions(compiled, &parameters);
    int code = kSQLOk;
    if (!known) {
        code = matchParameters(compiled);
        if (code != kSQLOk)
            return code;
        // Stored only after a successful match, so remembered positions come from keys that passed
        // the checks.
        if (synchronous && statement)
            statement->keepParameterPositions(compiled, parameters);
    }
    for (SQLParameterRecord& record : parameters) {
        switch (record.type) {
        case SQLParameterType::kInt:
        case SQLParameterType::kBoolean:
            code = compiled->bindInteger(record.index, record.intValue);
            break;
        case SQLParameterType::kNumber:
            code = compiled->bindReal(record.index, record.number);
            break;
        case SQLParameterType::kString:
        case SQLParameterType::kXML:
        case SQLParameterType::kXMLList:
            // Stored as it is; a typed column's conversion reads UTF-8.
            if (typeCodeConvertsText(compiled->parameterTypeCode(record.index)))
                code = compiled->bind(record.index, SQLValue::ofText(utf8OfUnits(record.text)));
            else
                code = compiled->bindText16(record.index, &record.text);
            break;
        case SQLParameterType::kBlob:
            code = compiled->bind(record.index,
                                  SQLValue::ofBlob(std::string(record.blob.data.begin(), record.blob.data.end())));
            break;
        case SQLParameterType::kNull:
            code = compiled->bind(record.index, SQLValue::null());
            break;
        case SQLParameterType::kDate: {
            // Months count from 0 in a time value and from 1 in the binding, so December goes from
            // 11 to 12. An invalid date gives 0 for the other fields and 1 for the month.
            const double time = timeClip(record.number);
            code = bindDate(compiled, record.index, dateField(time, kDateFieldFullYear),
                            dateField(time, kDateFieldMonth) + 1, dateField(time, kDateFieldDate),
                            dateField(time, kDateFieldHours), dateField(time, kDateFieldMinutes),
                            dateField(time, kDateFieldSeconds), dateField(time, kDateFieldMilliseconds));
            break;
        }
        }
        if (code != kSQLOk)
            break;
    }
    // The records are given up before the first row is stepped, whether or not binding succeeded.
    releaseParameters();
    resultCode = code;
    captureEngineError(database);
    return code;
}

void ExecuteSQLStatement::reportResult()
{
    SQLStatementObject* target = statement;
    // Read before the flags are cleared below, which would otherwise hide a cancel. One that
    // arrives after the last step thus still turns a finished run into an abort.
    const bool cancelled = shouldStop();
    if (target) {
        // Cleared before the result is delivered, because listeners may execute the statement
        // again from inside the call.
        target->setExecuting(false);
        target->setCancelRequested(false);
        if (!cancelled && (resultCode == kSQLOk || resultCode == kSQLRow || resultCode == kSQLDone)) {
            target->dispatchResult(resultCode, rowsAffected, lastInsertRowID, responder);
        } else {
            // An interruption and a cancel are reported alike, as a bare abort: any message or
            // detail the engine left is removed first.
            if (resultCode == kSQLInterrupted || cancelled) {
                resultCode = kSQLAbort;
                reportDetails = false;
                hasMessage = false;
                message.clear();
                detailID = -1;
                detailArguments.clear();
            }
            target->raiseError(failure("EXECUTE"), responder);
        }
    }
    columnInfo.reset();
    // Comes last because it drops the hold that keeps the statement alive during the delivery
    // above.
    BackgroundSQLStatementOperation::reportResult();
}

}  // namespace tolvane
