#include "player/classic/serialize/WKScriptVariableParser.h"

#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectAppend.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/classic/model/ScriptVariable.h"
#include "player/classic/xml/XMLDoc.h"
#include "player/foundation/text/StringRep16.h"
#include "player/foundation/text/ZinthString.h"
#include "vm/gc/GC.h"
#include "vm/gc/SystemAlloc.h"
#include "vm/values/dates/DateArithmetic.h"

#include <cassert>
#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_set>

namespace {

constexpr uint32_t kShortStringLimit = 65536;

bool isCallableValue(ScriptAtom value) {
    return value.isObject() && value.objectValue()->isCallable();
}

bool isDigitName(StringRep16* name) {
    if (!name) {
        return true;
    }
    char* text = ScriptAtom::name(name).toNewUtf8CString();
    bool digits = true;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9') {
            digits = false;
            break;
        }
    }
    Krgc::systemFree(text);
    return digits;
}

// A member an object's body takes: live, enumerable and no function.
bool isWrittenMember(const ScriptVariable& r) {
    return r.isLive() && !r.hasFlag(ScriptVariable::kHidden) && !isCallableValue(r.m_value.atom());
}

// Whether the object wrote a member of its own under the name of r.
bool ownMemberWritten(ScriptObject* object, const ScriptVariable& r) {
    const ScriptVariable* own = object->findVariableExact(r.getName());
    return own && isWrittenMember(*own);
}

// Names up to this many bytes are read into a buffer on the stack.
constexpr uint32_t kLocalNameBytes = 255;

// Strings up to this many bytes (less one) may be read in place.
constexpr uint32_t kLocalAsciiUnits = 256;

// The n bytes are the canonical decimal text of an int32 index: digits
// only, no leading zero but for "0" itself, at most 2147483647.
bool decimalIndexName(const char* text, uint32_t n, int32_t* out) {
    if (n == 0 || n > 10 || (text[0] == '0' && n > 1)) {
        return false;
    }
    int64_t value = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        value = value * 10 + (text[i] - '0');
    }
    if (value > std::numeric_limits<int32_t>::max()) {
        return false;
    }
    *out = static_cast<int32_t>(value);
    return true;
}

// A length read from the bytes as the int32 the object model keeps.
int32_t clampLength(uint32_t n) {
    return n > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                          : static_cast<int32_t>(n);
}

}  // namespace

// An object whose members are being written: its own properties first, then
// those of each prototype (holder), or the elements of a strict array.
struct WKScriptVariableParser::WriteFrame {
    ScriptObject* object = nullptr;
    ScriptObject* holder = nullptr;
    uint32_t next = 0;
    int walked = 0;
    bool strict = false;
    int32_t index = 0;
    int32_t length = 0;
    // The names already written for this object.
    std::unordered_set<uintptr_t> written;
};

// An object whose members are being read, and where it goes when it is
// whole: under a name of its parent, or nowhere (the value read at the top,
// which already holds it).
struct WKScriptVariableParser::ReadFrame {
    ReadFrame() = default;
    ReadFrame(ScriptObject* obj, bool strictArray, ScriptObject* typedConstructor)
        : object(obj), strict(strictArray), constructor(typedConstructor) {}
    ScriptObject* object = nullptr;
    ScriptObject* parent = nullptr;
    ScriptAtom nameInParent = ScriptAtom::undefined();
    uint16_t flagsInParent = 0;
    bool strict = false;
    int32_t index = 0;
    // A typed object's constructor, called once its members are read.
    ScriptObject* constructor = nullptr;
    // Whether the object takes plain records, as asked at the script epoch
    // below.
    bool plain = false;
    uint32_t epoch = 0;
    // A strict array's length, read once: nothing but its own elements
    // (below it) is written to the array while it is read.
    int32_t length = 0;
    // The depth of the name cache's shape that a new "Object" with its class
    // records is matched against and recorded into (-1: none); its names,
    // the members read so far, and how many of the first came by the shape
    // (matching stops at the first that does not, or when script may have
    // run since the frame began: shapeEpoch).
    int32_t shapeDepth = -1;
    uint32_t shapeCount = 0;
    uint32_t member = 0;
    uint32_t matched = 0;
    // The first byte of the last name that came by the shape.
    uint8_t shapeFirst = 0;
    bool matching = false;
    uint32_t shapeEpoch = 0;
    // The depth's shape as the cache keeps it (null: none).
    const ClassicNameCache::ShapeView* shape = nullptr;
    // The object's name in its parent came by the parent's shape, and that
    // name's first byte.
    bool distinctInParent = false;
    uint8_t firstInParent = 0;
    // For the members that come by the shape (or a strict array's elements,
    // whose epoch is shapeEpoch too), asked when the frame began: the
    // object's player, its case rule and whether text fields are bound.
    ClassicPlayer* owner = nullptr;
    bool exact = false;
    bool boundFields = false;
};

WKScriptVariableParser::WKScriptVariableParser(const uint8_t* data, uint32_t length, ClassicPlayer* player,
                                               bool strictArrays)
    : WKDataParser(data, length), m_player(player), m_strictArrays(strictArrays) {}

WKScriptVariableParser::WKScriptVariableParser(ClassicPlayer* player, bool strictArrays)
    : m_player(player), m_strictArrays(strictArrays) {}

WKScriptVariableParser::~WKScriptVariableParser() { clearObjectTable(); }

// ---- Names

ClassicNameCache::ClassicNameCache(ClassicPlayer* player) : m_player(player) {}

ClassicNameCache::~ClassicNameCache() = default;

void ClassicNameCache::Table::make(Krgc::GC* gc) {
    // Left uninitialised but for the fields below: a slot is empty by its
    // zero length, and its other fields are read only once set.
    keys.reset(new Key[kSlots]);
    pointers.reset(new uintptr_t[kSlots]);
    for (uint32_t i = 0; i < kSlots; ++i) {
        keys[i].length = 0;
        pointers[i] = 0;
    }
    root = std::make_unique<Krgc::GCRoot>(gc, pointers.get(), kSlots * sizeof(uintptr_t));
}

StringRep16* ClassicNameCache::findAsciiText(const uint8_t* bytes, uint32_t n, int version, uint32_t* hash) const {
    assert(n >= 1 && n <= kMaxBytes);
    *hash = hashBytes(bytes, n);
    if (!m_texts.keys) {
        return nullptr;
    }
    const uint32_t slot = (*hash * 0x9E3779B1u) >> 24;
    const Key& key = m_texts.keys[slot];
    if (key.length == n && key.hash == *hash && key.version == version &&
        sameBytes(reinterpret_cast<const uint8_t*>(key.bytes), bytes, n)) {
        return reinterpret_cast<StringRep16*>(m_texts.pointers[slot]);
    }
    return nullptr;
}

StringRep16* ClassicNameCache::keepAsciiText(const uint8_t* bytes, uint32_t n, int version, uint32_t hash) {
    assert(n >= 1 && n <= kMaxBytes);
    if (!m_texts.keys) {
        m_texts.make(m_player->gc());
    }
    StringRep16* made = StringRep16::createFromAsciiBytes(m_player, bytes, static_cast<int>(n), version);
    const uint32_t slot = (hash * 0x9E3779B1u) >> 24;
    Key& key = m_texts.keys[slot];
    key.hash = hash;
    key.version = static_cast<int16_t>(version);
    key.length = static_cast<uint8_t>(n);
    copyBytes(key.bytes, bytes, n);
    m_texts.pointers[slot] = reinterpret_cast<uintptr_t>(made);
    return made;
}

ScriptAtom ClassicNameCache::makeNumber(double x, uint64_t bits, uint32_t slot) {
    ScriptAtom made;
    made.setDouble(x, m_player);
    if (made.kind() != ScriptAtom::kNumber || std::isnan(x)) {
        return made;
    }
    if (!m_boxes) {
        m_boxBits = std::make_unique<uint64_t[]>(kBoxSlots);
        m_boxes = std::make_unique<uintptr_t[]>(kBoxSlots);
        m_boxRoot = std::make_unique<Krgc::GCRoot>(m_player->gc(), m_boxes.get(), kBoxSlots * sizeof(uintptr_t));
    }
    m_boxBits[slot] = bits;
    m_boxes[slot] = made.pointerValue();
    return made;
}

