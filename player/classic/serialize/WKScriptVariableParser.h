// WKScriptVariableParser: the classic value coder. It writes and reads
// classic values (ScriptAtom) in the AMF0 encoding for the player's messages,
// local-connection calls and shared-object bodies.
//
// One parser works in one direction, fixed at construction: a writer appends
// to its own growing buffer, a reader consumes bytes given to it. The same
// operation writes a value in a writer and reads it in a reader. Objects met
// twice within one parser are written once and referred to by index after
// that: the reference table holds them (counted, and rooted for the
// collector), and a writer marks each object it enters with its index in the
// object's info record (the type tag; -1 means in no table) until
// clearObjectTable runs.
//
// Neither direction recurses on the nesting of the value: the objects being
// written or read are frames of a work list on the heap, so the depth of a
// value is bounded by its bytes and by memory, never by the native stack.
// Every length read is checked against the bytes left, and a read past the
// end sets the error flag: the property or element being read when the bytes
// ran out is not stored, and everything read in full before it stays.
#pragma once

#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptAtom.h"
#include "player/classic/serialize/WKDataParser.h"
#include "vm/gc/GCRoot.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

class ClassicPlayer;
class ScriptObject;
class ScriptVariable;
class SecurityContext;
class ZinthString;

// The classes registered for typed objects (Object.registerClass), as the
// coder asks for them. Without a registry no object is written as a typed
// object and every typed object is read as a plain one.
class ClassicClassRegistry {
public:
    virtual ~ClassicClassRegistry() = default;
    // The registered class name carried by a constructor (a name atom), or
    // undefined when it carries none or the name is not registered.
    virtual ScriptAtom registeredNameOf(ScriptObject* constructor) = 0;
    // The constructor registered under a name, or null.
    virtual ScriptObject* registeredClass(ScriptAtom name) = 0;
};

// One value with its name, as the coder reads or writes it: the record of a
// property, or a bare value (name undefined).
struct SerializedVariable {
    RCScriptAtom value;
    ScriptAtom name = ScriptAtom::undefined();
    uint16_t flags = 0;
    uint8_t state = 0;
};

// The parts of a shared object that its bodies use: its classic script
// object (whose property "data" holds the data object), the header word of a
// local body, the flag word (bit of value 4: bodies carry no state bytes) and
// the pending-change flag.
struct ClassicSharedObject {
    ScriptObject* object = nullptr;
    uint32_t headerWord = 0;
    uint16_t flagWord = 0;
    bool pendingChange = false;
};

// The names readers intern, kept by their bytes: a name met again (the keys
// of every record of a table) is taken from here instead of being converted
// and looked up in the player's intern table again. One slot per hash value,
// a clash replaces the older name. The cache holds its names for the
// collector while it lives (a bounded number of them), so it lives for one
// reading (a message, a response) and is shared by the readers of that
// reading, or for a connection's life and is shared by all its replies.
class ClassicNameCache {
public:
    // Names of more bytes are interned as usual.
    static constexpr uint32_t kMaxBytes = 32;
    static constexpr uint32_t kSlots = 256;
    // Index names below this are held for the reading once asked for.
    static constexpr int32_t kHeldIndexNames = 4096;

    explicit ClassicNameCache(ClassicPlayer* player);
    ~ClassicNameCache();
    ClassicNameCache(const ClassicNameCache&) = delete;
    ClassicNameCache& operator=(const ClassicNameCache&) = delete;

