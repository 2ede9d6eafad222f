/*
 * Scores pairs of locale names and uses the scores to gather the entries of have that serve want
 * at the front. A score parses both names into temporary records and drops them again, so nothing
 * is cached between steps. The ranking grows a settled prefix: a group of wanted names makes one
 * pass per threshold, strict to loose, and an entry once placed is not scored again.
 */
#include "api/globalization/LocaleRanking.h"

#include "api/globalization/LocaleServices.h"

#include <algorithm>
#include <memory>

namespace tolvane {

namespace {

struct ClosingRecord {
    void operator()(LocaleRecord* record) const { closeLocaleRecord(record); }
};
using OwnedRecord = std::unique_ptr<LocaleRecord, ClosingRecord>;

OwnedRecord openName(const std::optional<std::string>& name)
{
    GlobalizationStatus status = 0;
    return OwnedRecord(openLocaleRecord(name ? name->c_str() : nullptr, &status));
}

constexpr int32_t kSameLanguageAndScript = 0xC000;
// By scoreLocaleMatch's weights, keyword tally aside, 0xE400 needs equal regions, since the other
// points sum to 0xDF00, and 0xC000 needs equal scripts.
constexpr int32_t kPassThresholds[] = {0xFE00, 0xE400, 0xC000};

}  // namespace

int32_t scoreLocaleNames(const std::optional<std::string>& a, const std::optional<std::string>& b,
                         const char* keyword)
{
    if (!a && !b)
        return 0xFE00;
    OwnedRecord first = openName(a);
    OwnedRecord second = openName(b);
    if (!first || !second)
        return 0;
    GlobalizationStatus status = 0;
    return scoreLocaleMatch(first.get(), second.get(), keyword, &status);
}

int32_t rankPreferredLocales(const std::vector<std::optional<std::string>>& want,
                             std::vector<std::optional<std::string>>& have, const char* keyword,
                             std::vector<uint32_t>* order)
{
    if (want.empty() || have.empty())
        return 0;
    size_t placed = 0;
    auto insert = [&](const std::optional<std::string>& wanted, int32_t threshold) {
        while (placed < have.size()) {
            size_t best = have.size();
            int32_t bestScore = 0;
            for (size_t j = placed; j < have.size(); ++j) {
                const int32_t score = scoreLocaleNames(wanted, have[j], keyword);
                // The strict comparison keeps the earlier entry on a tie.
                if (score >= threshold && (best == have.size() || score > bestScore)) {
                    best = j;
                    bestScore = score;
                }
            }
            if (best == have.size())
                return;
            // A rotation, not a swap, keeps the others in order: with placed 0 and best 2, a b c
            // becomes c a b.
            std::rotate(have.begin() + static_cast<std::ptrdiff_t>(placed),
                        have.begin() + static_cast<std::ptrdiff_t>(best),
                        have.begin() + static_cast<std::ptrdiff_t>(best) + 1);
            if (order && order->size() == have.size())
                std::rotate(order->begin() + static_cast<std::ptrdiff_t>(placed),
                            order->begin() + static_cast<std::ptrdiff_t>(best),
                            order->begin() + static_cast<std::ptrdiff_t>(best) + 1);
            ++placed;
        }
    };
    size_t groupStart = 0;
    while (groupStart < want.size()) {
        // One past the start, so each turn consumes at least one name and the loop ends.
        size_t groupEnd = groupStart + 1;
        while (groupEnd < want.size() &&
               scoreLocaleNames(want[groupStart], want[groupEnd], keyword) >= kSameLanguageAndScript)
            ++groupEnd;
        // Thresholds are the outer loop, so each name of the group gets its close matches before
        // any gets a loose one.
        for (int32_t threshold : kPassThresholds) {
            for (size_t i = groupStart; i < groupEnd; ++i)
                insert(want[i], threshold);
        }
        groupStart = groupEnd;
    }
    return static_cast<int32_t>(placed);
}

}  // namespace tolvane
