// The compiled half of SQLStatement: the text with its carriage returns
// made line feeds, the parameters object content fills in place, the flag
// that makes the next execution prepare the text again, and the checks of
// the statement's state before the natives execute, page or cancel it.
#include "library/api/events/EventPattern.h"

#include "api/net/ResponderObject.h"
#include "library/api/data/SQLClassSupport.h"
#include "storage/sql/SQLStatementObject.h"

namespace tolvane::aot::api {

namespace {

using ::tolvane::sql_classes::throwIllegalOperation;

// Guards a statement and prepares its text before handing it to the native execute, next and
// cancel calls. The state kept here is three slots: the text, the parameters object and the
// _finalize flag. set_text sets the flag from the statement's prepared state; execute reads it,
// completes the text when it is up, passes it to the native side and then lowers it. The check
// methods run the same guards and completion that execute uses, while next and cancel go by the
// executing state alone.
constexpr int32_t kStatementConnectionClosed = 3104;
constexpr int32_t kTextWhileExecuting = 3106;
constexpr int32_t kNextWithoutExecution = 3107;
constexpr int32_t kNoText = 3108;
constexpr int32_t kNoConnection = 3109;
constexpr int32_t kExecuting = 3110;

::tolvane::String* storedText(::tolvane::SQLStatementObject* self)
{
    return stringSlot(self, SQLStatement::slot::_sql);
}

// The first failed test decides the error: with neither text nor connection, kNoText is reported.
// The connection has to be tested for null before get_connected is called through it, and this
// counts on throwIllegalOperation not returning.
void guardAllowed(::tolvane::SQLStatementObject* self, MethodEnv* env)
{
    ::tolvane::String* sql = storedText(self);
    if (!sql || sql->length() == 0)
        throwIllegalOperation(env, kNoText);
    ::tolvane::SQLConnectionObject* connection = self->get_sqlConnection();
    if (!connection)
        throwIllegalOperation(env, kNoConnection);
    if (!connection->get_connected())
        throwIllegalOperation(env, kStatementConnectionClosed);
}

// The executing test comes first, so a running statement reports kExecuting whatever the state of
// its text or connection.
void guardReady(::tolvane::SQLStatementObject* self, MethodEnv* env)
{
    if (self->isExecuting())
        throwIllegalOperation(env, kExecuting);
    guardAllowed(self, env);
}

// A final semicolon when the engine does not judge the text complete.
void completeText(::tolvane::SQLStatementObject* self, MethodEnv* env)
{
    ::tolvane::String* sql = storedText(self);
    // Text the engine accepts stays untouched, so a repeated call adds no second semicolon to it.
    if (self->isSQLComplete(sql))
        return;
    // The result replaces the stored text, so get_text shows the added semicolon too. If the
    // engine finds "SELECT 1" incomplete, the slot then holds "SELECT 1;".
    storeSlot(self, SQLStatement::slot::_sql,
              ::tolvane::String::concat(sql, coreOf(env)->newStringFromUtf8CString(";"))->toAtom());
}

Atom newParameters(MethodEnv* env)
{
    return env->toplevel()->objectClass->newScriptObjectInstance()->toAtom();
}

}  // namespace

Atom SQLStatement::cinit(::tolvane::SQLStatementClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return kUndefinedAtom;
}

Atom SQLStatement::iinit(::tolvane::SQLStatementObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The slots are filled before the EventDispatcher constructor runs, so code reached from there
    // finds them already set.
    storeSlot(self, SQLStatement::slot::_sql, coreOf(env)->newStringFromUtf8CString("")->toAtom());
    storeSlot(self, SQLStatement::slot::_params, newParameters(env));
    storeSlot(self, SQLStatement::slot::_finalize, kFalseAtom);
    EventDispatcher::iinit(self, nullptr, apiDirectEnv(EventDispatcher::kIinit));
    ::tolvane::sql_classes::requireApplicationSandbox(env);
    ::tolvane::sql_classes::installResponderReader();
    return kUndefinedAtom;
}

bool SQLStatement::get_executing(::tolvane::SQLStatementObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return self->isExecuting();
}

Atom SQLStatement::get_parameters(::tolvane::SQLStatementObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return slotValue(self, SQLStatement::slot::_params);
}

::tolvane::String* SQLStatement::get_text(::tolvane::SQLStatementObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return storedText(self);
}

// The new value is compared as given with the stored, converted text. After "a\rb" is stored as
// "a\nb", assigning "a\rb" again therefore counts as a change. Equal text returns before the
// executing test, so it is accepted even while the statement runs.
void SQLStatement::set_text(::tolvane::SQLStatementObject* self, ::tolvane::String* value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::String* sql = storedText(self);
    // Loose equality of two strings (or of null with null).
    if (value == sql || (value && sql && ::tolvane::String::equals(value, sql)))
        return;
    if (self->isExecuting())
        throwIllegalOperation(env, kTextWhileExecuting);
    // The flag goes up only if the statement is already prepared, which tells the next execute
    // that the earlier preparation no longer matches the text.
    storeSlot(self, SQLStatement::slot::_finalize, atomOf(env, self->get_prepared()));
    if (!value)
        env->toplevel()->throwTypeError(1009);
    storeSlot(self, SQLStatement::slot::_sql, ::tolvane::sql_classes::carriageReturnsAsLineFeeds(env, value)->toAtom());
}

void SQLStatement::cancel(::tolvane::SQLStatementObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // With nothing running this returns quietly, whereas next throws in the same state.
    if (self->isExecuting())
        self->internalCancel();
}

void SQLStatement::clearParameters(::tolvane::SQLStatementObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // A new object takes the slot and the old one is not emptied, so a reference obtained earlier
    // from get_parameters no longer belongs to this statement.
    storeSlot(self, SQLStatement::slot::_params, newParameters(env));
}

void SQLStatement::execute(::tolvane::SQLStatementObject* self, int32_t prefetch,
                           ::tolvane::ResponderObject* responder, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    guardReady(self, env);
    // While the flag is down, the text goes to the native side as stored, without the completeness
    // check.
    const bool finalize = booleanSlot(env, self, SQLStatement::slot::_finalize);
    if (finalize)
        completeText(self, env);
    // The slot is read again here because completeText may just have replaced the text.
    self->internalExecute(storedText(self), slotValue(self, SQLStatement::slot::_params), finalize, prefetch, responder);
    // This runs only once internalExecute has returned. If that call throws, the flag keeps its
    // value for the next attempt.
    storeSlot(self, SQLStatement::slot::_finalize, kFalseAtom);
}

void SQLStatement::next(::tolvane::SQLStatementObject* self, int32_t prefetch, ::tolvane::ResponderObject* responder,
                        MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // This needs the very state that guardReady refuses: execute wants an idle statement, next a
    // running one.
    if (!self->isExecuting())
        throwIllegalOperation(env, kNextWithoutExecution, "SQLStatement.next");
    self->internalNext(prefetch, responder);
}

// Unlike checkReady, this passes while the statement is executing.
void SQLStatement::checkAllowed(::tolvane::SQLStatementObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    guardAllowed(self, env);
}

// This completes the text whatever the flag says, while execute does so only when the flag is up.
void SQLStatement::checkComplete(::tolvane::SQLStatementObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    completeText(self, env);
}

void SQLStatement::checkReady(::tolvane::SQLStatementObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    guardReady(self, env);
}

}  // namespace tolvane::aot::api
