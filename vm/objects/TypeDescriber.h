// The description engine behind describeTypeJSON: which Traits a value has,
// which of its members are listed under the flag word, and the plain
// objects and arrays that describe them, with their keys set in a fixed
// order so that they enumerate in it.
//
// One describer lives on the stack for one call; it interns its key strings
// on first use.
#pragma once

#include "vm/core/Atom.h"

#include <cstdint>

namespace tolvane {

class ArrayObject;
class AvmCore;
class MethodSignature;
class PoolObject;
class QualifiedNameTable;
class ScriptObject;
class String;
class Toplevel;
class Traits;
class TraitsBindings;
class TraitsMetadata;

class TypeDescriber {
public:
    // The flag word of describeTypeJSON.
    enum Flag : uint32_t {
        HIDE_NSURI_METHODS = 0x0001,
        INCLUDE_BASES = 0x0002,
        INCLUDE_INTERFACES = 0x0004,
        INCLUDE_VARIABLES = 0x0008,
        INCLUDE_ACCESSORS = 0x0010,
        INCLUDE_METHODS = 0x0020,
        INCLUDE_METADATA = 0x0040,
        INCLUDE_CONSTRUCTOR = 0x0080,
        INCLUDE_TRAITS = 0x0100,
        USE_ITRAITS = 0x0200,
        HIDE_OBJECT = 0x0400,
    };

    // The key strings, by index.
    enum Key : uint32_t {
        kAccess, kAccessors, kStar, kBases, kConstructor, kDeclaredBy, kEmpty, kInterfaces, kIsDynamic,
        kIsFinal, kIsStatic, kKey, kMetadata, kMethod, kMethods, kName, kNative, kOptional, kParameters,
        kReadonly, kReadwrite, kReturnType, kTraits, kType, kUri, kValue, kVariables, kWriteonly,
        kKeyCount
    };

    explicit TypeDescriber(Toplevel* toplevel);

    // The Traits a value is described by: void's for undefined, null's for
    // any null, int's for an integer atom, else the toplevel's view.
    static Traits* traitsOf(Toplevel* toplevel, Atom value);

    // The type object of a value, or null when it has no Traits to describe.
    ScriptObject* describeType(Atom value, uint32_t flags);
    // The qualified name of the base of a value's (instance) Traits; null
    // for none and for a base that is Class's.
    String* superclassName(Atom value);

private:
    // The lists a listed member's metadata lies in: at most a getter's and
    // a setter's.
    struct MemberMetadata {
        struct List {
            const uint8_t* position;
            PoolObject* pool;
        };
        List lists[2] = {};
        int count = 0;
        void add(const uint8_t* position, PoolObject* pool)
        {
            if (position)
                lists[count++] = {position, pool};
        }
    };
    // Where a listed member goes.
    enum MemberList { kAccessorList, kMethodList, kVariableList, kMemberListCount };

    ScriptObject* describeTraits(Traits* traits, uint32_t flags);
    // Enters the named bindings of a level and its bases, base first.
    void collectBindings(QualifiedNameTable* table, TraitsBindings* level, uint32_t flags);
    ArrayObject* describeParams(MethodSignature* signature);
    void describeMetadataList(ArrayObject* list, PoolObject* pool, const uint8_t* position);
    ScriptObject* describeMetadata(PoolObject* pool, uint32_t index);
    // The object of one binding with its leading keys, or null when the
    // flags do not list its kind.
    ScriptObject* describeMember(TraitsBindings* bindings, TraitsMetadata* metadata, uint32_t binding,
                                 uint32_t flags, MemberMetadata& lists, MemberList& list);

    String* key(Key which);
    Atom keyAtom(Key which);
    ScriptObject* newObject();
    ArrayObject* newArray();
    static void append(ArrayObject* list, Atom value);
    void set(ScriptObject* object, Key which, Atom value);
    // A type's qualified name, "*" for none.
    Atom typeName(Traits* type);

    Toplevel* m_toplevel;
    AvmCore* m_core;
    String* m_keys[kKeyCount] = {};
};

}  // namespace tolvane
