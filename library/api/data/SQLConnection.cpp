// The compiled half of SQLConnection: the constructor's sandbox check, the
// guards of connection and transaction state, the commit/rollback
// permission flag, the stack of generated savepoint names, and the texts of
// the transaction and savepoint commands. Every operation then runs in a
// native of the connection object.
//
// Savepoint names go into the SQL as quoted identifiers with every double
// quote inside them doubled, so a name can never end the identifier and
// start a statement of its own; names without quotes give the plain
// "savepoint \"name\";" texts.
#include "library/api/events/EventPattern.h"

#include "api/net/ResponderObject.h"
#include "library/api/data/SQLClassSupport.h"
#include "library/api/data/SQLConnectionReferences.h"
#include "storage/sql/SQLConnectionObject.h"
#include "vm/objects/FunctionObject.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/bytes/ByteArrayObject.h"

#include <string>

namespace tolvane::aot::api {

namespace {

using ::tolvane::sql_classes::textEquals;
using ::tolvane::sql_classes::throwArgumentError;
using ::tolvane::sql_classes::throwIllegalOperation;

// Checks the state of a SQL connection and writes the transaction and savepoint commands before
// handing each operation to the native object. Public methods check the receiver, then run the
// guards that apply, then call one internal native; a failed guard throws before the native is
// reached. Two slots carry state between calls: a flag that permits commit and rollback, and a
// stack of generated savepoint names. begin and setSavepoint set the flag, while commit, rollback
// and close clear it. Savepoints without a name depend on the stack's last-in, first-out order.
constexpr const char* kSavepointPrefix = "$oxu_sp$";
// A key must have exactly this many bytes; shorter and longer ones are both refused.
constexpr uint32_t kEncryptionKeyBytes = 16;

// Error ids for the throw helpers. Only the null-argument id is raised with a text, the name of
// the argument.
constexpr int32_t kAlreadyOpen = 3101;
constexpr int32_t kInvalidName = 3102;
constexpr int32_t kOpenTransaction = 3103;
constexpr int32_t kNotOpen = 3104;
constexpr int32_t kNoTransaction = 3105;
constexpr int32_t kInvalidSchemaType = 3111;
constexpr int32_t kInvalidLockType = 3112;
constexpr int32_t kInvalidKeySize = 3140;
constexpr int32_t kUnsupportedConfiguration = 3141;
constexpr int32_t kNullArgument = 2007;

// True from a begin or setSavepoint until commit, rollback or close. It lets the transaction guard
// pass even when the native object does not report a transaction.
bool allowCommitRollback(::tolvane::SQLConnectionObject* self, MethodEnv* env)
{
    return booleanSlot(env, self, SQLConnection::slot::_allowCommitRollback);
}

void setAllowCommitRollback(::tolvane::SQLConnectionObject* self, MethodEnv* env, bool allowed)
{
    storeSlot(self, SQLConnection::slot::_allowCommitRollback, atomOf(env, allowed));
}

// The reference is an untyped script value, so a missing one can arrive as null or as undefined;
// both count as absent.
bool isNullReference(Atom reference)
{
    return atomIsNull(reference) || reference == kUndefinedAtom;
}

// The connection's own private guard, entered directly (private members
// are never overridden).
void guardConnected(::tolvane::SQLConnectionObject* self, MethodEnv* env)
{
    if (!self->get_connected())
        throwIllegalOperation(env, kNotOpen);
}

void guardNotInTransaction(::tolvane::SQLConnectionObject* self, MethodEnv* env)
{
    // Only the native state is asked here; the permission flag plays no part.
    if (self->get_inTransaction())
        throwIllegalOperation(env, kOpenTransaction);
}

void guardTransactionActive(::tolvane::SQLConnectionObject* self, MethodEnv* env)
{
    // Either the flag or a transaction reported by the native object is enough; the error needs
    // both to be false.
    if (!allowCommitRollback(self, env) && !self->get_inTransaction())
        throwIllegalOperation(env, kNoTransaction);
}

// Open and outside a transaction: what attaching, detaching, compacting,
// clearing statistics, the cache size and a new key need.
void guardOpenOutsideTransaction(::tolvane::SQLConnectionObject* self, MethodEnv* env)
{
    // The connection is tested first, so a closed one reports 3104 whatever the transaction state
    // is.
    guardConnected(self, env);
    guardNotInTransaction(self, env);
}

// Open with a transaction (or the permission of begin or setSavepoint):
// what committing, rolling back and the savepoint commands need.
void guardOpenTransaction(::tolvane::SQLConnectionObject* self, MethodEnv* env)
{
    // Same order as above: a closed connection gives 3104, and only an open one can give 3105.
    guardConnected(self, env);
    guardTransactionActive(self, env);
}

void guardKey(MethodEnv* env, ::tolvane::ByteArrayObject* key, Atom reference)
{
    // No key at all is allowed and skips both checks; a caller that requires a key has to test for
    // null itself.
    if (!key)
        return;
    // Length is tested before the reference. A 15-byte key raises 3140 with any reference, while a
    // 16-byte key with a null reference raises 3141.
    if (key->get_length() != kEncryptionKeyBytes)
        throwArgumentError(env, kInvalidKeySize);
    if (isNullReference(reference))
        throwArgumentError(env, kUnsupportedConfiguration);
}

void guardName(MethodEnv* env, ::tolvane::String* name)
{
    // Null and empty names give the same error, and the null test must come first because length
    // is read from the object.
    if (!name || name->length() == 0)
        throwArgumentError(env, kInvalidName);
}

::tolvane::ArrayObject* savepointStack(::tolvane::SQLConnectionObject* self, MethodEnv* env)
{
    // The stack is made on first use. Until then the slot holds no object, which is why the atom
    // is tested before the cast.
    const Atom stored = slotValue(self, SQLConnection::slot::_savepoints);
    if (isNonNullObject(stored))
        return static_cast<::tolvane::ArrayObject*>(atomToObject(stored));
    auto* arrays = static_cast<::tolvane::ArrayClass*>(env->toplevel()->arrayClass.value());
    ::tolvane::ArrayObject* made = arrays->newArray(0);
    // Storing the new array makes later calls work on the same stack; without this each call would
    // start from an empty one.
    storeSlot(self, SQLConnection::slot::_savepoints, made->toAtom());
    return made;
}

// The name between double quotes, each double quote inside it doubled.
::tolvane::String* quotedIdentifier(MethodEnv* env, ::tolvane::String* name)
{
    AvmCore* core = coreOf(env);
    ::tolvane::String* quote = core->newStringFromUtf8CString("\"");
    const int32_t length = name->length();
    // Most work is avoided when the name holds no double quote: wrapping it is enough.
    if (name->indexOfCharCode('"', 0, length) < 0)
        return ::tolvane::String::concat(::tolvane::String::concat(quote, name), quote);
    // Builds the text unit by unit from the opening quote. The three units a"b become the six
    // units "a""b", so the inner quote reads as part of the name and does not end it.
    std::u16string units(1, u'"');
    // Leaves room for the two outer quotes and six doubled ones; a name with more just makes the
    // buffer grow.
    units.reserve(size_t(length) + 8);
    for (int32_t i = 0; i < length; ++i) {
        const char16_t unit = name->charCodeAt(i);
        units.push_back(unit);
        if (unit == u'"')
            units.push_back(u'"');
    }
    units.push_back(u'"');
    // char16_t and uint16_t have the same size, so the units are passed on as they are. The length
    // counts units, including the added quotes.
    return core->newStringFromUtf16(reinterpret_cast<const uint16_t*>(units.data()), int32_t(units.size()));
}

::tolvane::String* savepointName(::tolvane::SQLConnectionObject* self, ::tolvane::String* name, bool create,
                                 MethodEnv* env)
{
    AvmCore* core = coreOf(env);
    // Only a null name uses the stack. A name given by the caller is neither pushed nor popped, so
    // it does not shift the generated numbers.
    if (!name) {
        ::tolvane::ArrayObject* stack = savepointStack(self, env);
        if (create) {
            // The number is the stack's length before the push: an empty stack gives "$oxu_sp$0"
            // and the next call "$oxu_sp$1". Taking the length after the push would change the
            // numbering.
            const std::string generated = kSavepointPrefix + std::to_string(stack->getLength());
            name = core->newStringFromUtf8CString(generated.c_str());
            const Atom pushed = name->toAtom();
            // The plain name is pushed, without quotes. Quoting happens once at the end for every
            // path, so a popped name is not quoted twice.
            stack->push(&pushed, 1);
        } else if (stack->getLength() > 0) {
            // Popping gives the latest generated name and also removes it, so the next call
            // without a name gets the one before.
            name = stringOf(env, stack->pop());
        } else {
            // With no generated name left the empty string is used, which becomes a pair of quotes
            // in the command.
            name = core->newStringFromUtf8CString("");
        }
    } else if (name->length() == 0) {
        // An empty name from the caller is an error, unlike null, which asks for a generated one.
        throwArgumentError(env, kUnsupportedConfiguration);
    }
    return quotedIdentifier(env, name);
}

::tolvane::String* commandText(MethodEnv* env, const char* verb, ::tolvane::String* name)
{
    AvmCore* core = coreOf(env);
    // Nothing is put between verb and name, so each verb must end in its own space. The verb
    // "savepoint " with the quoted name "a" gives savepoint "a"; as the command.
    return ::tolvane::String::concat(::tolvane::String::concat(core->newStringFromUtf8CString(verb), name),
                                     core->newStringFromUtf8CString(";"));
}

}  // namespace

Atom SQLConnection::iinit(::tolvane::SQLConnectionObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The dispatcher part is built first, with no separate target. The sandbox check that follows
    // may throw, and then the responder reader is not installed.
    EventDispatcher::iinit(self, nullptr, apiDirectEnv(EventDispatcher::kIinit));
    ::tolvane::sql_classes::requireApplicationSandbox(env);
    ::tolvane::sql_classes::installResponderReader();
    return kUndefinedAtom;
}

void SQLConnection::set_cacheSize(::tolvane::SQLConnectionObject* self, uint32_t value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The guards must run before the native call, so a refused change leaves the cache size as it
    // was.
    guardOpenOutsideTransaction(self, env);
    self->internalSetCacheSize(value);
}

::tolvane::String* SQLConnection::get_columnNameStyle(::tolvane::SQLConnectionObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Reading the style of a closed connection is not an error: it answers "default". The setter,
    // in contrast, raises 3104 when closed.
    if (self->get_connected())
        return self->internalGetColumnNameStyle();
    return coreOf(env)->newStringFromUtf8CString("default");
}

void SQLConnection::set_columnNameStyle(::tolvane::SQLConnectionObject* self, ::tolvane::String* value,
                                        MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    guardConnected(self, env);
    self->internalSetColumnNameStyle(value);
}

double SQLConnection::get_lastInsertRowID(::tolvane::SQLConnectionObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // A closed connection answers 0 without asking the native object.
    return self->get_connected() ? self->internalGetLastInsertRowID() : 0;
}

namespace {

// The three event types that depend on the native update notification. The comparison is with the
// exact lower-case text, and a null type matches none of them.
bool isUpdateType(::tolvane::String* type)
{
    return textEquals(type, "update") || textEquals(type, "insert") || textEquals(type, "delete");
}

}  // namespace

void SQLConnection::addEventListener(::tolvane::SQLConnectionObject* self, ::tolvane::String* type,
                                     ::tolvane::FunctionObject* listener, bool useCapture, int32_t priority,
                                     bool useWeakReference, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The qualified name calls the dispatcher's own version directly, so the listener is in place
    // before the notification is considered.
    self->EventDispatcherObject::addEventListener(type, listener, useCapture,
                                                  priority, useWeakReference);
    // Asking after the add means that notification is switched on only if a listener for the type
    // really exists.
    if (isUpdateType(type) && self->hasEventListener(type))
        self->registerUpdateNotification();
}

void SQLConnection::removeEventListener(::tolvane::SQLConnectionObject* self, ::tolvane::String* type,
                                        ::tolvane::FunctionObject* listener, bool useCapture, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Asked before the removal, because once the last listener is gone hasEventListener would
    // answer false and the notification would not be switched off.
    if (isUpdateType(type) && self->hasEventListener(type))
        self->unregisterUpdateNotification();
    self->EventDispatcherObject::removeEventListener(type, listener, useCapture);
}

void SQLConnection::open(::tolvane::SQLConnectionObject* self, Atom reference, ::tolvane::String* openMode,
                         bool autoCompact, int32_t pageSize, ::tolvane::ByteArrayObject* encryptionKey,
                         MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Opening twice is refused before the key is looked at, so an open connection reports 3101
    // even with a bad key.
    if (self->get_connected())
        throwIllegalOperation(env, kAlreadyOpen);
    guardKey(env, encryptionKey, reference);
    ::tolvane::SQLConnectionReferences::internalOpen(self, reference, openMode, autoCompact, pageSize,
                                                     encryptionKey);
}

void SQLConnection::openAsync(::tolvane::SQLConnectionObject* self, Atom reference, ::tolvane::String* openMode,
                              ::tolvane::ResponderObject* responder, bool autoCompact, int32_t pageSize,
                              ::tolvane::ByteArrayObject* encryptionKey, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // These checks throw directly from the call, also in the asynchronous form; the responder is
    // not involved in reporting them.
    if (self->get_connected())
        throwIllegalOperation(env, kAlreadyOpen);
    guardKey(env, encryptionKey, reference);
    ::tolvane::SQLConnectionReferences::internalOpenAsync(self, reference, openMode, responder, autoCompact,
                                                          pageSize, encryptionKey);
}

void SQLConnection::close(::tolvane::SQLConnectionObject* self, ::tolvane::ResponderObject* responder,
                          MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The permission ends before the native close runs, so it is gone even if that call throws.
    // There is no guard for an open connection here.
    setAllowCommitRollback(self, env, false);
    self->internalClose(responder);
}

void SQLConnection::begin(::tolvane::SQLConnectionObject* self, ::tolvane::String* option,
                          ::tolvane::ResponderObject* responder, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    guardConnected(self, env);
    // Inside a running transaction no second begin command is sent. The call only grants the
    // permission and returns, without checking the option or using the responder.
    if (self->get_inTransaction()) {
        setAllowCommitRollback(self, env, true);
        return;
    }
    // The option goes into the command text without quotes, so only these three exact words are
    // let through. Null is allowed and means no option.
    if (option && !textEquals(option, "deferred") && !textEquals(option, "exclusive") &&
        !textEquals(option, "immediate"))
        throwArgumentError(env, kInvalidLockType);
    AvmCore* core = coreOf(env);
    ::tolvane::String* text = core->newStringFromUtf8CString("begin ");
    // With "immediate" the text becomes "begin immediate;", and with null it is "begin ;", where
    // the space before the semicolon remains.
    if (option)
        text = ::tolvane::String::concat(text, option);
    text = ::tolvane::String::concat(text, core->newStringFromUtf8CString(";"));
    self->internalBegin(text, responder);
    // Set only after the native call has returned, so a begin that throws grants no permission.
    setAllowCommitRollback(self, env, true);
}

void SQLConnection::commit(::tolvane::SQLConnectionObject* self, ::tolvane::ResponderObject* responder,
                           MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    guardOpenTransaction(self, env);
    // Cleared after the guard, which needs the flag, and before the native call. A second commit
    // then passes only if the native object itself reports a transaction.
    setAllowCommitRollback(self, env, false);
    self->internalCommit(responder);
}

void SQLConnection::rollback(::tolvane::SQLConnectionObject* self, ::tolvane::ResponderObject* responder,
                             MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    guardOpenTransaction(self, env);
    // The same order as in commit: guard, clear the permission, then run the command.
    setAllowCommitRollback(self, env, false);
    self->internalRollback(responder);
}

void SQLConnection::setSavepoint(::tolvane::SQLConnectionObject* self, ::tolvane::String* name,
                                 ::tolvane::ResponderObject* responder, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // An open connection is enough; no transaction has to be active, since this call grants the
    // permission itself.
    guardConnected(self, env);
    // A generated name is pushed on the stack while the command text is built, before the native
    // runs. Two calls with a null name on an empty stack send names ending in 0 and then 1.
    self->internalSetSavepoint(commandText(env, "savepoint ", savepointName(self, name, true, env)), responder);
    setAllowCommitRollback(self, env, true);
}

void SQLConnection::releaseSavepoint(::tolvane::SQLConnectionObject* self, ::tolvane::String* name,
                                     ::tolvane::ResponderObject* responder, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Must come before the name is resolved: for a null name that step pops the stack, and a
    // refused call should not use up a name.
    guardOpenTransaction(self, env);
    // The permission flag is left as it is, so further savepoint commands, a commit or a rollback
    // can follow.
    self->internalReleaseSavepoint(commandText(env, "release savepoint ", savepointName(self, name, false, env)),
                                   responder);
}

void SQLConnection::rollbackToSavepoint(::tolvane::SQLConnectionObject* self, ::tolvane::String* name,
                                        ::tolvane::ResponderObject* responder, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    guardOpenTransaction(self, env);
    // With a null name this takes the latest generated name off the stack, just as
    // releaseSavepoint does.
    self->internalRollbackSavepoint(commandText(env, "rollback to ", savepointName(self, name, false, env)),
                                    responder);
}

void SQLConnection::attach(::tolvane::SQLConnectionObject* self, ::tolvane::String* name, Atom reference,
                           ::tolvane::ResponderObject* responder, ::tolvane::ByteArrayObject* encryptionKey,
                           MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The name is checked before the connection, so an empty name on a closed connection raises
    // 3102 and not 3104.
    guardName(env, name);
    guardOpenOutsideTransaction(self, env);
    // Checked last, with the database reference: a key without a reference raises 3141.
    guardKey(env, encryptionKey, reference);
    ::tolvane::SQLConnectionReferences::internalAttach(self, name, reference, responder, encryptionKey);
}

void SQLConnection::detach(::tolvane::SQLConnectionObject* self, ::tolvane::String* name,
                           ::tolvane::ResponderObject* responder, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // As in attach, a missing name is reported ahead of any problem with the connection's state.
    guardName(env, name);
    guardOpenOutsideTransaction(self, env);
    self->internalDetach(name, responder);
}

void SQLConnection::analyze(::tolvane::SQLConnectionObject* self, ::tolvane::String* resourceName,
                            ::tolvane::ResponderObject* responder, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Needs only an open connection and may run inside a transaction, unlike deanalyze. The
    // resource name is passed on unchecked, null included.
    guardConnected(self, env);
    self->internalAnalyze(resourceName, responder);
}

void SQLConnection::deanalyze(::tolvane::SQLConnectionObject* self, ::tolvane::ResponderObject* responder,
                              MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    guardOpenOutsideTransaction(self, env);
    self->internalDeanalyze(responder);
}

void SQLConnection::compact(::tolvane::SQLConnectionObject* self, ::tolvane::ResponderObject* responder,
                            MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Compacting is refused during a transaction; the native that does the work is called
    // internalClean.
    guardOpenOutsideTransaction(self, env);
    self->internalClean(responder);
}

void SQLConnection::cancel(::tolvane::SQLConnectionObject* self, ::tolvane::ResponderObject* responder,
                           MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Cancelling has no transaction guard, so it can also be asked for while a transaction is
    // running.
    guardConnected(self, env);
    self->internalCancel(responder);
}

void SQLConnection::loadSchema(::tolvane::SQLConnectionObject* self, ::tolvane::ClassClosure* type,
                               ::tolvane::String* name, ::tolvane::String* database, bool includeColumnSchema,
                               ::tolvane::ResponderObject* responder, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    guardConnected(self, env);
    // Stays null when no type is given, and the native then receives a null type text.
    const char* typeText = nullptr;
    if (type) {
        const struct {
            const char* className;
            const char* text;
        } kinds[] = {{"zinth.data.SQLIndexSchema", "index"},
                     {"zinth.data.SQLTableSchema", "table"},
                     {"zinth.data.SQLTriggerSchema", "trigger"},
                     {"zinth.data.SQLViewSchema", "view"}};
        for (const auto& kind : kinds) {
            // Compares class identity, so a subclass of one of the four schema classes does not
            // match. The view schema class, for example, gives "view".
            if (self->apiClassNamed(kind.className) == type) {
                typeText = kind.text;
                break;
            }
        }
        // Reached with a class that matched none of the entries; a null type skips this whole
        // block and raises nothing.
        if (!typeText)
            throwArgumentError(env, kInvalidSchemaType);
    }
    self->internalLoadSchema(typeText ? coreOf(env)->newStringFromUtf8CString(typeText) : nullptr, name, database,
                             includeColumnSchema, responder);
}

void SQLConnection::reencrypt(::tolvane::SQLConnectionObject* self, ::tolvane::ByteArrayObject* newEncryptionKey,
                              ::tolvane::ResponderObject* responder, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    guardOpenOutsideTransaction(self, env);
    // A new empty Object as the reference: only the key's length can fail.
    guardKey(env, newEncryptionKey, env->toplevel()->objectClass->newScriptObjectInstance()->toAtom());
    // guardKey lets a null key pass, so it is caught here. The error id 2007 then names the
    // argument, while a key of the wrong length has already raised 3140.
    if (!newEncryptionKey)
        throwArgumentError(env, kNullArgument, "newEncryptionKey");
    self->internalRekey(newEncryptionKey, responder);
}

// A method form of the guard, with its own frame and receiver check. The operations above call the
// plain function instead, having done both already.
void SQLConnection::checkConnected(::tolvane::SQLConnectionObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    guardConnected(self, env);
}

void SQLConnection::checkNotInTransaction(::tolvane::SQLConnectionObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Raises 3103 inside a transaction and does not test whether the connection is open; a caller
    // that needs both must check both.
    guardNotInTransaction(self, env);
}

void SQLConnection::checkTransactionActive(::tolvane::SQLConnectionObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Passes on the permission flag alone too, so success does not prove that the native object is
    // in a transaction.
    guardTransactionActive(self, env);
}

void SQLConnection::checkKey(::tolvane::SQLConnectionObject* self, ::tolvane::ByteArrayObject* encryptionKey,
                             Atom reference, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The reference counts only when a key is given: a null key passes with any reference.
    guardKey(env, encryptionKey, reference);
}

::tolvane::String* SQLConnection::getSavepointName(::tolvane::SQLConnectionObject* self, ::tolvane::String* name,
                                                   bool create, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Not a plain read: with a null name, create pushes a new name and its absence pops one. The
    // result is already quoted, so it must not be quoted again.
    return savepointName(self, name, create, env);
}

}  // namespace tolvane::aot::api