    // What player->internCString(text, version) answers, for a text of n
    // bytes (strlen) from 1 to kMaxBytes.
    ScriptAtom intern(const char* text, uint32_t n, int version);
    // String values of 1 to kMaxBytes bytes, each from 1 to 127, for
    // content of a version: a text met again (a reply's command name, status
    // code and level, the repeated cells of a table) is the string made the
    // first time; strings never change once made, so values that share one
    // cannot tell. One slot per hash value, a clash replaces the older
    // string; the strings are held for the collector while the cache lives.
    //
    // The kept string of the n bytes (1 to kMaxBytes) for content of this
    // version, or null; *hash is what keepAsciiText then takes.
    StringRep16* findAsciiText(const uint8_t* bytes, uint32_t n, int version, uint32_t* hash) const;
    // Makes the string of the n bytes (1 to kMaxBytes, each from 1 to 127)
    // and keeps it in place of the slot's older one.
    StringRep16* keepAsciiText(const uint8_t* bytes, uint32_t n, int version, uint32_t hash);
    // The number atom of x, as ScriptAtom::setDouble makes it; a boxed
    // number read again (the non-integer values of a pass's replies) is the
    // box made the first time (boxes never change once made, and NaN is
    // never shared). One slot per hash of the bits, a clash replaces the
    // older box; the boxes are held for the collector while the cache lives.
    // The slots hold a table's column of a few hundred distinct values
    // (prices, scores) from one body to the next.
    static constexpr uint32_t kBoxSlots = 1024;
    [[gnu::always_inline]] ScriptAtom number(double x)
    {
        uint64_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        static_assert(kBoxSlots == 1024, "the slot is the top ten bits of the mixed bits");
        const auto slot = static_cast<uint32_t>((bits * 0x9E3779B97F4A7C15u) >> 54);
        if (m_boxes && m_boxes[slot] && m_boxBits[slot] == bits) {
            return ScriptAtom::ofPointer(reinterpret_cast<const void*>(m_boxes[slot]), ScriptAtom::kNumber);
        }
        return makeNumber(x, bits, slot);
    }
    // What player->internIndexName(index) answers. The player's own cache
    // lets go of an index name that a collection finds unreferenced, which
    // the elements of a reading's arrays are between one array and the next
    // (each row of a response delivered and dropped): held here, the names
    // are made once a reading.
    ScriptAtom indexName(int32_t index);
    ClassicPlayer* player() const { return m_player; }

    // The member names of the last object of the global class "Object" (its
    // two class records first) that the reading finished at each nesting
    // depth, in order, with their bytes. The next such object at that depth
    // (the rows of a table, the info objects of a pass's replies) mostly has
    // the same members in the same order: a name whose bytes match the
    // shape's name at its place is that name, and, while every name before
    // it matched too, none of the object's names so far. Only plain ASCII
    // names of at most kMaxBytes that start with no digit are kept; the
    // names are held for the collector while the cache lives.
    static constexpr uint32_t kShapeDepths = 4;
    static constexpr uint32_t kShapeNames = 32;
    // The number of names of the depth's shape, 0 when there is none for
    // content of this version and case rule.
    uint32_t shapeNames(uint32_t depth, int version, bool exact) const;
    // A depth's shape as a frame reads it: its kept names as a reader meets
    // them (a 16-bit length, high byte first, then the bytes), their
    // lengths, the names, and the live count (a later recording may shorten
    // it). The arrays stay in place for the cache's life.
    struct ShapeView {
        const uint8_t (*written)[kMaxBytes + 2] = nullptr;
        const uint8_t* lengths = nullptr;
        const uintptr_t* names = nullptr;
        const uint32_t* count = nullptr;
        // For each name, how the string values read under it lately fared
        // in the string table (see textMissesBeforeSkipping).
        uint8_t* textMisses = nullptr;
        // For each name, the last short ASCII string value read under it:
        // its length (0: none), content version, bytes and string (held for
        // the collector while the cache lives). A value with the same bytes
        // at the same place in the next object is that string, found with
        // one compare.
        uint8_t* valueLengths = nullptr;
        int16_t* valueVersions = nullptr;
        uint8_t (*values)[kMaxBytes] = nullptr;
        uintptr_t* valuePointers = nullptr;
    };
    // Whether the n bytes (1 to kMaxBytes) at a and b are the same, and the
    // copy of n such bytes, as the tables compare and keep theirs.
    [[gnu::always_inline]] static bool sameText(const uint8_t* a, const uint8_t* b, uint32_t n)
    {
        return sameBytes(a, b, n);
    }
    static void copyText(uint8_t* to, const uint8_t* from, uint32_t n)
    {
        copyBytes(reinterpret_cast<char*>(to), from, n);
    }
    // A member whose string values missed the string table this many times
    // in a row (a column of distinct texts: names, descriptions) makes its
    // strings without hashing or keeping them, asking the table again once
    // every kTextProbeEvery strings, so that a column that starts to repeat
    // is shared again.
    static constexpr uint8_t kTextMissesBeforeSkipping = 4;
    static constexpr uint8_t kTextProbeEvery = 16;
    // The view of the depth's shape (depth below kShapeDepths), kept in
    // place for the cache's life: empty while there are no shapes yet, and
    // filled when the first is recorded (a frame that began before then
    // matches nothing, so it never reads its view).
    ShapeView* shapeView(uint32_t depth) { return &m_views[depth]; }
    // Whether the name at `at` (its 16-bit length, then its bytes, within
    // `left` bytes) is name i of the view's shape; its byte count goes to
    // *n and the name to *name.
    static bool matchShapeName(const ShapeView& view, uint32_t i, const uint8_t* at, uint32_t left, uint32_t* n,
                               ScriptAtom* name)
    {
        if (!view.count || i >= *view.count) {
            return false;
        }
        // The name as it is written (its 16-bit length, then its bytes)
        // against the kept copy of the same.
        const uint32_t written = 2 + view.lengths[i];
        if (left < written || !sameBytes(at, view.written[i], written)) {
            return false;
        }
        *n = view.lengths[i];
        *name = ScriptAtom::name(reinterpret_cast<StringRep16*>(view.names[i]));
        return true;
    }
    // The names of obj's records past its first two become the depth's
    // shape, up to the first name that is not kept.
    void recordShape(uint32_t depth, ScriptObject* obj, int version, bool exact);

