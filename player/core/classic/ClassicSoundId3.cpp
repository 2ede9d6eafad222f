// The id3 object of a classic Sound and the gathering of a loaded sound's
// ID3 tags. Version 1 fields come from the 128-byte tag at the end of the
// sound data, version 2 frames from the ID3V2 reader over the tag at its
// start (or the tag gathered while a load arrives).
#include "player/core/classic/ClassicSound.h"

#include "api/events/EventDispatcherObject.h"
#include "media/sound/decoders/ID3V2.h"
#include "media/sound/decoders/SoundDataRecord.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectHandle.h"
#include "player/classic/model/ScriptVariable.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/swf/CharacterDictionary.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "vm/gc/SystemAlloc.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// ID3 texts are UTF-8 whatever the content's version.
constexpr int kUtf8Version = 8;
// The longest version 1 field has 30 bytes; one more holds the terminating zero.
constexpr int32_t kV1FieldBuffer = 31;

// Looks for the marker at the start of the last 128 bytes: with a length of 1000 it compares bytes
// 872 to 874. Null data and anything shorter than a tag answer false before a byte is read.
bool hasV1Tag(const uint8_t* data, int64_t length)
{
    return data && length >= ClassicSoundRecord::kId3v1Size &&
           std::memcmp(data + length - ClassicSoundRecord::kId3v1Size, "TAG", 3) == 0;
}

// The MP3 sound of a character, or null.
const SoundDataRecord* mp3SoundOf(const SCharacter* character)
{
    // The type is tested before u.sound is touched, because that member describes the character
    // only when it is a sound.
    if (!character || character->m_type != SCharacter::kSound)
        return nullptr;
    const SoundDataRecord& sound = character->u.sound;
    if (sound.formatCode() != SoundDataRecord::kFormatMp3 || !sound.data)
        return nullptr;
    return &sound;
}

void setText(CorePlayer* player, ScriptObject* object, const char* name, const char* text)
{
    ScriptAtom value;
    value.setCString(player, text, kUtf8Version);
    object->setVariableByCString(name, value, 0);
}

// A version 1 field: bytes [from, from + count) copied into a 31-byte
// buffer, zero-terminated, trailing spaces removed.
void setV1Field(CorePlayer* player, ScriptObject* object, const char* name, const uint8_t* tag, int from, int count)
{
    char field[kV1FieldBuffer] = {};
    // At most 30 bytes are copied into the zeroed buffer, so the last byte stays zero even when
    // the field fills its whole width without a terminator.
    std::memcpy(field, tag + from, size_t(std::min(count, kV1FieldBuffer - 1)));
    trimTrailingSpaces(field);
    setText(player, object, name, field);
}

// Needs all 128 bytes of a tag. After the three marker bytes come songname (3 to 32), artist (33
// to 62), album (63 to 92), year (93 to 96), comment (from 97) and genre (127).
void fillV1Fields(CorePlayer* player, ScriptObject* object, const uint8_t* tag)
{
    setV1Field(player, object, "songname", tag, 3, 30);
    setV1Field(player, object, "artist", tag, 33, 30);
    setV1Field(player, object, "album", tag, 63, 30);
    setV1Field(player, object, "year", tag, 93, 4);
    // Version 1.1: a zero at 125 makes 126 the track number.
    const bool hasTrack = tag[125] == 0;
    // With a track number the comment ends at byte 124, leaving 125 for the zero and 126 for the
    // number; otherwise it runs on through 126.
    setV1Field(player, object, "comment", tag, 97, hasTrack ? 28 : 30);
    if (hasTrack)
        setText(player, object, "track", std::to_string(tag[126]).c_str());
    // The genre is given as the decimal text of its byte, so 17 becomes "17" and not a genre name.
    setText(player, object, "genre", std::to_string(tag[127]).c_str());
}

// Gives the friendly property name of a frame, or null for a frame that script sees only under its
// own id.
const char* v2PropertyName(const char* frameId)
{
    static constexpr const char* kNames[][2] = {
        {"TALB", "album"}, {"TCON", "genre"}, {"TPE1", "artist"}, {"TIT2", "songname"},
        {"TYER", "year"},  {"TRCK", "track"},
    };
    for (const auto& entry : kNames) {
        if (std::strcmp(frameId, entry[0]) == 0)
            return entry[1];
    }
    return nullptr;
}

