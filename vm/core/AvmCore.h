// The virtual machine instance: one per player, built on the player's
// collector and alive as long as the player.
//
// The core owns the settings, the three lookup caches, the string and
// namespace intern tables, the constant strings the rest of the machine
// compares against by pointer, the API version configuration with its public
// namespaces, and (once their subsystems load) the builtin pool and domain
// and the execution manager. The player's subclass builds it, applies the
// cache sizes, the settings and the API configuration, and then loads the
// builtin block.
//
// The core is a root over its whole object (it lives in fixed memory): every
// field is scanned at each collection. Its intern tables are not: they lie in
// ordinary memory and hold counted references, and before each sweep the
// core drops the entries the marking found dead (presweep), so that interning
// never keeps a name alive by itself.
//
// Life of a core:
//   construction  settings at their defaults, caches of 32, 1 and 32 items,
//                 the intern tables with 1024 slots each, the constant
//                 strings, the 128 one-character strings, the empty string
//                 and the public namespace;
//   configuration setCacheSize, the settings, setApiVersionInfo (in this
//                 order, by the subclass);
//   teardown      the destructor unhooks the core from its collector and
//                 releases every counted field; the collector then reclaims
//                 what only the core kept alive. The collector outlives it.
#pragma once

#include "vm/core/Atom.h"
#include "vm/core/CacheSizes.h"
#include "vm/core/CoreSettings.h"
#include "vm/core/RegExpCache.h"
#include "vm/core/StringCoreBase.h"
#include "vm/gc/GCCallback.h"
#include "vm/objects/Namespace.h"
#include "vm/values/strings/PrintWriter.h"

#include <cstdint>

namespace Krgc {
class GC;
}

namespace tolvane {

// An opcode of the ABC instruction set (AbcOpcodes.h).
enum AbcOpcode : uint8_t;

class CallStackEntry;
class CodeContext;
class Debugger;
class Domain;
class DomainMgr;
class Exception;
class HeapHashtable;
class ExceptionFrame;
class ExecMgr;
class MethodEnv;
class MethodFrame;
class Multiname;
class NamespaceSet;
class PoolObject;
class Profiler;
class QCache;
class RegExpClass;
class RegExpObject;
class Sampler;
class ScriptEnv;
class String;
class Toplevel;
class Traits;
class TraitsBase;
class ScriptObjectBase;
class MethodInfoBase;
class StackTrace;
struct ExceptionHandler;

class BuiltinTraits;

class AbcEnv;
class DomainEnv;
class VTable;

class AvmCore : public StringCoreBase {
public:
    // The core's collector callback: forwards the collector's sweep
    // notifications to presweep and postsweep.
    class GCInterface : public Krgc::GCCallback {
    public:
        GCInterface(Krgc::GC* gc, AvmCore* core) : Krgc::GCCallback(gc), core(core) {}
        void beforeSweep() override;
        void afterSweep() override;

        AvmCore* core;
    };

    // A node of the list of live pools (LivePoolNode.h).
    class LivePoolNode;

    // Builtin type codes run from 1 to 26; builtinTraits is indexed by the
    // code minus one.
    static constexpr int32_t kBuiltinTypeCount = 26;
    // Slots of each intern table at construction.
    static constexpr int32_t kInitialInternCapacity = 1024;
    // A string-table slot whose string was collected.
    static constexpr uintptr_t kDeletedSlot = 1;
    // The cache capacities at construction: bindings, metadata, signatures.
    static constexpr uint32_t kInitialBindingsCacheSize = 32;
    static constexpr uint32_t kInitialMetadataCacheSize = 1;
    static constexpr uint32_t kInitialSignatureCacheSize = 32;
    // The flags of a compatibility record for kinds above 1: the low byte and
    // bits 8 to 12.
    static constexpr uint32_t kAllApiVersionFlags = 0x1FFF;
    // The kind of newApiVersionSet whose record has every flag set.
    static constexpr int32_t kAllVersionsKind = 2;
    // Code units on the machine stack for findInternedUtf8; longer texts use
    // the collector's alloca area.
    static constexpr size_t kMaxStackTextBytes = 4000;

