// The one path by which ABC loading and the constant pools raise
// VerifyError (and ReferenceError), and the tables raise Error: an error id
// and up to three message arguments, raised through the given toplevel with
// the core's raise path (the error class constructed with the formatted
// message and the id, unwinding to the innermost exception frame).
//
// A toplevel raises through its builtin error classes. Stand-in toplevels
// of tests that run without the builtin classes install resolvers instead,
// which answer for their own toplevel only. Without a toplevel the error is
// fatal: the console gets the class name, ": " and the message, and the
// process aborts. The builtin blocks are loaded without a toplevel and are
// part of the executable, so for them a fatal error is the specified
// outcome.
#pragma once

#include <cstdint>

namespace tolvane {

class AvmCore;
class ScriptObjectBase;
class String;
class Toplevel;

// Error ids of loading, of the constant pools and of the tables.
enum VerifyErrorId : int32_t {
    kOutOfMemoryError = 1000,
    kAmbiguousBindingError = 1008,
    kClassNotFoundError = 1014,
    kIllegalVoidError = 1022,
    kMethodInfoExceedsCountError = 1027,
    kCpoolIndexRangeError = 1032,
    kCpoolEntryWrongTypeError = 1033,
    kInvalidMagicError = 1042,
    kInvalidCodeLengthError = 1043,
    kUnsupportedTraitsKindError = 1045,
    kMethodInfoOrderError = 1046,
    kIllegalOverrideError = 1053,
    kIllegalInterfaceSlotError = 1057,
    kClassInfoOrderError = 1059,
    kClassInfoExceedsCountError = 1060,
    kIllegalNativeBodyError = 1067,
    kAlreadyBoundError = 1071,
    kIllegalNativeMethodError = 1079,
    kIllegalNamespaceError = 1080,
    kIllegalDefaultValueError = 1102,
    kCannotExtendFinalError = 1103,
    kCorruptABCError = 1107,
    kCannotExtendError = 1110,
    kCannotImplementError = 1111,
    kDuplicateMethodBodyError = 1121,
    kIllegalInterfaceMethodBodyError = 1122,
};

// An error class of a toplevel, or null.
using ErrorClassResolver = ScriptObjectBase* (*)(AvmCore* core, Toplevel* toplevel);

// The VerifyError class.
void setVerifyErrorClassResolver(ErrorClassResolver resolver);

// The ReferenceError class (an ambiguous type name raises ReferenceError 1008
// rather than VerifyError).
void setReferenceErrorClassResolver(ErrorClassResolver resolver);
[[noreturn]] void raiseReferenceError(AvmCore* core, Toplevel* toplevel, int32_t id, String* arg1 = nullptr);

// The Error class (a table that cannot grow raises Error 1000 through the
// toplevel its owner passes).
void setErrorClassResolver(ErrorClassResolver resolver);
[[noreturn]] void raiseError(AvmCore* core, Toplevel* toplevel, int32_t id, String* arg1 = nullptr);

[[noreturn]] void raiseVerifyError(AvmCore* core, Toplevel* toplevel, int32_t id, String* arg1 = nullptr,
                                   String* arg2 = nullptr, String* arg3 = nullptr);

// The decimal text of a message argument.
String* errorArgument(AvmCore* core, uint32_t value);
String* errorArgument(AvmCore* core, int32_t value);

}  // namespace tolvane
