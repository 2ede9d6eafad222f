// The script object of zinth.data.SQLStatement: what the executions of one
// statement share (its connection, its compiled form, the executing,
// complete and cancel flags, the statement kind, the item class of result
// rows) and the end of an execution as script sees it: a SQLResult to the
// responder, or queued with a "result" SQLEvent, or the failure as the
// connection reports failures (responder, thrown SQLError, SQLErrorEvent on
// the statement, the console line).
//
// The rows of an execution reach the pending result through receiveRows
// (batches from the worker) or appendResultRows (synchronous connections);
// each row becomes an instance of the item class with one property per
// column, converted by the column's declared type.
//
// Included by the compiled class library, which sees the generated slot
// structures.
#pragma once

#include "api.slots.h"
#include "api/events/EventDispatcherObject.h"
#include "storage/sql/SQLConnectionObject.h"
#include "storage/sql/SQLResultRows.h"
#include "storage/sql/SQLStatementExecution.h"
#include "vm/core/Atom.h"
#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/Multiname.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tolvane {

class ArrayObject;
class ExecuteSQLStatement;
class PlayerAvmCore;
class SQLStatementAnchor;
class String;

class SQLStatementObject final : public EventDispatcherObject,
                                 public SQLConnectionStatement,
                                 public SQLResultReceiver {
public:
    SQLStatementObject(VTable* vtable, ScriptObject* delegate);
    ~SQLStatementObject() override;

    // ---- Natives
    SQLConnectionObject* get_sqlConnection() const { return m_connection.value(); }
    void set_sqlConnection(SQLConnectionObject* connection) { setConnection(connection); }
    ClassClosure* get_itemClass() const { return m_itemClass.value(); }
    // Null stores Object.
    void set_itemClass(ClassClosure* itemClass);
    bool get_prepared() const { return m_handle != nullptr; }
    bool isExecuting() const
    {
        return m_executing.load(std::memory_order_acquire) || !m_complete.load(std::memory_order_acquire);
    }
    bool isSQLComplete(String* text);
    // The newest queued result, removed; null when none is queued.
    ScriptObject* getResult();
    void internalExecute(String* sql, Atom parameters, bool finalize, int32_t prefetch, ScriptObject* responder);
    void internalNext(int32_t prefetch, ScriptObject* responder);
    void internalCancel() override;

    // ---- SQLConnectionStatement
    void resetHandle() override;
    void setConnection(SQLConnectionObject* connection) override;
    void flagForFinalize() override;

    // ---- What the executions read and write
    SQLCompiledStatement* handle() const { return m_handle; }
    void setHandle(SQLCompiledStatement* handle)
    {
        m_handle = handle;
        ++m_handleGeneration;
    }
    // Changes whenever the compiled handle is set or reset: a synchronous
    // execution checks it after every row it converted, since the script
    // code run by the conversion (constructors, setters) can cancel the
    // statement or close its connection.
    uint32_t handleGeneration() const { return m_handleGeneration.load(); }
    bool complete() const { return m_complete.load(std::memory_order_acquire); }
    void setComplete(bool complete) { m_complete.store(complete, std::memory_order_release); }
    void setExecuting(bool executing) { m_executing.store(executing, std::memory_order_release); }
    bool cancelRequested() const { return m_cancelRequested.load(std::memory_order_acquire); }
    void setCancelRequested(bool requested) { m_cancelRequested.store(requested, std::memory_order_release); }
    // The first code wins until resetHandle.
    void recordKind(int code)
    {
        if (m_kind == -1)
            m_kind = code;
    }
    int statementKind() const { return m_kind; }
    // The records of a synchronous execution that has bound them, kept (with
    // the room of their texts) for the next execution; player's thread only.
    void keepSpareParameters(std::vector<SQLParameterRecord>* records);
    // Player's thread, for a synchronous execution: the records of the last
    // capture are the keys of a parameters object whose layout was matched
    // against this compiled form (same keys, same positions): their
    // positions are set from that match and true is returned. False
    // otherwise (the records are matched as usual).
    bool knownParameterPositions(const SQLCompiledStatement* compiled, std::vector<SQLParameterRecord>* records)
    {
        const SQLParameterKeyCache::Layout& layout = m_parameterKeys.layout;
        const size_t count = records->size();
        if (!m_parameterKeys.recordsFollowLayout || !compiled || layout.matchedStatement != compiled ||
            layout.matchedGeneration != m_handleGeneration.load() ||
            count != layout.keys.size())
            return false;
        SQLParameterRecord* record = records->data();
        const SQLParameterKeyCache::Layout::Key* key = layout.keys.data();
        for (size_t i = 0; i < count; ++i)
            record[i].index = key[i].matched;
        return true;
    }
    // The positions of a successful match kept with the layout the records
    // follow (nothing when they follow none).
    void keepParameterPositions(const SQLCompiledStatement* compiled, const std::vector<SQLParameterRecord>& records);
    ExecuteSQLStatement* currentOperation() const { return m_currentOperation.load(std::memory_order_acquire); }
    void setCurrentOperation(ExecuteSQLStatement* operation)
    {
        m_currentOperation.store(operation, std::memory_order_release);
    }

    // Player's thread: the success end of an execution (code 0, 100 or 101).
    void dispatchResult(int resultCode, double rowsAffected, double lastInsertRowID, SQLWorkResponder* responder);
    // Player's thread: the failure end of an execution.
    void raiseError(const SQLOperationFailure& failure, SQLWorkResponder* responder);
    void queueResult(ScriptObject* result);
    // Queues a result without rows as its values, made of the class when it
    // is taken; false (nothing queued) when the class is not one made in
    // place.
    bool deferResult(ClassClosure* resultClass, double rowsAffected, bool complete, double lastInsertRowID);
    uint32_t queuedResults();

    // ---- Rows
    void retainReceiver() override;
    void releaseReceiver() override;
    void receiveRows(SQLResultBatch& batch) override;
    // Converts every row of the batch into an item of the pending data, in
    // order after the items already there.
    void appendResultRows(SQLResultBatch& batch);
    // The same for one row (a direct row of a synchronous execution).
    void appendResultRow(const std::shared_ptr<const SQLColumnInfo>& columns, const SQLResultRow& row);
    // A synchronous execution about to step at most rowLimit rows (-1: no
    // limit) into the pending data: the data is made with room for them
    // when its first row comes.
    void expectRows(int32_t rowLimit);
    ArrayObject* pendingData() const { return m_pendingData.value(); }
    // Batches received from a worker so far.
    uint32_t receivedBatches() const { return m_receivedBatches; }

private:
    // The property names of result items for one column table, made once
    // while the table, the item class and the namespace they live in stay
    // the same.
    struct RowNames {
        std::shared_ptr<const SQLColumnInfo> columns;
        ClassClosure* itemClass = nullptr;
        bool contentRunning = false;
        uint32_t apiVersion = 0;
        std::vector<Multiname> names;
        // The binding of each name in the item class's traits (fixed for a
        // class), as the public store of the name looks it up.
        std::vector<uint32_t> bindings;
        // Every name is a plain dynamic property of the items (no slot,
        // accessor or method of the class, a public name): a plain Object
        // item then takes each value by its name's atom alone.
        bool dynamicNames = false;
        std::vector<Atom> keys;
    };

    ArrayObject* pendingDataArray(size_t expectedRows = 0);
    // An instance of the item class filled from the row (null when the
    // class constructs none).
    Atom newItemFromRow(const std::shared_ptr<const SQLColumnInfo>& columns, const SQLResultRow& row);
    // The names for items of the class's own instance VTable, cached.
    const RowNames& rowNames(const std::shared_ptr<const SQLColumnInfo>& columns, ClassClosure* itemClass,
                             ScriptObject* item);
    // The names and bindings for the item; the array returned keeps them
    // alive.
    ArrayObject* makeRowNames(const SQLColumnInfo& columns, ScriptObject* item, RowNames* out);
    // Sets one property per column of the row on the item.
    void fillItemFromRow(const SQLColumnInfo& columns, const RowNames& names, const SQLResultRow& row,
                         ScriptObject* item);
    // Whether the row's values can be stored on the item without running
    // script code: a plain Object item, names that are all its dynamic
    // properties, and no value whose conversion constructs an object of a
    // class that content can change (XML, a date, an AMF3 object). The
    // values of a direct row are read into views then, under one lock.
    bool plainRow(const SQLColumnInfo& columns, const RowNames& names, const SQLResultRow& row,
                  ScriptObject* item, size_t count, SQLValueView* views);
    // The SQLResult of an execution: made without its constructor when the
    // class is the API's own compiled one, which only stores its arguments in
    // the instance's slots; constructed as script would otherwise.
    ScriptObject* newResult(ClassClosure* resultClass, ArrayObject* data, double rowsAffected, bool complete,
                            double lastInsertRowID);
    bool resultFilledInPlace(ClassClosure* resultClass);
    // Whether a "result" event would reach a listener now.
    bool resultListened(PlayerAvmCore* c);
    Atom convertTextValue(char typeCode, const SQLValueView& text);
    Atom convertNumber(char typeCode, double value);
    Atom convertBlob(const char* bytes, size_t length);
    // The values of the parameters object copied into the execution's
    // records; an error thrown on the way leaves the statement not
    // executing and is thrown on.
    void captureInto(ExecuteSQLStatement* operation, Atom parameters);
    void start(bool hasText, std::shared_ptr<const std::string> text, Atom parameters, bool rePrepare,
               int32_t prefetch, ScriptObject* responder);

    Krgc::WriteBarrierRC<SQLConnectionObject*> m_connection;
    Krgc::WriteBarrierRC<ClassClosure*> m_itemClass;
    // The queue of results in order: each entry is an instance (the next
    // one from the end of m_results) or the values of one made when taken.
    struct QueuedResult {
        double rowsAffected = 0;
        double lastInsertRowID = 0;
        bool complete = false;
        bool made = false;
    };
    std::vector<QueuedResult> m_queue;
    Krgc::WriteBarrierRC<ArrayObject*> m_results;
    Krgc::WriteBarrierRC<ClassClosure*> m_deferredResultClass;
    Krgc::WriteBarrierRC<ArrayObject*> m_pendingData;
    RowNames m_rowNames;
    // The row limit of the running synchronous execution (0: none).
    size_t m_expectedRows = 0;
    // The values of a direct row stored without script code, read at once.
    std::vector<SQLValueView> m_rowViews;
    // Counts the times m_rowNames was made.
    uint32_t m_rowNamesBuild = 0;
    // Keeps what m_rowNames points at alive.
    Krgc::WriteBarrierRC<ArrayObject*> m_rowNameHolder;
    // The parameter keys' texts of the last executions, and the array that
    // keeps those keys alive.
    SQLParameterKeyCache m_parameterKeys;
    std::vector<SQLParameterRecord> m_spareParameters;
    Krgc::WriteBarrierRC<ArrayObject*> m_parameterKeyHolder;
    // The result class last used and whether its instances are filled in
    // place (compared by address only, never followed).
    const ClassClosure* m_resultClass = nullptr;
    bool m_resultClassFilledInPlace = false;
    // The interned type of the "result" event (listeners are found by it).
    Krgc::WriteBarrierRC<String*> m_resultType;
    // The text of the last execution and its UTF-8 form.
    Krgc::WriteBarrierRC<String*> m_lastText;
    std::shared_ptr<const std::string> m_lastTextUtf8;
    SQLCompiledStatement* m_handle = nullptr;
    std::atomic<uint32_t> m_handleGeneration{0};
    // Flags and the running operation are published with release stores and
    // read with acquire loads: each is written on one thread and read on the
    // other, and none orders anything but the data written before it (the
    // operation's monitor and the manager's queue do the rest).
    std::atomic<ExecuteSQLStatement*> m_currentOperation{nullptr};
    std::atomic<bool> m_complete{true};
    std::atomic<bool> m_executing{false};
    std::atomic<bool> m_cancelRequested{false};
    int m_kind = -1;
    uint32_t m_receivedBatches = 0;
    // Keeps the script object alive while operations and messages hold it.
    SQLStatementAnchor* m_anchor = nullptr;
    std::atomic<int32_t> m_references{0};
    std::mutex m_anchorLock;
};

bool ExecuteSQLStatement::shouldStop()
{
    // The manager is only asked while no cancel has been seen.
    return !statement || statement->cancelRequested() || cancelled || (manager && isCancelled());
}

class SQLStatementClass final : public ClassClosure {
public:
    explicit SQLStatementClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;
};

}  // namespace tolvane
