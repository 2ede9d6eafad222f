// CharacterDictionary: a movie's characters by id. 128 chains indexed by the
// id's low seven bits, then the retired list of records freed while still
// shown (kept until the movie frees all its characters). Chains are linked
// through SCharacter::m_next, newest first.
#pragma once

#include <cstdint>

class ScriptPlayer;
struct SCharacter;

struct CharacterDictionary {
    static constexpr int kBuckets = 128;
    static constexpr int kRetiredChain = kBuckets;
    static constexpr int kChains = kBuckets + 1;
    static constexpr uint16_t kBucketMask = kBuckets - 1;
    // Placeholders come from movie data and may form a cycle: a chain longer
    // than every id there is resolves to nothing.
    static constexpr int kMaxPlaceholderChain = 0x10000;

    // The record of the id, following placeholders to the first record of
    // another type; null for a missing id or a placeholder without target.
    static SCharacter* find(const ScriptPlayer* movie, uint16_t id);

    SCharacter* heads[kChains] = {};
};