    explicit AvmCore(Krgc::GC* gc);

    // The core recorded in a collector, or null. Only for collectors whose
    // core is a full AvmCore (string-only test cores are not).
    static AvmCore* of(const Krgc::GC* gc) { return static_cast<AvmCore*>(StringCoreBase::of(gc)); }
    ~AvmCore() override;

    // ---- Virtual operations, in slot order

    // A debugger for the given flags; the base has none.
    virtual Debugger* createDebugger(int32_t flags);
    // A profiler; the base has none.
    virtual Profiler* createProfiler();
    // The core's sampler (Sampler.h), attached to the collector; the
    // embedder stores it in sampler.
    virtual Sampler* createSampler();
    // Before a sweep: the live pools that died leave the list (their strings
    // taking copies of the ABC bytes they referred to), interned strings and
    // namespaces the marking did not reach leave the tables, and the
    // regular-expression cache is emptied.
    virtual void presweep();
    // After a sweep; empty.
    virtual void postsweep();
    // A further hook with one integer argument; empty.
    virtual void reservedHook(int32_t value);
    // "builtin" for the builtin domain, else null.
    virtual const char* poolName(const Domain* domain);
    // Sets stackLimit for the calling thread; the base leaves it.
    virtual void setStackLimit();
    // A new toplevel of a pool environment (zeroed, finalised); the player's
    // core makes its own toplevel class.
    virtual Toplevel* createToplevel(AbcEnv* abcEnv);
    // A new one-word compatibility record on the collected heap: zero, or
    // every version flag for kinds above 1.
    virtual uint32_t* newApiVersionSet(int32_t kind);
    // The API version bits of the running content.
    virtual uint32_t getApiVersionBits() = 0;
    // A pending interrupt at a stack check.
    virtual void handleInterrupt(Toplevel* toplevel, int32_t reason) = 0;
    // The interrupt poll of running code (compiled method entries and the
    // backward branches of compiled loops): one load and a branch while
    // nothing is pending. Another thread (the script-timeout watchdog) may
    // set interruptReason at any time.
    bool interruptPending() const { return __atomic_load_n(&interruptReason, __ATOMIC_RELAXED) != 0; }
    // Takes the pending request, clearing it, and raises it through
    // handleInterrupt; nothing when the request is already gone.
    void serviceInterrupt(Toplevel* toplevel);
    // The stack check found the stack exhausted.
    virtual void stackOverflow(Toplevel* toplevel) = 0;
    // The language block of the error-message texts: the cached index, 0
    // when none was chosen yet.
    virtual int32_t languageIndex();
    // "Error #" and the number; with a debugger attached also ": " and the
    // English text (placeholders not yet filled).
    virtual String* getErrorMessage(int32_t id);

    // ---- Caches

    void setCacheSize(const CacheSizes& sizes);
    // Empties the three caches; their capacities stay.
    void flushCaches();

    // ---- String creation (the string layer's creators for this core)

    String* newStringFromLatin1(const char* chars, int32_t length, int32_t width, bool isConstant);
    String* newStringFromUtf16Ex(const uint16_t* units, int32_t length, int32_t width, bool isConstant, bool strict);
    String* decodeUtf8ToString(const uint8_t* bytes, int32_t length, int32_t width, bool isConstant, bool strict);

    // ---- String interning (every result is interned)

