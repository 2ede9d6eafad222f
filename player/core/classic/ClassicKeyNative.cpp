#include "player/core/classic/ClassicKeyNative.h"

#include "player/core/CorePlayer.h"
#include "player/core/classic/ClassicArguments.h"
#include "player/foundation/platform/ZinthKey.h"
#include "player/security/SecurityContext.h"

namespace {

enum KeyMethod : uintptr_t { kGetAscii = 0, kGetCode = 1, kIsDown = 2, kIsToggled = 3, kIsAccessible = 4 };

int32_t keyCodeArgument(CorePlayer* player, const NativeCallInfo* call)
{
    return call->argc < 1 ? 0 : classicIntegerArgument(player, call->argv[0]);
}

}  // namespace

int32_t specialKeyAscii(int32_t specialValue)
{
    switch (specialValue) {
    case kKeyDelete:
        return 127;
    case kKeyBackspace:
        return 8;
    case kKeyEnter:
        return 13;
    case kKeyTab:
        return 9;
    case kKeyEscape:
        return 27;
    case kKeySpace:
        return 32;
    default:
        return 0;
    }
}

void keyNative(NativeCallInfo* call)
{
    auto* player = static_cast<CorePlayer*>(call->player);
    if (!player)
        return;
    const uintptr_t index = call->methodIndex;
    const int32_t keyCode = keyCodeArgument(player, call);
    ZinthKey& key = player->currentKeyEvent();
    // A key event of content the running script may not access is hidden.
    if (SecurityContext* owner = key.m_securityContext) {
        SecurityContext* current = player->currentSecurityContext();
        if (!current || !current->canAccess(owner, true)) {
            if (index == kGetAscii || index == kGetCode)
                call->result.setInt(0, player);
            else if (index <= kIsAccessible)
                call->result.setBool(false);
            return;
        }
    }
    switch (index) {
    case kGetAscii:
        call->result.setInt(key.isSpecial ? specialKeyAscii(key.keyValue) : key.keyValue, player);
        break;
    case kGetCode:
        call->result.setInt(CorePlayer::computeKeyCode(key), player);
        break;
    case kIsDown:
        call->result.setBool(player->keyStateProvider()->isKeyDown(keyCode));
        break;
    case kIsToggled:
        call->result.setBool(player->keyStateProvider()->isKeyToggled(keyCode));
        break;
    case kIsAccessible:
        call->result.setBool(true);
        break;
    default:
        break;
    }
}