    // The records the last plain object of the reading ended with: the room
    // the next one is made with (the rows of a table, the info objects of a
    // pass's replies have the same members).
    uint32_t plainRoom = 0;

    // A reference table of kLentTableRoom empty entries, rooted for the
    // collector while the cache lives, lent to one reader at a time (the
    // readers of a pass's replies, one after the other, each enter a few
    // objects): null while it is lent out.
    static constexpr int32_t kLentTableRoom = 16;
    ScriptObject** lendTable();
    // The table comes back with every entry empty again.
    void takeBackTable(ScriptObject** table);

private:
    struct Key {
        uint32_t hash;
        int16_t version;
        uint8_t length;
        char bytes[kMaxBytes];
    };
    // The hash of n bytes (1 to kMaxBytes) that both tables use: whole
    // words read as sameBytes reads them, so that every byte counts.
    static uint32_t hashBytes(const uint8_t* text, uint32_t n)
    {
        uint64_t head;
        uint64_t tail;
        if (n >= 8) {
            std::memcpy(&head, text, 8);
            std::memcpy(&tail, text + n - 8, 8);
            if (n > 16) {
                uint64_t second;
                uint64_t third;
                std::memcpy(&second, text + 8, 8);
                std::memcpy(&third, text + n - 16, 8);
                head = (head ^ second) * 0xC2B2AE3D27D4EB4Fu;
                tail ^= third * 0x165667B19E3779F9u;
            }
        } else if (n >= 4) {
            uint32_t x;
            uint32_t y;
            std::memcpy(&x, text, 4);
            std::memcpy(&y, text + n - 4, 4);
            head = x;
            tail = y;
        } else {
            head = text[0] | (uint32_t{text[n / 2]} << 8) | (uint32_t{text[n - 1]} << 16);
            tail = 0;
        }
        uint64_t mixed = (head ^ (0x9E3779B97F4A7C15u * n)) * 0xFF51AFD7ED558CCDu;
        mixed ^= (tail << 29) | (tail >> 35);
        mixed *= 0xFF51AFD7ED558CCDu;
        return static_cast<uint32_t>(mixed ^ (mixed >> 32));
    }
    // Copies n bytes (1 to kMaxBytes) as hashBytes reads them: whole words,
    // the last overlapping the one before, without a call.
    static void copyBytes(char* to, const uint8_t* from, uint32_t n)
    {
        if (n >= 8) {
            uint64_t word;
            for (uint32_t i = 0; i + 8 < n; i += 8) {
                std::memcpy(&word, from + i, 8);
                std::memcpy(to + i, &word, 8);
            }
            std::memcpy(&word, from + n - 8, 8);
            std::memcpy(to + n - 8, &word, 8);
        } else if (n >= 4) {
            uint32_t head;
            uint32_t tail;
            std::memcpy(&head, from, 4);
            std::memcpy(&tail, from + n - 4, 4);
            std::memcpy(to, &head, 4);
            std::memcpy(to + n - 4, &tail, 4);
        } else {
            to[0] = static_cast<char>(from[0]);
            to[n / 2] = static_cast<char>(from[n / 2]);
            to[n - 1] = static_cast<char>(from[n - 1]);
        }
    }
    // kSlots keys with their pointers, and the root that holds the pointers
    // for the collector: a slot is empty by its zero length.
    struct Table {
        std::unique_ptr<Key[]> keys;
        std::unique_ptr<uintptr_t[]> pointers;
        std::unique_ptr<Krgc::GCRoot> root;
        void make(Krgc::GC* gc);
    };
    ClassicPlayer* m_player;
    // Names and string values, each table made at its first entry.
    Table m_names;
    Table m_texts;
    // What number does when the slot does not hold x: the box made, and
    // kept in the slot unless x is NaN.
    ScriptAtom makeNumber(double x, uint64_t bits, uint32_t slot);
    // Number boxes by their bits, made at the first.
    std::unique_ptr<uint64_t[]> m_boxBits;
    std::unique_ptr<uintptr_t[]> m_boxes;
    std::unique_ptr<Krgc::GCRoot> m_boxRoot;
    // Index names by index (0 where not asked yet), grown by doubling.
    std::unique_ptr<uintptr_t[]> m_indexNames;
    int32_t m_indexRoom = 0;
    static constexpr int32_t kFirstIndexRoom = 64;
    std::unique_ptr<Krgc::GCRoot> m_indexRoot;
    // Whether the k bytes (1 to kMaxBytes + 2) at a and b are the same:
    // eight bytes a step, the last step (or a shorter text's two halves)
    // overlapping the one before, never reading past either.
    [[gnu::always_inline]] static bool sameBytes(const uint8_t* a, const uint8_t* b, uint32_t k)
    {
        if (k < 8) {
            uint32_t x;
            uint32_t y;
            uint32_t u;
            uint32_t v;
            if (k < 4) {
                return a[0] == b[0] && a[k / 2] == b[k / 2] && a[k - 1] == b[k - 1];
            }
            std::memcpy(&x, a, 4);
            std::memcpy(&y, b, 4);
            std::memcpy(&u, a + k - 4, 4);
            std::memcpy(&v, b + k - 4, 4);
            return ((x ^ y) | (u ^ v)) == 0;
        }
        uint64_t x;
        uint64_t y;
        for (uint32_t i = 0; i + 8 < k; i += 8) {
            std::memcpy(&x, a + i, 8);
            std::memcpy(&y, b + i, 8);
            if (x != y) {
                return false;
            }
        }
        std::memcpy(&x, a + k - 8, 8);
        std::memcpy(&y, b + k - 8, 8);
        return x == y;
    }
    struct Shape {
        uint32_t count;
        int16_t version;
        bool exact;
        uint8_t lengths[kShapeNames];
        uint8_t textMisses[kShapeNames];
        uint8_t valueLengths[kShapeNames];
        int16_t valueVersions[kShapeNames];
        uint8_t values[kShapeNames][kMaxBytes];
        // Each name as a reader meets it: its length (two bytes, high
        // first), then its bytes.
        uint8_t written[kShapeNames][kMaxBytes + 2];
    };
    // Made at the first shape; m_shapeNames holds kShapeNames names a depth,
    // then kShapeNames value strings a depth.
    std::unique_ptr<Shape[]> m_shapes;
    std::unique_ptr<uintptr_t[]> m_shapeNames;
    ShapeView m_views[kShapeDepths];
    std::unique_ptr<Krgc::GCRoot> m_shapeRoot;
    // Made at the first lending.
    std::unique_ptr<ScriptObject*[]> m_table;
    std::unique_ptr<Krgc::GCRoot> m_tableRoot;
    bool m_tableLent = false;
};

