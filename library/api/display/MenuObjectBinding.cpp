// The junction of a script menu and its core menu.
#include "library/api/display/MenuClasses.h"

#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"

namespace tolvane {

Menu* MenuObject::ensureCoreMenu()
{
    if (Menu* held = coreMenu.value())
        return held;
    // The core player of the object's core names the platform player.
    CorePlayer* corePlayer = PlayerAvmCore::of(core())->corePlayer();
    CorePlayer* player = corePlayer ? corePlayer->getPlatformPlayer() : nullptr;
    Menu* made = createCoreMenu(player);
    coreMenu = made;
    made->setScriptObject(this);
    return made;
}

void MenuObject::bindCoreMenu(Menu* menu)
{
    coreMenu = menu;
    if (menu)
        menu->setScriptObject(this);
}

int32_t MenuObject::coreItemCount()
{
    return ensureCoreMenu()->getItemCount();
}

MenuObject* MenuObject::parentMenuObject()
{
    Menu* parent = ensureCoreMenu()->getParentMenu();
    if (!parent)
        return nullptr;
    return dynamic_cast<MenuObject*>(parent->getScriptObject());
}

}  // namespace tolvane