    String* internString(String* string) override;
    String* internStringAtom(Atom atom);
    // Length -1: up to the first zero unit (NUL).
    String* internUtf16(const uint16_t* units, int32_t count);
    String* internLatin1(const char* chars, int32_t length);
    // Null when strict decoding rejects the bytes.
    String* internUtf8(const uint8_t* bytes, int32_t length, bool isConstant, bool strict);
    // Text in constant memory, referred to without copying.
    String* internConstantCString(const char* text);
    String* internSubstring(String* string, int32_t start, int32_t end);
    String* internIntString(int32_t value);
    String* uintToString(uint32_t value);
    String* internDouble(double value);
    // The interned URI without a trailing API version marker (U+E000 to
    // U+F8FF); any other string is answered itself.
    String* internUriWithoutApiMarker(String* uri);
    // The ABC reader's name for internUriWithoutApiMarker.
    String* stripApiMark(String* uri) { return internUriWithoutApiMarker(uri); }
    // The interned string of the UTF-8 text, or null; nothing is created.
    String* findInternedUtf8(const char* bytes, int32_t length);

    // The slot where the text is, or where it would be entered. May rehash
    // first: no slot index survives an allocation.
    int32_t findStringInternSlot(const String* string);
    int32_t findStringInternSlotUtf16(const uint16_t* units, int32_t count);
    int32_t findStringInternSlotLatin1(const char* chars, int32_t length);
    // Completes an interning at a slot that findStringInternSlot answered
    // and that holds no string: string becomes the table's entry.
    String* enterInternedString(int32_t slot, String* string);
    void rehashStrings(int32_t capacity);

    // The string at a slot of the string table, or null for an empty or
    // deleted slot.
    String* internedStringAt(int32_t slot) const;

    // ---- Namespaces

    // The interned namespace equal to ns (URI, kind and API bits); a
    // namespace with a null prefix is answered itself and never entered.
    Namespace* internNamespace(Namespace* ns);
    // A new namespace (not interned). A public namespace of a versioned URI
    // takes apiBits; every other namespace has none.
    Namespace* newNamespace(String* uri, Namespace::Kind kind, uint32_t apiBits);
    void rehashNamespaces(int32_t capacity);
    // The namespace of an ActionScript value (not interned): a namespace's
    // prefix and URI, a QName's URI, else the interned ToString of the value.
    Namespace* newNamespaceFromAtom(Atom value, Namespace::Kind kind);
    // The namespace of the two-argument Namespace constructor (not
    // interned), or null for a non-empty prefix with the empty URI. A prefix
    // that is not an XML name is dropped (undefined).
    Namespace* newNamespaceFromPrefixAndUri(Atom prefix, Atom uri, Namespace::Kind kind);
    // The URI a QName compares by and names its namespace with: the null
    // string Atom without a namespace, the empty string for a set of several,
    // else the one namespace's URI as a string Atom.
    Atom qnameUriAtom(const Multiname& name) const;

    // ---- API versions

    // Records the configuration (the arrays are the caller's and must
    // outlive the core) and builds the public namespace of every version.
    void setApiVersionInfo(int32_t first, int32_t count, int32_t uriCount, const char* const* uris,
                           const uint32_t* compatibility);
    // Whether names in uri are versioned: uri is one of the configured URIs,
    // or one of them followed by a version marker (a last character above
    // U+E000).
    bool isVersionedURI(const String* uri) const;
    // The public namespace of activeApiVersion.
    Namespace* publicNamespaceForActiveApi() const;
    // The public namespace of an API bit set: member k of publicNamespaces
    // for the single bit 2^k, member 0 for any other set.
    Namespace* publicNamespaceForApiBits(uint32_t apiBits) const;
    // The namespace with ns's URI and the API bits b, when ns is public and
    // versioned; ns itself otherwise.
    Namespace* namespaceForApi(Namespace* ns, uint32_t apiBits);
    // namespaceForApi of the interned public namespace of an interned URI:
    // what namespaceForApi(internNamespace(newNamespace(uri, kPublic, 0)),
    // apiBits) answers, without making a namespace when both are interned
    // already (native code names public members this way on every call).
    Namespace* publicNamespaceOfUri(String* uri, uint32_t apiBits);
    // The public namespace of a pool's API bits.
    Namespace* publicNamespaceForPool(const PoolObject* pool) const;
    // The public namespace of the running content's API bits
    // (apiVersionOf(null)).
    Namespace* publicNamespaceForCurrentApi();
    // The API bits of a pool; without one, those of the innermost running
    // method of a pool that is not builtin, else the embedder's answer
    // (getApiVersionBits).
    uint32_t apiVersionOf(const PoolObject* pool);
    // The pool of the innermost running method whose pool is not builtin;
    // null while only builtin code (or no code) runs.
    PoolObject* runningContentPool() const;
    // The code context of the innermost running code that is not builtin:
    // a pushed code context, or the context of a method of a pool that is
    // not builtin; null when only builtin code runs.
    CodeContext* currentCodeContext();
    // The toplevel of the innermost running code, builtin included: a
    // method's environment, or the first toplevel of a pushed code
    // context's domain chain; null when no frame names one. Natives raise
    // their errors into it.
    Toplevel* runningToplevel() const;
    // The compatibility record (its first word a set of CompatibilityFlag
    // bits) of the running code: that of currentCodeContext, or
    // builtinApiVersions, which has every flag set, when only builtin code
    // runs.
    const uint32_t* currentCompatibilityFlags();
    // Whether the running code's compatibility record has flag.
    bool hasCompatibilityFlag(uint32_t flag) { return *currentCompatibilityFlags() & flag; }