ScriptAtom ClassicNameCache::intern(const char* text, uint32_t n, int version) {
    const uint32_t hash = hashBytes(reinterpret_cast<const uint8_t*>(text), n);
    if (!m_names.keys) {
        m_names.make(m_player->gc());
    }
    // Two slots a name: the first of the pair holds the newer of two names
    // that meet there, so that two such names of one table do not take each
    // other's place at every row.
    static_assert(kSlots == 256, "the slot is the top byte of the mixed hash");
    const uint32_t first = ((hash * 0x9E3779B1u) >> 24) & (kSlots - 2);
    for (uint32_t slot = first; slot <= first + 1; ++slot) {
        const Key& key = m_names.keys[slot];
        if (key.length == n && key.hash == hash && key.version == version &&
            sameBytes(reinterpret_cast<const uint8_t*>(key.bytes), reinterpret_cast<const uint8_t*>(text), n)) {
            return ScriptAtom::name(reinterpret_cast<StringRep16*>(m_names.pointers[slot]));
        }
    }
    char local[kMaxBytes + 1];
    std::memcpy(local, text, n);
    local[n] = '\0';
    const ScriptAtom name = m_player->internCString(local, version);
    // The older name moves to the second slot (an empty first slot empties
    // it, without copying the bytes it never had).
    if (m_names.keys[first].length) {
        m_names.keys[first + 1] = m_names.keys[first];
        m_names.pointers[first + 1] = m_names.pointers[first];
    } else {
        m_names.keys[first + 1].length = 0;
        m_names.pointers[first + 1] = 0;
    }
    Key& key = m_names.keys[first];
    key.hash = hash;
    key.version = static_cast<int16_t>(version);
    key.length = static_cast<uint8_t>(n);
    std::memcpy(key.bytes, text, n);
    m_names.pointers[first] = name.pointerValue();
    return name;
}

ScriptAtom ClassicNameCache::indexName(int32_t index) {
    if (index < 0 || index >= kHeldIndexNames) {
        return m_player->internIndexName(index);
    }
    if (index >= m_indexRoom) {
        int32_t room = std::max(kFirstIndexRoom, m_indexRoom * 2);
        while (room <= index) {
            room *= 2;
        }
        room = std::min(room, kHeldIndexNames);
        auto grown = std::make_unique<uintptr_t[]>(static_cast<size_t>(room));
        std::fill_n(grown.get(), room, uintptr_t{0});
        if (m_indexNames) {
            std::copy_n(m_indexNames.get(), m_indexRoom, grown.get());
        }
        // The root moves to the new array before the old one goes.
        const size_t bytes = static_cast<size_t>(room) * sizeof(uintptr_t);
        if (m_indexRoot) {
            m_indexRoot->setRange(grown.get(), bytes);
        } else {
            m_indexRoot = std::make_unique<Krgc::GCRoot>(m_player->gc(), grown.get(), bytes);
        }
        m_indexNames = std::move(grown);
        m_indexRoom = room;
    }
    uintptr_t& slot = m_indexNames[index];
    if (!slot) {
        slot = m_player->internIndexName(index).pointerValue();
    }
    return ScriptAtom::name(reinterpret_cast<StringRep16*>(slot));
}

uint32_t ClassicNameCache::shapeNames(uint32_t depth, int version, bool exact) const {
    if (!m_shapes || depth >= kShapeDepths) {
        return 0;
    }
    const Shape& shape = m_shapes[depth];
    return shape.version == version && shape.exact == exact ? shape.count : 0;
}

void ClassicNameCache::recordShape(uint32_t depth, ScriptObject* obj, int version, bool exact) {
    if (depth >= kShapeDepths) {
        return;
    }
    if (!m_shapes) {
        // A depth's shape is read only up to its count.
        m_shapes.reset(new Shape[kShapeDepths]);
        for (uint32_t d = 0; d < kShapeDepths; ++d) {
            m_shapes[d].count = 0;
            std::fill_n(m_shapes[d].textMisses, kShapeNames, uint8_t{0});
            std::fill_n(m_shapes[d].valueLengths, kShapeNames, uint8_t{0});
            m_shapes[d].version = 0;
            m_shapes[d].exact = false;
        }
        m_shapeNames.reset(new uintptr_t[2 * kShapeDepths * kShapeNames]);
        std::fill_n(m_shapeNames.get(), 2 * kShapeDepths * kShapeNames, uintptr_t{0});
        m_shapeRoot = std::make_unique<Krgc::GCRoot>(m_player->gc(), m_shapeNames.get(),
                                                     2 * kShapeDepths * kShapeNames * sizeof(uintptr_t));
        for (uint32_t d = 0; d < kShapeDepths; ++d) {
            Shape& kept = m_shapes[d];
            ShapeView& view = m_views[d];
            view.written = kept.written;
            view.lengths = kept.lengths;
            view.names = m_shapeNames.get() + d * kShapeNames;
            view.count = &kept.count;
            view.textMisses = kept.textMisses;
            view.valueLengths = kept.valueLengths;
            view.valueVersions = kept.valueVersions;
            view.values = kept.values;
            view.valuePointers = m_shapeNames.get() + (kShapeDepths + d) * kShapeNames;
        }
    }
    Shape& shape = m_shapes[depth];
    uintptr_t* names = m_shapeNames.get() + depth * kShapeNames;
    const ScriptVariable* records = obj->records();
    const uint32_t count = obj->recordCount();
    uint32_t kept = 0;
    for (uint32_t j = 2; j < count && kept < kShapeNames; ++j) {
        StringRep16* text = records[j].isLive() ? records[j].nameString() : nullptr;
        const uint16_t* units = text ? text->chars() : nullptr;
        const int length = units ? text->length() : 0;
        if (length < 1 || length > static_cast<int>(kMaxBytes) || (units[0] >= '0' && units[0] <= '9')) {
            break;
        }
        // Units 1 to 127 are the name's bytes, which a reader interns back
        // into this very name.
        uint32_t outside = 0;
        uint8_t* written = shape.written[kept];
        written[0] = 0;
        written[1] = static_cast<uint8_t>(length);
        for (int u = 0; u < length; ++u) {
            outside |= static_cast<uint32_t>(units[u] - 1) & ~0x7Fu;
            written[2 + u] = static_cast<uint8_t>(units[u]);
        }
        if (outside) {
            break;
        }
        shape.lengths[kept] = static_cast<uint8_t>(length);
        names[kept] = records[j].namePointer();
        ++kept;
    }
    shape.count = kept;
    std::fill_n(shape.textMisses, kShapeNames, uint8_t{0});
    // The values read under the older names are no guide to the new ones.
    std::fill_n(shape.valueLengths, kShapeNames, uint8_t{0});
    std::fill_n(m_shapeNames.get() + (kShapeDepths + depth) * kShapeNames, kShapeNames, uintptr_t{0});
    shape.version = static_cast<int16_t>(version);
    shape.exact = exact;
}

ScriptObject** ClassicNameCache::lendTable() {
    if (m_tableLent) {
        return nullptr;
    }
    if (!m_table) {
        m_table.reset(new ScriptObject*[kLentTableRoom]);
        std::fill_n(m_table.get(), kLentTableRoom, nullptr);
        m_tableRoot = std::make_unique<Krgc::GCRoot>(m_player->gc(), m_table.get(),
                                                     kLentTableRoom * sizeof(ScriptObject*));
    }
    m_tableLent = true;
    return m_table.get();
}

void ClassicNameCache::takeBackTable(ScriptObject** table) {
    if (table == m_table.get()) {
        m_tableLent = false;
    }
}

ClassicNameCache* WKScriptVariableParser::nameCache() {
    if (m_sharedNames) {
        return m_sharedNames;
    }
    if (!m_ownNames && ++m_namesInterned > kOwnCacheAfter) {
        m_ownNames = std::make_unique<ClassicNameCache>(m_player);
    }
    return m_ownNames.get();
}

inline int WKScriptVariableParser::readingVersion() {
    if (!m_versionKnown || m_versionEpoch != m_scriptEpoch) {
        m_version = m_player->currentVersion();
        m_versionEpoch = m_scriptEpoch;
        m_versionKnown = true;
    }
    return m_version;
}

ScriptAtom WKScriptVariableParser::indexName(int32_t index) {
    ClassicNameCache* cache = nameCache();
    return cache ? cache->indexName(index) : m_player->internIndexName(index);
}

ScriptAtom WKScriptVariableParser::internNameText(const char* text, uint32_t n) {
    const int version = readingVersion();
    if (n <= ClassicNameCache::kMaxBytes) {
        if (ClassicNameCache* cache = nameCache()) {
            return cache->intern(text, n, version);
        }
    }
    char local[kLocalNameBytes + 1];
    std::memcpy(local, text, n);
    local[n] = '\0';
    return m_player->internCString(local, version);
}

// ---- Reference table

ScriptObject* WKScriptVariableParser::tableEntry(int32_t index) const {
    return index >= 0 && index < m_tableRoom ? m_objectTable[index] : nullptr;
}

