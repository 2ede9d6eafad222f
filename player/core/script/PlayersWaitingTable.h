// The debugger's table of movies held until a debugger answers for them.
// No debugger ever connects in this system, so the table stays empty; it
// owns nothing of what it could hold (the base's empty entry release).
#pragma once

#include "player/foundation/tables/HashTable.h"

class PlayersWaitingTable final : public HashTable {
public:
    static constexpr int kInitialSize = 16;

    PlayersWaitingTable() : HashTable(kInitialSize) {}
    ~PlayersWaitingTable() override = default;
};
