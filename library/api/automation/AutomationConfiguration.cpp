// zinth.automation.Configuration: the test-automation text of the player
// globals, read by content through one static getter.
#include "library/api/automation/AutomationClasses.h"

#include "api/toplevel/PlayerToplevel.h"
#include "player/core/globals/CoreGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/values/errors/ErrorClass.h"
#include "vm/values/strings/String.h"

#include <cstring>

namespace tolvane {

namespace {
// Refuses construction of the configuration class and serves its one static text, which is looked
// up afresh on each read by going from the class's toplevel to the player and its globals.
constexpr int32_t kConfigurationNotConstructible = 2012;
}

Atom ConfigurationClass::construct(int32_t, Atom*)
{
    // The class name fills the message's placeholder. The call leaves by throwing, so no value is
    // returned.
    ErrorClass::throwError(toplevel()->argumentErrorClass(), kConfigurationNotConstructible,
                           core()->newStringFromUtf8CString("Configuration"));
}

String* ConfigurationClass::get_testAutomationConfiguration()
{
    CorePlayer* player = PlayerToplevel::of(toplevel())->playerCore()->corePlayer();
    // Each link may be absent; a missing player or missing globals ends as null text, not as an
    // error.
    CoreGlobals* globals = player ? player->coreGlobals() : nullptr;
    const char* text = globals ? globals->testAutomationConfiguration() : nullptr;
    if (!text)
        return nullptr;
    // strlen counts bytes, not characters, and needs the text to end in a zero byte.
    return core()->internUtf8(reinterpret_cast<const uint8_t*>(text), static_cast<int32_t>(std::strlen(text)),
                              false, false);
}

}  // namespace tolvane
