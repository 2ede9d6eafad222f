// The user's preferred languages as the player reports them: a ';'-separated
// list of tags such as "fr;de-CH", computed once per process.
//
// This platform keeps no user defaults, so the ordered list comes from the
// environment: the colon-separated LANGUAGE when it is set, else the first set
// of LC_ALL, LC_MESSAGES and LANG. Each entry loses its ".codeset" and
// "@modifier" and has '_' turned into '-'; "C" and "POSIX" are skipped. Each is
// parsed as a LocaleId and written back with composeTag. Without entries, or
// when none parses, the list is "en".
#pragma once

#include "player/foundation/text/ZinthString.h"

ZinthString preferredLanguages();

// Forgets the computed list, as the runtime's shutdown does; the next call
// computes it again.
void releasePreferredLanguagesCache();

// The application runtime's registration of what it releases at shutdown:
// each time the list is computed, the registrar (when one is installed) is
// handed the release above. The shell installs one over its runtime's
// deleteables; without one (tests, tools), whoever ends the process's use
// of the list calls the release.
using CacheReleaseRegistrar = void (*)(void (*release)());
void setPreferredLanguagesRegistrar(CacheReleaseRegistrar registrar);
