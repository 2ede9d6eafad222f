// The case mapping of one UTF-16 code unit, as String's toUpperCase and
// toLowerCase and the case-blind 8-bit matching apply it.
//
// One unit always maps to one unit: there are no expanding mappings (U+00DF
// stays itself) and no mappings that depend on the neighbouring characters.
// The mapping covers Latin-1, Latin Extended-A and -B, IPA, Greek, Cyrillic,
// Armenian, Georgian capitals (to lower case only), Latin Extended
// Additional, Greek Extended, Roman numerals, circled letters and fullwidth
// ASCII; every other unit maps to itself.
#pragma once

#include <cstdint>

namespace tolvane {

uint16_t unicodeToUpperCase(uint16_t unit);
uint16_t unicodeToLowerCase(uint16_t unit);

}  // namespace tolvane