class WKScriptVariableParser : public WKDataParser {
public:
    enum Marker : int {
        kMarkerNumber = 0,
        kMarkerBoolean = 1,
        kMarkerString = 2,
        kMarkerObject = 3,
        kMarkerMovieClip = 4,
        kMarkerNull = 5,
        kMarkerUndefined = 6,
        kMarkerReference = 7,
        kMarkerEcmaArray = 8,
        kMarkerObjectEnd = 9,
        kMarkerStrictArray = 10,
        kMarkerDate = 11,
        kMarkerLongString = 12,
        kMarkerUnsupported = 13,
        kMarkerRecordSet = 14,
        kMarkerXml = 15,
        kMarkerTypedObject = 16,
        kMarkerSwitch = 17,
    };
    // The reference table grows in steps of this many entries.
    static constexpr int32_t kTableStep = 1024;
    // The most records an array being read is given room for before its
    // entries arrive (more grow as usual).
    static constexpr uint32_t kMaxArrayRoomHint = 1u << 17;
    static constexpr uint32_t kMaxArrayRoomTotal = 1u << 20;
    // The text of the name a property record starts with before its name is
    // read over it.
    static constexpr const char* kPlaceholderName = "$deleteMe";

    // A reader over bytes it does not own.
    WKScriptVariableParser(const uint8_t* data, uint32_t length, ClassicPlayer* player, bool strictArrays);
    // A writer with an empty growing buffer.
    WKScriptVariableParser(ClassicPlayer* player, bool strictArrays);
    ~WKScriptVariableParser() override;

