// The native side of the package-internal QXCommand class: its static
// _qxcommand checks the caller and queues the host command as a player
// request whose URL is "QXCommand:" and the command; constructing the class
// is refused.
#pragma once

#include "vm/objects/ClassClosure.h"

#include <cstdint>

namespace tolvane {

class String;

class QXCommandClass final : public ClassClosure {
public:
    static constexpr int32_t kNoActiveSecurityContext = 2000;
    static constexpr int32_t kHostCommandRefused = 2149;
    static constexpr const char* kUrlPrefix = "QXCommand:";

    explicit QXCommandClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }

    // ArgumentError 2012 with the qualified class name.
    Atom construct(int32_t argc, Atom* argv) override;

    // ---- Natives
    // TypeError 2007 for a null command; SecurityError 2000 without running
    // code; the commands "allowscale", "exec", "quit", "fullscreen" and
    // "trapAllKeys" (exact case) pass unchecked, any other must pass the
    // player's scripting permission (SecurityError 2149 otherwise). Null
    // arguments give a request without a target.
    void _qxcommand(String* command, String* args);

    // Whether a command is sent without a permission check.
    static bool isFreeCommand(const char* command);
};

}  // namespace tolvane
