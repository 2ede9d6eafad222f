// What the object model asks of the execution manager: to give a new method
// its entries (with the native information of a native or compiled method),
// and to hear when a method's signature has been resolved. The execution
// manager of the runtime core installs itself here; until it does, methods
// keep no entries and resolution notifies nobody.
#pragma once

#include <cstdint>

namespace tolvane {

class MethodInfo;
class MethodSignature;

struct NativeMethodInfo {
    void (*handler)() = nullptr;
    int32_t adjust = 0;
    void* thunk = nullptr;
};

class MethodExecution {
public:
    virtual void setupMethod(MethodInfo* method, const NativeMethodInfo* native) = 0;
    virtual void notifyMethodResolved(MethodInfo* method, MethodSignature* signature) = 0;

protected:
    ~MethodExecution() = default;
};

// The installed execution manager, or null.
MethodExecution* methodExecution();
void setMethodExecution(MethodExecution* execution);

}  // namespace tolvane
