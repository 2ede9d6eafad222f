/*
 * Reads clip-action records straight from the movie's data and queues the code of those that match
 * an event. addBlock stores the version, which fixes the width of the flags fields, and fills the
 * one block; queueForEvent and isLoadOrUnloadAction then parse the records again on each call
 * through walkRecords. The block's union of flags serves as a filter before such a walk. The free
 * functions at the end turn event bits and handler names into indexes and keep the mask of
 * delivered events.
 */
#include "player/swf/ClipActions.h"

#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/ScriptAtom.h"
#include "player/classic/model/ScriptObject.h"
#include "player/foundation/text/StringRep16.h"
#include "player/swf/ScriptThread.h"

namespace {

// Bits 0 to 21, the same range that kOncePerFrame and kEveryTime cover together (0x3FFFFF).
constexpr int kClipEventCount = 22;
// The handler table's slot 17 is another of the player's names.
constexpr int kNoKeyPressName = 17;
constexpr int kLastNamedEvent = 18;
// Handler kinds of queued entries that are not clip-action code.
constexpr int32_t kClipActionCode = -1;
constexpr int32_t kLoadHandler = 0;
constexpr int32_t kUnloadHandler = 2;

// Does no bounds check: the caller must have shown that the bytes lie inside the data. The bytes
// 02 01 give 0x0102.
uint32_t readLittle(const uint8_t* data, int32_t at, int bytes)
{
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= static_cast<uint32_t>(data[at + i]) << (8 * i);
    return value;
}

}  // namespace

void ClipActionBlock::clear()
{
    position = 0;
    records = nullptr;
    length = 0;
    eventFlags = 0;
    next = nullptr;
}

ClipActions::ClipActions()
{
    block.clear();
}

uint32_t ClipActions::readEventFlags(const uint8_t* data, int32_t length, int32_t* position) const
{
    const int width = version < 6 ? 2 : 4;
    // Flags that do not fit move the position to the end and read as 0, the value that also ends a
    // record list. A list cut off at this point therefore ends normally and does not count as
    // corrupt.
    if (!data || *position < 0 || static_cast<int64_t>(*position) + width > length) {
        *position = length;
        return 0;
    }
    const uint32_t flags = readLittle(data, *position, width);
    *position += width;
    return flags;
}

void ClipActions::addBlock(const uint8_t* fieldData, int32_t tagPosition, int32_t tagEnd, int32_t dataOffset,
                           int32_t swfVersion, SecurityContext* context)
{
    if (!timeline)
        return;
    version = swfVersion;
    // A context passed in wins over the one of the timeline's script object; with neither, it
    // becomes null.
    if (context) {
        securityContext = context;
    } else {
        ScriptObject* object = timeline->m_scriptObject;
        securityContext = object ? object->securityContext() : nullptr;
    }
    const bool firstTime = first == nullptr;
    block.position = tagPosition;
    const int32_t available = tagEnd > tagPosition ? tagEnd - tagPosition : 0;
    int32_t at = 0;
    block.eventFlags = readEventFlags(fieldData, available, &at);
    // With null fieldData, readEventFlags has set at to available, so the length below becomes 0
    // and later walks find no record.
    block.records = fieldData ? fieldData + at : nullptr;
    block.length = available - at;
    // With the field at 100, 4 bytes of flags and a dataOffset of 20, codeOffset is 124; code 10
    // bytes into the records is then at 134.
    block.codeOffset = tagPosition + at + dataOffset;
    block.dataOffset = dataOffset;
    // The record has room for its one block: a second placement replaces
    // the contents and never links the block to itself.
    if (firstTime) {
        block.next = first;
        first = &block;
        if (!last)
            last = &block;
    }
}

template <class Visit>
bool ClipActions::walkRecords(const ClipActionBlock& b, Visit visit) const
{
    const uint8_t* data = b.records;
    const int32_t length = b.length;
    int32_t at = 0;
    uint32_t flags = readEventFlags(data, length, &at);
    // A flags value of 0 ends the list, so the bytes behind it are not looked at.
    while (flags) {
        if (static_cast<int64_t>(at) + 4 > length)
            return false;
        const auto size = static_cast<int32_t>(readLittle(data, at, 4));
        at += 4;
        // In 64 bits: a size near 2^31 must not wrap past the check.
        if (size < 0 || static_cast<int64_t>(at) + size > length)
            return false;
        int32_t codeSize = size;
        int32_t key = -1;
        if (flags & clipevent::kKeyPress) {
            // The key byte counts in the size: a smaller record is corrupt.
            if (codeSize < 1)
                return false;
            key = data[at];
            ++at;
            // A KeyPress record of size 5 holds one key byte and 4 bytes of code, so at and
            // codeSize move together and still end at the next record.
            --codeSize;
        }
        // A visitor that stops early still gives true, since false is kept for corrupt data.
        if (!visit(flags, key, at, codeSize))
            return true;
        at += codeSize;
        flags = readEventFlags(data, length, &at);
    }
    return true;
}

