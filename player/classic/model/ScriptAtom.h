// ScriptAtom: the one-word tagged value of the classic object model. Every
// classic variable, argument, stack slot and property value is one.
//
// The low three bits of the word are its kind; the rest is the payload.
//
//   kind 0  integer        the value << 3, for -2^28 ... 2^28 - 1 only
//   kind 1  number         pointer to an 8-byte double box on the player's
//                          collector (neither counted nor scanned)
//   kind 2  special word   2 undefined, 10 null, 18 false, 50 true
//   kind 3  timeline       pointer to a timeline object's strong handle
//   kind 4  string         pointer to a StringRep16
//   kind 5  name           pointer to an interned StringRep16
//   kind 6  object         pointer to a classic ScriptObject (counted)
//   kind 7  bound value    pointer to a TextField binding record (counted)
//
// A kind-7 word stands for the value inside its binding record: every reader
// first looks through it (effective()); only the binding operations see the
// record itself. The type code is the kind of the effective value, except
// that the special words give their low 5 bits: 0 integer, 1 number, 2
// undefined, 3 handle, 4 string, 5 name, 6 object, 10 null, 18 boolean.
//
// Plain ScriptAtom stores never count: whoever holds a counted word is an
// RCScriptAtom. Pointer kinds point at 8-byte aligned collector objects.
#pragma once

#include <cstdint>

class ClassicPlayer;
class ScriptObject;
class ScriptObjectStrongHandle;
class ScriptThread;
class StringRep16;
class TextField;
class ZinthString;

class ScriptAtom {
public:
    enum Kind : int {
        kInteger = 0,
        kNumber = 1,
        kSpecial = 2,
        kHandle = 3,
        kString = 4,
        kName = 5,
        kObject = 6,
        kBound = 7,
    };
    enum Type : int {
        kTypeInteger = 0,
        kTypeNumber = 1,
        kTypeUndefined = 2,
        kTypeHandle = 3,
        kTypeString = 4,
        kTypeName = 5,
        kTypeObject = 6,
        kTypeNull = 10,
        kTypeBoolean = 18,
    };
    static constexpr intptr_t kUndefinedWord = 2;
    static constexpr intptr_t kNullWord = 10;
    static constexpr intptr_t kFalseWord = 18;
    static constexpr intptr_t kTrueWord = 50;
    // A boolean word above this is true.
    static constexpr intptr_t kBooleanTrueAbove = 31;
    static constexpr int kKindBits = 3;
    static constexpr intptr_t kKindMask = 7;
    static constexpr intptr_t kSpecialTypeMask = 31;
    static constexpr int32_t kMinInteger = -(int32_t{1} << 28);
    static constexpr int32_t kMaxInteger = (int32_t{1} << 28) - 1;

    constexpr ScriptAtom() = default;
    static constexpr ScriptAtom fromWord(intptr_t word) {
        ScriptAtom a;
        a.m_data = word;
        return a;
    }
    static constexpr ScriptAtom undefined() { return fromWord(kUndefinedWord); }
    static constexpr ScriptAtom null() { return fromWord(kNullWord); }
    static constexpr ScriptAtom boolean(bool b) { return fromWord(b ? kTrueWord : kFalseWord); }
    static constexpr bool fitsInteger(int64_t n) { return n >= kMinInteger && n <= kMaxInteger; }
    // n must fit (fitsInteger).
    static constexpr ScriptAtom integer(int32_t n) {
        return fromWord(static_cast<intptr_t>(static_cast<uintptr_t>(static_cast<intptr_t>(n)) << kKindBits));
    }
    static ScriptAtom ofPointer(const void* p, Kind kind) {
        return fromWord(static_cast<intptr_t>(reinterpret_cast<uintptr_t>(p) | static_cast<uintptr_t>(kind)));
    }
    static ScriptAtom name(const StringRep16* s) { return ofPointer(s, kName); }
    static ScriptAtom string(const StringRep16* s) { return ofPointer(s, kString); }
    static ScriptAtom object(const ScriptObject* o) { return ofPointer(o, kObject); }