    // ---- Atom conversions (ECMAScript ToNumber, ToInt32, ToBoolean,
    // ToString). Objects convert through their default value; nothing here
    // raises an error unless an object's own conversion does.

    // The integer atom when the value fits in 29 bits, else a new box.
    Atom intToAtom(int32_t value);
    Atom uintToAtom(uint32_t value);
    // The integer atom when d is integral, in range and not -0; else a new
    // box (equal doubles are not shared).
    Atom doubleToAtom(double value);
    // ToNumber in its most compact form; integer and number atoms are
    // answered themselves.
    Atom atomToNumberAtom(Atom atom);
    double atomToNumber(Atom atom);
    int32_t atomToInt32(Atom atom);
    bool atomToBoolean(Atom atom);
    // The boolean atom of atomToBoolean; a boolean atom is answered itself.
    Atom booleanAtom(Atom atom);
    // Never null.
    String* atomToString(Atom atom);
    String* doubleToString(double value);
    // The decimal text as a new string (not interned).
    String* intToStringDirect(int32_t value);
    // The interned ToString of the value.
    String* atomToInternedString(Atom atom);

    // ---- String creation

    // Count -1: up to the first zero unit. 8-bit storage when every unit is
    // below 256.
    String* newStringFromUtf16(const uint16_t* units, int32_t count, bool strict = false);
    // Without nativeOrder the units are byte-swapped first.
    String* newStringFromUtf16WithByteOrder(bool nativeOrder, const uint16_t* units, int32_t count,
                                            bool strict = false);
    // Null when strict and the bytes are not valid UTF-8.
    String* newStringFromUtf8(const uint8_t* bytes, int32_t length, bool strict);
    // Null text gives the empty string.
    String* newStringFromUtf8CString(const char* text);
    String* newStringLatin1(const char* chars, int32_t length);
    // Refers to the characters without copying them.
    String* newStringFromConstantCString(const char* text);

    // ---- Equality and comparison (=== , == and <)

    Atom strictEquals(Atom lhs, Atom rhs);
    Atom looseEquals(Atom lhs, Atom rhs);
    // True, false, or undefined when the comparison is undecided (NaN).
    Atom lessThan(Atom lhs, Atom rhs);
    // A null operand stands for "null"; an empty left string answers right.
    String* concatStringsOrNull(String* left, String* right);

    // ---- XML text

    // The entity that escaping replaces a code unit with in element text
    // and in attribute values; null for a unit that stays.
    static const char* elementTextEntity(uint16_t unit)
    {
        switch (unit) {
        case 0x00: return "&#x0;";
        case '&': return "&amp;";
        case '<': return "&lt;";
        case '>': return "&gt;";
        default: return nullptr;
        }
    }
    // '>' stays: attribute values are delimited by quotation marks.
    static const char* attributeValueEntity(uint16_t unit)
    {
        switch (unit) {
        case 0x00: return "&#x0;";
        case 0x09: return "&#x9;";
        case 0x0A: return "&#xA;";
        case 0x0D: return "&#xD;";
        case '"': return "&quot;";
        case '&': return "&amp;";
        case '<': return "&lt;";
        default: return nullptr;
        }
    }
    String* escapeElementText(String* text, bool trim);
    String* escapeAttributeValue(Atom value);
    String* atomToXMLString(Atom value);
    bool isXMLName(Atom value);

