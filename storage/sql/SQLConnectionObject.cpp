/*
 * Converts script arguments into native strings, key bytes and counted responders, hands them to
 * the connection core, and turns the core's outcomes back into responder calls, events or thrown
 * errors. While work is outstanding, a count kept by retainConnection and releaseConnection
 * decides whether a collector root points at the connection. Statements register themselves in a
 * list guarded by its own mutex, which the cancel, reset and finalize passes walk. Deliveries look
 * up their script classes through a small per-connection cache and run script code inside
 * runReportingErrors. Schema rows arrive in batches that fill one result object, which sits in a
 * queue until it is fetched or the load's responder receives it.
 */
#include "storage/sql/SQLConnectionObject.h"

#include "api.ids.h"

#include "api/events/EventObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/foundation/platform/ASyncManager.h"
#include "player/security/SecurityContext.h"
#include "player/swf/ScriptPlayer.h"
#include "storage/sql/BackgroundSQLWorkManager.h"
#include "storage/sql/SQLConnectionSupport.h"
#include "storage/sql/SQLResultRows.h"
#include "storage/sql/engine/SQLCodecFiles.h"
#include "storage/sql/engine/SQLEngine.h"
#include "vm/core/AtomConversions.h"
#include "vm/core/Exception.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/core/MethodFrame.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCRoot.h"
#include "vm/gc/RCPtr.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/CodeContext.h"
#include "vm/objects/DomainEnv.h"
#include "vm/objects/MethodEnv.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/bytes/ByteArray.h"
#include "vm/values/bytes/ByteArrayObject.h"
#include "vm/values/strings/StringBuffer.h"
#include "vm/values/strings/StringUtf8Buffer.h"

#include <atomic>
#include <cstring>