bool WKScriptVariableParser::setTableEntry(int32_t index, ScriptObject* obj) {
    if (index < 0) {
        return false;
    }
    int32_t capacity = m_objectCapacity;
    if (index >= capacity) {
        if (capacity > std::numeric_limits<int32_t>::max() - kTableStep) {
            return false;
        }
        capacity += kTableStep;
        if (index >= capacity) {
            return false;
        }
    }
    // The table's capacity grows in steps of kTableStep; the memory behind
    // it grows by doubling up to the capacity, so that a message of a few
    // objects does not clear a whole step of entries.
    // A reader of a shared reading starts with the table its cache lends.
    if (!m_objectTable && index < ClassicNameCache::kLentTableRoom && capacity >= ClassicNameCache::kLentTableRoom) {
        if (ClassicNameCache* cache = heldNameCache()) {
            if (ScriptObject** lent = cache->lendTable()) {
                m_objectTable = lent;
                m_tableRoom = ClassicNameCache::kLentTableRoom;
                m_tableLender = cache;
            }
        }
    }
    if (index >= m_tableRoom) {
        int64_t room = std::max<int64_t>(kFirstTableRoom, int64_t{m_tableRoom} * 2);
        while (room <= index) {
            room *= 2;
        }
        room = std::min<int64_t>(room, capacity);
        auto* grown = static_cast<ScriptObject**>(std::calloc(static_cast<size_t>(room), sizeof(ScriptObject*)));
        if (!grown) {
            return false;
        }
        if (m_objectTable) {
            std::memcpy(grown, m_objectTable, static_cast<size_t>(m_tableRoom) * sizeof(ScriptObject*));
        }
        // The root moves to the new array before the old one goes, so the
        // entries are covered throughout.
        if (m_tableRoot) {
            m_tableRoot->setRange(grown, static_cast<size_t>(room) * sizeof(ScriptObject*));
        } else {
            const size_t bytes = static_cast<size_t>(room) * sizeof(ScriptObject*);
            m_tableRoot = std::make_unique<Krgc::GCRoot>(m_player->gc(), grown, bytes);
        }
        if (m_tableLender) {
            // The entries (with their counts) moved to the new array: the
            // lent one goes back empty.
            std::fill_n(m_objectTable, m_tableRoom, nullptr);
            m_tableLender->takeBackTable(m_objectTable);
            m_tableLender = nullptr;
        } else {
            std::free(m_objectTable);
        }
        m_objectTable = grown;
        m_tableRoom = static_cast<int32_t>(room);
    }
    m_objectCapacity = capacity;
    ScriptObject* old = m_objectTable[index];
    if (obj) {
        obj->incrementRef();
    }
    m_objectTable[index] = obj;
    if (obj && index >= m_tableUsed) {
        m_tableUsed = index + 1;
    }
    if (old) {
        old->decrementRef();
    }
    return true;
}

void WKScriptVariableParser::enterObject(ScriptObject* obj, bool markIndex) {
    const int32_t index = m_objectCount;
    if (markIndex) {
        obj->setTypeTag(index);
    }
    if (index < m_tableRoom && index < m_objectCapacity && index >= m_tableUsed) {
        // What setTableEntry does for an empty entry of the memory the
        // table has already (those from m_tableUsed on are empty).
        obj->incrementRef();
        m_objectTable[index] = obj;
        m_tableUsed = index + 1;
    } else {
        setTableEntry(index, obj);
    }
    if (m_objectCount < std::numeric_limits<int32_t>::max()) {
        ++m_objectCount;
    }
}

void WKScriptVariableParser::clearObjectTable() {
    // Entries lie below m_tableUsed: the rest of the table was never set.
    for (int32_t i = 0; i < m_tableUsed; ++i) {
        if (ScriptObject* obj = m_objectTable[i]) {
            if (obj->info()->typeTag != ScriptObjectInfo::kDefaultTypeTag) {
                obj->setTypeTag(ScriptObjectInfo::kDefaultTypeTag);
            }
            m_objectTable[i] = nullptr;
            obj->decrementRef();
        }
    }
    m_tableRoot.reset();
    if (m_tableLender) {
        m_tableLender->takeBackTable(m_objectTable);
        m_tableLender = nullptr;
    } else {
        std::free(m_objectTable);
    }
    m_objectTable = nullptr;
    m_objectCount = 0;
    m_objectCapacity = 0;
    m_tableRoom = 0;
    m_tableUsed = 0;
}

// ---- Entry points

int WKScriptVariableParser::serializeAtom(SerializedVariable* v, bool withName) {
    if (isWriting()) {
        const size_t base = m_writeFrames.size();
        const int marker = beginWrite(v->value.atom(), withName ? &v->name : nullptr);
        writeQueued(base);
        return marker;
    }
    // The player may have run script since the last value was read.
    m_versionKnown = false;
    const size_t base = m_readFrames.size();
    const int marker = beginRead(v, withName);
    readQueued(base);
    return marker;
}

int WKScriptVariableParser::serializeAtomAndReset(RCScriptAtom* value, bool reset) {
    SerializedVariable v;
    v.value = *value;
    const int marker = serializeAtom(&v, false);
    if (!isWriting()) {
        *value = v.value;
    }
    if (reset) {
        clearObjectTable();
    }
    return marker;
}

int WKScriptVariableParser::serializeNamedAtomAndReset(SerializedVariable* v, bool reset) {
    const int marker = serializeAtom(v, true);
    if (reset) {
        clearObjectTable();
    }
    return marker;
}

// ---- Marker bodies

void WKScriptVariableParser::serializeUndefined(RCScriptAtom* value) {
    if (!isWriting()) {
        value->setUndefined();
    }
}

void WKScriptVariableParser::serializeNull(RCScriptAtom* value) {
    if (!isWriting()) {
        value->setNull();
    }
}

void WKScriptVariableParser::serializeBoolean(RCScriptAtom* value) {
    if (isWriting()) {
        writeU8(value->atom().boolValue() ? 1 : 0);
        return;
    }
    const uint8_t b = readU8();
    if (!error()) {
        value->setBool(b != 0);
    }
}

void WKScriptVariableParser::serializeNumber(RCScriptAtom* value) {
    if (isWriting()) {
        writeDouble(value->atom().numberValue());
        return;
    }
    const double x = readDouble();
    if (error()) {
        return;
    }
    if (ClassicNameCache* cache = numberBoxCache(x)) {
        // As setDoubleInObject: the store, then the marking barrier on the
        // object that holds the atom.
        *value = cache->number(x);
        Krgc::GC::writeBarrierNoStore(m_player->gc(), value);
    } else {
        value->setDoubleInObject(x, m_player);
    }
}

const char* WKScriptVariableParser::textBytes(ScriptAtom value, ZinthString* scratch, uint32_t* n) {
    // A string or name of the Unicode form gives its kept UTF-8 text as it
    // is: the bytes the classic conversion would copy out (up to a zero
    // unit), without the copies.
    if (value.isStringType()) {
        StringRep16* s = value.stringValue();
        if (!s || s->codePage() != StringRep16::kLegacyCodePage) {
            const char* utf8 = s ? s->utf8() : nullptr;
            *n = utf8 ? static_cast<uint32_t>(std::strlen(utf8)) : 0;
            return utf8 ? utf8 : "";
        }
    }
    m_player->atomToZinthString(value, scratch);
    *n = static_cast<uint32_t>(scratch->length());
    return scratch->buffer() ? scratch->buffer() : "";
}

void WKScriptVariableParser::writeText(ScriptAtom value, int marker) {
    ZinthString scratch;
    uint32_t n = 0;
    const char* bytes = textBytes(value, &scratch, &n);
    writeString(bytes, n, marker == kMarkerLongString ? WKDataParser::kLongString : WKDataParser::kShortString);
}

void WKScriptVariableParser::serializeString(RCScriptAtom* value, int marker) {
    if (isWriting()) {
        writeText(value->atom(), marker);
        return;
    }
    if (readShortAsciiString(value, marker)) {
        return;
    }
    char* text = readString(marker == kMarkerLongString ? WKDataParser::kLongString : WKDataParser::kShortString);
    if (text) {
        value->setCString(m_player, text, readingVersion());
        Krgc::systemFree(text);
    }
}

bool WKScriptVariableParser::asksTextTable() {
    uint8_t* misses = m_textMisses;
    if (!misses || *misses < ClassicNameCache::kTextMissesBeforeSkipping) {
        return true;
    }
    // Skipping: counts up to the probe, which finds the count below the
    // threshold again and asks.
    *misses = static_cast<uint8_t>(*misses + 1);
    if (*misses >= ClassicNameCache::kTextMissesBeforeSkipping + ClassicNameCache::kTextProbeEvery) {
        *misses = ClassicNameCache::kTextMissesBeforeSkipping - 1;
        return true;
    }
    return false;
}

