// The script object of zinth.data.SQLConnection: the connection's native
// state and operations (SQLConnectionCore) on an event dispatcher, and the
// one place where an operation's outcome becomes what script sees: the
// responder's result or status function, a SQLEvent, a SQLErrorEvent, a
// thrown SQLError (synchronous connections without a responder), the console
// line of an error nobody hears, and SQLUpdateEvents for changed rows. It also
// keeps the queue of finished schema results.
//
// While operations or messages hold the connection (retainConnection), an
// anchor root keeps the script object alive, so a completion never reaches a
// collected connection.
//
// Included by the compiled class library, which sees the generated slot
// structures.
#pragma once

#include "api.slots.h"
#include "api/events/EventDispatcherObject.h"
#include "storage/sql/SQLConnectionCore.h"
#include "storage/sql/SQLResultRows.h"
#include "vm/core/Atom.h"
#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ClassClosure.h"

#include <atomic>
#include <mutex>
#include <cstdint>
#include <string>
#include <vector>

namespace tolvane {

class ArrayObject;
class ByteArrayObject;
class SQLConnectionAnchor;
class SQLConnectionObject;
class SQLScriptResponder;
class String;

// A statement of a connection as the connection sees it (the native half of
// SQLStatement implements it).
class SQLConnectionStatement {
public:
    // Finalizes the statement's compiled handle.
    virtual void resetHandle() = 0;
    virtual void internalCancel() = 0;
    // The statement's sqlConnection becomes the connection (null: none).
    virtual void setConnection(SQLConnectionObject* connection) = 0;
    // Flags the statement to compile its text again at its next execution.
    virtual void flagForFinalize() = 0;

protected:
    ~SQLConnectionStatement() = default;
};

class SQLConnectionObject final : public EventDispatcherObject, public SQLConnectionCore {
public:
    // How a Responder gives out its result (status false) or status
    // function; null when it has none. The Responder class installs it; until
    // then a responder given to an operation receives nothing.
    using ResponderFunctionReader = ScriptObject* (*)(ScriptObject* responder, bool status);
    static void setResponderFunctionReader(ResponderFunctionReader reader);
    static ResponderFunctionReader responderFunctionReader();

    SQLConnectionObject(VTable* vtable, ScriptObject* delegate);
    ~SQLConnectionObject() override;

    // ---- Natives (the property reads and the cache size, update listener
    // count and last row id are SQLConnectionCore's)
    void internalClose(ScriptObject* responder);
    void internalBegin(String* sql, ScriptObject* responder);
    void internalCommit(ScriptObject* responder);
    void internalRollback(ScriptObject* responder);
    void internalSetSavepoint(String* sql, ScriptObject* responder);
    void internalReleaseSavepoint(String* sql, ScriptObject* responder);
    void internalRollbackSavepoint(String* sql, ScriptObject* responder);
    void internalDetach(String* name, ScriptObject* responder);
    void internalAnalyze(String* resourceName, ScriptObject* responder);
    void internalDeanalyze(ScriptObject* responder);
    void internalClean(ScriptObject* responder);
    void internalCancel(ScriptObject* responder);
    void internalRekey(ByteArrayObject* newEncryptionKey, ScriptObject* responder);
    // TypeError 2007 "columnNameStyle" for null; ArgumentError 2004 when the
    // style's pragmas fail.
    void internalSetColumnNameStyle(String* style);
    String* internalGetColumnNameStyle();
    // The newest queued schema result, removed from the queue; null when
    // the queue is empty.
    ScriptObject* getSchemaResult();

    // ---- The open and attach natives, called with the reference already
    // read (a File's path or an in-memory database): a bad mode (3114) or
    // page size (3139) is thrown as ArgumentError.
    void openDatabase(const SQLDatabaseReference& reference, String* openMode, ScriptObject* responder,
                      bool autoCompact, int32_t pageSize, ByteArrayObject* encryptionKey, bool synchronous);
    void attachDatabase(String* name, const SQLDatabaseReference& reference, ScriptObject* responder,
                        ByteArrayObject* encryptionKey);
    // The key's bytes from position 0 to its length (the position is left
    // as it was).
    static std::vector<uint8_t> keyBytes(ByteArrayObject* key);