namespace tolvane {

// Keeps a connection's script object alive while its operations and
// messages hold it.
class SQLConnectionAnchor final : public Krgc::GCRoot {
public:
    SQLConnectionAnchor(Krgc::GC* gc, SQLConnectionObject* connection) : Krgc::GCRoot(gc), connection(connection) {}
    // Counted: the collector's reference counting sees the hold too.
    Krgc::RCPtr<SQLConnectionObject*> connection;
};

// A responder as the operations carry it: a root over the script object,
// counted by the operations and messages that hold it, deleted when the last
// one lets go.
class SQLScriptResponder final : public Krgc::GCRoot, public SQLWorkResponder {
public:
    // The count starts at zero, so a new responder belongs to nobody until its first retain. Code
    // that gives one up without ever retaining it has to do a retain and release pair to free it.
    SQLScriptResponder(Krgc::GC* gc, ScriptObject* responder) : Krgc::GCRoot(gc), responder(responder) {}
    void retainResponder() override { m_count.fetch_add(1); }
    void releaseResponder() override
    {
        // fetch_sub returns the value before the subtraction, so a result of 1 means this was the
        // last hold. The object is gone after this call and the caller must not touch its pointer
        // again.
        if (m_count.fetch_sub(1) == 1)
            delete this;
    }
    Krgc::RCPtr<ScriptObject*> responder;

private:
    std::atomic<int32_t> m_count{0};
};

namespace {

// Shared by all connections in the process. While it is null, callResponder finds no function to
// call and the responder hears nothing.
std::atomic<SQLConnectionObject::ResponderFunctionReader> s_responderReader{nullptr};

// A string atom can carry a null pointer, so the tag test alone does not make the value usable.
// Check with this before calling atomToString.
bool isNonNullString(Atom value)
{
    return isStringAtom(value) && atomPointer(value) != nullptr;
}

// Does no checking of its own: the atom must already be known to hold a string, because the
// pointer is cast as it is.
String* atomToString(Atom value)
{
    return static_cast<String*>(atomPointer(value));
}

// Null and empty text both come back as an empty string, so callers that must tell them apart test
// the pointer first. The length is passed explicitly so that the copy does not stop at a zero
// byte.
std::string utf8Of(String* text)
{
    if (!text)
        return std::string();
    StringUtf8Buffer buffer(text);
    return std::string(buffer.c_str(), size_t(buffer.length()));
}

// The SQLEvent constant that names the event of a verb.
const char* eventConstantOfVerb(const char* verb)
{
    // Verbs double as constant names: "CANCEL" is looked up as SQLEvent.CANCEL. A new verb
    // therefore needs a constant of the same name, or dispatchCompletion delivers nothing for it.
    return verb ? verb : "";
}

}  // namespace

void SQLConnectionObject::setResponderFunctionReader(ResponderFunctionReader reader)
{
    s_responderReader.store(reader);
}

SQLConnectionObject::ResponderFunctionReader SQLConnectionObject::responderFunctionReader()
{
    return s_responderReader.load();
}

SQLConnectionObject::SQLConnectionObject(VTable* vtable, ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate)
{
    auto* arrays = static_cast<ArrayClass*>(toplevel()->arrayClass.value());
    m_schemaResults = arrays->newArray(0);
}

SQLConnectionObject::~SQLConnectionObject()
{
    // Has to run in this destructor and not in a base one: the core reaches the player, the hub
    // and the statements through virtual functions, and once this class is destroyed those
    // overrides are no longer called.
    releaseOnDestruction();
    detachStatements();
    m_schemaResults = nullptr;
    m_schemaUnderConstruction = nullptr;
    std::lock_guard<std::mutex> held(m_anchorLock);
    delete m_anchor;
    m_anchor = nullptr;
}

ScriptObject* SQLConnectionClass::createInstance(VTable* ivtable, ScriptObject* prototype)
{
    return ClassClosure::createSized<SQLConnectionObject>(ivtable, prototype);
}

// ---- Statements

void SQLConnectionObject::addStatement(SQLConnectionStatement* statement)
{
    // Adding a statement twice leaves one entry, which is why removeStatement can stop at its
    // first match.
    std::lock_guard<std::mutex> held(m_statementLock);
    for (SQLConnectionStatement* known : m_statements) {
        if (known == statement)
            return;
    }
    m_statements.push_back(statement);
}

void SQLConnectionObject::removeStatement(SQLConnectionStatement* statement)
{
    std::lock_guard<std::mutex> held(m_statementLock);
    for (size_t i = 0; i < m_statements.size(); ++i) {
        if (m_statements[i] == statement) {
            m_statements.erase(m_statements.begin() + std::ptrdiff_t(i));
            return;
        }
    }
}

size_t SQLConnectionObject::statementCount()
{
    std::lock_guard<std::mutex> held(m_statementLock);
    return m_statements.size();
}

// The list is swapped into a local under the lock and the statements are called after it is
// released. The mutex is not recursive, so a statement that called back into removeStatement while
// it was held would deadlock. The connection's list is already empty by then, and such a call
// finds nothing to erase.
void SQLConnectionObject::detachStatements()
{
    std::vector<SQLConnectionStatement*> statements;
    {
        std::lock_guard<std::mutex> held(m_statementLock);
        statements.swap(m_statements);
    }
    for (SQLConnectionStatement* statement : statements) {
        // Cancelled while the statement still has its connection; the link is cut only afterwards.
        statement->internalCancel();
        statement->setConnection(nullptr);
    }
}

void SQLConnectionObject::resetStatements()
{
    // The lock stays held during the calls, unlike in cancelStatements, so resetHandle must not
    // add, remove or count statements on this connection.
    std::lock_guard<std::mutex> held(m_statementLock);
    for (SQLConnectionStatement* statement : m_statements)
        statement->resetHandle();
}

// Works on a copy so that internalCancel runs without the lock. The statements stay registered, in
// contrast to detachStatements, which empties the list.
void SQLConnectionObject::cancelStatements()
{
    std::vector<SQLConnectionStatement*> statements;
    {
        std::lock_guard<std::mutex> held(m_statementLock);
        statements = m_statements;
    }
    for (SQLConnectionStatement* statement : statements)
        statement->internalCancel();
}

void SQLConnectionObject::flagStatementsForFinalize()
{
    // Held across the loop, so flagForFinalize must not call back into the statement list.
    std::lock_guard<std::mutex> held(m_statementLock);
    for (SQLConnectionStatement* statement : m_statements)
        statement->flagForFinalize();
}

// ---- Holding the connection

void SQLConnectionObject::retainConnection()
{
    // fetch_add returns the old value, so only the step from 0 to 1 goes on to set the root. With
    // two overlapping operations the count goes 0, 1, 2 and the second retain returns here.
    if (m_workReferences.fetch_add(1) != 0)
        return;
    std::lock_guard<std::mutex> held(m_anchorLock);
    // The root is made once and only points at the connection while work
    // holds it: a synchronous connection takes and drops its hold for every
    // statement it executes.
    if (!m_anchor)
        m_anchor = new SQLConnectionAnchor(Krgc::GC::GetGC(this), this);
    else
        m_anchor->connection = this;
}

void SQLConnectionObject::releaseConnection()
{
    // Only the step from 1 to 0 continues. The count is read again under the lock because the
    // decrement and the lock are separate steps: if another thread takes the count from 0 back to
    // 1 in between, the second read sees 1 and the root keeps its pointer.
    if (m_workReferences.fetch_sub(1) != 1)
        return;
    std::lock_guard<std::mutex> held(m_anchorLock);
    // A retain may have come in between: the anchor keeps holding for it.
    if (m_workReferences.load() == 0 && m_anchor)
        m_anchor->connection = nullptr;
}

// A null script responder gives null, which the delivery methods take as the sign to use events or
// thrown errors. Otherwise the returned object has a count of zero, and the receiver has to retain
// it for a later release to free it.
SQLWorkResponder* SQLConnectionObject::responderFor(ScriptObject* responder)
{
    if (!responder)
        return nullptr;
    return new SQLScriptResponder(Krgc::GC::GetGC(this), responder);
}

// ---- The player

CorePlayer* SQLConnectionObject::completionPlayer()
{
    PlayerAvmCore* c = playerCore();
    return c ? c->corePlayer() : nullptr;
}

PlatformPlayerServices* SQLConnectionObject::workPlayer()
{
    return completionPlayer();
}

ASyncManager* SQLConnectionObject::workHub()
{
    CorePlayer* player = completionPlayer();
    return player ? player->asyncManager() : nullptr;
}

bool SQLConnectionObject::shuttingDown()
{
    CorePlayer* player = completionPlayer();
    // Having no player counts as shutting down, so no new manager is made in that case either.
    return !player || player->isShuttingDown();
}

// Takes the version from the running code's security context, else from the one that created this
// object, else from the player. A context whose version is 0 does not count: with a context
// version of 0 and a player version of 11 the result is 11. Without a player the last step gives
// 0.
int SQLConnectionObject::activeContentVersion()
{
    CodeContext* context = core()->currentCodeContext();
    SecurityContext* security = context ? static_cast<PlayerCodeContext*>(context)->securityContext() : nullptr;
    if (!security)
        security = getCreatorSecurityContext();
    if (security && security->contentVersion() > 0)
        return security->contentVersion();
    CorePlayer* player = completionPlayer();
    return player ? player->currentVersion() : 0;
}

bool SQLConnectionObject::debuggerAttached()
{
    PlayerAvmCore* c = playerCore();
    return c && c->debugger;
}

// ---- Natives

void SQLConnectionObject::throwArgumentError(int32_t id)
{
    toplevel()->throwArgumentErrorWithName(id, nullptr);
}

// Returns a copy that the caller has to clear with wipeKey when done. A null key and an empty byte
// array both give an empty vector, so whether a key was supplied must be decided from the pointer.
std::vector<uint8_t> SQLConnectionObject::keyBytes(ByteArrayObject* key)
{
    std::vector<uint8_t> bytes;
    if (!key)
        return bytes;
    ByteArray& array = key->byteArray();
    const uint32_t length = array.length();
    const uint8_t* data = length ? array.writableBuffer() : nullptr;
    if (data)
        bytes.assign(data, data + length);
    return bytes;
}

void SQLConnectionObject::openDatabase(const SQLDatabaseReference& reference, String* openMode,
                                       ScriptObject* responder, bool autoCompact, int32_t pageSize,
                                       ByteArrayObject* encryptionKey, bool synchronous)
{
    std::string mode;
    // Stays null when the script gave no mode, which keeps an omitted mode distinct from an empty
    // one.
    const std::string* modeText = nullptr;
    if (openMode) {
        mode = utf8Of(openMode);
        modeText = &mode;
    }
    std::vector<uint8_t> key;
    if (encryptionKey)
        key = keyBytes(encryptionKey);
    int refused = 0;
    if (synchronous) {
        // The key is passed by whether the script supplied one, not by its length: an empty byte
        // array still reaches the core as a key with no bytes. The responder plays no part in a
        // synchronous open, where a failure is thrown.
        refused = SQLConnectionCore::internalOpen(reference, modeText, autoCompact, pageSize, encryptionKey ? &key : nullptr);
    } else {
        SQLWorkResponder* carried = responderFor(responder);
        // The operation counts the responder; a refusal before it is made
        // leaves the record uncounted.
        refused = SQLConnectionCore::internalOpenAsync(reference, modeText, carried, autoCompact, pageSize,
                                                       encryptionKey ? &key : nullptr);
        if (refused && carried) {
            // Takes the count from 0 to 1 and back to 0, which deletes the responder. A release
            // alone would go from 0 to -1 and never free it.
            carried->retainResponder();
            carried->releaseResponder();
        }
    }
    // Clears the copied key before a refusal is raised, since the throw would skip any wipe placed
    // after it.
    wipeKey(&key);
    if (refused)
        throwArgumentError(refused);
}

void SQLConnectionObject::attachDatabase(String* name, const SQLDatabaseReference& reference,
                                         ScriptObject* responder, ByteArrayObject* encryptionKey)
{
    std::vector<uint8_t> key;
    if (encryptionKey)
        key = keyBytes(encryptionKey);
    SQLConnectionCore::internalAttach(utf8Of(name), reference, responderFor(responder),
                                      encryptionKey ? &key : nullptr);
    wipeKey(&key);
}

// Like the natives below, passes on a responder with a count of zero. It is freed only once
// whoever holds it in the core has retained and released it.
void SQLConnectionObject::internalClose(ScriptObject* responder)
{
    SQLConnectionCore::internalClose(responderFor(responder));
}

void SQLConnectionObject::internalBegin(String* sql, ScriptObject* responder)
{
    SQLConnectionCore::internalBegin(utf8Of(sql), responderFor(responder));
}

void SQLConnectionObject::internalCommit(ScriptObject* responder)
{
    SQLConnectionCore::internalCommit(responderFor(responder));
}

void SQLConnectionObject::internalRollback(ScriptObject* responder)
{
    SQLConnectionCore::internalRollback(responderFor(responder));
}

void SQLConnectionObject::internalSetSavepoint(String* sql, ScriptObject* responder)
{
    SQLConnectionCore::internalSetSavepoint(utf8Of(sql), responderFor(responder));
}

void SQLConnectionObject::internalReleaseSavepoint(String* sql, ScriptObject* responder)
{
    SQLConnectionCore::internalReleaseSavepoint(utf8Of(sql), responderFor(responder));
}

void SQLConnectionObject::internalRollbackSavepoint(String* sql, ScriptObject* responder)
{
    SQLConnectionCore::internalRollbackSavepoint(utf8Of(sql), responderFor(responder));
}

void SQLConnectionObject::internalDetach(String* name, ScriptObject* responder)
{
    SQLConnectionCore::internalDetach(utf8Of(name), responderFor(responder));
}

void SQLConnectionObject::internalAnalyze(String* resourceName, ScriptObject* responder)
{
    std::string name;
    if (resourceName)
        name = utf8Of(resourceName);
    // A null pointer tells the core that no resource was named; the pointer to the converted name
    // is passed only when the script supplied one.
    SQLConnectionCore::internalAnalyze(resourceName ? &name : nullptr, responderFor(responder));
}

void SQLConnectionObject::internalDeanalyze(ScriptObject* responder)
{
    SQLConnectionCore::internalDeanalyze(responderFor(responder));
}

void SQLConnectionObject::internalClean(ScriptObject* responder)
{
    SQLConnectionCore::internalClean(responderFor(responder));
}

void SQLConnectionObject::internalCancel(ScriptObject* responder)
{
    SQLWorkResponder* carried = responderFor(responder);
    // Held across the call: a cancel that finds nothing to do takes no
    // reference of its own.
    if (carried)
        carried->retainResponder();
    SQLConnectionCore::internalCancel(carried);
    // If the cancel kept nothing, the count goes from 1 to 0 and the responder is deleted here. If
    // an operation took its own hold, it drops from 2 to 1 and that operation's release frees it
    // later.
    if (carried)
        carried->releaseResponder();
}

void SQLConnectionObject::internalRekey(ByteArrayObject* newEncryptionKey, ScriptObject* responder)
{
    // A null key becomes an empty vector here, because the core takes this key by reference and
    // has no separate form for an absent one.
    std::vector<uint8_t> key = keyBytes(newEncryptionKey);
    SQLConnectionCore::internalRekey(key, responderFor(responder));
    wipeKey(&key);
}

void SQLConnectionObject::internalSetColumnNameStyle(String* style)
{
    if (!style)
        toplevel()->throwNullParameterError("columnNameStyle");
    if (!SQLConnectionCore::internalSetColumnNameStyle(utf8Of(style)))
        throwArgumentError(kSQLErrorInvalidArgument);
}

String* SQLConnectionObject::internalGetColumnNameStyle()
{
    // Returns the script class's own constant so that script code gets the value it compares
    // against. The core's text is used only when the class or the constant cannot be resolved.
    Atom value = classConstant("zinth.data.SQLColumnNameStyle",
                               getColumnNameStyle() == kShortStyle  ? "SHORT"
                               : getColumnNameStyle() == kLongStyle ? "LONG"
                                                                    : "DEFAULT");
    if (isNonNullString(value))
        return atomToString(value);
    return core()->newStringFromUtf8CString(SQLConnectionCore::internalGetColumnNameStyle());
}

ScriptObject* SQLConnectionObject::getSchemaResult()
{
    ArrayObject* queue = m_schemaResults.value();
    if (!queue || queue->getLength() == 0)
        return nullptr;
    // Takes the newest result and removes it from the queue. After loads A and B, the first call
    // returns B, the second A and the third null.
    Atom last = queue->pop();
    return isNonNullObject(last) ? atomToObject(last) : nullptr;
}

uint32_t SQLConnectionObject::queuedSchemaResults()
{
    ArrayObject* queue = m_schemaResults.value();
    return queue ? queue->getLength() : 0;
}

// ---- Deliveries

ClassClosure* SQLConnectionObject::apiClassNamed(const char* qualifiedName)
{
    // Callers name the classes with literals: the same address is the same
    // name, looked for before the texts are compared.
    for (size_t slot = 0; slot < kCachedClasses && m_cachedClassNames[slot]; ++slot) {
        if (m_cachedClassNames[slot] == qualifiedName)
            return m_cachedClasses[slot];
    }
    // Compares texts, since equal literals can have different addresses. Entries are filled from
    // the front without gaps, so a null name ends the search, and if nothing matches, slot is left
    // at the first free entry or at kCachedClasses when the cache is full.
    size_t slot = 0;
    for (; slot < kCachedClasses && m_cachedClassNames[slot]; ++slot) {
        if (std::strcmp(m_cachedClassNames[slot], qualifiedName) == 0)
            return m_cachedClasses[slot];
    }
    // Looked up in the player's own domain: completions run with no script
    // code on the stack.
    PlayerToplevel* tl = playerToplevel();
    ScriptEnv* env = tl ? tl->playerglobalEnv() : nullptr;
    if (!env)
        return nullptr;
    const Atom found =
        tl->resolveDefinitionByName(env->abcEnv()->domainEnv(), core()->internConstantCString(qualifiedName));
    // A definition of that name that is not a class gives null as well, so callers get either a
    // class or null.
    ClassClosure* cls = isNonNullObject(found) ? dynamic_cast<ClassClosure*>(atomToObject(found)) : nullptr;
    // A failed lookup is not remembered and is tried again on the next call. With a full cache,
    // further classes still resolve but are looked up each time.
    if (cls && slot < kCachedClasses) {
        // Stores the pointer and not a copy of the text, so callers must pass names that outlive
        // the connection, as string literals do.
        m_cachedClassNames[slot] = qualifiedName;
        m_cachedClasses[slot] = cls;
    }
    return cls;
}

Atom SQLConnectionObject::classConstant(const char* qualifiedName, const char* name)
{
    ClassClosure* cls = apiClassNamed(qualifiedName);
    // Gives a null atom when the class is not found, which isNonNullString rejects, so callers
    // need only that one test.
    return cls ? playerToplevel()->getPublicProperty(cls, name) : kNullObjectAtom;
}

// Runs the body with a frame that catches script exceptions and reports them as uncaught under the
// creator's security context, so they do not unwind into the native code that called it.
// appendSchemaRows uses the result to learn whether its body got through.
template <class Body>
bool SQLConnectionObject::runReportingErrors(Body&& body)
{
    PlayerAvmCore* c = playerCore();
    ExceptionFrame frame;
    return frame.run(
        c,
        [&] {
            frame.catchAction = ExceptionFrame::kCatch;
            body();
        },
        [&](Exception* thrown) { c->reportUncaughtError(thrown, toplevel(), getCreatorSecurityContext()); });
}

// The status picks the script function: false asks the reader for the one that takes results, true
// for the one that takes errors. If there is none, the outcome is dropped without falling back to
// an event.
void SQLConnectionObject::callResponder(SQLWorkResponder* responder, bool status, Atom value)
{
    // Valid only for responders made by responderFor, so no other SQLWorkResponder type may be
    // handed to this connection's deliveries.
    auto* script = static_cast<SQLScriptResponder*>(responder);
    ResponderFunctionReader reader = responderFunctionReader();
    ScriptObject* function = reader && script ? reader(script->responder.value(), status) : nullptr;
    if (!function)
        return;
    // The first entry is the receiver and is left null. The count of 1 passed to the call covers
    // only the value after it.
    Atom argv[2] = {kNullObjectAtom, value};
    runReportingErrors([&] { function->call(1, argv); });
}

void SQLConnectionObject::dispatchCompletion(const char* verb, SQLWorkResponder* responder)
{
    PlayerAvmCore* c = playerCore();
    // Comes before the responder is considered, so while dispatch is not allowed the responder is
    // not called either.
    if (!c || !c->isEventDispatchAllowed())
        return;
    runReportingErrors([&] {
        Atom type = classConstant("zinth.events.SQLEvent", eventConstantOfVerb(verb));
        String* typeText = isNonNullString(type) ? atomToString(type) : nullptr;
        if (!typeText)
            return;
        // In these signatures S takes a String, s a C string, b a boolean, i an int, n a double
        // and a an Atom. The arguments must line up with the letters in order and type.
        ScriptObject* event =
            playerToplevel()->constructWithSignature(apiClassNamed("zinth.events.SQLEvent"), "Sbb", typeText, 0, 0);
        if (!event)
            return;
        // The responder and the event are alternatives: a responder receives the event object as
        // its value, and the connection's listeners then hear nothing.
        if (responder) {
            callResponder(responder, false, event->toAtom());
            return;
        }
        dispatchEventFunction(static_cast<EventObject*>(event));
    });
}

void SQLConnectionObject::completeCancel(SQLWorkResponder* responder)
{
    dispatchCompletion("CANCEL", responder);
}

// Builds the script error inside runReportingErrors, so if a constructor or lookup throws, that
// exception is reported and the result stays null. raiseErrorOn then delivers nothing for the
// failure.
ScriptObject* SQLConnectionObject::newSQLError(const SQLOperationFailure& failure)
{
    PlayerAvmCore* c = playerCore();
    PlayerToplevel* tl = playerToplevel();
    ScriptObject* error = nullptr;
    runReportingErrors([&] {
        const int32_t errorId = sqlResultCodeToErrorId(failure.resultCode);
        auto* arrays = static_cast<ArrayClass*>(toplevel()->arrayClass.value());
        ArrayObject* arguments = arrays->newArray(uint32_t(failure.detailArguments.size()));
        for (const std::string& argument : failure.detailArguments) {
            Atom value = c->newStringFromUtf8CString(argument.c_str())->toAtom();
            arguments->push(&value, 1);
        }
        const char* operationName = errorOperationName(failure.verb);
        Atom operation = operationName ? classConstant("zinth.errors.SQLErrorOperation", operationName)
                                       : kNullObjectAtom;
        // Stays null when the verb has no operation name or the constant is missing; the error is
        // still built, only without an operation.
        String* operationText = isNonNullString(operation) ? atomToString(operation) : nullptr;
        String* message = c->getErrorMessage(errorId);
        ClassClosure* cls = apiClassNamed("zinth.errors.SQLError");
        if (!cls)
            return;
        error = tl->constructWithSignature(cls, "SsSiia", operationText,
                                           failure.hasMessage ? failure.message.c_str() : nullptr, message,
                                           errorId, failure.detailID, arguments->toAtom());
    });
    return error;
}

void SQLConnectionObject::raiseError(const SQLOperationFailure& failure, bool throwError,
                                     SQLWorkResponder* responder)
{
    raiseErrorOn(this, failure, throwError, responder);
}

// Chooses one route, in this order: the responder, a thrown error, an error event. The target is
// separate from the connection so that another dispatcher can be the one that hears the event,
// while the classes and the player still come from this connection.
void SQLConnectionObject::raiseErrorOn(EventDispatcherObject* target, const SQLOperationFailure& failure,
                                       bool throwError, SQLWorkResponder* responder)
{
    PlayerAvmCore* c = playerCore();
    if (!c)
        return;
    ScriptObject* error = newSQLError(failure);
    if (!error)
        return;
    if (responder) {
        callResponder(responder, true, error->toAtom());
        return;
    }
    // Outside runReportingErrors on purpose of effect: the error has to reach the calling script.
    // Control does not come back, so the event below is only for failures that are not thrown.
    if (throwError)
        c->throwAtom(error->toAtom());
    // Checked only now, so responders and thrown errors get through even while event dispatch is
    // not allowed.
    if (!c->isEventDispatchAllowed())
        return;
    runReportingErrors([&] {
        String* type = c->internConstantCString("error");
        ScriptObject* made =
            playerToplevel()->constructWithSignature(apiClassNamed("zinth.events.SQLErrorEvent"), "sbba", "error", 0, 0, error->toAtom());
        auto* event = static_cast<EventObject*>(made);
        if (!event)
            return;
        // The event is dispatched only if somebody listens for it. Otherwise the target is offered
        // it as an uncaught error, and the console line is written only when that call returns
        // true.
        if (target->hasEventListener(type)) {
            target->dispatchEventFunction(event);
            return;
        }
        if (!target->raiseUncaughtErrorForEvent(event))
            return;
        // Nobody heard it: one console line.
        PlayerToplevel* tl = playerToplevel();
        StringBuffer line(c);
        line.writeString(c->formatErrorMessage(2044, c->newStringFromUtf8CString("SQLErrorEvent")));
        line.writeCString(" errorID=");
        line.writeString(c->internIntString(sqlResultCodeToErrorId(failure.resultCode)));
        line.writeCString(", operation=");
        // Operation and message are read back from the error object, so the line shows the values
        // script code would see. The details come from the native failure and stay blank when it
        // has no message.
        Atom operation = tl->getPublicProperty(error, "operation");
        line.writeString(c->atomToString(operation));
        line.writeCString(" , message=");
        line.writeString(c->atomToString(tl->getPublicProperty(error, "message")));
        line.writeCString(" , details=");
        if (failure.hasMessage)
            line.writeString(c->newStringFromUtf8CString(failure.message.c_str()));
        c->writeConsoleLine(line.c_str());
    });
}

// The row id arrives as a double, so ids beyond 2 to the power of 53 may be rounded in the event.
void SQLConnectionObject::dispatchUpdateEvent(int kind, const std::string& table, double rowId)
{
    PlayerAvmCore* c = playerCore();
    if (!c || !c->isEventDispatchAllowed())
        return;
    // Kind 18, for example, gives "INSERT" and so the type SQLUpdateEvent.INSERT. A kind outside
    // these three is still dispatched, with the type "unknown", as is one whose constant cannot be
    // resolved.
    const char* constant = kind == 9 ? "DELETE" : kind == 18 ? "INSERT" : kind == 23 ? "UPDATE" : nullptr;
    String* type = nullptr;
    if (constant) {
        Atom value = classConstant("zinth.events.SQLUpdateEvent", constant);
        type = isNonNullString(value) ? atomToString(value) : nullptr;
    }
    if (!type)
        type = c->newStringFromUtf8CString("unknown");
    runReportingErrors([&] {
        ScriptObject* made = playerToplevel()->constructWithSignature(
            apiClassNamed("zinth.events.SQLUpdateEvent"), "Sbbsn", type, 0, 0, table.c_str(), rowId);
        if (made)
            dispatchEventFunction(static_cast<EventObject*>(made));
    });
}

// ---- Schema results

ScriptObject* SQLConnectionObject::newSchemaResult()
{
    // All batches of one load share this object. A new one is made only after the previous load
    // has ended and cleared the field.
    if (ScriptObject* building = m_schemaUnderConstruction.value())
        return building;
    PlayerToplevel* tl = playerToplevel();
    ClassClosure* cls = apiClassNamed("zinth.data.SQLSchemaResult");
    if (!cls)
        return nullptr;
    ScriptObject* result = tl->constructWithSignature(cls, "aaaa", kNullObjectAtom, kNullObjectAtom,
                                                      kNullObjectAtom, kNullObjectAtom);
    if (!result)
        return nullptr;
    m_schemaUnderConstruction = result;
    Atom value = result->toAtom();
    // Queued as soon as it is made, before any row is added, so queuedSchemaResults already counts
    // a result that is still being filled.
    m_schemaResults.value()->push(&value, 1);
    return result;
}

void SQLConnectionObject::internalLoadSchema(String* type, String* name, String* database,
                                             bool includeColumnSchema, ScriptObject* responder)
{
    std::string typeText;
    std::string nameText;
    if (type)
        typeText = utf8Of(type);
    if (name)
        nameText = utf8Of(name);
    // Type and name go down as null when absent, which is not the same as an empty filter. A null
    // database name means "main".
    SQLConnectionCore::internalLoadSchema(type ? &typeText : nullptr, name ? &nameText : nullptr,
                                          database ? utf8Of(database) : std::string("main"), includeColumnSchema,
                                          responderFor(responder));
}

void SQLConnectionObject::appendSchemaRows(SQLSchemaBatch& batch, const std::string& database, bool final)
{
    PlayerAvmCore* c = playerCore();
    if (!c || !playerToplevel())
        return;
    // If building one row throws, the remaining rows of this batch are skipped, while the objects
    // already added stay in the result.
    const bool built = runReportingErrors([&] {
        ScriptObject* result = newSchemaResult();
        if (!result)
            return;
        String* databaseText = c->newStringFromUtf8CString(database.c_str());
        for (SQLSchemaRow& row : batch.rows)
            buildSchemaObject(result, databaseText, row);
    });
    // Cleared even after a failure, so that a batch object used again does not add the same rows
    // twice.
    batch.rows.clear();
    // Ends the shared result only after a last batch that was built without an error. In the other
    // cases completeSchemaLoad clears the field.
    if (final && built)
        m_schemaUnderConstruction = nullptr;
}

// A column that is out of range or does not hold text becomes a null atom, so short rows need no
// check by the caller.
Atom SQLConnectionObject::schemaTextAtom(const SQLResultRow& row, size_t column)
{
    if (column >= row.values.size() || row.values[column].kind != SQLValue::Text)
        return kNullObjectAtom;
    const std::string& bytes = row.values[column].bytes;
    return core()->newStringFromUtf8(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()), false)
        ->toAtom();
}