    // ---- Error messages

    // getErrorMessage with %1, %2 and %3 replaced by the arguments given;
    // the placeholder of a null argument disappears.
    String* formatErrorMessage(int32_t id, String* s1, String* s2, String* s3);

    // ---- Raising errors. Every raise stores an exception record in the
    // core and unwinds to the innermost exception frame; a raise without a
    // frame reports the error on standard error and ends the process.

    [[noreturn]] void throwAtom(Atom value);
    [[noreturn]] void throwException(Exception* exception);
    // Constructs the error class's instance with the formatted message and
    // the id, and throws it. This is the funnel behind every error the
    // toplevel raises.
    [[noreturn]] void throwFormattedError(ScriptObjectBase* errorClass, int32_t id, String* s1 = nullptr,
                                          String* s2 = nullptr, String* s3 = nullptr);
    // The handler of method m covering code position position that catches
    // the exception, with its index; null and -1 when there is none.
    const ExceptionHandler* findScriptHandler(const MethodInfoBase* method, intptr_t position,
                                              const Exception* exception, int32_t* index);
    // The stack check of the regular-expression engine: on a thread running
    // a match, a pending interrupt or an exhausted stack is raised through
    // handleInterrupt or stackOverflow.
    static void checkStackDepth();
    // A trace of the current call stack.
    StackTrace* newStackTrace();

    // ---- Objects and operators

    // A new domain over base (or none), and a new environment of a domain
    // over a base environment (or none).
    Domain* newDomain(Domain* base);
    DomainEnv* newDomainEnv(Domain* domain, DomainEnv* base);

    // A new VTable of traits over base with one method-environment slot per
    // method binding (the default creation hook, not linked).
    VTable* newVTable(Traits* traits, VTable* base, Toplevel* toplevel);

    // ---- Pool environments and script entry

    // Supplies the code context of new code: the creator of a toplevel
    // implements it.
    class ICodeContextCreator {
    public:
        virtual CodeContext* createCodeContext(DomainEnv* env, const uint32_t* compatibilityFlags) = 0;

    protected:
        ~ICodeContextCreator() = default;
    };
    // The environment of a loaded pool under toplevel: its AbcEnv and one
    // script environment per script; answers the entry (last) script's.
    // VerifyError 1047 for a pool without scripts.
    ScriptEnv* createPoolEnvironment(PoolObject* pool, Toplevel* toplevel, CodeContext* codeContext);
    // Starts the core, once, after the embedder set the cache sizes, the
    // settings and the API configuration: makes the execution manager
    // (execMgr), the debugger (createDebugger with debuggerFlags) and the
    // profiler, the builtin domain and the builtin API versions, then reads
    // the registered builtin block (vm/core/BuiltinBlock.h) with its native
    // tables into the builtin domain: its native records bound by ABC index,
    // its builtin types bound by name; builtinPool becomes its. Without a
    // registered block, or on a block the loader refuses, it raises
    // VerifyError as the loader does (no toplevel exists yet to catch it:
    // the embedder's start-up fails).
    PoolObject* initBuiltinPool(int32_t debuggerFlags);
    // The toplevel of the builtin block, its entry script run.
    Toplevel* initToplevel(ICodeContextCreator& creator);
    // Prepares the entry script, then the others in order, and registers
    // their environments with the domain manager; answers the entry's.
    ScriptEnv* prepareScripts(Toplevel* toplevel, AbcEnv* env);
    ScriptEnv* prepareScript(Toplevel* toplevel, AbcEnv* env, Traits* script);
    // Makes the script's global object and runs its initialiser inside an
    // exception frame: an error passes out unchanged after the core's state
    // is restored.
    Atom runScriptEntry(ScriptEnv* entry);
    // The binding of a name in traits and its bases (Toplevel::getBinding):
    // an ambiguous name raises TypeError 1008 through toplevel.
    uint32_t findBinding(Traits* traits, const Multiname* name, Toplevel* toplevel);
    // The + operator.
    Atom add(Atom a, Atom b);