    // ---- Schema loading
    // Makes a SQLSchemaResult the one under construction and queues it,
    // unless one is under construction already.
    ScriptObject* newSchemaResult();
    ScriptObject* schemaResultUnderConstruction() const { return m_schemaUnderConstruction.value(); }
    // Ends a schema load: 101 (done) is success (the newest result to the
    // responder, else a "schema" event); anything else is a failure under
    // "SCHEMA".
    void completeSchemaLoad(const SQLOperationFailure& failure, SQLWorkResponder* responder) override;
    // Builds each schema row into the schema result under construction (one
    // made when none is); the final batch ends it.
    void appendSchemaRows(SQLSchemaBatch& batch, const std::string& database, bool final) override;
    void internalLoadSchema(String* type, String* name, String* database, bool includeColumnSchema,
                            ScriptObject* responder);
    uint32_t queuedSchemaResults();

    // ---- The connection's statements (each at most once)
    void addStatement(SQLConnectionStatement* statement);
    void removeStatement(SQLConnectionStatement* statement);
    // Cancels every statement and clears its connection; the list empties.
    void detachStatements();
    size_t statementCount();

    // ---- SQLOperationOwner / SQLWorkConnection
    void retainConnection() override;
    void releaseConnection() override;
    // Any thread (the worker resets them when it completes a cancel).
    void resetStatements() override;
    void completeCancel(SQLWorkResponder* responder) override;
    void dispatchUpdateEvent(int kind, const std::string& table, double rowId) override;
    int activeContentVersion() override;
    bool debuggerAttached() override;
    void dispatchCompletion(const char* verb, SQLWorkResponder* responder) override;
    void raiseError(const SQLOperationFailure& failure, bool throwError, SQLWorkResponder* responder) override;

    // A failure of an operation of the target (this connection or one of its
    // statements): to the responder, thrown, as an error event on the
    // target, or the console line when nobody listens.
    void raiseErrorOn(EventDispatcherObject* target, const SQLOperationFailure& failure, bool throwError,
                      SQLWorkResponder* responder);
    // The responder of a native as the operations carry it (null for none).
    SQLWorkResponder* responderFor(ScriptObject* responder);
    // An API class by its qualified name; null when it is missing.
    ClassClosure* apiClassNamed(const char* qualifiedName);
    // The value of a constant of an API class (its class initialiser has
    // stored it); null when the class or the constant is missing.
    Atom classConstant(const char* qualifiedName, const char* name);
    // Calls the responder's result or status function with the value, inside
    // a frame that reports what it raises as uncaught.
    void callResponder(SQLWorkResponder* responder, bool status, Atom value);

    // The player the connection's work completes on.
    CorePlayer* completionPlayerForWork() { return completionPlayer(); }

    // The SQLError of a failure, built as a failure is reported; null when
    // building it raised (the raise is reported as uncaught).
    ScriptObject* newSQLError(const SQLOperationFailure& failure);
    int32_t workReferences() const { return m_workReferences.load(); }

protected:
    CorePlayer* completionPlayer() override;
    PlatformPlayerServices* workPlayer() override;
    ASyncManager* workHub() override;
    bool shuttingDown() override;
    void cancelStatements() override;
    void flagStatementsForFinalize() override;

private:
    // A text column of a schema row as a String (null otherwise).
    Atom schemaTextAtom(const SQLResultRow& row, size_t column);
    // One schema row as its description, pushed onto its array of the
    // result; rows of other types are skipped.
    void buildSchemaObject(ScriptObject* result, String* database, const SQLSchemaRow& row);
    // Runs the body in a frame whose raise is reported for this connection's
    // content; false when it raised.
    template <class Body>
    bool runReportingErrors(Body&& body);
    // Throws the error id as an ArgumentError.
    [[noreturn]] void throwArgumentError(int32_t id);

    // The API classes the deliveries construct, found by name once: a
    // definition look-up costs more than the rest of a statement's result.
    static constexpr size_t kCachedClasses = 8;
    const char* m_cachedClassNames[kCachedClasses] = {};
    Krgc::WriteBarrierRC<ClassClosure*> m_cachedClasses[kCachedClasses];
    Krgc::WriteBarrierRC<ArrayObject*> m_schemaResults;
    Krgc::WriteBarrierRC<ScriptObject*> m_schemaUnderConstruction;
    SQLConnectionAnchor* m_anchor = nullptr;
    std::atomic<int32_t> m_workReferences{0};
    std::mutex m_anchorLock;
    // Guarded by m_statementLock: the worker walks it too.
    std::vector<SQLConnectionStatement*> m_statements;
    std::mutex m_statementLock;
};

class SQLConnectionClass final : public ClassClosure {
public:
    explicit SQLConnectionClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;

    aot::api::SQLConnectionClassSlots slots;
};

}  // namespace tolvane
