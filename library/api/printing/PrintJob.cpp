// The compiled members of PrintJob. Printing is not available here: the class
// says so, answers the page and paper queries with zero, null or false, keeps
// orientation, printer and jobName in a private table so that they read back
// what was assigned, and refuses the members that would print with the
// errors of a failed print job (raised before anything else, the arguments
// unread).
#include "library/api/events/EventPattern.h"

#include "vm/core/Toplevel.h"
#include "vm/values/errors/ErrorClass.h"

namespace tolvane::aot::api {

namespace {

// Ids handed to throwError, which also takes the error class. 2037 goes with IllegalOperationError
// in showPageSetupDialog, and the other three go through refusePrinting with the class that
// ioErrorClass gives.
constexpr int32_t kPrintSequenceError = 2037;
constexpr int32_t kPrintStartError = 2055;
constexpr int32_t kPrintSendError = 2056;
constexpr int32_t kPrintAddPageError = 2057;

// Marked noreturn so that bool members such as start can end on this call without a return
// statement. It rests on throwError leaving by an exception.
[[noreturn]] void refusePrinting(MethodEnv* env, int32_t id)
{
    ErrorClass::throwError(env->toplevel()->ioErrorClass(), id);
}

// A kept text property: null and undefined read as null, anything else as
// its string form.
::tolvane::String* stubText(::tolvane::PrintJobObject* self, const char* name, MethodEnv* env)
{
    // The call is bound directly to PrintJob's own getStubProperty, so an override in a subclass
    // is not consulted. It is given that method's env, not the env of the getter that called here.
    const Atom value = PrintJob::getStubProperty(self, nameOf(env, name), apiDirectEnv(PrintJob::method::getStubProperty));
    // Tested before the conversion, so that a missing value comes back as a null pointer and not
    // as some text.
    if (atomIsNullOrUndefined(value))
        return nullptr;
    // The table can hold more than strings, since setStubProperty takes any Atom: a number 5
    // stored there under "printer" reads back through the printer getter as "5".
    return stringOf(env, value);
}

// The write half of stubText. Both must be given the same name, which the property macro below
// ensures by making the key from the property's own name.
void keepStubText(::tolvane::PrintJobObject* self, const char* name, ::tolvane::String* value, MethodEnv* env)
{
    PrintJob::setStubProperty(self, nameOf(env, name), referenceAtom(value),
                              apiDirectEnv(PrintJob::method::setStubProperty));
}

}  // namespace

// The order matters: the base constructor runs first, then the table is made, and only then can
// the names be put in it, because setStubProperty reads the table from its slot.
Atom PrintJob::iinit(::tolvane::PrintJobObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    EventDispatcher::iinit(self, nullptr, apiDirectEnv(EventDispatcher::kIinit));
    initStubProperties(self, apiDirectEnv(method::initStubProperties));
    // These keys must match the names given to ZINTH_PRINT_JOB_TEXT. Each starts as null, so
    // jobName reads null until it is assigned.
    for (const char* name : {"orientation", "printer", "jobName"})
        setStubProperty(self, nameOf(env, name), kNullObjectAtom, apiDirectEnv(method::setStubProperty));
    return kUndefinedAtom;
}

// Gives each instance its own new plain object as the table. Calling it again replaces that
// object, and the values kept so far are no longer reachable through the properties.
void PrintJob::initStubProperties(::tolvane::PrintJobObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeSlot(self, slot::stubProperties, env->toplevel()->objectClass->newScriptObjectInstance()->toAtom());
}

// Stores the Atom without converting or checking it, and takes any name, not just the three preset
// by the constructor. It needs the table from initStubProperties.
Atom PrintJob::setStubProperty(::tolvane::PrintJobObject* self, ::tolvane::String* name, Atom value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    setProperty(env, slotValue(self, slot::stubProperties), name, value);
    return kUndefinedAtom;
}

// Hands back the raw Atom; turning it into a string or null is left to stubText.
Atom PrintJob::getStubProperty(::tolvane::PrintJobObject* self, ::tolvane::String* name, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return getProperty(env, slotValue(self, slot::stubProperties), name);
}

// ---- Class members: printing is unsupported and nothing is ever active.
bool PrintJob::get_isSupported(::tolvane::PrintJobClass* self, MethodEnv* env)
{
    // Even a member with a constant answer opens its frame and checks the receiver first, the same
    // opening as the members that do work.
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return false;
}

// Agrees with showPageSetupDialog, which always throws; the two must change together.
bool PrintJob::get_supportsPageSetupDialog(::tolvane::PrintJobClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return false;
}

// Stays false because start and start2 never complete, so no job can become active.
bool PrintJob::get_active(::tolvane::PrintJobClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return false;
}

::tolvane::ScriptObject* PrintJob::get_printers(::tolvane::PrintJobClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Null, not an empty list, so a caller has to test the result before reading a length from it.
    return nullptr;
}

// ---- The page and paper queries: all zero, null or false.
#define ZINTH_PRINT_JOB_FIXED(Type, name, value)                                     \
    Type PrintJob::get_##name(::tolvane::PrintJobObject* self, MethodEnv* env)      \
    {                                                                               \
        CompiledFrame frame(env);                                                   \
        requireReceiver(self, env);                                                 \
        return value;                                                               \
    }
// Each use below expands to one getter that ignores the instance's state. The two area queries
// give null, not an empty rectangle, so their callers need a null test too.
ZINTH_PRINT_JOB_FIXED(int32_t, paperHeight, 0)
ZINTH_PRINT_JOB_FIXED(int32_t, paperWidth, 0)
ZINTH_PRINT_JOB_FIXED(int32_t, pageHeight, 0)
ZINTH_PRINT_JOB_FIXED(int32_t, pageWidth, 0)
ZINTH_PRINT_JOB_FIXED(::tolvane::RectangleObject*, paperArea, nullptr)
ZINTH_PRINT_JOB_FIXED(::tolvane::RectangleObject*, printableArea, nullptr)
ZINTH_PRINT_JOB_FIXED(double, maxPixelsPerInch, 0)
ZINTH_PRINT_JOB_FIXED(bool, isColor, false)
ZINTH_PRINT_JOB_FIXED(int32_t, firstPage, 0)
ZINTH_PRINT_JOB_FIXED(int32_t, lastPage, 0)
ZINTH_PRINT_JOB_FIXED(int32_t, copies, 0)
#undef ZINTH_PRINT_JOB_FIXED

// ---- The kept text properties: any value, null included, is stored as given.
#define ZINTH_PRINT_JOB_TEXT(name)                                                                  \
    ::tolvane::String* PrintJob::get_##name(::tolvane::PrintJobObject* self, MethodEnv* env)       \
    {                                                                                              \
        CompiledFrame frame(env);                                                                  \
        requireReceiver(self, env);                                                                \
        return stubText(self, #name, env);                                                         \
    }                                                                                              \
    void PrintJob::set_##name(::tolvane::PrintJobObject* self, ::tolvane::String* value, MethodEnv* env) \
    {                                                                                              \
        CompiledFrame frame(env);                                                                  \
        requireReceiver(self, env);                                                                \
        keepStubText(self, #name, value, env);                                                     \
    }
ZINTH_PRINT_JOB_TEXT(orientation)
ZINTH_PRINT_JOB_TEXT(printer)
ZINTH_PRINT_JOB_TEXT(jobName)
#undef ZINTH_PRINT_JOB_TEXT

// The copy count is dropped.
void PrintJob::set_copies(::tolvane::PrintJobObject* self, int32_t /*value*/, MethodEnv* env)
{
    // The getter is fixed at 0, so after copies = 3 it still reads 0.
    CompiledFrame frame(env);
    requireReceiver(self, env);
}

// Accepts any paper size, null included, without an error, and paperWidth and paperHeight stay 0.
void PrintJob::selectPaperSize(::tolvane::PrintJobObject* self, ::tolvane::String* /*paperSize*/, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
}

// Does nothing and raises no printing error, so content that calls it after a failed start gets no
// second one.
void PrintJob::terminate(::tolvane::PrintJobObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
}

// ---- The refused members.
bool PrintJob::showPageSetupDialog(::tolvane::PrintJobObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    PlayerToplevel* top = PlayerToplevel::of(env->toplevel());
    // Unlike the other refusals this raises IllegalOperationError, whose class is looked up by its
    // index through the PlayerToplevel. No return follows, as throwError does not come back.
    ErrorClass::throwError(top->resolveClassById(int32_t(IllegalOperationError::kClassIndex)), kPrintSequenceError);
}

// Never gives false for a refusal: the caller sees error 2055 as an exception and has to catch it.
bool PrintJob::start(::tolvane::PrintJobObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    refusePrinting(env, kPrintStartError);
}

// Refuses exactly as start does, with the same id, whatever the options and the dialog flag say.
bool PrintJob::start2(::tolvane::PrintJobObject* self, ::tolvane::ScriptObject* /*uiOptions*/, bool /*showPrintDialog*/,
                      MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    refusePrinting(env, kPrintStartError);
}

// Keeps no record of whether start was tried or pages were added; the answer is 2056 in every
// case.
void PrintJob::send(::tolvane::PrintJobObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    refusePrinting(env, kPrintSendError);
}

void PrintJob::addPage(::tolvane::PrintJobObject* self, ::tolvane::SpriteObject* /*sprite*/,
                       ::tolvane::RectangleObject* /*printArea*/, ::tolvane::ScriptObject* /*options*/,
                       int32_t /*frameNum*/, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The sprite is not looked at, so a null one also ends in 2057 and not in an argument error.
    refusePrinting(env, kPrintAddPageError);
}

}  // namespace tolvane::aot::api