    ClassicPlayer* player() const { return m_player; }
    // A reader takes its names through this cache (which outlives it) rather
    // than one of its own, when the cache is of the reader's player.
    void shareNameCache(ClassicNameCache* cache)
    {
        m_sharedNames = cache && cache->player() == m_player ? cache : nullptr;
    }
    void setClassRegistry(ClassicClassRegistry* registry) { m_registry = registry; }
    bool strictArrays() const { return m_strictArrays; }

    // ---- Values
    // Writes (or reads into v) the name when withName is set, then the
    // marker and its body; the result is the marker.
    int serializeAtom(SerializedVariable* v, bool withName);
    int serializeAtomAndReset(RCScriptAtom* value, bool reset);
    int serializeNamedAtomAndReset(SerializedVariable* v, bool reset);

    // The bodies of the markers.
    void serializeUndefined(RCScriptAtom* value);
    void serializeNull(RCScriptAtom* value);
    void serializeBoolean(RCScriptAtom* value);
    void serializeNumber(RCScriptAtom* value);
    // kMarkerString or kMarkerLongString select the length width.
    void serializeString(RCScriptAtom* value, int marker);
    void serializeDate(RCScriptAtom* value);
    void serializeReference(RCScriptAtom* value);
    // Enters the object in the table, writes or reads the head of its body
    // (markers 3, 8, 10) and queues its members; the work list writes or
    // reads them.
    void serializeObject(RCScriptAtom* value, int marker);
    // A 16-bit-length name; a reader interns it into *name.
    void serializeName(ScriptAtom* name);

    // ---- Hooks (the coders of both encodings replace them)
    // Values of the other encoding (marker 17) and objects backed by a native
    // object: the base reads and writes nothing.
    virtual void serializeNativeObject(SerializedVariable* v);
    // The typed-object body (marker 16).
    virtual void serializeTypedObject(RCScriptAtom* value);
    // The XML body (marker 15): its text with a 32-bit length.
    virtual void serializeXML(RCScriptAtom* value);

    // ---- Shared-object bodies
    // The change events of a remote shared object; true when one was written.
    virtual bool writeSharedObjectData(ClassicSharedObject* so, bool reset);
    // A local body; true when a property was written.
    bool writeLocalSharedObjectData(ClassicSharedObject* so, bool reset);
    // Reads a local body up to endPosition.
    void readSharedObjectData(ClassicSharedObject* so, uint32_t endPosition, bool reset);

