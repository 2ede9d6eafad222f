// The ranking behind LocaleID.determinePreferredLocales: the available
// locales that serve the wanted ones, moved to the front best first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tolvane {

// The score of two names for the keyword: both parsed as locale records (a
// missing name is "i-default"; two missing names score 0xFE00); 0 when a
// record cannot be made.
int32_t scoreLocaleNames(const std::optional<std::string>& a, const std::optional<std::string>& b,
                         const char* keyword);

// Reorders have so that the entries serving want come first and answers
// how many were moved there. want is walked in groups of names of the same
// language and script (score 0xC000 and up against the group's first); each
// group runs three passes (0xFE00, 0xE400, 0xC000) in which each of its
// names moves its best remaining match, then the next, to the front. When
// given, order (one entry per name of have) is moved the same way.
int32_t rankPreferredLocales(const std::vector<std::optional<std::string>>& want,
                             std::vector<std::optional<std::string>>& have, const char* keyword,
                             std::vector<uint32_t>* order = nullptr);

}  // namespace tolvane