void SQLConnectionObject::buildSchemaObject(ScriptObject* result, String* database, const SQLSchemaRow& schemaRow)
{
    PlayerToplevel* tl = playerToplevel();
    const SQLResultRow& row = schemaRow.row;
    // Column 3 holds the kind of object. A row that is too short or has no text there matches none
    // of the names below and is skipped.
    const std::string type =
        row.values.size() > 3 && row.values[3].kind == SQLValue::Text ? row.values[3].bytes : std::string();
    const char* className = nullptr;
    const char* arrayName = nullptr;
    bool described = false;
    if (type == "table") {
        className = "zinth.data.SQLTableSchema", arrayName = "tables", described = true;
    } else if (type == "view") {
        className = "zinth.data.SQLViewSchema", arrayName = "views", described = true;
    } else if (type == "index") {
        className = "zinth.data.SQLIndexSchema", arrayName = "indices";
    } else if (type == "trigger") {
        className = "zinth.data.SQLTriggerSchema", arrayName = "triggers";
    } else {
        return;
    }
    // Indices and triggers carry their table; tables and views their columns
    // when they were asked for.
    Atom fourth = kNullObjectAtom;
    if (!described) {
        fourth = schemaTextAtom(row, 2);
    } else if (schemaRow.hasColumns) {
        auto* arrays = static_cast<ArrayClass*>(toplevel()->arrayClass.value());
        ArrayObject* columns = arrays->newArray(uint32_t(schemaRow.columns.size()));
        ClassClosure* columnClass = apiClassNamed("zinth.data.SQLColumnSchema");
        for (const SQLColumnRecord& record : schemaRow.columns) {
            ScriptObject* column = tl->constructWithSignature(
                columnClass, "sbbbss", record.name.c_str(), int(record.primaryKey), int(record.allowNull),
                int(record.autoIncrement), record.hasDataType ? record.dataType.c_str() : nullptr,
                record.collation.c_str());
            // A column that could not be built is added as null, so the ones after it keep their
            // positions.
            Atom value = column ? column->toAtom() : kNullObjectAtom;
            columns->push(&value, 1);
        }
        fourth = columns->toAtom();
    }
    // All four classes are built with the same argument order. The slot store below uses
    // SQLTableSchema's column slot for views too, so the view class has to keep its columns in
    // that same slot.
    ScriptObject* made = tl->constructWithSignature(apiClassNamed(className), "Saaa", database,
                                                    schemaTextAtom(row, 0), schemaTextAtom(row, 1), fourth);
    // A load without column schemas gives tables and views null columns;
    // their constructor puts an empty array in place of null.
    if (made && described && !schemaRow.hasColumns)
        made->storeSlotFromAtom(aot::api::SQLTableSchema::slot::_columns - 1, kNullObjectAtom);
    // The list is found by its property name on the result, such as "tables" for a table row. If
    // that property is null, the new object is dropped.
    const Atom list = tl->getPublicProperty(result, arrayName);
    if (made && isNonNullObject(list)) {
        Atom value = made->toAtom();
        static_cast<ArrayObject*>(atomToObject(list))->push(&value, 1);
    }
}

void SQLConnectionObject::completeSchemaLoad(const SQLOperationFailure& failure, SQLWorkResponder* responder)
{
    // Cleared before the outcome is examined, so that a failed load does not leave its partly
    // filled result to be continued by the next one.
    m_schemaUnderConstruction = nullptr;
    if (failure.resultCode != kSQLDone) {
        // Copied because the failure is const and its verb must become "SCHEMA", the name from
        // which the error's operation is derived.
        SQLOperationFailure schema = failure;
        schema.verb = "SCHEMA";
        raiseError(schema, isSynchronous(), responder);
        return;
    }
    if (responder) {
        // Fetching the result also removes it from the queue. A load without a responder leaves it
        // there, for script code to collect after the event.
        ScriptObject* newest = getSchemaResult();
        // Unlike the other verbs, a schema load hands its responder the result object itself and
        // not an event.
        callResponder(responder, false, newest ? newest->toAtom() : kNullObjectAtom);
        return;
    }
    dispatchCompletion("SCHEMA", nullptr);
}

}  // namespace tolvane