// The array in the object's "COMM" variable is made at the first comment and found again for later
// ones. If it can't be made, the comment is dropped.
void appendComment(CorePlayer* player, ScriptObject* object, const char* text)
{
    ScriptVariable* record = object->findVariableByCString("COMM");
    ScriptObject* array = record ? record->m_value.atom().toScriptObject() : nullptr;
    if (!array) {
        array = player->newArrayObject(0);
        if (!array)
            return;
        object->setVariableByCString("COMM", ScriptAtom::object(array), 0);
    }
    // The element goes under the decimal text of the array's length.
    ScriptAtom value;
    value.setCString(player, text, kUtf8Version);
    array->appendElement(value, 0);
}

// Parses the version 2 header of the character's data, then of a complete
// gathered tag instead; true when a usable tag (version above 2) was found.
bool parseV2(ID3V2& reader, const SoundDataRecord* mp3, const ClassicSoundRecord* record)
{
    // Data shorter than 128 bytes is not examined for a version 2 tag either.
    if (mp3 && mp3->byteLength >= ClassicSoundRecord::kId3v1Size)
        reader.parseHeader(mp3->data, mp3->byteLength);
    const ClassicId3v2Buffer* gathered = record->id3v2Buffer.get();
    // A tag still being gathered is ignored: parsing waits until every announced byte has been
    // received.
    if (gathered && gathered->filled == gathered->total)
        reader.parseHeader(gathered->bytes.data(), gathered->filled);
    return reader.end > 0 && reader.version > 2;
}

// Reports the tags: the ActionScript 3 target hears the id3 event, else
// the Sound's "onID3" is called with true.
void reportId3(CorePlayer* player, ScriptObject* sound, ClassicSoundRecord* record)
{
    // An event target takes the report entirely: "onID3" is not called on the classic object, even
    // when there is no AVM core to dispatch with.
    if (tolvane::EventDispatcherObject* target = record->eventTarget) {
        if (tolvane::PlayerAvmCore* core = tolvane::PlayerAvmCore::ofOpaque(player->m_avmCore))
            target->dispatchBasicEvent(core->internConstantCString("id3"), false, false);
        return;
    }
    ScriptThread* timeline = player->rootMovie();
    // The ! applies to the length first, so this holds for a non-empty path. A path that resolves
    // to nothing leaves the root movie as the timeline.
    if (!record->targetPath.length() == 0) {
        if (ScriptThread* target = player->resolveTargetPath(timeline, record->targetPath.buffer(), nullptr))
            timeline = target;
    }
    // The argument goes on the stack before the call, and popResult below runs whether or not the
    // call went through, which keeps the stack balanced. Pending actions run only after a
    // successful call.
    player->pushArgument(ScriptAtom::boolean(true));
    if (player->CoreClassicPart::callFunction(sound, timeline, player->internName("onID3"), 1, 0, nullptr, nullptr, 0))
        player->doActions(1);
    player->popResult();
}

} // namespace

// Fills one object from both tag versions. The version 1 tag gathered during a load is preferred
// to the one at the end of the character's data; v1 only borrows either of them.
ScriptAtom buildId3Object(CorePlayer* player, ScriptObject* sound)
{
    ClassicSoundRecord* record = classicSoundRecordOf(sound);
    if (!record)
        return ScriptAtom::undefined();
    const SoundDataRecord* mp3 = mp3SoundOf(classicSoundCharacter(player, sound));
    const uint8_t* v1 = record->id3v1Tag.get();
    if (!v1 && mp3 && hasV1Tag(mp3->data, mp3->byteLength))
        v1 = mp3->data + mp3->byteLength - ClassicSoundRecord::kId3v1Size;
    ScriptAtom result = ScriptAtom::undefined();
    ScriptObject* object = nullptr;
    // Creates the object at the first tag that needs it and reuses it for the second, so a sound
    // without tags keeps the undefined result.
    const auto ensureObject = [&] {
        if (!object) {
            result.setNewObject(player);
            object = result.isObject() ? result.objectValue() : nullptr;
        }
        return object != nullptr;
    };
    // Version 1 goes first so that version 2 frames overwrite the same names: a 30-byte songname
    // gives way to the full text of a TIT2 frame.
    if (v1 && ensureObject())
        fillV1Fields(player, object, v1);
    ID3V2 reader;
    if (parseV2(reader, mp3, record) && ensureObject()) {
        const int32_t contentVersion = player->rootMovie() ? player->rootMovie()->getVersion() : kUtf8Version;
        const char* id = nullptr;
        const char* text = nullptr;
        while (reader.nextFrame(&id, &text, contentVersion)) {
            // The continue matters: falling through would replace the "COMM" array with plain
            // text. Two comment frames "a" and "b" leave comment as "b" and COMM as an array of
            // both.
            if (std::strcmp(id, "COMM") == 0) {
                setText(player, object, "comment", text);
                appendComment(player, object, text);
                continue;
            }
            // A known frame is stored twice, under its friendly name and under its id: TPE1 sets
            // both artist and TPE1.
            if (const char* name = v2PropertyName(id))
                setText(player, object, name, text);
            setText(player, object, id, text);
        }
    }
    return result;
}

