// What the runtime core asks of a method: how it prints, its name, whether
// it was compiled ahead of time or is native, and its exception handlers.
// The object model's MethodInfo derives from this class; until it exists,
// tests supply their own methods.
#pragma once

namespace tolvane {

class PrintWriter;
class String;
struct ExceptionHandlerTable;

class MethodInfoBase {
public:
    // The method's display name, as stack traces and handler traces show it.
    virtual PrintWriter& print(PrintWriter& out) const = 0;
    // The method's own name, or null when it has none.
    virtual String* methodName() const = 0;
    // Compiled ahead of time: it handles its own catch blocks.
    virtual bool isCompiledAhead() const = 0;
    // A native method: it has no handler table.
    virtual bool isNative() const = 0;
    // The handler table of a script method, or null.
    virtual const ExceptionHandlerTable* exceptionHandlers() const = 0;

protected:
    ~MethodInfoBase() = default;
};

}  // namespace tolvane