    // ---- Reference table
    // Puts obj (counted) at index, growing the table by kTableStep entries
    // when the index is beyond it; false when the table could not grow.
    bool setTableEntry(int32_t index, ScriptObject* obj);
    // Every entry's object leaves the table (its reference index back to
    // -1) and the table is freed.
    void clearObjectTable();
    int32_t objectCount() const { return m_objectCount; }
    int32_t objectCapacity() const { return m_objectCapacity; }
    ScriptObject* tableEntry(int32_t index) const;

protected:
    // Enters obj at m_objectCount (a writer also marks it with its index).
    void enterObject(ScriptObject* obj, bool markIndex);
    // Called after anything that may have run script: the objects being read
    // are asked again whether they take plain records.
    void noteScriptMayHaveRun() { ++m_scriptEpoch; }

private:
    struct WriteFrame;
    struct ReadFrame;

    // Writing: the marker of a value, then name, marker and body; an object
    // body is queued on the work list.
    int markerFor(ScriptAtom value, ScriptObject** constructor);
    int beginWrite(ScriptAtom value, const ScriptAtom* name);
    void writeQueued(size_t base);
    bool arrayIsStrict(ScriptObject* array);
    void writeText(ScriptAtom value, int marker);
    // The bytes a string or other value is written as, and their count; a
    // value that needs converting is converted into *scratch.
    const char* textBytes(ScriptAtom value, ZinthString* scratch, uint32_t* n);

    // Reading: name, marker and body; an object body is queued.
    int beginRead(SerializedVariable* v, bool withName);
    void readQueued(size_t base);
    void finishReadFrame();
    ScriptObject* newObjectOfClass(const char* className);
    // A new object of the global class "Object".
    ScriptObject* newPlainObject();
    // Whether frame.plain of a new object's frame is known without asking
    // it: the last object newPlainObject made, in the same script epoch.
    bool knownPlain(ScriptObject* obj, bool* plain) const;
    // The queued object that frame reads takes a member: appended as a plain
    // record while the object takes them (ScriptObject::takesPlainRecords),
    // else through setVariable.
    // distinct: the name came by the frame's shape (see ClassicNameCache).
    // firstUnit: the name's first unit when it came by the shape, else -1.
    void storeMember(ReadFrame& frame, ScriptAtom name, ScriptAtom value, uint16_t flags, bool distinct = false,
                     int firstUnit = -1);
    // The name of the frame's next member taken by its shape; false, with
    // nothing read, when it does not match (the frame then stops matching).
    bool readShapeName(ReadFrame& frame, ScriptAtom* name);
    void recordShapeOf(const ReadFrame& frame);
    // The frame's next members whose names come by its shape and whose
    // values are numbers, booleans, short strings, nulls or undefined, read
    // and appended in one loop, for a frame that takes plain records with
    // no script run since it began; then the object's end mark, which
    // finishes the frame (true). False, with nothing of the member read,
    // at a member of any other kind (the general path reads it), or when
    // the bytes run out in a string (the error is set).
    bool readShapeScalars(ReadFrame& frame);
    void beginReadFrame(ScriptObject* obj, bool strict, ScriptObject* constructor);
    // A string's body read without copies when it is short plain ASCII (the
    // same string the general path makes); false, with nothing read, when it
    // is not. lastTried: the caller found that the member's last value is
    // not these bytes (it is not looked for again).
    bool readShortAsciiString(RCScriptAtom* value, int marker, bool lastTried = false);
    // Whether a string value about to be read asks the string table: the
    // member's record of misses (when its name came by a shape) decides.
    bool asksTextTable();
    // Keeps made (the string of the n bytes at text) as the last value of
    // the member at slot of place (when there is a place).
    static void rememberPlaceValue(const ClassicNameCache::ShapeView* place, uint32_t slot, const uint8_t* text, uint32_t n,
                                   int version, StringRep16* made);
    // The miss record of the member whose value is being read (null when
    // its name did not come by a shape, or the value is no scalar).
    uint8_t* m_textMisses = nullptr;
    // The shape and place of that member, for its last string value (null
    // when the name did not come by a shape).
    const ClassicNameCache::ShapeView* m_valueShape = nullptr;
    uint32_t m_valueIndex = 0;
    ScriptAtom internNameText(const char* text, uint32_t n);
    // The player's index name, through the reading's name cache.
    ScriptAtom indexName(int32_t index);
    // The cache a reader takes its names through: the shared one, else its
    // own, made once it has asked for kOwnCacheAfter names (null before).
    ClassicNameCache* nameCache();
    // The cache the reader takes its names through now, without making one.
    ClassicNameCache* heldNameCache() const { return m_sharedNames ? m_sharedNames : m_ownNames.get(); }
    // The cache that shares the box of a number read, or null when it needs
    // none (an integer in the atom's range goes straight in) or no cache is held.
    ClassicNameCache* numberBoxCache(double x) const { return smallInteger(x) ? nullptr : heldNameCache(); }
    // Whether x is an integer in the atom's range (what setDouble stores
    // unboxed; -0 counts, NaN does not).
    [[gnu::always_inline]] static bool smallInteger(double x)
    {
        return x >= ScriptAtom::kMinInteger && x <= ScriptAtom::kMaxInteger &&
               x == static_cast<double>(static_cast<int32_t>(x));
    }
    // The room an array about to be read (its length word next) is made with.
    int arrayRoomHint(int marker);