// Collects tags from one block of sound data and reports those that are new. It is also called
// with null data and phase 0 to announce tags that the Sound's character already carries.
void classicSoundGatherId3(CorePlayer* player, ScriptObject* sound, const uint8_t* data, int32_t length,
                           int32_t phase)
{
    ClassicSoundRecord* record = classicSoundRecordOf(sound);
    if (!record)
        return;
    // Both flags are taken before anything is stored, since the report at the end depends on what
    // this call added.
    const bool v2WasReported = record->id3v2Buffer && record->id3v2Buffer->reported;
    const bool v1WasNull = !record->id3v1Tag;
    length = data ? std::max(length, 0) : 0;
    ClassicId3v2Buffer* gathered = record->id3v2Buffer.get();
    if (!v2WasReported && (phase == kId3FirstBlock || phase == kId3OnlyBlock)) {
        if (!gathered && length >= ID3V2::kHeaderSize) {
            ID3V2 header;
            // A buffer is started only for a tag of a version above 2; its total is the end that
            // the header announces.
            if (header.parseHeader(data, length) >= 0 && header.version > 2) {
                record->id3v2Buffer = std::make_unique<ClassicId3v2Buffer>();
                gathered = record->id3v2Buffer.get();
                gathered->total = header.end;
            }
        }
        if (gathered && gathered->filled < gathered->total && data) {
            // Takes no more than the tag still lacks. With a total of 1000, a first block of 600
            // is taken whole and a second of 600 gives only 400. The size of bytes thus stays
            // equal to filled.
            const int32_t take = std::min(gathered->total - gathered->filled, length);
            gathered->bytes.insert(gathered->bytes.end(), data, data + take);
            gathered->filled += take;
        }
        // An unfinished tag ends the call before any version 1 copy or report.
        if (gathered && gathered->filled < gathered->total)
            return;
    }
    if ((phase == kId3OnlyBlock || phase == kId3LastBlock) && hasV1Tag(data, length)) {
        if (!record->id3v1Tag)
            record->id3v1Tag = std::make_unique<uint8_t[]>(ClassicSoundRecord::kId3v1Size);
        // The block belongs to the caller, so the tag is copied into the record's own memory.
        std::memcpy(record->id3v1Tag.get(), data + length - ClassicSoundRecord::kId3v1Size,
                    ClassicSoundRecord::kId3v1Size);
    }
    ScriptObject* proto = sound->getProto();
    // Reporting needs the "id3" property on the prototype and a sound id. Without them the
    // gathered version 2 tag stays in the record with reported unset, so a later call can still
    // announce it.
    if (!proto || !proto->findVariableByCString("id3") || record->soundId == -1)
        return;
    const SoundDataRecord* mp3 = mp3SoundOf(classicSoundCharacter(player, sound));
    bool report = false;
    {
        ID3V2 reader;
        if (mp3 && mp3->byteLength >= ClassicSoundRecord::kId3v1Size)
            reader.parseHeader(mp3->data, mp3->byteLength);
        gathered = record->id3v2Buffer.get();
        if (gathered && gathered->filled == gathered->total) {
            reader.parseHeader(gathered->bytes.data(), gathered->filled);
            // Marks the gathered tag so that later calls neither collect nor announce it again.
            gathered->reported = 1;
        }
        report = reader.end > 0 && reader.version > 2 && !v2WasReported;
    }
    const bool v1Available = record->id3v1Tag || (mp3 && hasV1Tag(mp3->data, mp3->byteLength));
    // A version 1 tag counts as news only when the record held no copy of one on entry.
    report = report || (v1Available && v1WasNull);
    if (report)
        reportId3(player, sound, record);
}

// A load's sound data reaches the Sound it belongs to (nothing once the
// Sound is gone).
void CoreSwfAnswers::readSoundObjectId3(ScriptObjectHandle* soundObject, const uint8_t* data, int32_t length,
                                        int32_t mode)
{
    ScriptObject* sound = soundObject ? soundObject->getObject(true) : nullptr;
    if (sound)
        classicSoundGatherId3(&self(), sound, data, length, mode);
}