    intptr_t word() const { return m_data; }
    int kind() const { return static_cast<int>(m_data & kKindMask); }
    bool isBound() const { return kind() == kBound; }
    // The value a bound word stands for; any other word itself.
    [[gnu::always_inline]] ScriptAtom effective() const { return isBound() ? boundValue() : *this; }
    int typeCode() const {
        const ScriptAtom e = effective();
        const int k = e.kind();
        return k == kSpecial ? static_cast<int>(e.m_data & kSpecialTypeMask) : k;
    }
    bool isUndefined() const { return effective().m_data == kUndefinedWord; }
    bool isNull() const { return effective().m_data == kNullWord; }
    bool isObject() const { return typeCode() == kTypeObject; }
    bool isNumberType() const {
        const int t = typeCode();
        return t == kTypeInteger || t == kTypeNumber;
    }
    bool isStringType() const {
        const int t = typeCode();
        return t == kTypeString || t == kTypeName;
    }

    // The payload of the effective value's word with the kind bits cleared.
    uintptr_t pointerValue() const { return static_cast<uintptr_t>(effective().m_data) & ~uintptr_t{kKindMask}; }
    // The integer of a kind-0 effective word.
    int32_t intValue() const { return static_cast<int32_t>(effective().m_data >> kKindBits); }
    // Types 0 and 1 as a double: a kind-1 word with a box gives the stored
    // double, any other word its value shifted right by 3.
    double numberValue() const;
    bool boolValue() const { return effective().m_data > kBooleanTrueAbove; }
    StringRep16* stringValue() const { return reinterpret_cast<StringRep16*>(pointerValue()); }
    ScriptObject* objectValue() const { return reinterpret_cast<ScriptObject*>(pointerValue()); }
    ScriptObjectStrongHandle* handleValue() const {
        return reinterpret_cast<ScriptObjectStrongHandle*>(pointerValue());
    }
    // The binding record of a kind-7 word (the word itself, not its value).
    TextField* binding() const {
        return isBound() ? reinterpret_cast<TextField*>(static_cast<uintptr_t>(m_data) & ~uintptr_t{kKindMask})
                         : nullptr;
    }

    // ---- Plain stores (the previous value is not released)

    void setUndefined() { m_data = kUndefinedWord; }
    void setNull() { m_data = kNullWord; }
    // 50 when the low byte of b is non-zero, else 18.
    void setBool(int b) { m_data = (b & 0xFF) ? kTrueWord : kFalseWord; }
    void setString(const StringRep16* s) { *this = string(s); }
    // n << 3 when n fits in 29 bits, else setDouble(n, player).
    void setInt(int32_t n, ClassicPlayer* player);
    // An integral value of the 29-bit range as an integer (-0.0 gives 0),
    // anything else boxed on the player's collector.
    void setDouble(double x, ClassicPlayer* player);
    // Below version 6 a null text leaves the atom unchanged; otherwise the
    // string made from the text for that version.
    void setCString(ClassicPlayer* player, const char* text, int version);
    void setZinthString(ClassicPlayer* player, const ZinthString& zs, int version);
    // Undefined for null or for an object the running script may not reach;
    // a timeline's object as its kind-3 handle; else kind 6.
    void setObject(ScriptObject* obj);
    // The strong handle of the timeline's script object (kind 3). A timeline
    // without a script object gives undefined until the core player creates
    // them.
    void setObjectHandle(ScriptThread* thread);
    void setNewObject(ClassicPlayer* player);
    void setNewArray(ClassicPlayer* player);

    // ---- Readers

    // For a handle the object it resolves to (checked), for an object itself;
    // then that object's timeline. Null for other types and dead handles.
    ScriptThread* toDisplayObject() const;
    // The object of an object atom, the classic script object of a handle's
    // display object, else null.
    ScriptObject* toScriptObject() const;
    // A new zero-terminated string (Krgc::systemAlloc) of a string or name,
    // in the string's own encoding (or UTF-8); a new empty string when the
    // effective word is below 8. Only string and name atoms are passed.
    char* toNewCString() const;
    char* toNewUtf8CString() const;
    bool isNonEmptyName() const;

    // ---- Text-field bindings

    // The binding name of a kind-7 word, else undefined.
    void getBindingName(ScriptAtom* out) const;
    // A non-name unbinds (the atom becomes the record's value); a name binds
    // the atom's current value to it through a new binding record.
    void bindToName(ClassicPlayer* player, ScriptAtom name);

    friend constexpr bool operator==(ScriptAtom a, ScriptAtom b) { return a.m_data == b.m_data; }

    intptr_t m_data = kUndefinedWord;

private:
    ScriptAtom boundValue() const;
};

static_assert(sizeof(ScriptAtom) == sizeof(void*));
