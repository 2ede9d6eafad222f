#include "player/swf/SCharacter.h"

#include "player/classic/model/SParser.h"

#include "player/foundation/tables/HashTable.h"
#include "player/foundation/tables/VarHashTable.h"
#include "player/swf/CharacterDictionary.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/SwfPlayerServices.h"
#include "render/software/BitmapUserLink.h"
#include "vm/gc/SystemAlloc.h"

#include <cstring>

SCharacter::SCharacter(ScriptPlayer* owner, uint16_t id, uint32_t type, uint8_t tagCode)
    : m_scale9Grid(nullptr),
      m_scale9GridLength(0),
      m_next(nullptr),
      m_player(owner),
      m_exportName(nullptr),
      m_data(nullptr),
      m_dataLength(kUnknownLength),
      m_type(type),
      m_id(id),
      m_tagCode(tagCode),
      m_flags(0),
      m_streamOffset(0) {
    // Zeroing the whole union makes every type's pointers null, which freeData relies on when it
    // tests them.
    std::memset(&u, 0, sizeof u);
    rectSetEmpty(&m_edgeBounds);
    rectSetEmpty(&m_bounds);
}

SCharacter::~SCharacter() {
    leaveStandInList();
    while (SCharacter* standIn = m_standIns) {
        m_standIns = standIn->m_nextStandIn;
        standIn->m_nextStandIn = nullptr;
        standIn->m_standsFor = nullptr;
        standIn->m_data = nullptr;
    }
}

void SCharacter::standFor(SCharacter* record) {
    // Leaves the former record's list first, so a placeholder is never linked into two lists
    // through its single m_nextStandIn. A null record then just clears the link.
    leaveStandInList();
    m_data = record;
    if (!record) {
        return;
    }
    m_standsFor = record;
    m_nextStandIn = record->m_standIns;
    record->m_standIns = this;
}

void SCharacter::leaveStandInList() {
    SCharacter* record = m_standsFor;
    if (!record) {
        return;
    }
    // Walks the addresses of the links rather than the nodes, so the head of the list is removed
    // the same way as a later member.
    for (SCharacter** link = &record->m_standIns; *link; link = &(*link)->m_nextStandIn) {
        if (*link == this) {
            *link = m_nextStandIn;
            break;
        }
    }
    m_nextStandIn = nullptr;
    m_standsFor = nullptr;
}

int32_t SCharacter::getCodeTableOffset() const {
    const bool wide = (u.font.flags & kFontWideOffsetsFlag) != 0;
    const int64_t width = wide ? 4 : 2;
    // Computed in 64 bits. With 3 glyphs and narrow offsets the entry starts at byte 6, and at
    // least 8 bytes must be present; the bytes 0x10 0x01 there give 0x0110, or 272.
    const int64_t entry = int64_t{u.font.glyphCount} * width;
    if (!m_data || m_dataLength < entry + width) {
        return -1;
    }
    const auto* p = static_cast<const uint8_t*>(m_data) + entry;
    if (!wide) {
        return p[0] | p[1] << 8;
    }
    const uint32_t offset = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    // A wide offset above the signed range would turn negative, so it is reported as -1, like
    // missing data.
    return offset > 0x7FFFFFFF ? -1 : static_cast<int32_t>(offset);
}

void SCharacter::freeAlignZones(HashTable* zones) {
    if (!zones) {
        return;
    }
    // The table holds its records as plain integers, so they are freed here before the table
    // itself goes.
    zones->forEachValue([](uintptr_t value, void*) { Krgc::systemFree(reinterpret_cast<void*>(value)); }, nullptr);
    delete zones;
}

