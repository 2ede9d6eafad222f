// The innermost guard of an entry into a player: an empty scope object,
// made and left where the collector's and the core's guards are, so that a
// player of a platform with per-entry work has one place to put it.
#pragma once

class PlayerScopeGuard {
public:
    PlayerScopeGuard() = default;
    ~PlayerScopeGuard() = default;
    PlayerScopeGuard(const PlayerScopeGuard&) = delete;
    PlayerScopeGuard& operator=(const PlayerScopeGuard&) = delete;
};
