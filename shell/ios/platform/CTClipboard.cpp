/*
 * Makes the empty clipboard, handing the private flag to the base class as 1 or 0.
 */
#include "shell/ios/platform/CTClipboard.h"

namespace tolvane {

Clipboard* CTClipboard::create(ScriptObject* owner, bool isPrivate)
{
    return new CTClipboard(owner, isPrivate ? 1 : 0);
}

CTClipboard::CTClipboard(ScriptObject* owner, uint8_t value) : Clipboard(owner, value)
{
    setFlags(true, true, true);
}

}  // namespace tolvane
