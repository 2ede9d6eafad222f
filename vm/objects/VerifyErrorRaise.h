// The one path by which ABC loading and the constant pools raise
// VerifyError: an error id and up to three message arguments, raised through
// the load's toplevel.
//
// Until the toplevel's throw operations exist the error goes to a hook the
// embedder (or a test) installs; without a hook the error is fatal: the core
// console gets "VerifyError: Error #" and the id, and the process aborts. The
// builtin blocks are loaded without a toplevel and are part of the
// executable, so for them a fatal error is the specified outcome.
#pragma once

#include <cstdint>

namespace tolvane {

class AvmCore;
class String;
class Toplevel;

// Error ids of loading and of the constant pools.
enum VerifyErrorId : int32_t {
    kMethodInfoExceedsCountError = 1027,
    kCpoolIndexRangeError = 1032,
    kCpoolEntryWrongTypeError = 1033,
    kInvalidMagicError = 1042,
    kMethodInfoOrderError = 1046,
    kIllegalNativeMethodError = 1079,
    kIllegalNamespaceError = 1080,
    kIllegalDefaultValueError = 1102,
    kCorruptABCError = 1107,
};

// The hook receives the arguments in order; unused ones are null. It must not
// return (it raises).
using VerifyErrorHook = void (*)(AvmCore* core, Toplevel* toplevel, int32_t id, String* const args[3]);

void setVerifyErrorHook(VerifyErrorHook hook);
VerifyErrorHook verifyErrorHook();

[[noreturn]] void raiseVerifyError(AvmCore* core, Toplevel* toplevel, int32_t id, String* arg1 = nullptr,
                                   String* arg2 = nullptr, String* arg3 = nullptr);

// The decimal text of a message argument.
String* errorArgument(AvmCore* core, uint32_t value);
String* errorArgument(AvmCore* core, int32_t value);

}  // namespace tolvane
