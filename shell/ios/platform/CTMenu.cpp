/*
 * Allocates menus and menu items on the player's garbage-collected heap. Each static create hands
 * over to the owner's own factory method when the owner is a CTPlayer, and otherwise allocates the
 * same class itself.
 */
#include "shell/ios/platform/CTMenu.h"

#include "player/core/CorePlayer.h"
#include "shell/ios/CTPlayer.h"
#include "vm/gc/GC.h"

namespace {

constexpr int kModelFlags =
        Krgc::GC::kZero | Krgc::GC::kContainsPointers | Krgc::GC::kFinalize | Krgc::GC::kRCObject;

}  // namespace

// The factories the shell installs: the device's player makes them; any
// other platform player gets the same objects.
Menu* CTMenu::create(CorePlayer* owner)
{
    // The owner must not be null: the cast would just give null, and the allocation below goes
    // through the owner.
    if (auto* device = dynamic_cast<CTPlayer*>(owner))
        return device->createMenu();
    return new (owner->playerGC(), kModelFlags) CTMenu(owner);
}

MenuItem* CTMenuItem::create(CorePlayer* owner, MenuItemEventManager* manager, bool isSeparator)
{
    if (auto* device = dynamic_cast<CTPlayer*>(owner))
        return device->createMenuItem(manager, isSeparator);
    return new (owner->playerGC(), kModelFlags) CTMenuItem(owner, manager, isSeparator);
}

Menu* CTPlayer::createMenu()
{
    return new (playerGC(), kModelFlags) CTMenu(this);
}

MenuItem* CTPlayer::createMenuItem(MenuItemEventManager* manager, bool isSeparator)
{
    return new (playerGC(), kModelFlags) CTMenuItem(this, manager, isSeparator);
}
