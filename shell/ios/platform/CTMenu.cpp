#include "shell/ios/platform/CTMenu.h"

#include "player/core/CorePlayer.h"
#include "vm/gc/GC.h"

Menu* CTMenu::create(CorePlayer* owner)
{
    return new (owner->playerGC(), Krgc::GC::kZero | Krgc::GC::kContainsPointers | Krgc::GC::kFinalize |
                                           Krgc::GC::kRCObject) CTMenu(owner);
}