void SCharacter::freeData() {
    SwfPlayerServices* services = m_player ? m_player->services() : nullptr;
    // Unbinding needs both the services and the movie's class table; the flag is cleared either
    // way, so a repeated call does not try again.
    if (m_flags & kFlagClassBound) {
        if (services && m_player->m_classTable) {
            services->unbindCharacterClass(m_player->m_classTable, this);
        }
        m_flags &= static_cast<uint8_t>(~kFlagClassBound);
    }
    // Owned objects are released through the player that made them; a
    // record without a player (a private copy) owns none of those.
    switch (m_type) {
    // The switch must follow m_type, since the union's members share storage and another type's
    // fields would read as stray pointers. Released fields are set to null, so a second call finds
    // nothing to free there.
    case kShape:
    case kMorphShape: {
        void** cache = m_type == kShape ? u.shape.cache : u.morph.cache;
        for (int i = 0; i < 2; ++i) {
            if (cache[i] && services) {
                services->deleteCachedDrawing(cache[i]);
            }
            cache[i] = nullptr;
        }
        break;
    }
    case kBitmap:
        if (u.bitmap.bitmap && services) {
            services->releaseCharacterBitmap(u.bitmap.bitmap);
        }
        u.bitmap.bitmap = nullptr;
        break;
    case kFont:
        freeGPUShapeCache();
        closeEmbeddedFont();
        if (services) {
            services->releaseFontData(this);
        }
        Krgc::systemFreeIfSet(u.font.glyphBounds);
        u.font.glyphBounds = nullptr;
        delete u.font.kerning;
        u.font.kerning = nullptr;
        freeAlignZones(u.font.alignZones);
        u.font.alignZones = nullptr;
        break;
    case kSound:
        if (services) {
            services->stopCharacterSound(this);
        }
        break;
    case kSprite:
        delete u.sprite.frameLabels;
        u.sprite.frameLabels = nullptr;
        break;
    case kVideo:
        Krgc::systemFreeIfSet(u.video.frameData);
        u.video.frameData = nullptr;
        Krgc::systemFreeIfSet(u.video.frameLengths);
        u.video.frameLengths = nullptr;
        break;
    case kBitmapObject:
        if (void* link = u.bitmapObject.userLink) {
            // A script's Bitmap made without a running movie has no player
            // to hand its link to: the record frees it itself.
            if (services) {
                services->destroyBitmapUserLink(link);
            } else {
                auto* userLink = static_cast<BitmapUserLink*>(link);
                userLink->release();
                delete userLink;
            }
        }
        u.bitmapObject.userLink = nullptr;
        break;
    default:
        // Buttons, texts, edit texts, binary data, text lines, placeholders
        // and the run-time records own nothing.
        break;
    }
}

SCharacter* CharacterDictionary::find(const ScriptPlayer* movie, uint16_t id) {
    // Records whose ids share the masked bits are chained through m_next, so the full id is
    // compared along the chain.
    SCharacter* record = movie->m_dictionary.heads[id & kBucketMask];
    while (record && record->m_id != id) {
        record = record->m_next;
    }
    // Placeholders stand for a record of another movie, possibly another
    // placeholder; the chain of stand-ins comes from movie data, so it is
    // walked with a bound.
    for (int steps = 0; record && record->m_type == SCharacter::kImportPlaceholder; ++steps) {
        // Placeholders that point at each other in a ring would loop forever; past the bound the
        // id counts as not found.
        if (steps > kMaxPlaceholderChain) {
            return nullptr;
        }
        record = static_cast<SCharacter*>(const_cast<void*>(record->m_data));
    }
    return record;
}

void SCharacter::readScalingGrid(SRECT* out) const {
    rectSetEmpty(out);
    if (!m_scale9Grid || m_scale9GridLength <= 0)
        return;
    // A RECT cut short by its tag is no grid: the bits past the tag would
    // read as zeros.
    const int32_t fieldBits = m_scale9Grid[0] >> 3;
    // The top five bits of the first byte give the width of each of the four fields. A first byte
    // of 0x58 means 11 bits each: 5 + 44 = 49 bits, rounded up to 7 bytes, so a length of 6 is
    // refused.
    if ((5 + 4 * fieldBits + 7) / 8 > m_scale9GridLength)
        return;
    // The reader only reads: the bytes stay the movie's.
    SParser reader;
    reader.attachData(const_cast<uint8_t*>(m_scale9Grid), 0, m_scale9GridLength);
    // Read into a local, so that out keeps the empty rectangle if the reader runs out of range.
    SRECT grid;
    reader.getRect(&grid);
    if (!reader.m_outOfRange)
        *out = grid;
}
