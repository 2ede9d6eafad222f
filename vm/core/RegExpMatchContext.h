// The context of a regular-expression match running on this thread, which
// the engine's stack check reads: the core and the toplevel the match runs
// for. The RegExp class sets it around each match.
#pragma once

namespace tolvane {

class AvmCore;
class Toplevel;

struct RegExpMatchContext {
    AvmCore* core = nullptr;
    Toplevel* toplevel = nullptr;

    // The calling thread's context, or null outside a match.
    static const RegExpMatchContext* current();
    static void setCurrent(const RegExpMatchContext* context);
};

// Sets the thread's context for the life of a match and restores the one
// before it.
class RegExpMatchScope {
public:
    explicit RegExpMatchScope(const RegExpMatchContext& context) : m_previous(RegExpMatchContext::current())
    {
        RegExpMatchContext::setCurrent(&context);
    }
    ~RegExpMatchScope() { RegExpMatchContext::setCurrent(m_previous); }
    RegExpMatchScope(const RegExpMatchScope&) = delete;
    RegExpMatchScope& operator=(const RegExpMatchScope&) = delete;

private:
    const RegExpMatchContext* m_previous;
};

}  // namespace tolvane