    // ---- Diagnostic formatting: the texts error messages and verbose
    // traces give values, types, names, methods and instructions.

    // The diagnostic form of a value: strings in double quotes, "null",
    // "undefined", booleans, numbers, objects by their own diagnostic text.
    String* formatAtom(Atom value);
    // "*" for no type; a class object's type reads "class " and its
    // instances' type; a type in a namespace with a URI reads the URI, "."
    // and the name.
    String* typeNameForError(const TraitsBase* type);
    // The message form of a multiname; the empty string for null. The two
    // names are one operation.
    String* multinameToString(const Multiname* name);
    String* multinameToErrorString(const Multiname* name) { return multinameToString(name); }
    // The method as it prints itself; the empty string for null.
    String* methodInfoToString(const MethodInfoBase* method);

    // Decodes the instruction at pc and advances pc past its operands (for
    // lookupswitch, up to its case offsets): imm8 is the byte after the
    // opcode whatever the instruction, imm24 a branch's or lookupswitch's
    // offset, imm30 the first u30 operand and imm30b the second (debug: the
    // name index and the extra operand; lookupswitch: the case count).
    // Nothing is bounds-checked: the caller knows the instruction lies inside
    // the code.
    static void readOperands(const uint8_t*& pc, uint32_t& imm30, int32_t& imm24, uint32_t& imm30b,
                             int32_t& imm8);
    // Prints the instruction at pc (its opcode byte) at code offset offset:
    // the mnemonic and the operands, pool entries resolved. The fixed
    // operands must lie before end; a lookupswitch's case table is checked
    // against end case by case.
    void formatOpcode(PrintWriter& out, const uint8_t* pc, const uint8_t* end, AbcOpcode op, int32_t offset,
                      PoolObject* pool);

    // ---- Debugging

    // With a debugger attached, the debugger's records of a compiled block
    // whose descriptor carries debugging information: a DebuggerMethodInfo
    // per method pointing at one AbcFile of the block, the source files and
    // their lines, the register names; the debugger is given the pool and
    // the file. Nothing otherwise.
    void attachCompiledDebugInfo(PoolObject* pool);

    // ---- Live pools

    // Registers a pool as loaded: a root names it weakly until a presweep
    // finds it dead.
    void addLivePool(PoolObject* pool);

    // ---- Regular expressions

    // The regular-expression compiler asks the cache before compiling.
    static RegExpCacheEntry* lookupRegExpCache(RegExpCache& cache, bool& hit, const String* source,
                                               const String* options)
    {
        return cache.lookup(hit, source, options);
    }
    // A new RegExp of the class (its instance VTable, its prototype as
    // delegate) of the source and the options (null: none given).
    RegExpObject* newRegExp(RegExpClass* regExpClass, String* source, String* options);

    // ---- Fields, in declaration order

