#include "player/foundation/platform/WindowInitOptions.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/gc/GC.h"
#include "vm/values/errors/ErrorClass.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace {

// ArgumentError with the id through the running toplevel's error class;
// unwinds to the innermost exception frame. No code runs only when a caller
// of the core's own sets a name outside any script, which is a fault of
// that caller: the process ends with the error's text.
[[noreturn]] void raiseArgumentError(tolvane::AvmCore* core, int32_t errorId)
{
    // The natives that set the options run under the frame of the content
    // that called them.
    if (tolvane::Toplevel* toplevel = core->runningToplevel())
        tolvane::ErrorClass::throwError(toplevel->argumentErrorClass(), errorId);
    std::fprintf(stderr, "ArgumentError: Error #%d (no script is running)\n", errorId);
    std::abort();
}

constexpr const char* kTypeNames[] = {"normal", "lightweight", "utility", "modal"};
constexpr const char* kChromeNames[] = {"standard", "alternate", "utility", "none"};

// The index of the interned name among the names, or -1.
template <size_t N>
int indexOfName(tolvane::AvmCore* core, tolvane::String* name, const char* const (&names)[N])
{
    tolvane::String* interned = name ? core->internString(name) : nullptr;
    for (size_t i = 0; i < N; ++i) {
        if (interned && interned == core->internConstantCString(names[i]))
            return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

WindowInitOptions::~WindowInitOptions()
{
    m_type = 0;
    m_systemChrome = 0;
    m_transparent = m_minimizable = m_maximizable = m_resizable = false;
}

tolvane::AvmCore* WindowInitOptions::core() const
{
    return tolvane::AvmCore::of(Krgc::GC::GetGC(this));
}

void WindowInitOptions::setType(tolvane::String* name)
{
    const int type = indexOfName(core(), name, kTypeNames);
    if (type < 0)
        raiseArgumentError(core(), kWindowInvalidParamError);
    m_type = type;
}

tolvane::String* WindowInitOptions::getType() const
{
    if (m_type < kTypeNormal || m_type > kTypeModal)
        return nullptr;
    // A modal window is a lightweight one on this platform.
    const int shown = m_type == kTypeModal ? kTypeLightweight : m_type;
    return core()->internConstantCString(kTypeNames[shown]);
}

void WindowInitOptions::setSystemChrome(tolvane::String* name)
{
    const int chrome = indexOfName(core(), name, kChromeNames);
    if (chrome < 0)
        raiseArgumentError(core(), kWindowInvalidParamError);
    m_systemChrome = chrome;
}

tolvane::String* WindowInitOptions::getSystemChrome() const
{
    const int shown = m_systemChrome >= kChromeAlternate && m_systemChrome <= kChromeNone ? m_systemChrome
                                                                                          : kChromeStandard;
    return core()->internConstantCString(kChromeNames[shown]);
}