int ClipActions::queueForEvent(uint32_t event, int32_t keyCode, bool alternate, ActionList* target,
                               ClipActionSink* sink)
{
    int result = 0;
    for (ClipActionBlock* b = first; b; b = b->next) {
        if (!(b->eventFlags & event))
            continue;
        const bool sound = walkRecords(*b, [&](uint32_t flags, int32_t key, int32_t at, int32_t codeSize) {
            bool matches = (flags & event) != 0;
            // The key is compared when the event is KeyPress itself. A record bound to both
            // KeyPress and Load still answers Load whatever its key.
            if ((flags & clipevent::kKeyPress) && event == clipevent::kKeyPress)
                matches = key == keyCode;
            if (!matches)
                return true;
            result = 1;
            // A record without code has nothing to run; queued, its code
            // would be read from the bytes after it.
            if (codeSize <= 0)
                return true;
            // A given target takes all the code; the sink's own list is asked for when there is
            // none.
            ActionList* list = target ? target : (sink ? sink->listForEvent(event, alternate) : nullptr);
            if (list && sink)
                sink->queueClipCode(list, b->records + at, at + b->codeOffset, timeline, securityContext);
            return true;
        });
        // Records ahead of the corrupt one have already been queued by now, and the result stays 1
        // if one of them matched.
        if (!sound && sink)
            sink->requestQuit();
    }
    return result;
}

uint32_t ClipActions::eventMask() const
{
    uint32_t mask = 0;
    for (const ClipActionBlock* b = first; b; b = b->next)
        mask |= b->eventFlags;
    return mask;
}

// Clip-action code is recognised by its address, so code must be the very pointer queueForEvent
// handed to the sink.
bool ClipActions::isLoadOrUnloadAction(const uint8_t* code, int32_t kind) const
{
    if (kind != kClipActionCode)
        return kind == kLoadHandler || kind == kUnloadHandler;
    constexpr uint32_t kLoadOrUnload = clipevent::kLoad | clipevent::kUnload;
    for (const ClipActionBlock* b = first; b; b = b->next) {
        if (b->eventFlags & kLoadOrUnload) {
            bool found = false;
            walkRecords(*b, [&](uint32_t flags, int32_t, int32_t at, int32_t) {
                // Set anew for each record; the walk stops at the first hit, so a later record
                // cannot overwrite it.
                found = (flags & kLoadOrUnload) && b->records + at == code;
                return !found;
            });
            if (found)
                return true;
        }
    }
    return false;
}

int clipEventIndex(uint32_t event)
{
    // Clearing the lowest set bit must leave 0: 0x6 & 0x5 is 4, so two events at once give -1.
    if (event == 0 || (event & (event - 1)) != 0)
        return -1;
    for (int i = 0; i < kClipEventCount; ++i) {
        if (event == (uint32_t{1} << i))
            return i;
    }
    return -1;
}

// An event that is unknown or combined answers true, as if it had been delivered. MouseMove
// answers false even when its bit is in the mask.
bool clipEventAlreadyDelivered(uint32_t mask, uint32_t event)
{
    // One event bit of either group; a combination counts as unknown.
    const bool single = event != 0 && (event & (event - 1)) == 0;
    if (single && (event & clipevent::kOncePerFrame))
        return (mask & event) != 0;
    if (single && (event & clipevent::kEveryTime))
        return false;
    return true;
}

// Bits are added and not cleared here; mask must not be null.
void markClipEventDelivered(uint32_t* mask, uint32_t event)
{
    *mask |= event;
}

int clipEventIndexOfName(ClassicPlayer* player, ScriptAtom name)
{
    if (!player || !name.isStringType())
        return -1;
    StringRep16* wanted = name.stringValue();
    for (int i = 0; i < clipevent::kHandlerNames; ++i) {
        const ScriptAtom handler = player->eventName(i);
        if (!handler.isStringType() || !StringRep16::equalsRef(handler.stringValue(), wanted))
            continue;
        // The first equal name decides: a match in slot 17 or above 18 gives -1 without trying
        // later slots.
        return (i <= 16 || i == kLastNamedEvent) && i != kNoKeyPressName ? i : -1;
    }
    return -1;
}
