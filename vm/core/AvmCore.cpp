#include "vm/core/AvmCore.h"

#include "vm/compiled/CompiledBlockBinding.h"
#include "vm/core/ExecMgr.h"

#include "vm/core/Sampler.h"
#include "vm/core/CallStackEntry.h"
#include "vm/core/Debugger.h"
#include "vm/core/VerboseFlags.h"

#include "vm/gc/GC.h"
#include "vm/gc/RCObject.h"
#include "vm/objects/DomainMgr.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/QCache.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringCreation.h"

#include <array>
#include <limits>

namespace tolvane {

using Krgc::GC;

namespace {

// A constant string of the core: its field and its text, interned unless
// said otherwise.
struct ConstantString {
    String* AvmCore::*field;
    const char* text;
    bool interned = true;
};

// The constant strings in the order the constructor creates them. The NaN
// atom is made after "prefix"; the character strings, the boolean strings and
// the empty string follow the table.
constexpr ConstantString kConstantStrings[] = {
    {&AvmCore::kconstructor, "constructor"},
    {&AvmCore::kundefined, "undefined"},
    {&AvmCore::knull, "null"},
    {&AvmCore::ktrue, "true"},
    {&AvmCore::kfalse, "false"},
    {&AvmCore::ktoString, "toString"},
    {&AvmCore::ktoLocaleString, "toLocaleString"},
    {&AvmCore::kvalueOf, "valueOf"},
    {&AvmCore::kvalue, "value"},
    {&AvmCore::klength, "length"},
    {&AvmCore::kobject, "object"},
    {&AvmCore::kboolean, "boolean"},
    {&AvmCore::kvoid, "void"},
    {&AvmCore::knumber, "number"},
    {&AvmCore::kstring, "string"},
    {&AvmCore::kxml, "xml"},
    {&AvmCore::kfunction, "function"},
    {&AvmCore::kglobal, "global"},
    {&AvmCore::kcallee, "callee"},
    {&AvmCore::kuri, "uri"},
    {&AvmCore::kprefix, "prefix"},
    {&AvmCore::kNeedsDxns, "NeedsDxns"},
    {&AvmCore::kVersion, "Version"},
    {&AvmCore::kAnonymous, "<anonymous>", false},
    {&AvmCore::klittleEndian, "littleEndian"},
    {&AvmCore::kbigEndian, "bigEndian"},
    {&AvmCore::kparent, "parent"},
    {&AvmCore::kattribute, "attribute"},
    {&AvmCore::kcomment, "comment"},
    {&AvmCore::kProcessingInstruction, "processing-instruction"},
    {&AvmCore::kelement, "element"},
    {&AvmCore::ktext, "text"},
    {&AvmCore::kattributeAdded, "attributeAdded"},
    {&AvmCore::kattributeRemoved, "attributeRemoved"},
    {&AvmCore::kattributeChanged, "attributeChanged"},
    {&AvmCore::knodeAdded, "nodeAdded"},
    {&AvmCore::knodeRemoved, "nodeRemoved"},
    {&AvmCore::knodeChanged, "nodeChanged"},
    {&AvmCore::knamespaceAdded, "namespaceAdded"},
    {&AvmCore::knamespaceRemoved, "namespaceRemoved"},
    {&AvmCore::knamespaceSet, "namespaceSet"},
    {&AvmCore::knameSet, "nameSet"},
    {&AvmCore::ktextSet, "textSet"},
    {&AvmCore::klocalName, "localName"},
    {&AvmCore::kindex, "index"},
    {&AvmCore::kinput, "input"},
    {&AvmCore::kemptyCtor, "emptyCtor"},
    {&AvmCore::kAsterisk, "*"},
    {&AvmCore::kColon, ":"},
    {&AvmCore::kUnderscore, "_"},
    // The URI the Namespaces in XML recommendation binds to the prefix xml.
    {&AvmCore::kXmlNamespaceUri, "http://www.w3.org/XML/1998/namespace"},
    {&AvmCore::kZero, "0"},
    {&AvmCore::kClassSuffix, "Class$"},
    {&AvmCore::kVectorNumber, "Vector.<Number>"},
    {&AvmCore::kVectorInt, "Vector.<int>"},
    {&AvmCore::kVectorUint, "Vector.<uint>"},
    {&AvmCore::kVectorAny, "Vector.<*>"},
};

// The NaN atom is made after this many constant strings.
constexpr size_t kConstantsBeforeNaN = 21;
static_assert(kConstantStrings[kConstantsBeforeNaN - 1].field == &AvmCore::kprefix);

// The characters of the one-character strings, in constant memory.
constexpr std::array<char, StringCoreBase::kOneCharStringCount> kAsciiCharacters = [] {
    std::array<char, StringCoreBase::kOneCharStringCount> characters{};
    for (size_t code = 0; code < characters.size(); ++code)
        characters[code] = static_cast<char>(code);
    return characters;
}();

template <class T>
void storeCounted(T*& field, T* value)
{
    Krgc::storeCountedNoBarrier(&field, reinterpret_cast<uintptr_t>(value));
}

// The 16-bit value zero-extended to eight upper-case hexadecimal digits.
void writeCacheSize(PrintWriter& console, uint16_t size)
{
    console.writeHexByte(0).writeHexByte(0).writeHexByte(static_cast<uint8_t>(size >> 8)).writeHexByte(
        static_cast<uint8_t>(size));
}

}  // namespace

// ---- Construction

AvmCore::AvmCore(GC* collector)
    : StringCoreBase(collector)
    , gcInterface(collector, this)
{
    bindingsCache = QCache::create(gc, kInitialBindingsCacheSize);
    metadataCache = QCache::create(gc, kInitialMetadataCacheSize);
    signatureCache = QCache::create(gc, kInitialSignatureCacheSize);
    // The core is a root: its field keeps the one-word manager alive.
    domainMgr = DomainMgr::create(gc, this);

    stringCapacity = kInitialInternCapacity;
    strings = allocInternTable(stringCapacity);
    namespaceCapacity = kInitialInternCapacity;
    namespaces = reinterpret_cast<Namespace**>(allocInternTable(namespaceCapacity));

    createConstantStrings();
    createPublicNamespace();
    emptySupertypeList = static_cast<Traits**>(gc->alloc(sizeof(Traits*), GC::kZero));
}

void AvmCore::createConstantStrings()
{
    for (size_t i = 0; i < std::size(kConstantStrings); ++i) {
        const ConstantString& constant = kConstantStrings[i];
        String* string = constant.interned
                             ? internConstantCString(constant.text)
                             : newStringFromLatin1(constant.text, -1, String::kWidth8, /*isConstant=*/true);
        storeCounted(this->*constant.field, string);
        if (i + 1 == kConstantsBeforeNaN) {
            auto* box = static_cast<double*>(gc->alloc(sizeof(double), 0));
            *box = std::numeric_limits<double>::quiet_NaN();
            kNaN = pointerToAtom(box, kDoubleType);
        }
    }
    // Texts already interned as constants ("*", ":", "_", "0") are taken
    // from the table.
    for (int32_t code = 0; code < kOneCharStringCount; ++code) {
        String* string = newStringFromLatin1(&kAsciiCharacters[code], 1, String::kWidth8, /*isConstant=*/true);
        storeCounted(charStrings[code], internString(string));
    }
    storeCounted(booleanStrings[0], kfalse);
    storeCounted(booleanStrings[1], ktrue);
    storeCounted(kEmptyString, internConstantCString(""));

    // The string layer's caches; the creators use them once emptyString is
    // set, so it comes last.
    for (int32_t code = 0; code < kOneCharStringCount; ++code)
        oneCharStrings[code] = charStrings[code];
    nullString = knull;
    emptyString = kEmptyString;
}

void AvmCore::createPublicNamespace()
{
    // No API configuration is recorded yet: no URI is versioned.
    Namespace* ns = internNamespace(newNamespace(kEmptyString, Namespace::kPublic, 0));
    storeCounted(publicNamespace, ns);
}

// ---- Teardown

AvmCore::~AvmCore()
{
    // Compiled blocks no longer keep this core's values.
    forgetCompiledCore(this);
    // The sampler detaches itself from the collector.
    delete sampler;
    sampler = nullptr;

    bindingsCache->flush();
    metadataCache->flush();
    signatureCache->flush();
    bindingsCache = nullptr;
    metadataCache = nullptr;
    signatureCache = nullptr;

    delete execMgr;
    execMgr = nullptr;

    Krgc::GC::freeObject(domainMgr);
    domainMgr = nullptr;

    releaseInternedStrings();
    // Names and strings no longer reach their core through the collector.
    if (gc->core() == this)
        gc->setCore(nullptr);
    releaseInternedNamespaces();

    delete profiler;
    profiler = nullptr;

    deleteLivePools();
    detachCallStack();

    gcInterface.detach();

    emptyString = nullptr;
    nullString = nullptr;
    for (String*& cached : oneCharStrings)
        cached = nullptr;
    for (int32_t code = kOneCharStringCount - 1; code >= 0; --code)
        storeCounted<String>(charStrings[code], nullptr);
    releaseConstantStrings();
    storeCounted<Namespace>(publicNamespace, nullptr);
    storeCounted<Namespace>(as3Namespace, nullptr);
    storeCounted<String>(booleanStrings[1], nullptr);
    storeCounted<String>(booleanStrings[0], nullptr);

    regExpCache.destroy();
    unlinkFromGC();
}

void AvmCore::detachCallStack()
{
    // Records still linked (a core destroyed during a call) stay on their
    // callers' stacks: they leave the chain and forget the core, so that
    // their own destructors touch nothing of it.
    while (CallStackEntry* entry = callStack) {
        callStack = entry->previous;
        entry->previous = nullptr;
        entry->core = nullptr;
    }
}

void AvmCore::releaseConstantStrings()
{
    storeCounted<String>(kEmptyString, nullptr);
    for (size_t i = std::size(kConstantStrings); i-- > 0;)
        storeCounted<String>(this->*kConstantStrings[i].field, nullptr);
    // The NaN box is not counted: the collector reclaims it.
    kNaN = 0;
}

// ---- Virtual operations

void AvmCore::GCInterface::beforeSweep()
{
    core->presweep();
}

void AvmCore::GCInterface::afterSweep()
{
    core->postsweep();
}

Debugger* AvmCore::createDebugger(int32_t)
{
    return nullptr;
}

Profiler* AvmCore::createProfiler()
{
    return nullptr;
}

Sampler* AvmCore::createSampler()
{
    return new Sampler(this);
}

void AvmCore::presweep()
{
    sweepLivePools();
    sweepInternedStrings();
    sweepInternedNamespaces();
    regExpCache.emptyForSweep();
    if (sampler)
        sampler->presweep();
}

void AvmCore::postsweep() {}

void AvmCore::reservedHook(int32_t) {}

const char* AvmCore::poolName(const Domain* domain)
{
    return domain && domain == builtinDomain ? "builtin" : nullptr;
}

void AvmCore::setStackLimit() {}

uint32_t* AvmCore::newApiVersionSet(int32_t kind)
{
    // The smallest size class; the word holds flags, never pointers.
    auto* flags = static_cast<uint32_t*>(gc->alloc(sizeof(uint32_t), GC::kZero));
    if (kind >= kAllVersionsKind)
        *flags = kAllApiVersionFlags;
    return flags;
}

int32_t AvmCore::languageIndex()
{
    if (languageIndexCache == -1)
        languageIndexCache = 0;
    return languageIndexCache;
}

// ---- Caches

void AvmCore::setCacheSize(const CacheSizes& sizes)
{
    if (settings.verboseFlags & kVerboseTraits) {
        console.writeCString("setCacheSize: bindings ");
        writeCacheSize(console, sizes.bindings);
        console.writeCString(" metadata ");
        writeCacheSize(console, sizes.metadata);
        console.writeChar('\n');
    }
    const auto capacity = [](uint16_t size) { return size == 0 ? QCache::kUnlimited : uint32_t{size}; };
    bindingsCache->resize(capacity(sizes.bindings));
    metadataCache->resize(capacity(sizes.metadata));
    signatureCache->resize(capacity(sizes.methods));
}

void AvmCore::flushCaches()
{
    bindingsCache->flush();
    metadataCache->flush();
    signatureCache->flush();
}

// ---- String creation

String* AvmCore::newStringFromLatin1(const char* chars, int32_t length, int32_t width, bool isConstant)
{
    return tolvane::newStringFromLatin1(this, chars, length, width, isConstant);
}

String* AvmCore::newStringFromUtf16Ex(const uint16_t* units, int32_t length, int32_t width, bool isConstant,
                                      bool strict)
{
    return tolvane::newStringFromUtf16Ex(this, units, length, width, isConstant, strict);
}

String* AvmCore::decodeUtf8ToString(const uint8_t* bytes, int32_t length, int32_t width, bool isConstant,
                                    bool strict)
{
    return tolvane::decodeUtf8ToString(this, bytes, length, width, isConstant, strict);
}

}  // namespace tolvane
