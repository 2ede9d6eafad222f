// The clip actions of a placed sprite: blocks of action code bound to clip
// events (load, enter frame, mouse, keys, button events), read from the
// CLIPACTIONS field of the placement, and the queuing of the matching code
// when an event reaches the clip. Also the clip-event bits with their
// indexes, and the once-per-frame rule of a timeline's delivered events.
//
// The record keeps pointers into the movie's shared data; the timeline that
// owns the record keeps its movie, and with it the data, alive.
#pragma once

#include <cstdint>

class ActionList;
class ClassicPlayer;
class ScriptAtom;
class ScriptThread;
class SecurityContext;

// The clip-event bits (the SWF ClipEventFlags as a little-endian value).
namespace clipevent {
inline constexpr uint32_t kLoad = 0x1;
inline constexpr uint32_t kEnterFrame = 0x2;
inline constexpr uint32_t kUnload = 0x4;
inline constexpr uint32_t kMouseMove = 0x8;
inline constexpr uint32_t kMouseDown = 0x10;
inline constexpr uint32_t kMouseUp = 0x20;
inline constexpr uint32_t kKeyDown = 0x40;
inline constexpr uint32_t kKeyUp = 0x80;
inline constexpr uint32_t kData = 0x100;
inline constexpr uint32_t kInitialize = 0x200;
inline constexpr uint32_t kKeyPress = 0x20000;
inline constexpr uint32_t kConstruct = 0x40000;
// Delivered at most once between two EnterFrame events.
inline constexpr uint32_t kOncePerFrame = 0x40307;
// Mouse, key and button events and the player's own: delivered every time.
inline constexpr uint32_t kEveryTime = 0x3BFCF8;
inline constexpr int kHandlerNames = 26;
}  // namespace clipevent

struct ClipActionBlock {
    // Position, records, length, event flags and next become 0.
    void clear();

    // The position of the block's field (its AllEventFlags) in the tag data.
    int32_t position = 0;
    // The first record, just after AllEventFlags, in the movie's data.
    const uint8_t* records = nullptr;
    // Bytes from records to the end of the tag.
    int32_t length = 0;
    // The union of the events of the block's records.
    uint32_t eventFlags = 0;
    // Added to a record's position in the block to give its code's
    // position in the movie data.
    int32_t codeOffset = 0;
    int32_t dataOffset = 0;
    ClipActionBlock* next = nullptr;
};

// Where queueForEvent puts what it finds: the core player's action lists
// and its quit request.
class ClipActionSink {
public:
    virtual ~ClipActionSink() = default;
    // The player's list for the event: Initialize events on the first,
    // else the fourth when alternate is set, else the third; null when
    // absent.
    virtual ActionList* listForEvent(uint32_t event, bool alternate) = 0;
    virtual void queueClipCode(ActionList* list, const uint8_t* code, int32_t position, ScriptThread* timeline,
                               SecurityContext* context) = 0;
    // The movie is corrupt.
    virtual void requestQuit() = 0;
};

class ClipActions {
public:
    ClipActions();

    // The event flags at the reader's position (2 bytes before version 6,
    // else 4); the reader advances by their width. 0 when they do not fit.
    uint32_t readEventFlags(const uint8_t* data, int32_t length, int32_t* position) const;
    // Reads the CLIPACTIONS field whose AllEventFlags start at fieldData
    // (tag position), tagEnd - tagPosition bytes before the end of the tag.
    // Nothing without a timeline. A second block replaces the contents of
    // the one block the record has room for.
    void addBlock(const uint8_t* fieldData, int32_t tagPosition, int32_t tagEnd, int32_t dataOffset, int32_t version,
                  SecurityContext* context);
    // Queues the code of every record bound to the event (a KeyPress record
    // for KeyPress only with its key code); 1 when some record matched.
    int queueForEvent(uint32_t event, int32_t keyCode, bool alternate, ActionList* target, ClipActionSink* sink);
    // The OR of the blocks' event flags.
    uint32_t eventMask() const;
    // Whether a queued entry survives the purge of a dying clip: clip-action
    // code (kind -1) of a Load or Unload record, and Load (0) and Unload (2)
    // handlers.
    bool isLoadOrUnloadAction(const uint8_t* code, int32_t kind) const;
    bool hasBlocks() const { return first != nullptr; }

    ClipActionBlock* first = nullptr;
    ClipActionBlock* last = nullptr;
    ScriptThread* timeline = nullptr;
    SecurityContext* securityContext = nullptr;
    ClipActionBlock block;
    int32_t version = 0;

private:
    // Calls visit(flags, keyCode, code, codePosition, size) for each record
    // of the block until it returns false; false when the block is corrupt.
    template <class Visit>
    bool walkRecords(const ClipActionBlock& b, Visit visit) const;
};

// 0 to 21 for a single known event bit; -1 otherwise.
int clipEventIndex(uint32_t event);
bool clipEventAlreadyDelivered(uint32_t mask, uint32_t event);
void markClipEventDelivered(uint32_t* mask, uint32_t event);
// The index (0 to 16 or 18) of the handler name among the player's event
// names; -1 for the others and for no match.
int clipEventIndexOfName(ClassicPlayer* player, ScriptAtom name);
