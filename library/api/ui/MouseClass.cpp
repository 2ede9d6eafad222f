// zinth.ui.Mouse: the pointer's visibility and the script's cursor, kept by
// the core player.
#include "library/api/ui/MouseClass.h"

#include "api/toplevel/PlayerToplevel.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/display/list/DisplayList.h"
#include "vm/core/AvmCore.h"
#include "vm/values/errors/ErrorClass.h"

namespace tolvane {

namespace {

constexpr int32_t kMouseNotConstructible = 2012;

// The MouseCursor values in the order of the cursor states.
const PlayerToplevel::EnumEntry kCursorNames[] = {
    {"auto", 0}, {"arrow", 1}, {"button", 2}, {"hand", 3}, {"ibeam", 4}, {nullptr, 0}};
// Must equal the highest state in kCursorNames. If a cursor were added to the table alone,
// get_cursor would treat its state as out of range and reset it to "auto".
constexpr int32_t kLastCursor = 4;

// Gives null when the toplevel has no player core, so each caller tests the result before using
// it.
CorePlayer* playerOf(Toplevel* toplevel)
{
    PlayerAvmCore* core = PlayerToplevel::of(toplevel)->playerCore();
    return core ? core->corePlayer() : nullptr;
}

}  // namespace

Atom MouseClass::construct(int32_t, Atom*)
{
    ErrorClass::throwError(toplevel()->argumentErrorClass(), kMouseNotConstructible,
                           core()->newStringFromUtf8CString("Mouse"));
}

void MouseClass::hide()
{
    if (CorePlayer* player = playerOf(toplevel()))
        player->setMouseVisible(false);
}

void MouseClass::show()
{
    if (CorePlayer* player = playerOf(toplevel()))
        player->setMouseVisible(true);
}

bool MouseClass::get_supportsCursor()
{
    CorePlayer* player = playerOf(toplevel());
    return player && player->viewClient()->isCursorSupported();
}

String* MouseClass::get_cursor()
{
    CorePlayer* player = playerOf(toplevel());
    // Without a player the state is 0, which reads as "auto".
    int32_t state = player ? player->scriptCursor() : 0;
    // A state of 7, say, is returned as "auto" and also written back as 0, so the player no longer
    // holds a value the table cannot name.
    if (state < 0 || state > kLastCursor) {
        state = 0;
        if (player)
            player->setScriptCursor(0);
    }
    return PlayerToplevel::of(toplevel())->enumArgumentName(kCursorNames, "cursor", state);
}

void MouseClass::set_cursor(String* value)
{
    // The name is looked up before the player is fetched, so a bad value raises even when there is
    // no player.
    const int32_t state = PlayerToplevel::of(toplevel())->lookupEnumArgument(kCursorNames, "cursor", value);
    CorePlayer* player = playerOf(toplevel());
    if (!player)
        return;
    // The state has to be stored before the update, which chooses the cursor from it. With no main
    // display list it is stored and nothing is refreshed.
    player->setScriptCursor(state);
    if (DisplayList* list = player->mainDisplayList())
        player->updateMouseCursor(list->asView());
}

}  // namespace tolvane
