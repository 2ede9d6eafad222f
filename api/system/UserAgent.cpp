// The default user agent and the first preferred language of the toplevel.
#include "api/system/UserAgent.h"

#include "api/toplevel/PlayerToplevel.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/foundation/text/PreferredLanguages.h"
#include "player/foundation/text/ZinthString.h"
#include "vm/values/strings/String.h"

#include <cstring>

namespace tolvane {

void composeDefaultUserAgent(ZinthString& out, const char* language)
{
    out.clear();
    const char* const marker = std::strstr(kDefaultUserAgentTemplate, "%s");
    const int before = static_cast<int>(marker - kDefaultUserAgentTemplate);
    out.appendN(kDefaultUserAgentTemplate, before);
    if (language)
        out.append(language);
    out.append(marker + 2);
}

String* PlayerToplevel::firstLanguage()
{
    // The user's preferred languages, first one first, as Capabilities'
    // languages reports them: the foundation's ';'-separated list.
    const ZinthString languages = preferredLanguages();
    const char* text = languages.buffer();
    if (!text || !*text)
        return nullptr;
    const char* end = std::strchr(text, ';');
    const auto length = static_cast<int32_t>(end ? end - text : static_cast<std::ptrdiff_t>(std::strlen(text)));
    if (length == 0)
        return nullptr;
    return playerCore()->newStringFromUtf8(reinterpret_cast<const uint8_t*>(text), length, false);
}

void PlayerToplevel::defaultUserAgent(ZinthString& out)
{
    // The language as UTF-8 (no buffer, so an empty field, when there is none).
    const ZinthString language(firstLanguage());
    composeDefaultUserAgent(out, language.buffer());
}

}  // namespace tolvane