    // All diagnostic and verbose output; the embedder attaches the stream,
    // until then the output is dropped.
    PrintWriter console{nullptr, this};
    Debugger* debugger = nullptr;
    Profiler* profiler = nullptr;
    Sampler* sampler = nullptr;
    int32_t languageIndexCache = -1;
    // An attached debugger is also told of exceptions a handler will catch.
    bool reportCaughtExceptions = false;
    LivePoolNode* livePools = nullptr;
    QCache* bindingsCache = nullptr;
    QCache* metadataCache = nullptr;
    QCache* signatureCache = nullptr;
    RegExpCache regExpCache;
    CoreSettings settings;
    DomainMgr* domainMgr = nullptr;
    ExecMgr* execMgr = nullptr;
    // The "callee" of an arguments Array (MethodEnv::createArguments): the
    // bound method closure of the environment for the receiver when the
    // method belongs to a class, else the function object whose environment
    // it is. The core's method-closure class sets it when it is made; until
    // then arguments Arrays get no callee.
    using ArgumentsCalleeMaker = Atom (*)(MethodEnv* env, Atom receiver);
    ArgumentsCalleeMaker argumentsCalleeMaker = nullptr;
    // The lowest allowed stack address, the pending interrupt reason of the
    // stack check, and the head of the method-frame chain.
    uintptr_t stackLimit = 0;
    uintptr_t interruptReason = 0;
    MethodFrame* methodFrames = nullptr;
    // Counted: "false" at index 0, "true" at index 1.
    String* booleanStrings[2] = {};
    // Seen through the core's view of types until the object model's Traits
    // fill the table.
    TraitsBase* builtinTraits[kBuiltinTypeCount] = {};
    // The builtin types by name, bound while the builtin block is parsed.
    BuiltinTraits* builtinTypes = nullptr;
    PoolObject* builtinPool = nullptr;
    Domain* builtinDomain = nullptr;
    uint32_t* builtinApiVersions = nullptr;
    // The XML tokenizer's entity table (interned name to character), made
    // by the first parser of this core (vm/xml/XMLParser.h).
    HeapHashtable* xmlEntities = nullptr;
    // Counted: the public namespace with the empty URI and prefix.
    Namespace* publicNamespace = nullptr;
    // Counted: the builtin block's AS3 namespace under the active API
    // version (initBuiltinPool), in which the core classes declare their
    // instance methods; null before the start.
    Namespace* as3Namespace = nullptr;
    // One interned public namespace per API version, member k for bit k.
    NamespaceSet* publicNamespaces = nullptr;

    // The constant strings, all counted and interned except kAnonymous.
    String* kconstructor = nullptr;
    String* kEmptyString = nullptr;
    String* ktrue = nullptr;
    String* kfalse = nullptr;
    String* kundefined = nullptr;
    String* knull = nullptr;
    String* ktoString = nullptr;
    String* ktoLocaleString = nullptr;
    String* kvalueOf = nullptr;
    String* kvalue = nullptr;
    String* klength = nullptr;
    String* kobject = nullptr;
    String* kxml = nullptr;
    String* kfunction = nullptr;
    String* kboolean = nullptr;
    String* kvoid = nullptr;
    String* knumber = nullptr;
    String* kstring = nullptr;
    String* kuri = nullptr;
    String* kprefix = nullptr;
    String* kglobal = nullptr;
    String* kcallee = nullptr;
    String* kNeedsDxns = nullptr;
    String* kVersion = nullptr;
    String* kAnonymous = nullptr;
    String* klittleEndian = nullptr;
    String* kbigEndian = nullptr;
    String* kparent = nullptr;
    String* kattribute = nullptr;
    String* kcomment = nullptr;
    String* kProcessingInstruction = nullptr;
    String* kelement = nullptr;
    String* ktext = nullptr;
    String* kattributeAdded = nullptr;
    String* kattributeRemoved = nullptr;
    String* kattributeChanged = nullptr;
    String* knodeAdded = nullptr;
    String* knodeRemoved = nullptr;
    String* knodeChanged = nullptr;
    String* knamespaceAdded = nullptr;
    String* knamespaceRemoved = nullptr;
    String* knamespaceSet = nullptr;
    String* knameSet = nullptr;
    String* ktextSet = nullptr;
    String* klocalName = nullptr;
    String* kindex = nullptr;
    String* kinput = nullptr;
    String* kemptyCtor = nullptr;
    String* kAsterisk = nullptr;
    String* kColon = nullptr;
    String* kUnderscore = nullptr;
    String* kXmlNamespaceUri = nullptr;
    String* kZero = nullptr;
    String* kClassSuffix = nullptr;
    String* kVectorNumber = nullptr;
    String* kVectorInt = nullptr;
    String* kVectorUint = nullptr;
    String* kVectorAny = nullptr;
    // A boxed quiet NaN (not counted).
    Atom kNaN = 0;
    // Counted: the interned one-character strings of the codes 0 to 127.
    String* charStrings[kOneCharStringCount] = {};

