// The core menu: the player's side of a script NativeMenu. A counted,
// finalised object on the player's collector that keeps a counted
// reference back to its script object (the script object keeps one to
// it). The platform makes its menus through the installed factory; a
// platform without menus of its own gets this base, which holds no items
// and has no parent.
#pragma once

#include "vm/gc/RCObject.h"
#include "vm/gc/WriteBarrierRC.h"

#include <cstdint>

class CorePlayer;

namespace tolvane {
class ScriptObject;
}

class Menu : public Krgc::RCObject {
public:
    using Factory = Menu* (*)(CorePlayer* owner);
    static Factory& factory()
    {
        static Factory installed = nullptr;
        return installed;
    }

    explicit Menu(CorePlayer* owner) : m_owner(owner) {}
    ~Menu() override;

    virtual Menu* getParentMenu() const { return nullptr; }
    virtual int32_t getItemCount() const { return 0; }
    tolvane::ScriptObject* getScriptObject() const { return m_scriptObject.value(); }
    void setScriptObject(tolvane::ScriptObject* object);
    CorePlayer* owner() const { return m_owner; }

private:
    Krgc::WriteBarrierRC<tolvane::ScriptObject*> m_scriptObject;
    CorePlayer* m_owner;
};

// A new core menu of the platform player, with no items and no script
// object: the installed factory's, else a base Menu on the player's
// collector.
Menu* createCoreMenu(CorePlayer* platformPlayer);
