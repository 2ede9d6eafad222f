// The runtime's default user-agent string for web requests: a fixed template
// with the user's first preferred language in its language field.
#pragma once

class ZinthString;

namespace tolvane {

// The template, with "%s" where the language goes.
inline constexpr const char* kDefaultUserAgentTemplate =
    "Mozilla/5.0 (Macintosh; U; ARM Mac OS X; %s) AppleWebKit/531.9 (KHTML, like Gecko) TelvoOXU/2.6";

// Replaces out with the template, the language (UTF-8) written as data in
// place of the "%s": its bytes appear as they are, '%' included, and a null
// language leaves the field empty. The language never reaches a format
// routine.
void composeDefaultUserAgent(ZinthString& out, const char* language);

}  // namespace tolvane
