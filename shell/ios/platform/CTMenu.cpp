#include "shell/ios/platform/CTMenu.h"

#include "player/core/CorePlayer.h"
#include "vm/gc/GC.h"

namespace {

constexpr int kModelFlags =
        Krgc::GC::kZero | Krgc::GC::kContainsPointers | Krgc::GC::kFinalize | Krgc::GC::kRCObject;

}  // namespace

Menu* CTMenu::create(CorePlayer* owner)
{
    return new (owner->playerGC(), kModelFlags) CTMenu(owner);
}

MenuItem* CTMenuItem::create(CorePlayer* owner, MenuItemEventManager* manager, bool isSeparator)
{
    return new (owner->playerGC(), kModelFlags) CTMenuItem(owner, manager, isSeparator);
}
