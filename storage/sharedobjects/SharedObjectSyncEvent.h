// One event of a shared-object message the server sent, read whole before
// anything of its message is applied: its type, its payload's place in the
// message, and what the payload holds for the types that are read.
#pragma once

#include "player/classic/model/HeldScriptAtom.h"
#include "player/classic/model/ScriptAtom.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sharedobjectevents {

// Event types of shared-object messages (sent and received).
enum EventType : uint8_t {
    kUse = 1,
    kRelease = 2,
    kRequestChange = 3,
    kChange = 4,
    kSuccess = 5,
    kSend = 6,
    kStatus = 7,
    kClear = 8,
    kRemove = 9,
    kRequestRemove = 10,
    kUseSuccess = 11,
};

}  // namespace sharedobjectevents

struct SharedObjectSyncEvent {
    uint8_t type = 0;
    // Read while the initial sync was awaited: skipped by its length.
    bool skipped = false;
    const uint8_t* payload = nullptr;
    uint32_t length = 0;
    // Change: the name and value; remove: the name; success: the names;
    // send: the handler's name and arguments; status: code and level.
    ScriptAtom name = ScriptAtom::undefined();
    // The name as UTF-8 text (change, remove), and the success names.
    std::string nameText;
    std::vector<std::string> nameTexts;
    std::unique_ptr<HeldScriptAtom> value;
    std::vector<ScriptAtom> names;
    // Rooted, counted copies of the names above: they keep the names while
    // the message's later events are read and until it is applied.
    std::vector<std::unique_ptr<HeldScriptAtom>> heldNames;
    std::string handler;
    std::vector<std::unique_ptr<HeldScriptAtom>> arguments;
    std::string code;
    std::string level;
};
