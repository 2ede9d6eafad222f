// The compiled-code descriptor of one ABC block: the block's bytes (kept
// without method bodies) and the tables that tie its methods, classes,
// scripts, lazily resolved values and pre-parsed names to the functions
// compiled ahead of time from it.
//
// Descriptors are constant data of the executable, produced by the ABC
// generator together with the compiled functions; the tables they point to
// that are marked writable start zeroed and are filled once at load time
// (script and activation Traits) and by the block's first environment (the
// environment cell, the multiname records, the lazy cells). On this host
// every address is a pointer field and every table an array of records or of
// pointers: nothing is located by a byte stride.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tolvane {

class AbcEnv;
class MethodEnv;
class Multiname;
class Traits;

// The entry adapter of a compiled method (CompiledEntry.h): AotEntry, or
// AotNumberEntry for a method whose resolved return type is Number. The
// adapter reads the parameter words from their slots, fills omitted optional
// parameters with their defaults and calls the typed body; the table holds
// it as a plain code pointer, cast to its shape by the invokers.
using AotMethodCode = void (*)();

// The generated per-class function: maps an integer of the class glue, -1
// for an integer it does not map.
using AotClassHook = int32_t (*)(int32_t);

// The activation initialiser of one method: the ABC method index of the
// generated initialiser method (kNoInitMethod when there is none) and its
// compiled function (null when none).
struct AotActivationInit {
    static constexpr uint32_t kNoInitMethod = 0xFFFFFFFF;

    uint32_t initMethod;
    AotMethodCode initCode;
};

// One lazily resolved value: the method whose environment its resolver runs
// in, the resolver (of a name or of a string), and the constant-pool index
// the resolver is given.
struct AotLazyValue {
    uint32_t method;
    AotMethodCode resolver;
    uint32_t poolIndex;
};

// The debugging information of one method of a compiled block: its local and
// scope counts, the string index of its source file's name (0 for none), one
// string index per local naming its register (0 for an unnamed one), and the
// source lines that have code.
struct AotMethodDebugInfo {
    uint32_t localCount;
    uint32_t scopeCount;
    uint32_t sourceFile;
    const uint32_t* registerNames;
    uint32_t lineCount;
    const uint32_t* lines;
};

struct AotAbcInfo {
    // Identifies the block: the compiled-block stub of content names its
    // descriptor by these bytes.
    static constexpr size_t kDigestBytes = 20;

    uint8_t digest[kDigestBytes];
    // The ABC bytes (version 46.16, no method bodies) and their length.
    const uint8_t* abcData;
    uint32_t abcLength;
    // Optional debugging information, one record per method index
    // (methodCount of them); null in every block of the system.
    const AotMethodDebugInfo* debugInfo;
    // One compiled function per ABC method index, null for a method without.
    const AotMethodCode* methodCode;
    uint32_t methodCount;
    // Writable: the script Traits by script index.
    Traits** scriptTraits;
    // One class function (or null) per ABC class index.
    const AotClassHook* classHooks;
    uint32_t classCount;
    // Writable: the activation Traits by method index.
    Traits** activationTraits;
    // One record per method index.
    const AotActivationInit* activationInits;
    uint32_t activationInitCount;
    // The lazily resolved values, their writable cells and storage words.
    const AotLazyValue* lazyValues;
    uintptr_t** lazyCells;
    uintptr_t* lazyStorage;
    uint32_t lazyCount;
    // Writable: receives the block's first environment.
    AbcEnv** abcEnvCell;
    // Writable multiname records, ended by a null pointer, and the
    // constant-pool multiname index to parse into each.
    Multiname* const* multinameCells;
    const uint32_t* multinameIndices;

    // The compiled function of method index, or null.
    AotMethodCode compiledMethod(uint32_t index) const
    {
        return methodCode && index < methodCount ? methodCode[index] : nullptr;
    }
};

}  // namespace tolvane
