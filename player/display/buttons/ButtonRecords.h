// The records of a button character: DefineButton's (flags, id, depth,
// matrix; the colour transforms come one by one from its DefineButtonCxform
// body) and DefineButton2's (after the 16-bit action offset: a colour
// transform with alpha and, from SWF 8 on, an optional filter list and blend
// mode per record). State changes, hit tests and bounds all read them here.
#pragma once

#include "player/swf/PlaceInfo.h"

#include <cstdint>
#include <functional>

class SObject;
class SwfPlayer;
struct SCharacter;

// The state bits of a button record's flag byte.
constexpr uint8_t kButtonRecordUp = 0x1;
constexpr uint8_t kButtonRecordOver = 0x2;
constexpr uint8_t kButtonRecordDown = 0x4;
constexpr uint8_t kButtonRecordHitTest = 0x8;
constexpr uint8_t kButtonRecordAnyState = 0xF;

// One record as read: its place info holds the matrix, colour transform,
// filter list (freed after the visit) and blend mode.
struct ButtonRecordView {
    uint8_t flags = 0;
    uint16_t characterId = 0;
    uint16_t depth = 0;
    PlaceInfo& info;
};

// Visits the records of a button character in order until the end flag, the
// end of the data, or a visit answering false. Returns the offset just past
// the records' end flag (where a DefineButton's actions start), past the
// record whose visit answered false, or the data length when the list was
// cut short. A record whose filter list cannot be read (no services) ends
// the walk, since the records after it cannot be found.
int32_t forEachButtonRecord(SwfPlayer* player, const SCharacter* button,
                            const std::function<bool(ButtonRecordView&)>& visit);

// Visits, for each record of the button node's character that shows in one
// of the states (bits of the flag byte) and names another character of its
// movie, a node of its own made for the record as the
// button would place it: the record's character, matrix, colour transform
// and depth (plus the button's), drawn through the button's render record
// and timeline, with an edit-text engine for an edit-text record. The node
// is in no tree and is deleted after its visit; a visit answering false ends
// the walk.
void forEachButtonRecordNode(SObject* button, uint8_t states,
                             const std::function<bool(SObject* node, const ButtonRecordView& record)>& visit);
