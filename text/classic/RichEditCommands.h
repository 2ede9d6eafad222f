// The editing commands of the classic text field and the key map that names
// them.
//
// A special key with its modifier mask (1 control, 2 alt, 4 shift, 8
// command) names a command through a fixed table; the command is found by
// name in the player's CommandMap and runs when its enabling test passes.
#pragma once

#include "player/foundation/tables/HashTable.h"

#include <cstdint>

class RichEdit;
struct ZinthKey;

struct EditCommand {
    const char* name;
    bool (*enabled)(RichEdit& field);
    bool (*action)(RichEdit& field);
};

// Command names to their records: keys are the zero-terminated names,
// hashed without case but compared exactly; entries own nothing.
class CommandMap : public HashTable {
public:
    // 64 buckets filled from the command table.
    CommandMap();
    ~CommandMap() override;
    const EditCommand* find(const char* name) const;

protected:
    uint32_t hashKey(uintptr_t key) const override;
    bool keysEqual(uintptr_t storedKey, uintptr_t key) const override;
};

// What one player keeps for editing in its core globals: the insert mode
// (on when the player starts; ToggleInsert flips it for every field) and the
// command map, built on the first command and never rebuilt.
struct TextEditingState {
    TextEditingState() = default;
    ~TextEditingState();
    TextEditingState(const TextEditingState&) = delete;
    TextEditingState& operator=(const TextEditingState&) = delete;

    const CommandMap& commands();

    bool insertMode = true;
    CommandMap* commandMap = nullptr;
};

// The mask of a key's modifiers.
int keyModifierMask(const ZinthKey& key);
// The command the key map names for a special key value and modifier mask;
// null when no row matches.
const char* keyCommandName(int keyValue, int mask);
// The command table (count entries).
const EditCommand* editCommands(int* count);
// A new zero-terminated UTF-8 string of count UTF-16 units (Krgc::systemAlloc;
// freed with Krgc::systemFree); never null.
char* editUnitsToUtf8(const uint16_t* units, int count);