namespace {

// The string the place last read under slot, when its n bytes were these
// text bytes under this version (place null: none).
[[gnu::always_inline]] inline const StringRep16* lastPlaceValue(const ClassicNameCache::ShapeView* place, uint32_t slot,
                                                                const uint8_t* text, uint32_t n, int version) {
    if (place && place->valueLengths[slot] == n && place->valueVersions[slot] == version &&
        ClassicNameCache::sameText(text, place->values[slot], n)) {
        return reinterpret_cast<const StringRep16*>(place->valuePointers[slot]);
    }
    return nullptr;
}

}  // namespace

bool WKScriptVariableParser::readShortAsciiString(RCScriptAtom* value, int marker, bool lastTried) {
    const uint32_t width = marker == kMarkerLongString ? 4 : 2;
    if (remaining() < width) {
        return false;
    }
    const uint8_t* at = buffer() + position();
    const uint32_t n = width == 2 ? (uint32_t{at[0]} << 8) | at[1]
                                  : (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | at[3];
    if (n >= kLocalAsciiUnits || remaining() - width < n) {
        return false;
    }
    const uint8_t* text = at + width;
    // The member's last value, when its bytes are these: checked when it
    // was remembered.
    const int version = readingVersion();
    const ClassicNameCache::ShapeView* place = n >= 1 && n <= ClassicNameCache::kMaxBytes ? m_valueShape : nullptr;
    const uint32_t slot = m_valueIndex;
    if (const StringRep16* last = lastTried ? nullptr : lastPlaceValue(place, slot, text, n, version)) {
        takeSeenBytes(width + n);
        value->setString(last);
        return true;
    }
    // A text the cache keeps was checked when it was kept. A member whose
    // strings skip the table (a column of distinct texts) does not keep its
    // last value either: the next one would not be it.
    const bool asks = n >= 1 && n <= ClassicNameCache::kMaxBytes && asksTextTable();
    ClassicNameCache* cache = asks ? heldNameCache() : nullptr;
    uint32_t hash = 0;
    if (cache) {
        StringRep16* kept = cache->findAsciiText(text, n, version, &hash);
        if (m_textMisses) {
            *m_textMisses = kept ? 0 : static_cast<uint8_t>(*m_textMisses + 1);
        }
        if (kept) {
            takeSeenBytes(width + n);
            value->setString(kept);
            rememberPlaceValue(place, slot, text, n, version, kept);
            return true;
        }
    }
    // Bytes 1 to 127 are the same units as UTF-8 and as legacy 8-bit text;
    // a zero byte (which ends the text) or any other byte takes the general
    // path.
    // Eight bytes a step: a byte is outside 1..127 when its top bit is set
    // or it is zero (the word's bytes less one borrow into the top bit of a
    // zero byte, and only of the lowest one, which is enough to tell).
    constexpr uint64_t kOnes = 0x0101010101010101u;
    constexpr uint64_t kTops = 0x8080808080808080u;
    // A text of eight bytes or more ends with the word of its last eight
    // bytes (which may go over bytes already tested: the test of a byte
    // does not depend on its place); a shorter one is tested a byte a step.
    const auto wordOutside = [](const uint8_t* at) {
        uint64_t word;
        std::memcpy(&word, at, sizeof word);
        return (word | ((word - kOnes) & ~word)) & kTops;
    };
    uint64_t outside = 0;
    if (n >= sizeof(uint64_t)) {
        for (uint32_t i = 0; i + sizeof(uint64_t) < n; i += sizeof(uint64_t)) {
            outside |= wordOutside(text + i);
        }
        outside |= wordOutside(text + n - sizeof(uint64_t));
    } else {
        for (uint32_t i = 0; i < n; ++i) {
            outside |= static_cast<uint32_t>(text[i] - 1) & 0x80u;
        }
    }
    if (outside) {
        return false;
    }
    takeSeenBytes(width + n);
    StringRep16* made = cache ? cache->keepAsciiText(text, n, version, hash)
                              : StringRep16::createFromAsciiBytes(m_player, text, static_cast<int>(n), version);
    value->setString(made);
    if (asks) {
        rememberPlaceValue(place, slot, text, n, version, made);
    }
    return true;
}

void WKScriptVariableParser::rememberPlaceValue(const ClassicNameCache::ShapeView* place, uint32_t slot,
                                                const uint8_t* text, uint32_t n, int version, StringRep16* made) {
    if (!place || !made) {
        return;
    }
    place->valueLengths[slot] = static_cast<uint8_t>(n);
    place->valueVersions[slot] = static_cast<int16_t>(version);
    ClassicNameCache::copyText(place->values[slot], text, n);
    place->valuePointers[slot] = reinterpret_cast<uintptr_t>(made);
}

void WKScriptVariableParser::serializeName(ScriptAtom* name) {
    if (isWriting()) {
        writeText(*name, kMarkerString);
        return;
    }
    // A name that fits the buffer on the stack is read there: a decimal
    // index name ("0" to "2147483647" without a leading zero, the elements
    // of every array) is the player's index name, any other is interned as
    // its text up to the first zero byte, as the copy read below would give.
    const uint8_t* at = buffer() + position();
    if (remaining() >= 2) {
        const uint32_t n = (uint32_t{at[0]} << 8) | at[1];
        if (n <= kLocalNameBytes && remaining() - 2 >= n) {
            const char* text = reinterpret_cast<const char*>(takeSeenBytes(2 + n)) + 2;
            int32_t index = 0;
            if (n > 0 && text[0] >= '0' && text[0] <= '9' && decimalIndexName(text, n, &index)) {
                *name = indexName(index);
                return;
            }
            const void* zero = std::memchr(text, 0, n);
            const uint32_t used = zero ? static_cast<uint32_t>(static_cast<const char*>(zero) - text) : n;
            *name = used ? internNameText(text, used) : m_player->emptyName();
            return;
        }
    }
    char* text = readString(WKDataParser::kShortString);
    if (text) {
        *name = text[0] ? m_player->internCString(text, readingVersion()) : m_player->emptyName();
        Krgc::systemFree(text);
    }
}

void WKScriptVariableParser::serializeDate(RCScriptAtom* value) {
    if (isWriting()) {
        ScriptObject* date = value->atom().isObject() ? value->atom().objectValue() : nullptr;
        const auto* storage = date ? reinterpret_cast<const double*>(date->info()->nativeData) : nullptr;
        const double time = storage ? *storage : 0;
        writeDouble(time);
        // The offset (UTC minus local) in minutes, as an unsigned 16-bit
        // word: offsets east of UTC, which are negative, become 0.
        const double offset = tolvane::timezoneOffsetMinutes(time);
        writeU16(std::isnan(offset) || offset <= 0 ? 0 : static_cast<uint16_t>(static_cast<uint32_t>(offset)));
        return;
    }
    const double time = readDouble();
    readU16();
    if (error()) {
        return;
    }
    // A new date from the Date constructor of the global object.
    const ScriptAtom dateName = m_player->internName("Date");
    ScriptObject* global = m_player->getGlobalObject(false);
    ScriptVariable* record = global ? global->findVariable(dateName) : nullptr;
    ScriptObject* constructor = record ? m_player->atomToObject(record->m_value.atom()) : nullptr;
    m_player->constructNewObject(constructor, 0);
    noteScriptMayHaveRun();
    const ScriptAtom made = m_player->popResult();
    if (made.isObject() && made.objectValue()->kind() == ScriptObject::kKindConvertsToString) {
        if (auto* storage = reinterpret_cast<double*>(made.objectValue()->info()->nativeData)) {
            *storage = time;
        }
    }
    if (made.isObject()) {
        value->setObjectInObject(made.objectValue());
    } else {
        value->setUndefined();
    }
}

void WKScriptVariableParser::serializeReference(RCScriptAtom* value) {
    if (isWriting()) {
        // A reference has 16 bits: one to an object past the 65,536th would
        // name another on reading, so the write fails instead.
        const int32_t index = value->atom().objectValue()->info()->typeTag;
        if (index > 0xFFFF) {
            setError();
            return;
        }
        writeU16(static_cast<uint16_t>(index));
        return;
    }
    const uint16_t index = readU16();
    if (error() || index >= m_objectCapacity) {
        return;
    }
    ScriptObject* entry = tableEntry(index);
    if (entry) {
        value->setObjectInObject(entry);
    } else {
        value->setUndefined();
    }
}

ScriptObject* WKScriptVariableParser::newObjectOfClass(const char* className) {
    ScriptObject* obj = m_player->newScriptObject(0);
    if (obj && className) {
        m_player->setObjectClassByCString(obj, className, false);
    }
    return obj;
}

ScriptObject* WKScriptVariableParser::newPlainObject() {
    // Objects of one reading mostly have the same members (the rows of a
    // table): each is made with room for the records the last one needed.
    ScriptObject* obj = m_player->newScriptObject(static_cast<int>(plainRoom()));
    if (!obj) {
        return nullptr;
    }
    // What setObjectClass does, with its answers kept for the next objects.
    // The object belongs to the current context, so applyClass's scope of
    // its context changes nothing that its plain records depend on.
    ObjectClass& c = m_objectClass;
    const bool known = c.known && c.epoch == m_scriptEpoch && c.context == obj->securityContext();
    if (!known) {
        c.found = m_player->findClassOf(obj, m_player->constantName(ClassicPlayer::kNameObjectClass), &c.constructor,
                                        &c.proto);
        // An object without records has no prototype to walk.
        c.emptyTakesPlain = obj->recordCount() == 0 ? obj->takesPlainRecordsBelow(nullptr) : obj->takesPlainRecords();
        c.owner = obj->player();
        c.exact = c.owner && c.owner->rootMovieMatchesNamesExactly();
        c.boundFields = c.owner && c.owner->hasBoundTextFields();
    }
    m_lastPlainHasClassRecords = c.found && c.emptyTakesPlain;
    if (c.found && c.emptyTakesPlain) {
        obj->appendClassRecords(c.owner, c.exact, c.boundFields, c.constructor.atom(), c.proto.atom(), 0);
    } else if (c.found) {
        m_player->applyClass(obj, c.constructor.atom(), c.proto.atom(), false);
    }
    if (!known) {
        // The class records change nothing the object's own conditions ask,
        // and its prototype is the one just recorded (getProto finds it at
        // once when the object is the running content's own: no version
        // flags, no access test).
        const ScriptAtom proto = c.proto.atom();
        const SecurityContext* current = m_player->currentSecurityContext();
        c.madeTakesPlain = m_lastPlainHasClassRecords && current && current == obj->securityContext()
                               ? ScriptObject::prototypesTakePlainRecords(
                                     proto.typeCode() == ScriptAtom::kTypeObject ? proto.objectValue() : nullptr)
                               : obj->takesPlainRecords();
        c.known = true;
        c.epoch = m_scriptEpoch;
        c.context = obj->securityContext();
    }
    m_lastPlainObject = obj;
    return obj;
}

bool WKScriptVariableParser::knownPlain(ScriptObject* obj, bool* plain) const {
    if (obj != m_lastPlainObject || !m_objectClass.known || m_objectClass.epoch != m_scriptEpoch) {
        return false;
    }
    *plain = m_objectClass.madeTakesPlain;
    return true;
}

void WKScriptVariableParser::beginReadFrame(ScriptObject* obj, bool strict, ScriptObject* constructor) {
    // The frame is made in its place on the stack of frames (nothing below
    // pushes one): a reply's few levels take one allocation.
    if (m_readFrames.capacity() == 0) {
        m_readFrames.reserve(kFirstReadFrames);
    }
    const size_t depth = m_readFrames.size();
    ReadFrame& frame = m_readFrames.emplace_back(obj, strict, constructor);
    const bool classRecords = obj == m_lastPlainObject && m_lastPlainHasClassRecords;
    if (!knownPlain(obj, &frame.plain)) {
        frame.plain = obj->takesPlainRecords();
    }
    m_lastPlainObject = nullptr;
    frame.epoch = m_scriptEpoch;
    frame.length = strict ? obj->getLength() : 0;
    if (strict && frame.plain) {
        // The elements' appends ask the array's player once, here.
        frame.shapeEpoch = m_scriptEpoch;
        frame.owner = obj->player();
        if (frame.owner) {
            frame.exact = frame.owner->rootMovieMatchesNamesExactly();
            frame.boundFields = frame.owner->hasBoundTextFields();
        }
        return;
    }
    // A new "Object" with its class records and nothing else, which takes
    // plain records: its members may come by the shape of its depth.
    ClassicNameCache* cache = heldNameCache();
    if (classRecords && frame.plain && !strict && !constructor && cache && obj->recordCount() == 2 &&
        depth < ClassicNameCache::kShapeDepths) {
        // The object's player was asked with its class, in this epoch (an
        // object of another player is asked itself).
        const ObjectClass& c = m_objectClass;
        const bool asked = c.known && c.epoch == m_scriptEpoch && c.owner == m_player && c.owner;
        const bool exact = asked ? c.exact : m_player->rootMovieMatchesNamesExactly();
        frame.shapeDepth = static_cast<int32_t>(depth);
        frame.shapeCount = cache->shapeNames(static_cast<uint32_t>(frame.shapeDepth), readingVersion(), exact);
        frame.matching = frame.shapeCount > 0;
        frame.shapeEpoch = m_scriptEpoch;
        frame.shape = cache->shapeView(static_cast<uint32_t>(frame.shapeDepth));
        frame.owner = asked ? c.owner : obj->player();
        if (frame.owner) {
            frame.exact = frame.owner == m_player ? exact : frame.owner->rootMovieMatchesNamesExactly();
            frame.boundFields = asked ? c.boundFields : frame.owner->hasBoundTextFields();
        }
    }
}

// Inline in readQueued, its one caller.
[[gnu::always_inline]] inline bool WKScriptVariableParser::readShapeName(ReadFrame& frame, ScriptAtom* name) {
    uint32_t n = 0;
    if (frame.matching && frame.shapeEpoch == m_scriptEpoch && frame.member < frame.shapeCount &&
        ClassicNameCache::matchShapeName(*frame.shape, frame.member, buffer() + position(), remaining(), &n, name)) {
        frame.shapeFirst = frame.shape->written[frame.member][2];
        takeSeenBytes(2 + n);
        ++frame.member;
        ++frame.matched;
        return true;
    }
    frame.matching = false;
    ++frame.member;
    return false;
}

void WKScriptVariableParser::recordShapeOf(const ReadFrame& frame) {
    ScriptObject* obj = frame.object;
    ClassicNameCache* cache = heldNameCache();
    if (frame.shapeDepth < 0 || !cache || obj->kind() != ScriptObject::kKindPlain || obj->recordCount() < 2) {
        return;
    }
    // Every name matched and there were no others: the shape stays.
    if (frame.matched == frame.shapeCount && obj->recordCount() == 2 + frame.matched) {
        return;
    }
    // The object's names after its class records are distinct from those
    // two and from each other (one record a name), as the next object with
    // the same class records needs them to be.
    const ScriptVariable* records = obj->records();
    if (records[0].namePointer() != m_player->constantName(ClassicPlayer::kNameConstructor).pointerValue() ||
        records[1].namePointer() != m_player->constantName(ClassicPlayer::kNameProto).pointerValue()) {
        return;
    }
    cache->recordShape(static_cast<uint32_t>(frame.shapeDepth), obj, readingVersion(),
                       m_player->rootMovieMatchesNamesExactly());
}

void WKScriptVariableParser::storeMember(ReadFrame& frame, ScriptAtom name, ScriptAtom value, uint16_t flags,
                                         bool distinct, int firstUnit) {
    if (frame.plain && frame.epoch != m_scriptEpoch) {
        frame.plain = frame.object->takesPlainRecords();
        frame.epoch = m_scriptEpoch;
    }
    if (frame.plain && flags == 0) {
        // A strict array's elements come in order below its length, each
        // once, into an array nothing else writes to.
        if (frame.strict) {
            if (frame.owner && frame.shapeEpoch == m_scriptEpoch) {
                frame.object->appendPlainElement(frame.exact, frame.boundFields, name, value);
            } else {
                frame.object->appendPlainElement(name, value);
            }
        } else if (distinct && frame.shapeEpoch == m_scriptEpoch) {
            // No script ran since the object began: its records are its
            // class records and the shape's names before this one.
            if (frame.owner) {
                frame.object->appendDistinctName(frame.exact, frame.boundFields, name, value, firstUnit);
            } else {
                frame.object->appendDistinctRecord(name, value);
            }
        } else {
            frame.object->appendPlainRecord(name, value);
        }
    } else {
        frame.object->setVariable(name, value, flags);
    }
}

void WKScriptVariableParser::serializeObject(RCScriptAtom* value, int marker) {
    if (isWriting()) {
        ScriptObject* obj = value->atom().objectValue();
        enterObject(obj, true);
        WriteFrame frame;
        frame.object = obj;
        frame.holder = obj;
        if (marker == kMarkerEcmaArray || marker == kMarkerStrictArray) {
            const int32_t length = obj->getLength();
            writeU32(static_cast<uint32_t>(length));
            if (marker == kMarkerStrictArray) {
                frame.strict = true;
                frame.length = length < 0 ? 0 : length;
            }
        }
        m_writeFrames.push_back(std::move(frame));
        return;
    }
    ScriptObject* obj = nullptr;
    if (marker == kMarkerObject) {
        obj = newPlainObject();
    } else {
        obj = m_player->newArrayObject(arrayRoomHint(marker));
    }
    if (!obj) {
        setError();
        return;
    }
    value->setObjectInObject(obj);
    if (marker != kMarkerObject) {
        const uint32_t length = readU32();
        obj->setLength(clampLength(length), true);
    }
    enterObject(obj, false);
    beginReadFrame(obj, marker == kMarkerStrictArray, nullptr);
}

int WKScriptVariableParser::arrayRoomHint(int marker) {
    // The array's length word comes next; an array of that many entries is
    // given room at once, but no more than the bytes left could hold (an
    // entry of an ECMA array takes at least a name length and a marker, one
    // of a strict array a marker), no more than kMaxArrayRoomHint, and, over
    // all the arrays of one reading, no more than kMaxArrayRoomTotal: length
    // words alone (nested arrays that each claim millions of entries) never
    // size more than a bounded amount.
    if (remaining() < 4 || m_arrayRoomGiven >= kMaxArrayRoomTotal) {
        return 0;
    }
    const uint8_t* at = buffer() + position();
    const uint32_t length =
        (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | uint32_t{at[3]};
    const uint32_t entryBytes = marker == kMarkerStrictArray ? 1 : 3;
    const uint32_t fits = (remaining() - 4) / entryBytes;
    const uint32_t room = std::min({length, fits, kMaxArrayRoomHint, kMaxArrayRoomTotal - m_arrayRoomGiven});
    m_arrayRoomGiven += room;
    return static_cast<int>(room);
}

void WKScriptVariableParser::serializeNativeObject(SerializedVariable*) {}

void WKScriptVariableParser::serializeTypedObject(RCScriptAtom* value) {
    if (isWriting()) {
        ScriptObject* obj = value->atom().objectValue();
        ScriptObject* constructor = nullptr;
        markerFor(value->atom(), &constructor);
        enterObject(obj, true);
        ScriptAtom className = m_registry && constructor ? m_registry->registeredNameOf(constructor)
                                                         : ScriptAtom::undefined();
        serializeName(&className);
        WriteFrame frame;
        frame.object = obj;
        frame.holder = obj;
        m_writeFrames.push_back(std::move(frame));
        return;
    }
    ScriptObject* obj = m_player->newScriptObject(0);
    if (!obj) {
        setError();
        return;
    }
    value->setObjectInObject(obj);
    ScriptAtom className = ScriptAtom::undefined();
    serializeName(&className);
    ScriptObject* constructor = !error() && m_registry ? m_registry->registeredClass(className) : nullptr;
    if (constructor) {
        obj->setVariable(m_player->constantName(ClassicPlayer::kNameConstructor), ScriptAtom::object(constructor),
                         ScriptVariable::kHidden | ScriptVariable::kNotDeletable);
        if (ScriptObject* proto = constructor->getProto()) {
            obj->setProto(ScriptAtom::object(proto), ScriptVariable::kHidden | ScriptVariable::kNotDeletable);
        }
    } else if (m_player->isVersion8OrLater()) {
        m_player->setObjectClassByCString(obj, "Object", false);
    }
    enterObject(obj, false);
    beginReadFrame(obj, false, constructor);
}

void WKScriptVariableParser::serializeXML(RCScriptAtom* value) {
    // An XML object takes a place in the reference table on both sides, so
    // that a second occurrence is a reference and the indexes of the writer
    // and the reader agree.
    if (isWriting()) {
        enterObject(value->atom().objectValue(), true);
        writeText(value->atom(), kMarkerLongString);
        return;
    }
    ScriptObject* obj = newObjectOfClass("XML");
    if (!obj) {
        setError();
        return;
    }
    value->setObjectInObject(obj);
    enterObject(obj, false);
    RCScriptAtom text;
    serializeString(&text, kMarkerLongString);
    if (error()) {
        return;
    }
    StringRep16* source = m_player->atomToStringRep16(text.atom());
    auto* doc = new (m_player->gc(), Krgc::GC::kZero | Krgc::GC::kContainsPointers) XMLDoc(source, m_player, obj);
    XMLDoc::bindObject(ScriptAtom::object(obj), doc);
    XMLDoc::installProperties(obj);
    XMLNode::installProperties(obj);
}

// ---- Writing

bool WKScriptVariableParser::arrayIsStrict(ScriptObject* array) {
    ScriptVariable* records = array->records();
    for (uint32_t i = 0; i < array->recordCount(); ++i) {
        const ScriptVariable& r = records[i];
        if (!r.isLive() || r.hasFlag(ScriptVariable::kHidden) || isCallableValue(r.m_value.atom())) {
            continue;
        }
        if (!isDigitName(r.nameString())) {
            return false;
        }
    }
    return true;
}

int WKScriptVariableParser::markerFor(ScriptAtom value, ScriptObject** constructor) {
    switch (value.typeCode()) {
    case ScriptAtom::kTypeInteger:
    case ScriptAtom::kTypeNumber:
        return kMarkerNumber;
    case ScriptAtom::kTypeBoolean:
        return kMarkerBoolean;
    case ScriptAtom::kTypeString:
    case ScriptAtom::kTypeName: {
        ZinthString scratch;
        uint32_t n = 0;
        textBytes(value, &scratch, &n);
        return n < kShortStringLimit ? kMarkerString : kMarkerLongString;
    }
    case ScriptAtom::kTypeNull:
        return kMarkerNull;
    case ScriptAtom::kTypeUndefined:
    case ScriptAtom::kTypeHandle:
        return kMarkerUndefined;
    case ScriptAtom::kTypeObject:
        break;
    default:
        return kMarkerUnsupported;
    }
    ScriptObject* obj = value.objectValue();
    if (obj->info()->typeTag >= 0) {
        return kMarkerReference;
    }
    switch (obj->kind()) {
    case ScriptObject::kKindPlain: {
        ScriptVariable* record = obj->findVariable(m_player->constantName(ClassicPlayer::kNameConstructor));
        if (!record) {
            record = obj->findVariable(m_player->constantName(ClassicPlayer::kNameHiddenConstructor));
        }
        const ScriptAtom held = record ? record->m_value.atom() : ScriptAtom::undefined();
        if (m_registry && held.isObject() && !m_registry->registeredNameOf(held.objectValue()).isUndefined()) {
            if (constructor) {
                *constructor = held.objectValue();
            }
            return kMarkerTypedObject;
        }
        return kMarkerObject;
    }
    case ScriptObject::kKindArray:
        return m_strictArrays && arrayIsStrict(obj) ? kMarkerStrictArray : kMarkerEcmaArray;
    case ScriptObject::kKindConvertsToString:
        return kMarkerDate;
    case ScriptObject::kKindXMLDocument:
        return kMarkerXml;
    case ScriptObject::kKindVirtualMachineBridge:
        return kMarkerSwitch;
    default:
        return kMarkerUnsupported;
    }
}

int WKScriptVariableParser::beginWrite(ScriptAtom value, const ScriptAtom* name) {
    // Numbers, booleans and texts, most of the values of most data, go
    // straight from the value into the buffer: name, marker, body.
    switch (value.typeCode()) {
    case ScriptAtom::kTypeInteger:
    case ScriptAtom::kTypeNumber:
        if (name) {
            writeText(*name, kMarkerString);
        }
        writeU8(kMarkerNumber);
        writeDouble(value.numberValue());
        return kMarkerNumber;
    case ScriptAtom::kTypeBoolean:
        if (name) {
            writeText(*name, kMarkerString);
        }
        writeU8(kMarkerBoolean);
        writeU8(value.boolValue() ? 1 : 0);
        return kMarkerBoolean;
    case ScriptAtom::kTypeString:
    case ScriptAtom::kTypeName: {
        ZinthString scratch;
        uint32_t n = 0;
        const char* bytes = textBytes(value, &scratch, &n);
        const bool isShort = n < kShortStringLimit;
        if (name) {
            writeText(*name, kMarkerString);
        }
        writeU8(isShort ? kMarkerString : kMarkerLongString);
        writeString(bytes, n, isShort ? WKDataParser::kShortString : WKDataParser::kLongString);
        return isShort ? kMarkerString : kMarkerLongString;
    }
    default:
        break;
    }
    const int marker = markerFor(value, nullptr);
    if (name) {
        ScriptAtom n = *name;
        serializeName(&n);
    }
    if (marker == kMarkerSwitch) {
        SerializedVariable v;
        v.value = value;
        serializeNativeObject(&v);
        return marker;
    }
    writeU8(static_cast<uint8_t>(marker));
    RCScriptAtom held;
    held = value;
    switch (marker) {
    case kMarkerNumber:
        serializeNumber(&held);
        break;
    case kMarkerBoolean:
        serializeBoolean(&held);
        break;
    case kMarkerString:
    case kMarkerLongString:
        serializeString(&held, marker);
        break;
    case kMarkerReference:
        serializeReference(&held);
        break;
    case kMarkerObject:
    case kMarkerEcmaArray:
    case kMarkerStrictArray:
        serializeObject(&held, marker);
        break;
    case kMarkerTypedObject:
        serializeTypedObject(&held);
        break;
    case kMarkerDate:
        serializeDate(&held);
        break;
    case kMarkerXml:
        serializeXML(&held);
        break;
    default:
        break;
    }
    return marker;
}

void WKScriptVariableParser::writeQueued(size_t base) {
    while (m_writeFrames.size() > base) {
        if (error()) {
            m_writeFrames.resize(base);
            return;
        }
        WriteFrame& frame = m_writeFrames.back();
        if (frame.strict) {
            if (frame.index < frame.length) {
                const int32_t index = frame.index++;
                ScriptVariable* record = frame.object->findVariable(m_player->internIndexName(index));
                if (!record || record->hasFlag(ScriptVariable::kHidden) || isCallableValue(record->m_value.atom())) {
                    writeU8(kMarkerUndefined);
                } else {
                    beginWrite(record->m_value.atom(), nullptr);
                }
                continue;
            }
            m_writeFrames.pop_back();
            continue;
        }
        // The next property of the holder that is enumerable, holds no
        // function and was not written for this object yet.
        // The object's own records have names of their own; a prototype's
        // record is passed over when the object (or an earlier prototype)
        // already wrote its name. The object's own writes are not noted one
        // by one: the object's record of that name tells.
        ScriptVariable* found = nullptr;
        while (frame.holder && !found) {
            ScriptVariable* records = frame.holder->records();
            const bool own = frame.walked == 0;
            while (frame.next < frame.holder->recordCount()) {
                ScriptVariable& r = records[frame.next++];
                if (!isWrittenMember(r)) {
                    continue;
                }
                if (!own && (frame.written.count(r.namePointer()) || ownMemberWritten(frame.object, r))) {
                    continue;
                }
                found = &r;
                break;
            }
            if (!found) {
                frame.holder = ++frame.walked < ScriptObject::kMaxPrototypeWalk ? frame.holder->getProto() : nullptr;
                frame.next = 0;
            }
        }
        if (found) {
            if (frame.walked > 0) {
                frame.written.insert(found->namePointer());
            }
            const ScriptAtom name = found->getName();
            const ScriptAtom value = found->m_value.atom();
            beginWrite(value, &name);
            continue;
        }
        writeU16(0);
        writeU8(kMarkerObjectEnd);
        m_writeFrames.pop_back();
    }
}

// ---- Reading

int WKScriptVariableParser::beginRead(SerializedVariable* v, bool withName) {
    if (withName) {
        serializeName(&v->name);
    }
    const int marker = readU8();
    if (error()) {
        return marker;
    }
    switch (marker) {
    case kMarkerNumber:
        serializeNumber(&v->value);
        break;
    case kMarkerBoolean:
        serializeBoolean(&v->value);
        break;
    case kMarkerString:
    case kMarkerMovieClip:
        serializeString(&v->value, kMarkerString);
        break;
    case kMarkerLongString:
        serializeString(&v->value, kMarkerLongString);
        break;
    case kMarkerNull:
        serializeNull(&v->value);
        break;
    case kMarkerUndefined:
    case kMarkerUnsupported:
        serializeUndefined(&v->value);
        break;
    case kMarkerReference:
        serializeReference(&v->value);
        break;
    case kMarkerObject:
    case kMarkerEcmaArray:
    case kMarkerStrictArray:
        serializeObject(&v->value, marker);
        break;
    case kMarkerDate:
        serializeDate(&v->value);
        break;
    case kMarkerXml:
        serializeXML(&v->value);
        noteScriptMayHaveRun();
        break;
    case kMarkerTypedObject:
        serializeTypedObject(&v->value);
        noteScriptMayHaveRun();
        break;
    case kMarkerSwitch:
        serializeNativeObject(v);
        noteScriptMayHaveRun();
        break;
    default:
        // An end mark, a record set or an unknown marker: nothing to read.
        break;
    }
    return marker;
}

void WKScriptVariableParser::finishReadFrame() {
    // The steps that run no script read the frame where it is; what the
    // rest needs is taken before it is popped.
    struct Finished {
        ScriptObject* object;
        ScriptObject* parent;
        ScriptObject* constructor;
        ScriptAtom nameInParent;
        uint16_t flagsInParent;
        bool distinctInParent;
        uint8_t firstInParent;
    };
    const Finished frame = [this] {
        const ReadFrame& top = m_readFrames.back();
        if (!top.strict && top.object->kind() == ScriptObject::kKindPlain) {
            plainRoom() = std::min<uint32_t>(top.object->recordCount(), kMaxPlainRoom);
        }
        if (!error()) {
            recordShapeOf(top);
        }
        return Finished{top.object,        top.parent,           top.constructor, top.nameInParent,
                        top.flagsInParent, top.distinctInParent, top.firstInParent};
    }();
    m_readFrames.pop_back();
    if (frame.constructor && !error()) {
        // The typed object's constructor runs on it as a constructing call.
        m_player->callFunctionAndRunActions(frame.object, m_player->emptyName(), frame.constructor, 0, true);
        noteScriptMayHaveRun();
        m_player->popResult();
    }
    if (frame.parent) {
        // The parent is the object of the frame below, still being read.
        if (!m_readFrames.empty() && m_readFrames.back().object == frame.parent) {
            storeMember(m_readFrames.back(), frame.nameInParent, ScriptAtom::object(frame.object),
                        frame.flagsInParent, frame.distinctInParent,
                        frame.distinctInParent ? frame.firstInParent : -1);
        } else {
            frame.parent->setVariable(frame.nameInParent, ScriptAtom::object(frame.object), frame.flagsInParent);
        }
    }
}

bool WKScriptVariableParser::readShapeScalars(ReadFrame& frame) {
    // What readShapeName, beginRead and storeMember do for these members,
    // without their calls and the counted temporary: reading them runs no
    // script and makes no frame, so the frame's answers, its shape and its
    // live name count stay as they were when the loop began.
    const ClassicNameCache::ShapeView& shape = *frame.shape;
    const uint32_t count = std::min(frame.shapeCount, *shape.count);
    ScriptObject* const obj = frame.object;
    const int version = readingVersion();
    const ClassicNameCache::ShapeView* const place = shape.textMisses ? &shape : nullptr;
    for (uint32_t i = frame.member; i < count; i = frame.member) {
        const uint8_t* const at = buffer() + position();
        const uint32_t left = remaining();
        // The name as it is written, then the value's marker.
        const uint32_t head = 3 + shape.lengths[i];
        if (left < head || !ClassicNameCache::sameText(at, shape.written[i], head - 1)) {
            break;
        }
        const uint8_t* const body = at + head;
        const uint32_t bodyLeft = left - head;
        const ScriptAtom name = ScriptAtom::name(reinterpret_cast<StringRep16*>(shape.names[i]));
        ScriptAtom value;
        uint32_t used = head;
        switch (at[head - 1]) {
        case kMarkerNumber: {
            if (bodyLeft < 8) {
                return false;
            }
            takeSeenBytes(head);
            const double x = readSeenDouble();
            // An integer in the atom's range is the atom setDouble makes
            // (-0 included), without its call.
            if (smallInteger(x)) {
                value = ScriptAtom::integer(static_cast<int32_t>(x));
            } else if (ClassicNameCache* boxes = heldNameCache()) {
                value = boxes->number(x);
            } else {
                value.setDouble(x, m_player);
            }
            used = 0;
            break;
        }
        case kMarkerBoolean:
            if (bodyLeft < 1) {
                return false;
            }
            value.setBool(body[0] != 0);
            used = head + 1;
            break;
        case kMarkerNull:
            value = ScriptAtom::null();
            break;
        case kMarkerUndefined:
            value = ScriptAtom::undefined();
            break;
        case kMarkerString: {
            // The member's last value (what readShortAsciiString looks for
            // first), held by the cache: no counted holder for it.
            bool lastTried = false;
            if (place && bodyLeft >= 2) {
                const uint32_t n = (uint32_t{body[0]} << 8) | body[1];
                lastTried = n >= 1 && n <= ClassicNameCache::kMaxBytes && bodyLeft - 2 >= n;
                const StringRep16* last = lastTried ? lastPlaceValue(place, i, body + 2, n, version) : nullptr;
                if (last) {
                    value = ScriptAtom::string(last);
                    used = head + 2 + n;
                    break;
                }
            }
            takeSeenBytes(head);
            m_textMisses = place ? shape.textMisses + i : nullptr;
            m_valueShape = place;
            m_valueIndex = i;
            RCScriptAtom text;
            if (!readShortAsciiString(&text, kMarkerString, lastTried)) {
                serializeString(&text, kMarkerString);
            }
            m_textMisses = nullptr;
            m_valueShape = nullptr;
            if (error()) {
                // Not stored: the loop ends the reading.
                return false;
            }
            value = text.atom();
            used = 0;
            break;
        }
        default:
            // Read the general way, name and all.
            return false;
        }
        if (used) {
            takeSeenBytes(used);
        }
        frame.shapeFirst = shape.written[i][2];
        ++frame.member;
        ++frame.matched;
        obj->appendDistinctName(frame.exact, frame.boundFields, name, value, frame.shapeFirst);
    }
    // The end mark (an empty name, then its marker) ends the object as the
    // general way does.
    if (remaining() >= 3) {
        const uint8_t* const at = buffer() + position();
        if (at[0] == 0 && at[1] == 0 && at[2] == kMarkerObjectEnd) {
            takeSeenBytes(3);
            finishReadFrame();
            return true;
        }
    }
    return false;
}

void WKScriptVariableParser::readQueued(size_t base) {
    while (m_readFrames.size() > base) {
        if (error()) {
            // What was being read when the bytes ran out is not stored.
            m_readFrames.resize(base);
            return;
        }
        ReadFrame& frame = m_readFrames.back();
        ScriptObject* parent = frame.object;
        if (frame.strict) {
            if (frame.index >= frame.length) {
                finishReadFrame();
                continue;
            }
            // An element that is an object: what beginRead and serializeObject
            // do for it, without the counted holder of the value (the
            // reference table holds the object from enterObject on, as it
            // does once the holder goes).
            if (remaining() > 0 && buffer()[position()] == kMarkerObject) {
                const ScriptAtom name = indexName(frame.index++);
                takeSeenBytes(1);
                ScriptObject* obj = newPlainObject();
                if (!obj) {
                    setError();
                    continue;
                }
                enterObject(obj, false);
                beginReadFrame(obj, false, nullptr);
                ReadFrame& child = m_readFrames.back();
                child.parent = parent;
                child.nameInParent = name;
                continue;
            }
            SerializedVariable v;
            v.name = indexName(frame.index++);
            const size_t depth = m_readFrames.size();
            beginRead(&v, false);
            if (error()) {
                continue;
            }
            if (m_readFrames.size() > depth) {
                ReadFrame& child = m_readFrames.back();
                child.parent = parent;
                child.nameInParent = v.name;
                continue;
            }
            storeMember(m_readFrames.back(), v.name, v.value.atom(), v.flags);
            continue;
        }
        // The members that come by the shape with scalar values, while
        // what the frame asked when it began holds.
        if (frame.matching && frame.plain && frame.owner && frame.epoch == m_scriptEpoch &&
            frame.shapeEpoch == m_scriptEpoch) {
            if (readShapeScalars(frame)) {
                continue;
            }
            if (error()) {
                continue;
            }
        }
        // A member read straight into its object needs only its name: the
        // counted holder of a value read the general way is made after.
        ScriptAtom name = ScriptAtom::undefined();
        const bool distinct = frame.shapeDepth >= 0 && readShapeName(frame, &name);
        // Read before beginRead, which may move the frames.
        const int first = distinct ? frame.shapeFirst : -1;
        // Only a string value reads the member's place, and reading one
        // makes no frame and runs nothing, so the frame's shape stays put
        // while it is read.
        if (distinct && frame.shape->textMisses && remaining() > 0 && buffer()[position()] == kMarkerString) {
            m_textMisses = frame.shape->textMisses + (frame.member - 1);
            m_valueShape = frame.shape;
            m_valueIndex = frame.member - 1;
        }
        SerializedVariable v;
        v.name = distinct ? name : m_player->constantName(ClassicPlayer::kNameCoderPlaceholder);
        const size_t depth = m_readFrames.size();
        const int marker = beginRead(&v, !distinct);
        m_textMisses = nullptr;
        m_valueShape = nullptr;
        if (error()) {
            continue;
        }
        if (marker == kMarkerObjectEnd) {
            finishReadFrame();
            continue;
        }
        if (m_readFrames.size() > depth) {
            ReadFrame& child = m_readFrames.back();
            child.parent = parent;
            child.nameInParent = v.name;
            child.flagsInParent = v.flags;
            child.distinctInParent = distinct;
            child.firstInParent = static_cast<uint8_t>(first);
            continue;
        }
        storeMember(m_readFrames.back(), v.name, v.value.atom(), v.flags, distinct, first);
    }
}

// ---- Shared-object bodies

namespace {

ScriptObject* sharedObjectData(ClassicSharedObject* so) {
    if (!so || !so->object) {
        return nullptr;
    }
    ScriptVariable* record = so->object->findVariableByCString("data");
    return record && record->m_value.atom().isObject() ? record->m_value.atom().objectValue() : nullptr;
}

// Whether a data property takes part in a body: enumerable or undefined,
// and no function.
bool isStoredProperty(const ScriptVariable& r) {
    if (!r.isLive() || isCallableValue(r.m_value.atom())) {
        return false;
    }
    return !r.hasFlag(ScriptVariable::kHidden) || r.m_value.atom().isUndefined();
}

constexpr uint8_t kEventChange = 3;
constexpr uint8_t kEventRemove = 10;
constexpr uint16_t kFlagNoStateBytes = 4;

}  // namespace

bool WKScriptVariableParser::writeSharedObjectData(ClassicSharedObject* so, bool reset) {
    ScriptObject* data = sharedObjectData(so);
    if (!data || !isWriting()) {
        return false;
    }
    bool wrote = false;
    for (uint32_t i = 0; i < data->recordCount(); ++i) {
        ScriptVariable& r = data->records()[i];
        if (!isStoredProperty(r) || !r.stateBit0() || r.stateBit1()) {
            continue;
        }
        r.setStateByte(m_player->gc(), ScriptVariable::kStateBit1);
        const ScriptAtom value = r.m_value.atom();
        const bool remove = value.isUndefined() || value.isNull();
        writeU8(remove ? kEventRemove : kEventChange);
        const uint32_t placeholder = length();
        writeU32(0);
        SerializedVariable v;
        v.name = r.getName();
        if (remove) {
            serializeName(&v.name);
        } else {
            v.value = value;
            serializeAtom(&v, true);
        }
        if (reset) {
            clearObjectTable();
        }
        patchU32(placeholder, length() - placeholder - 4);
        wrote = true;
    }
    return wrote;
}

bool WKScriptVariableParser::writeLocalSharedObjectData(ClassicSharedObject* so, bool reset) {
    ScriptObject* data = sharedObjectData(so);
    if (!data || !isWriting()) {
        return false;
    }
    writeU32(so->headerWord);
    enterObject(data, true);
    bool wrote = false;
    for (uint32_t i = 0; i < data->recordCount(); ++i) {
        ScriptVariable& r = data->records()[i];
        if (!isStoredProperty(r)) {
            continue;
        }
        SerializedVariable v;
        v.name = r.getName();
        v.value = r.m_value.atom();
        serializeAtom(&v, true);
        writeU8((so->flagWord & kFlagNoStateBytes) ? 0 : r.getStateByte());
        wrote = true;
    }
    if (reset) {
        clearObjectTable();
    }
    return wrote;
}

void WKScriptVariableParser::readSharedObjectData(ClassicSharedObject* so, uint32_t endPosition, bool reset) {
    ScriptObject* data = sharedObjectData(so);
    if (!data || isWriting()) {
        return;
    }
    so->headerWord = readU32();
    enterObject(data, false);
    while (!error() && position() < endPosition) {
        SerializedVariable v;
        v.name = m_player->constantName(ClassicPlayer::kNameCoderPlaceholder);
        const int marker = serializeAtom(&v, true);
        if (marker == kMarkerObjectEnd) {
            break;
        }
        const uint8_t state = readU8();
        if (error()) {
            break;
        }
        if (!(so->flagWord & kFlagNoStateBytes) && (state & ScriptVariable::kStateBit0)) {
            so->pendingChange = true;
        }
        ScriptVariable* stored = data->setVariable(v.name, v.value.atom(), v.flags);
        if (stored) {
            stored->setStateByte(m_player->gc(),
                                 (state & (ScriptVariable::kStateBit0 | ScriptVariable::kStateBit1)) ? 1 : 0);
        }
    }
    if (reset) {
        clearObjectTable();
    }
}
