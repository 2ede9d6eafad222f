// The platform shell of the application object: the three services of the
// operating system's application that the NativeApplication natives ask for.
// This device has no application menu and no key equivalents: the menu is
// none, a menu handed to it is ignored, and no key event is a key
// equivalent. The application object makes its shell once, on first need.
#pragma once

#include "vm/gc/GCFinalizedObject.h"

class CorePlayer;

namespace tolvane {

class ScriptObject;

class PlatformShell : public Krgc::GCFinalizedObject {
public:
    explicit PlatformShell(CorePlayer* player) : m_player(player) {}
    ~PlatformShell() noexcept(false) override = default;

    // The application menu's script object; null: none.
    virtual ScriptObject* applicationMenu() { return nullptr; }
    // The application menu given by content (null: none).
    virtual void setApplicationMenu(ScriptObject* menu) { (void)menu; }
    // Whether the key event is a key equivalent of the application, which
    // the shell then performed.
    virtual bool performKeyEquivalent(ScriptObject* keyEvent) { (void)keyEvent; return false; }

    CorePlayer* player() const { return m_player; }

private:
    CorePlayer* m_player;
};

}  // namespace tolvane
