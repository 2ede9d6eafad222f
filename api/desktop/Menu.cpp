#include "api/desktop/Menu.h"

#include "player/core/CorePlayer.h"
#include "vm/gc/GC.h"
#include "vm/objects/ScriptObject.h"

Menu::~Menu()
{
    // The counted field releases its reference as it is destroyed.
    m_owner = nullptr;
}

void Menu::setScriptObject(tolvane::ScriptObject* object)
{
    m_scriptObject = object;
}

Menu* createCoreMenu(CorePlayer* platformPlayer)
{
    if (Menu::Factory factory = Menu::factory())
        return factory(platformPlayer);
    return new (platformPlayer->playerGC(), Krgc::GC::kZero | Krgc::GC::kContainsPointers | Krgc::GC::kFinalize |
                                                    Krgc::GC::kRCObject) Menu(platformPlayer);
}
