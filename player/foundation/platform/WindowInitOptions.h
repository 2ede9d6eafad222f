// The initial options of a native window, which the NativeWindowInitOptions
// natives read and write: type, system chrome, transparency and the three
// abilities. A reference-counted heap object.
#pragma once

#include "vm/gc/RCObject.h"

#include <cstdint>

namespace tolvane {
class AvmCore;
class String;
}  // namespace tolvane

// The error of an unknown type or chrome name.
constexpr int32_t kWindowInvalidParamError = 2004;

class WindowInitOptions : public Krgc::RCObject {
public:
    enum Type : int { kTypeNormal = 0, kTypeLightweight = 1, kTypeUtility = 2, kTypeModal = 3 };
    enum SystemChrome : int { kChromeStandard = 0, kChromeAlternate = 1, kChromeUtility = 2, kChromeNone = 3 };

    WindowInitOptions() = default;
    ~WindowInitOptions() override;

    // "normal", "lightweight", "utility" or "modal", matched exactly against
    // the names the core interned; any other name raises ArgumentError 2004
    // through the toplevel of the running code.
    void setType(tolvane::String* name);
    // The name of the type ("modal" reads back as "lightweight"); null for a
    // value outside 0 to 3.
    tolvane::String* getType() const;
    // "standard", "alternate", "utility" or "none"; any other name raises
    // ArgumentError 2004.
    void setSystemChrome(tolvane::String* name);
    // The name of the chrome; values outside 1 to 3 read as "standard".
    tolvane::String* getSystemChrome() const;

    int m_type = kTypeNormal;
    int m_systemChrome = kChromeStandard;
    bool m_transparent = false;
    bool m_minimizable = true;
    bool m_maximizable = true;
    bool m_resizable = true;

private:
    tolvane::AvmCore* core() const;
};