    CallStackEntry* callStack = nullptr;
    ExceptionFrame* exceptionFrame = nullptr;
    Exception* exception = nullptr;

    // The intern tables: slot arrays in ordinary memory. A string slot holds
    // 0 (empty), kDeletedSlot or a counted String; a namespace slot 0 or a
    // counted Namespace.
    int32_t stringCount = 0;
    int32_t deletedCount = 0;
    int32_t namespaceCount = 0;
    int32_t stringCapacity = 0;
    int32_t namespaceCapacity = 0;
    uintptr_t* strings = nullptr;
    Namespace** namespaces = nullptr;

    // The API version configuration.
    int32_t apiVersionFirst = 0;
    int32_t apiVersionCount = 0;
    int32_t apiUriCount = 0;
    const char* const* apiUris = nullptr;
    const uint32_t* apiCompatibility = nullptr;
    uint32_t activeApiVersion = 0;
    // The API masks of every pool loaded, ORed together (cleared by
    // setApiVersionInfo).
    uint32_t loadedApiVersions = 0;

    // The shared empty list of secondary supertypes (one zeroed word).
    Traits** emptySupertypeList = nullptr;

    GCInterface gcInterface;

private:
    // A new box holding the double, tagged as a number atom.
    Atom allocDoubleAtom(double value);
    // looseEquals of two values of one kind (the nulls folded to 0).
    Atom sameKindLooseEquals(Atom lhs, Atom rhs);

    // An intern table of capacity empty slots in ordinary memory: one block
    // whose first word holds the capacity, the slots after it.
    static uintptr_t* allocInternTable(int32_t capacity);
    static void freeInternTable(void* slots);

    // The steps of construction after the fields are set.
    void createConstantStrings();
    void createPublicNamespace();

    // Enters a string just created for a text whose slot was found in table
    // before the creation.
    String* enterCreatedString(int32_t slot, const uintptr_t* table, String* created);
    // Probes the string table for a text of the given hash; equal(entry)
    // says whether an entry holds the text. Grows or cleans the table first
    // when it is too full.
    template <class Equal>
    int32_t findStringSlot(uint32_t hash, Equal equal);
    // The first empty slot on the probe sequence of hash (tables being
    // rebuilt hold no deleted slots).
    static int32_t firstEmptySlot(const uintptr_t* slots, int32_t capacity, uint32_t hash);
    // The slot of the interned namespace with this URI word and these API
    // bits, or the empty slot where it would go.
    int32_t findNamespaceSlot(uintptr_t uriAndKind, uint32_t apiBits) const;
    // The prefix of a namespace the core makes: undefined for a URI, the
    // empty string for the empty URI.
    Atom defaultPrefixFor(const String* uri) const;
    // Whether the configured URIs hold the first length code units of uri.
    bool isApiUri(const String* uri, int32_t length) const;

    // Whether a handler will take the exception, as the debugger's walk
    // over the frames and the call stack finds it.
    bool willExceptionBeCaught(Exception* exception);
    // Reports a raise that no frame takes, and ends the process.
    [[noreturn]] void reportUncaughtException(Exception* exception);

    // The namespace with this URI, the default or given prefix and the API
    // bits of the running content for a versioned public URI.
    Namespace* newNamespaceWithCurrentApi(Atom prefix, String* uri, Namespace::Kind kind);

    // Presweep steps.
    void sweepLivePools();
    void sweepInternedStrings();
    void sweepInternedNamespaces();

    // Teardown steps.
    void releaseInternedStrings();
    void releaseInternedNamespaces();
    void deleteLivePools();
    void detachCallStack();
    void releaseConstantStrings();
};

}  // namespace tolvane
