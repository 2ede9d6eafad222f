// A fresh core: its constant strings, character strings, boolean strings,
// NaN, public namespace, caches, settings and the small virtual operations.
#include "tests/support/vmcore/AvmCoreTest.h"
#include "tests/support/vmcore/CapturedStream.h"

#include "vm/core/VerboseFlags.h"
#include "vm/gc/GCObject.h"
#include "vm/objects/QCache.h"
#include "vm/objects/QCachedItem.h"

#include <cmath>
#include <cstring>
#include <string>

namespace tolvane {
namespace {

using Krgc::GC;

class CoreConstructionTest : public AvmCoreTest {};

struct Constant {
    String* AvmCore::*field;
    const char* text;
};

// Every interned constant string and its text.
const Constant kInternedConstants[] = {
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
    {&AvmCore::kXmlNamespaceUri, "http://www.w3.org/XML/1998/namespace"},
    {&AvmCore::kZero, "0"},
    {&AvmCore::kClassSuffix, "Class$"},
    {&AvmCore::kVectorNumber, "Vector.<Number>"},
    {&AvmCore::kVectorInt, "Vector.<int>"},
    {&AvmCore::kVectorUint, "Vector.<uint>"},
    {&AvmCore::kVectorAny, "Vector.<*>"},
    {&AvmCore::kEmptyString, ""},
};

std::u16string wide(const char* text)
{
    return std::u16string(text, text + std::strlen(text));
}

TEST_F(CoreConstructionTest, ConstantStringsAreInternedOnceAndFoundByIdentity)
{
    for (const Constant& constant : kInternedConstants) {
        String* field = core->*constant.field;
        ASSERT_NE(field, nullptr) << constant.text;
        EXPECT_EQ(textOf(field), wide(constant.text));
        EXPECT_TRUE(field->isInterned()) << constant.text;
        // A fresh copy of the text interns to the constant itself.
        EXPECT_EQ(core->internString(latin1(constant.text)), field) << constant.text;
        EXPECT_EQ(core->internLatin1(constant.text), field) << constant.text;
        EXPECT_EQ(core->findInternedUtf8(constant.text, -1), field) << constant.text;
    }
}

TEST_F(CoreConstructionTest, AnonymousIsTheOnlyConstantLeftOutOfTheTable)
{
    EXPECT_EQ(textOf(core->kAnonymous), u"<anonymous>");
    EXPECT_FALSE(core->kAnonymous->isInterned());
    String* interned = core->internLatin1("<anonymous>");
    EXPECT_NE(interned, core->kAnonymous) << "it was not in the table";
    EXPECT_TRUE(interned->isInterned());
}

TEST_F(CoreConstructionTest, CharacterStringsAreTheInternedOneCharacterTexts)
{
    for (int32_t code = 0; code < StringCoreBase::kOneCharStringCount; ++code) {
        String* string = core->charStrings[code];
        ASSERT_NE(string, nullptr) << code;
        ASSERT_EQ(string->length(), 1) << code;
        EXPECT_EQ(string->charCodeAt(0), code);
        EXPECT_TRUE(string->isInterned()) << code;
        // The string layer's cache answers the same strings.
        EXPECT_EQ(core->oneCharStrings[code], string) << code;
        const char text = static_cast<char>(code);
        EXPECT_EQ(core->internLatin1(&text, 1), string) << code;
    }
    // Texts that were constants already are taken from the table.
    EXPECT_EQ(core->charStrings['*'], core->kAsterisk);
    EXPECT_EQ(core->charStrings[':'], core->kColon);
    EXPECT_EQ(core->charStrings['_'], core->kUnderscore);
    EXPECT_EQ(core->charStrings['0'], core->kZero);
}

TEST_F(CoreConstructionTest, StringLayerCachesAnswerTheCoreStrings)
{
    EXPECT_EQ(core->emptyString, core->kEmptyString);
    EXPECT_EQ(core->nullString, core->knull);
    EXPECT_EQ(latin1(""), core->kEmptyString) << "the creators answer the cached empty string";
    EXPECT_EQ(latin1("A"), core->charStrings['A']);
    EXPECT_EQ(StringCoreBase::of(gc), core);
    EXPECT_EQ(gc->core(), core);
}

TEST_F(CoreConstructionTest, BooleanStringsAreFalseThenTrue)
{
    EXPECT_EQ(core->booleanStrings[0], core->kfalse);
    EXPECT_EQ(core->booleanStrings[1], core->ktrue);
}

TEST_F(CoreConstructionTest, ConstantsHoldOneCountPerReference)
{
    // The table holds one count, the field another, and every further field
    // that names the same string one more.
    struct Case {
        String* string;
        uint32_t references;
    };
    const Case cases[] = {
        {core->ktoString, 2},
        {core->kconstructor, 2},
        {core->ktrue, 3},
        {core->kfalse, 3},
        {core->kAsterisk, 3},
        {core->kZero, 3},
        {core->charStrings['A'], 2},
        {core->kAnonymous, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.string->refCount(), c.references) << std::string(textOf(c.string).begin(), textOf(c.string).end());
}

TEST_F(CoreConstructionTest, NaNIsABoxedQuietNaN)
{
    ASSERT_TRUE(isDoubleAtom(core->kNaN));
    const double value = *static_cast<const double*>(atomPointer(core->kNaN));
    EXPECT_TRUE(std::isnan(value));
}

TEST_F(CoreConstructionTest, PublicNamespaceHasTheEmptyUriPrefixAndNoVersions)
{
    Namespace* ns = core->publicNamespace;
    ASSERT_NE(ns, nullptr);
    EXPECT_TRUE(ns->isPublicEmpty());
    EXPECT_EQ(ns->getURI(), core->kEmptyString);
    EXPECT_EQ(ns->getPrefix(), core->kEmptyString->toAtom());
    EXPECT_EQ(ns->apiBits(), 0u);
    EXPECT_EQ(core->internNamespace(core->newNamespace(core->kEmptyString, Namespace::kPublic, 0)), ns);
}

TEST_F(CoreConstructionTest, SettingsStartAtTheirDefaults)
{
    const CoreSettings& settings = core->settings;
    EXPECT_EQ(settings.verboseFlags, 0u);
    EXPECT_TRUE(settings.methodNames);
    EXPECT_TRUE(settings.legacyVectorNames);
    EXPECT_EQ(settings.runMode, 0u);
    EXPECT_FALSE(settings.verifyAll);
}

TEST_F(CoreConstructionTest, LaterSubsystemsAreNotAttachedYet)
{
    EXPECT_EQ(core->debugger, nullptr);
    EXPECT_EQ(core->profiler, nullptr);
    EXPECT_EQ(core->sampler, nullptr);
    EXPECT_EQ(core->execMgr, nullptr);
    EXPECT_EQ(core->builtinPool, nullptr);
    EXPECT_EQ(core->builtinDomain, nullptr);
    EXPECT_EQ(core->callStack, nullptr);
    EXPECT_EQ(core->exceptionFrame, nullptr);
    EXPECT_EQ(core->methodFrames, nullptr);
    EXPECT_EQ(core->createDebugger(1), nullptr);
    EXPECT_EQ(core->createProfiler(), nullptr);
}

TEST_F(CoreConstructionTest, EmptySupertypeListIsOneZeroWordOnTheHeap)
{
    ASSERT_NE(core->emptySupertypeList, nullptr);
    EXPECT_EQ(core->emptySupertypeList[0], nullptr);
    EXPECT_EQ(GC::GetGC(core->emptySupertypeList), gc);
}

TEST_F(CoreConstructionTest, InternTablesStartWithTheirInitialCapacity)
{
    EXPECT_EQ(core->stringCapacity, AvmCore::kInitialInternCapacity);
    EXPECT_EQ(core->namespaceCapacity, AvmCore::kInitialInternCapacity);
    EXPECT_EQ(core->deletedCount, 0);
    EXPECT_EQ(core->namespaceCount, 1) << "the public namespace";
    // The capacity sits in the word before the slots.
    EXPECT_EQ(core->strings[-1], static_cast<uintptr_t>(core->stringCapacity));
    int32_t live = 0;
    for (int32_t slot = 0; slot < core->stringCapacity; ++slot)
        live += core->internedStringAt(slot) != nullptr;
    EXPECT_EQ(live, core->stringCount);
}

TEST_F(CoreConstructionTest, LanguageIndexSettlesOnTheFirstBlock)
{
    EXPECT_EQ(core->languageIndexCache, -1);
    EXPECT_EQ(core->languageIndex(), 0);
    EXPECT_EQ(core->languageIndexCache, 0);
    core->languageIndexCache = 3;
    EXPECT_EQ(core->languageIndex(), 3) << "a chosen index is kept";
}

TEST_F(CoreConstructionTest, ApiVersionSetsHoldNoFlagsOrAllThirteen)
{
    struct Case {
        int32_t kind;
        uint32_t flags;
    };
    for (Case c : {Case{0, 0u}, {1, 0u}, {2, 0x1FFFu}, {3, 0x1FFFu}}) {
        uint32_t* set = core->newApiVersionSet(c.kind);
        EXPECT_EQ(*set, c.flags) << c.kind;
        EXPECT_EQ(GC::GetGC(set), gc);
    }
}

TEST_F(CoreConstructionTest, PoolNameNamesOnlyTheBuiltinDomain)
{
    auto* domain = reinterpret_cast<const Domain*>(core);
    EXPECT_EQ(core->poolName(domain), nullptr) << "no builtin domain yet";
    core->builtinDomain = reinterpret_cast<Domain*>(core);
    EXPECT_STREQ(core->poolName(domain), "builtin");
    EXPECT_EQ(core->poolName(reinterpret_cast<const Domain*>(gc)), nullptr);
    EXPECT_EQ(core->poolName(nullptr), nullptr);
    core->builtinDomain = nullptr;
}

TEST_F(CoreConstructionTest, CachesStartWithCapacities32And1And32)
{
    EXPECT_EQ(core->bindingsCache->capacity(), AvmCore::kInitialBindingsCacheSize);
    EXPECT_EQ(core->metadataCache->capacity(), AvmCore::kInitialMetadataCacheSize);
    EXPECT_EQ(core->signatureCache->capacity(), AvmCore::kInitialSignatureCacheSize);
    EXPECT_EQ(core->bindingsCache->count(), 0);
}

TEST_F(CoreConstructionTest, SetCacheSizeResizesAllThreeAndTracesTwoUnderTraits)
{
    CapturedStream captured;
    core->console.setStream(&captured);

    core->setCacheSize({64, 0, 7});
    EXPECT_EQ(captured.text, "") << "only the traits keyword traces";
    EXPECT_EQ(core->bindingsCache->capacity(), 64u);
    EXPECT_EQ(core->metadataCache->capacity(), QCache::kUnlimited) << "0 stands for no limit";
    EXPECT_EQ(core->signatureCache->capacity(), 7u);

    core->settings.verboseFlags = kVerboseTraits;
    core->setCacheSize({64, 0, 7});
    core->setCacheSize({0xFFFF, 0xABC, 0});
    EXPECT_EQ(captured.text,
              "setCacheSize: bindings 00000040 metadata 00000000\n"
              "setCacheSize: bindings 0000FFFF metadata 00000ABC\n");
    EXPECT_EQ(core->signatureCache->capacity(), QCache::kUnlimited);

    // Without a stream the line is dropped.
    core->console.setStream(nullptr);
    core->setCacheSize({1, 1, 1});
    EXPECT_EQ(core->bindingsCache->capacity(), 1u);
}

// A derived table as the caches hold them: the link first.
class CachedTable : public QCachedItem, public Krgc::GCObject {};

TEST_F(CoreConstructionTest, FlushCachesEmptiesThemAndKeepsTheirCapacities)
{
    QCache* caches[] = {core->bindingsCache, core->metadataCache, core->signatureCache};
    for (QCache* cache : caches)
        cache->add(new (gc, GC::kZero | GC::kContainsPointers) CachedTable);
    core->flushCaches();
    EXPECT_EQ(core->bindingsCache->capacity(), AvmCore::kInitialBindingsCacheSize);
    EXPECT_EQ(core->metadataCache->capacity(), AvmCore::kInitialMetadataCacheSize);
    for (QCache* cache : caches) {
        EXPECT_EQ(cache->count(), 0);
        EXPECT_EQ(cache->head(), nullptr);
    }
}

}  // namespace
}  // namespace tolvane
