// Reading a button character's records (see ButtonRecords.h).
#include "player/display/buttons/ButtonRecords.h"

#include "player/classic/model/SParser.h"
#include "player/display/DisplayPlayer.h"
#include "player/display/node/SObject.h"
#include "player/swf/CharacterDictionary.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/SwfPlayer.h"
#include "player/swf/SwfPlayerServices.h"

namespace {

constexpr int32_t kDefineButton2TagCode = 34;
constexpr uint8_t kRecordHasFilterList = 0x10;
constexpr uint8_t kRecordHasBlendMode = 0x20;
// Below this version the two bits above are ignored and no bytes are read for them. A button
// without a movie counts as version 0.
constexpr int kFirstVersionWithRecordExtras = 8;

// Frees a record's filter list once its visit is over.
class RecordFilters {
public:
    RecordFilters(SwfPlayerServices* services, SurfaceFilterList* filters) : m_services(services), m_filters(filters) {}
    // Runs on each way out of the loop body, the early return after a refused visit included, so a
    // visitor must not keep the filter pointer.
    ~RecordFilters()
    {
        if (m_filters && m_services)
            m_services->freeFilterList(m_filters);
    }
    RecordFilters(const RecordFilters&) = delete;
    RecordFilters& operator=(const RecordFilters&) = delete;

private:
    SwfPlayerServices* m_services;
    SurfaceFilterList* m_filters;
};

}  // namespace

// Records vary in size and carry no length, so every field is read even if the visitor ignores it:
// the next record starts where this one's reading ends. The button must not be null; the player
// may be.
int32_t forEachButtonRecord(SwfPlayer* player, const SCharacter* button,
                            const std::function<bool(ButtonRecordView&)>& visit)
{
    const auto* bytes = static_cast<const uint8_t*>(button->m_data);
    // A missing body and an unknown or negative length all count as zero bytes, so the loop never
    // starts and the answer is 0.
    const int32_t length =
        !bytes || button->m_dataLength == SCharacter::kUnknownLength || button->m_dataLength < 0 ? 0
                                                                                                 : button->m_dataLength;
    const bool isButton2 = button->m_tagCode == kDefineButton2TagCode;
    const ScriptPlayer* movie = button->m_player;
    const int version = movie ? movie->getVersion() : 0;
    SwfPlayerServices* services = player ? player->services() : nullptr;

    SParser reader;
    reader.attachData(const_cast<uint8_t*>(bytes), 0, length);
    // Steps over the action offset; otherwise its low byte would be taken for the first record's
    // flags.
    if (isButton2)
        reader.getWord();
    // DefineButton's transforms: the next entry of the DefineButtonCxform
    // body for each record, in order, while the body lasts. Entries are
    // bit-packed and vary in size, so they are read one after another.
    SParser transforms;
    const bool hasTransforms = !isButton2 && button->u.button.cxformData && button->u.button.cxformLength > 0;
    if (hasTransforms)
        transforms.attachData(const_cast<uint8_t*>(button->u.button.cxformData), 0, button->u.button.cxformLength);

    while (reader.bytesLeftInTag() > 0) {
        const uint8_t flags = reader.getByte();
        // The zero byte is already consumed, and the result counts from the start of the body:
        // with 40 bytes and 12 left, it is 28.
        if (!flags)
            return length - reader.bytesLeftInTag();
        const uint16_t id = reader.getWord();
        const uint16_t depth = reader.getWord();
        // Made anew for each record, so no transform, filter or flag carries over to the next one.
        PlaceInfo info(player, ScriptAtom());
        reader.getMatrix(&info.matrix);
        if (isButton2)
            reader.getColorTransform(&info.colorTransform, true);
        else if (hasTransforms && transforms.bytesLeftInTag() > 0)
            transforms.getColorTransform(&info.colorTransform, false);
        const bool extras = isButton2 && version >= kFirstVersionWithRecordExtras;
        if (extras && (flags & kRecordHasFilterList)) {
            if (!services)
                break;
            info.filters = services->readFilterList(reader);
            info.flags |= PlaceInfo::kHasFilterList;
        }
        // Built after the list is read because it copies the pointer.
        RecordFilters freeFilters(services, info.filters);
        info.blendMode = PlaceInfo::kBlendNormal;
        if (extras && (flags & kRecordHasBlendMode)) {
            info.blendMode = reader.getByte();
            info.flags |= PlaceInfo::kHasBlendMode;
        }
        // The view refers to info instead of copying it, so a visitor may complete it in place, as
        // setButtonState does before placing a child.
        ButtonRecordView record{flags, id, depth, info};
        if (!visit(record))
            return length - reader.bytesLeftInTag();
    }
    return length;
}

// Filters the walk of forEachButtonRecord by state: with states 0x1, a record with flags 0x9 is
// visited and one with 0x8 is skipped.
void forEachButtonRecordNode(SObject* button, uint8_t states,
                             const std::function<bool(SObject* node, const ButtonRecordView& record)>& visit)
{
    SCharacter* character = button->character;
    DisplayPlayer* player = DisplayPlayer::ofHeapObject(button);
    ScriptPlayer* movie = character ? character->m_player : nullptr;
    // Other character types are turned away because their data would be misread as button records.
    if (!player || !movie || character->m_type != SCharacter::kButton)
        return;
    // The nearest timeline counts, starting with the button's own; it stays null when no ancestor
    // has one.
    ScriptThread* timeline = nullptr;
    for (SObject* n = button; n && !timeline; n = n->parent)
        timeline = n->thread;
    forEachButtonRecord(player, character, [&](ButtonRecordView& record) {
        if (!(record.flags & states))
            return true;
        SCharacter* shown = CharacterDictionary::find(movie, record.characterId);
        // A record naming the button itself would nest it in itself. Skipping answers true, so the
        // walk goes on.
        if (!shown || shown == character)
            return true;
        auto* node = new (button->gc()) SObject();
        node->character = shown;
        node->kind = static_cast<int32_t>(shown->m_type);
        node->matrix = record.info.matrix;
        // A record at depth 3 in a button at depth 10 gives 13, the same sum setButtonState uses
        // for placed children.
        node->depth = static_cast<int32_t>(record.depth) + button->depth;
        node->flags = SObject::Visible;
        node->setColorTransform(record.info.colorTransform);
        node->setRenderRecord(button->renderRecord);
        node->thread = timeline;
        if (node->kind == SCharacter::kEditText)
            node->createEditText();
        const bool more = visit(node, record);
        delete node;
        return more;
    });
}