    ClassicPlayer* m_player;
    ClassicClassRegistry* m_registry = nullptr;
    ScriptObject** m_objectTable = nullptr;
    int32_t m_objectCount = 0;
    int32_t m_objectCapacity = 0;
    // The entries allocated (up to the capacity); those past them are empty.
    int32_t m_tableRoom = 0;
    static constexpr int32_t kFirstTableRoom = 16;
    // One past the highest index that holds an object.
    int32_t m_tableUsed = 0;
    // The table is the one m_tableLender lent (its root is the lender's).
    ClassicNameCache* m_tableLender = nullptr;
    bool m_strictArrays;
    // The records arrays read so far were given room for ahead of their
    // entries (all of them together stay under kMaxArrayRoomTotal).
    uint32_t m_arrayRoomGiven = 0;
    // Keeps the table's objects alive for the collector (the table lives
    // outside the heap).
    std::unique_ptr<Krgc::GCRoot> m_tableRoot;
    std::vector<WriteFrame> m_writeFrames;
    std::vector<ReadFrame> m_readFrames;
    // The frames a reader reserves at its first object.
    static constexpr size_t kFirstReadFrames = 4;
    // Moves when script may have run (see noteScriptMayHaveRun).
    uint32_t m_scriptEpoch = 0;
    // The content version the texts and names of a reading are made for:
    // asked of the player once a value read (serializeAtom) and again after
    // script may have run, not at every text.
    int readingVersion();
    int m_version = 0;
    uint32_t m_versionEpoch = 0;
    bool m_versionKnown = false;
    // The records the last plain object read ended with (at most
    // kMaxPlainRoom), shared with the other readers of a shared name cache.
    uint32_t& plainRoom() { return m_sharedNames ? m_sharedNames->plainRoom : m_plainRoom; }
    uint32_t m_plainRoom = 0;
    static constexpr uint32_t kMaxPlainRoom = 64;
    // The class "Object" as newPlainObject found it for the objects of one
    // security context in one script epoch: every object made there is in
    // the same state, so they all get the same records, and the answers of
    // takesPlainRecords before and after them are those of the first one.
    // (The class and prototype are held by the global object, which no
    // reading changes while no script runs; the counts are for safety.)
    struct ObjectClass {
        bool known = false;
        bool found = false;
        bool emptyTakesPlain = false;
        bool madeTakesPlain = false;
        uint32_t epoch = 0;
        const SecurityContext* context = nullptr;
        // The new objects' player (one collector heap, one player), its case
        // rule and whether text fields are bound, asked with the class: only
        // script changes them (a new root movie, a new bound field), and
        // script moves the epoch.
        ClassicPlayer* owner = nullptr;
        bool exact = false;
        bool boundFields = false;
        RCScriptAtom constructor;
        RCScriptAtom proto;
    };
    ObjectClass m_objectClass;
    const ScriptObject* m_lastPlainObject = nullptr;
    // Whether that object got the class records of "Object" as its first two.
    bool m_lastPlainHasClassRecords = false;
    ClassicNameCache* m_sharedNames = nullptr;
    std::unique_ptr<ClassicNameCache> m_ownNames;
    // Names interned without a cache; a reader makes its own cache once it
    // has interned kOwnCacheAfter.
    uint32_t m_namesInterned = 0;
    static constexpr uint32_t kOwnCacheAfter = 16;
};
