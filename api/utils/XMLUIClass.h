// The native side of XMLUI, the script interface of an authoring tool's
// dialog host. There is no such host here: every static native refuses with
// IllegalOperationError 2013, and the class cannot be instantiated.
#pragma once

#include "vm/objects/ClassClosure.h"

#include <cstdint>

namespace tolvane {

class String;

class XMLUIClass final : public ClassClosure {
public:
    static constexpr int32_t kIllegalOperationErrorClassId = 0;
    static constexpr int32_t kAuthoringOnly = 2013;

    explicit XMLUIClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }

    // ArgumentError 2012 naming the class ("XMLUI").
    Atom construct(int32_t argc, Atom* argv) override;

    // ---- Natives: the arguments are not looked at.
    [[noreturn]] String* getProperty(String*) { refuse(); }
    [[noreturn]] void setProperty(String*, String*) { refuse(); }
    [[noreturn]] void accept() { refuse(); }
    [[noreturn]] void cancel() { refuse(); }

private:
    [[noreturn]] void refuse();
};

}  // namespace tolvane
