// The classic repeating and one-shot timers: the handler of class 250
// (method 0 setInterval, 1 clearInterval, 2 setTimeout) and the interval it
// registers. A classic interval calls a function, or a named method of an
// object, with extra arguments fixed at creation; it holds its target
// weakly and ends by itself once the target is gone.
//
// The interval lives in C++ memory (the manager deletes it at its purge); a
// collector root over its own fields keeps the extra-argument array, the
// method name and the target's weak handle alive meanwhile.
#pragma once

#include "player/classic/model/NativeCallInfo.h"
#include "player/classic/model/RCScriptAtom.h"
#include "player/core/tick/IntervalMgr.h"
#include "vm/gc/GCRoot.h"

#include <cstdint>

class ScriptObject;
class ScriptObjectHandle;
class ZinthString;

class IntervalMgr::ClassicInterval final : public IntervalMgr::Interval {
public:
    static constexpr uintptr_t kSetInterval = 0;
    static constexpr uintptr_t kClearInterval = 1;
    static constexpr uintptr_t kSetTimeout = 2;

    // methodName null: the target itself is called. The argCount atoms from
    // args are copied (counted).
    ClassicInterval(ScriptObject* target, const ZinthString* methodName, int32_t period, bool repeat,
                    uint32_t argCount, const ScriptAtom* args, CorePlayer* player, ScriptPlayer* ownerMovie,
                    SecurityContext* context);
    // Releases the arguments and the name.
    ~ClassicInterval() override;

    // Makes and registers one; false with *id 0 when it could not be had
    // or registered.
    static bool create(IntervalMgr* manager, ScriptObject* target, const ZinthString* methodName, int32_t period,
                       bool repeat, uint32_t argCount, const ScriptAtom* args, CorePlayer* player,
                       ScriptPlayer* ownerMovie, SecurityContext* context, double* id);

    void fire() override;
    void checkAlive() override;
    void completeFire() override;

    // The target while it lives.
    ScriptObject* target() const;

    RCScriptAtom m_methodName;
    uint32_t m_argCount = 0;
    RCScriptAtom* m_args = nullptr;
    ScriptObjectHandle* m_target = nullptr;

private:
    // Drops the call's result and redraws when an event asked for it.
    void finishFiring();

    // Owned; deleted by the destructor.
    Krgc::GCRoot* m_fieldsRoot = nullptr;
};

// The class-250 handler.
void classicIntervalNative(NativeCallInfo* call);
