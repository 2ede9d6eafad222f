// PlayerToplevel: the global scope in which the API classes of the player's
// API block and the movies' scripts run. Every native of the API reaches the
// player's core and the API classes through it:
//   - the class objects and instance traits of the API classes by class id
//     (the index of the class in the API block), resolved once and cached;
//   - the type tests, extractors and argument checks the natives share, with
//     their exact error classes, ids and message arguments;
//   - construction and method calls from plain values described by a
//     signature (one letter per argument, see argumentsFromSignature);
//   - definitions by qualified name, Vector.<T> names included;
//   - the running code's movie and security context.
#pragma once

#include "api/toplevel/ScriptPlayerList.h"
#include "vm/core/Toplevel.h"
#include "vm/gc/WriteBarrier.h"
#include "vm/gc/WriteBarrierRC.h"

#include <cstdarg>
#include <cstdint>

class SBitmapCore;
class SCharacter;
class ScriptPlayer;
class SecurityContext;
struct ColorTransform;
struct SRECT;
class ZinthString;
namespace Krgc {
class GCWeakRef;
}

namespace tolvane {

class AbcEnv;
class ClassClosure;
class CodeContext;
class DomainEnv;
class Multiname;
class PlayerAvmCore;
class PoolObject;
class ScriptEnv;
class ScriptObject;
class DataInput;
class DataOutput;
class HeapHashtable;
class String;
class Traits;
class WeakKeyHashtable;

class ArrayObject;

class PlayerToplevel final : public Toplevel {
public:
    // Class ids of the API block these operations use.
    enum ClassId : int32_t {
        kColorTransformClassId = 34,
        kBitmapFilterClassId = 33,
        kMatrixClassId = 69,
        kPointClassId = 78,
        kRectangleClassId = 86,
        kBitmapDataClassId = 256,
        kDisplayObjectClassId = 345,
        kBitmapClassId = 408,
    };
    // The error ids raised here.
    static constexpr int32_t kNoActiveSecurityContext = 2000;
    static constexpr int32_t kTooFewArguments = 2001;
    static constexpr int32_t kIncorrectType = 2005;
    static constexpr int32_t kNullArgument = 2007;
    static constexpr int32_t kInvalidEnum = 2008;
    static constexpr int32_t kNegativeArgument = 2027;
    static constexpr int32_t kDefinitionNotFound = 2131;
    static constexpr int32_t kNullNamedArgument = 1507;

    // One entry of an enumeration's table; the table ends with a null name.
    struct EnumEntry {
        const char* name;
        int32_t value;
    };
    // A two-double pair (newPoint).
    struct PointPair {
        double x;
        double y;
    };

    // Made by the core's createToplevel over the builtin pool's environment;
    // the API block's tables are sized by classCount.
    PlayerToplevel(AbcEnv* abcEnv, uint32_t classCount);
    ~PlayerToplevel() override;

    // A new toplevel of the core for a movie (null: none), with the API
    // block's pool environment under a code context of the movie.
    static PlayerToplevel* create(PlayerAvmCore* core, PoolObject* pool, ScriptPlayer* movie);
    // The toplevel of an object's VTable, seen as the player's.
    static PlayerToplevel* of(Toplevel* toplevel) { return static_cast<PlayerToplevel*>(toplevel); }

    PlayerAvmCore* playerCore() const;
    // The API block's pool as this toplevel has it (null while unfilled).
    PoolObject* playerglobalPool() const { return m_playerglobalPool; }
    // The API block's pool, taken from the core on first use and kept.
    PoolObject* getPlayerglobalPool();
    ScriptEnv* playerglobalEnv() const { return m_playerglobalEnv; }
    // The environment the API block's scripts run in (null without one).
    ScriptEnv* getPlayerglobalEnv() const { return m_playerglobalEnv; }
    CodeContext* codeContext() const { return m_codeContext; }
    int64_t startTime() const { return m_startTime; }
    uint32_t classCount() const { return m_classCount; }

    // ---- Classes and traits by id
    ClassClosure* apiClass(int32_t classId) override;
    ClassClosure* getApiClass(int32_t classId) { return apiClass(classId); }
    // Puts a class object into the table for the id: apiClass answers it
    // from now on (a host or a test providing a class of its own).
    void setApiClass(int32_t classId, ClassClosure* cls);
    Traits* apiTraits(int32_t classId);
    // Whether the instances of cls are made by the API block's own
    // constructor of the method index: no class of a host's or of content's
    // stands in the table. Native code may then give a new instance the
    // fields that constructor gives it without running the constructor.
    bool hasBlockConstructor(ClassClosure* cls, uint32_t iinitIndex);
    // A new instance of cls made by its base class, the API class of the id,
    // as the creation walk up the base classes makes it (that class's own
    // creation, with cls's instance table and prototype), without the walk.
    // Null, with nothing made, unless cls has made instances that way before
    // and the class of the id is its direct base.
    ScriptObject* createInstanceThroughBase(ClassClosure* cls, int32_t baseClassId);
    ClassClosure* resolveClassById(int32_t classId);
    Traits* resolveTraitsById(int32_t classId);
    bool isInstanceOfClassId(Atom value, int32_t classId);

    bool isPoint(Atom value) { return isInstanceOfClassId(value, kPointClassId); }
    bool isRectangle(Atom value) { return isInstanceOfClassId(value, kRectangleClassId); }
    bool isBitmapFilter(Atom value) { return isInstanceOfClassId(value, kBitmapFilterClassId); }
    bool isDisplayObject(Atom value) { return isInstanceOfClassId(value, kDisplayObjectClassId); }
    bool isBitmap(Atom value) { return isInstanceOfClassId(value, kBitmapClassId); }
    bool isBitmapData(Atom value) { return isInstanceOfClassId(value, kBitmapDataClassId); }
    bool isByteArray(Atom value);
    // Whether the value is an instance of this toplevel's Array class, and
    // that Array (null for any other value).
    bool isArray(Atom value);
    ArrayObject* asArray(Atom value);

    // ---- Extractors: ArgumentError 2005 ("0", the type) on a wrong value
    // x and y truncated toward zero.
    ScriptObject* pointFromArgument(Atom value, int32_t* x, int32_t* y);
    ScriptObject* bitmapFilterFromArgument(Atom value);
    ScriptObject* displayObjectFromArgument(Atom value);
    // The bitmap of a BitmapData argument (a Bitmap stands for its
    // bitmapData): ArgumentError 2005 ("0", "BitmapData") unless the value
    // is a BitmapData whose bitmap exists and has pixels.
    SBitmapCore* bitmapCoreFromArgument(Atom value);
    // How the BitmapData natives give out the bitmap of one of their objects
    // (null: none); they install it once. Without a reader no BitmapData has
    // a bitmap.
    using BitmapCoreReader = SBitmapCore* (*)(ScriptObject* bitmapData);
    static void setBitmapCoreReader(BitmapCoreReader reader);
    // Coerces to Rectangle; each edge rounded to the nearest integer, ties
    // to even.
    void rectangleToSRECT(Atom value, SRECT* out);
    // count floats of an Array (0 beyond its length).
    void floatsFromArray(Atom value, float* out, int32_t count);

    // ---- Argument checks
    void checkNullArgument(Atom value, const char* name);
    void checkArgumentCount(int32_t given, int32_t expected);
    void checkNonNegative(double value, const char* name);
    int32_t lookupEnumArgument(const EnumEntry* table, const char* name, String* text);
    String* enumArgumentName(const EnumEntry* table, const char* name, int32_t value);
    // The code (0 "opaque" ... 15 "shader") of a blend-mode name.
    int32_t blendModeFromString(String* text);
    // The interned name of a blend-mode code (null outside 0..15).
    String* blendModeName(int32_t code);

    // ---- Construction and calls by signature. Letters: S String*, s UTF-8
    // text, a Atom, o ScriptObject*, b/i int32_t, u uint32_t, n double.
    bool argumentsFromSignature(const char* signature, va_list args, int32_t count, Atom* out);
    ScriptObject* constructWithSignature(ClassClosure* cls, const char* signature, ...);
    ScriptObject* constructWithSignatureV(ClassClosure* cls, const char* signature, va_list args);
    Atom callMethodWithSignature(ScriptObject* object, const char* name, const char* signature, ...);
    Atom callMethodWithSignatureV(ScriptObject* object, const char* name, const char* signature, va_list args);
    Atom getPublicProperty(ScriptObject* object, const char* name);
    void setPublicProperty(ScriptObject* object, const char* name, Atom value);

    ScriptObject* newRectangle(int32_t x, int32_t y, int32_t width, int32_t height);
    ScriptObject* newPoint(const PointPair& pair);
    ScriptObject* newMatrix(double a, double b, double c, double d, int32_t txTwips, int32_t tyTwips);
    // A ColorTransform of the record: the multipliers (8.8 fixed point) as
    // fractions, the offsets as they are.
    ScriptObject* newColorTransform(const ColorTransform& transform);

    // ---- Definitions by name
    // Splits "a.b::C" or "a.b.C" into the public namespace of "a.b" (at the
    // running code's API version) and "C".
    Multiname parseQualifiedName(String* name);
    ScriptObject* findDefinitionInDomain(DomainEnv* domainEnv, const Multiname& name);
    Atom resolveDefinitionByName(DomainEnv* domainEnv, String* name);
    bool hasDefinitionByName(DomainEnv* domainEnv, String* name);
    // The null atom when no code runs.
    Atom getDefinitionInCurrentDomain(String* name);
    ClassClosure* getClassByName(DomainEnv* domainEnv, String* name);
    ClassClosure* getClassByNameInToplevel(String* name);

    // ---- Running code: SecurityError 2000 when no code runs
    ScriptPlayer* getActiveScriptPlayer();
    SecurityContext* getActiveSecurityContext();
    DomainEnv* getActiveDomainEnv();

    // ---- The movie whose script runs here, held weakly: null once the
    // movie is collected (or after setScriptPlayer(nullptr)).
    void setScriptPlayer(ScriptPlayer* movie);
    ScriptPlayer* getScriptPlayer() const;

    // ---- Sandbox violations (PlayerToplevelSecurity.cpp)
    // Raises the SecurityError of a violation kind (2 to 11) with arguments
    // made from the three UTF-8 texts; any other kind returns.
    void throwSecurityViolation(int32_t kind, const char* first, const char* second, const char* third);
    // The protocol kind 9 names for a URL: "http", "https" or "ftp" by its
    // scheme in any letter case, "<unknown>" otherwise.
    static const char* violationSchemeName(const char* url);
    bool isRunningCodeTrusted();
    bool samplerTrusted(ScriptObject* caller) override;

    // ---- User agent (api/system/UserAgent.cpp)
    // The first of the user's preferred languages ("es" of "es;en"), or null.
    String* firstLanguage();
    // Fills out with the default user agent of web requests, the first
    // preferred language in its language field (empty without one).
    void defaultUserAgent(ZinthString& out);

    String* atomToStringOrXML(Atom value);

    // ---- Text in character sets and code pages (PlayerToplevelText.cpp)
    // The code page of a character-set name in the player's table; 0 for a
    // name the table lacks (and without a player).
    uint32_t codePageForCharSet(String* charSet) override;
    // count bytes of input (rounded down to even for UTF-16) as text of the
    // code page, up to its first zero character.
    String* decodeMultiByte(uint32_t codePage, uint32_t count, DataInput* input) override;
    // The text in the code page; its UTF-16 units (machine order) when the
    // conversion gives nothing.
    void encodeMultiByte(uint32_t codePage, String* text, DataOutput* output) override;
    // Zero-terminated text in the system code page as a String while the
    // player's use-code-page setting is on; null otherwise (the caller then
    // reads the text as UTF-8).
    String* decodeSystemText(const char* text);
    String* decodeSystemCodePage(const char* text, int32_t length) override;

    // ---- Encoded objects (PlayerToplevelEncodings.cpp): AMF0 for an
    // encoding below 3, AMF3 otherwise; one run of the coder per call.
    Atom readObjectWithEncoding(uint32_t encoding, DataInput* input) override;
    void writeObjectWithEncoding(uint32_t encoding, DataOutput* output, Atom value) override;

    // ---- Class aliases (PlayerToplevelAliases.cpp)
    // Stores cls under contextKey (a domain environment or this toplevel) in
    // the alias's table, made on first use.
    void putAliasClass(String* alias, Atom contextKey, ClassClosure* cls);
    // The class of an alias: the running code's domain environment first,
    // then (unless currentDomainOnly) its bases outwards and the
    // toplevel-wide entry; undefined when none.
    Atom lookupClassAlias(String* alias, bool currentDomainOnly);
    // Registers cls under alias for the running code's domain and toplevel
    // wide, dropping the reverse entry of the class it replaces there.
    void registerClassAlias(String* alias, ClassClosure* cls);
    // The class of an alias found in serialised data; Object's class when
    // none is registered.
    ClassClosure* classForAlias(String* alias);
    // The alias of a class's instance traits; the empty string when none.
    String* aliasForClass(Traits* classTraits);
    // Whether any context still has a live class under alias.
    bool aliasHasLiveClass(String* alias);
    // The live entries of each side (dead ones are dropped while counting):
    // classes with an alias, and (alias, context) pairs with a class. For
    // tests and diagnostics.
    uint32_t aliasedClassCount();
    uint32_t aliasClassEntryCount();
    // A context key (a domain environment or this toplevel): the object's
    // weak reference tagged as a number, so that an alias table never keeps
    // a released domain, and with it its classes, alive.
    Atom aliasContextKey(const void* key) const;

    // ---- Symbol classes and movies (PlayerToplevelMovies.cpp)
    // The character bound to the class (or a base) in the first listed movie
    // that has one; null when none.
    SCharacter* findLibrarySymbolForClass(Traits* classTraits, int32_t characterType);
    // The class of a character in the first listed movie that binds it.
    ClassClosure* classForCharacter(SCharacter* character);
    // Gives a new ByteArray of a class bound to binary data that data.
    void initByteArrayFromSymbol(ScriptObject* byteArray);
    void initByteArray(ScriptObject* byteArray) override { initByteArrayFromSymbol(byteArray); }
    // Records this toplevel in the movie's registration word and lists it;
    // false when it is listed already.
    bool addScriptPlayer(ScriptPlayer* movie);
    bool removeScriptPlayer(ScriptPlayer* movie);
    const ScriptPlayerList& movies() const { return m_movies; }

    // ---- Fonts registered by class (Font.registerFont): a font's key (its
    // family, one space, its style) -> the registered Font object, one table
    // for CFF fonts and one for the others.
    // The table, null while nothing was registered in it.
    HeapHashtable* registeredFonts(bool cff) const { return cff ? m_registeredFonts2 : m_registeredFonts; }
    // The table, made empty on first need.
    HeapHashtable* ensureRegisteredFonts(bool cff);
    // The font character a loaded movie binds to the class of the font
    // registered under key; null when none is registered or bound.
    SCharacter* findRegisteredFont(String* key, bool cff);

    // The IME object of this toplevel: its constructor registers it here
    // (a counted reference); null until System.ime makes it.
    ScriptObject* imeObject() const { return m_ime.value(); }
    void setImeObject(ScriptObject* ime) { m_ime = ime; }

    // The public multiname of a name looked up on an object for content: at
    // the running content's API version, or, from outside running script,
    // at the version of the content that defined the object's class (its
    // public names were declared at that version).
    Multiname publicNameOn(ScriptObject* object, const char* name);

private:
    // The public multiname of an 8-bit name at the running code's API version.
    Multiname publicName(const char* name);
    // The namespace of uri at the running code's API version.
    Namespace* publicNamespaceOf(String* uri);
    [[noreturn]] void throwIncorrectType(const char* type);
    // The index in the API pool of a class id, -1 for none.
    int64_t poolIndexOfId(int32_t classId) const;
    Atom checkedDefinition(DomainEnv* domainEnv, String* name, bool* found);

    // One entry per class of the API block, on the collector's heap.
    Krgc::WriteBarrier<ClassClosure**> m_classTable;
    Krgc::WriteBarrier<Traits**> m_traitsTable;
    uint32_t m_classCount;
    int64_t m_startTime;
    Krgc::WriteBarrier<PoolObject*> m_playerglobalPool;
    Krgc::WriteBarrier<CodeContext*> m_codeContext;
    Krgc::WriteBarrier<ScriptEnv*> m_playerglobalEnv;
    // The weak reference of the movie whose script runs here (null: none).
    Krgc::WriteBarrier<Krgc::GCWeakRef*> m_scriptPlayer;
    // Class aliases: instance traits -> alias (weak keys), and alias ->
    // (context key -> class, weak values). Made on first use.
    Krgc::WriteBarrier<WeakKeyHashtable*> m_classToAlias;
    Krgc::WriteBarrier<HeapHashtable*> m_aliasTable;
    // Registered fonts: the others, and the CFF ones. Made on first use.
    Krgc::WriteBarrier<HeapHashtable*> m_registeredFonts;
    Krgc::WriteBarrier<HeapHashtable*> m_registeredFonts2;
    // The movies that run here (plain memory; not kept alive by the list).
    ScriptPlayerList m_movies;
    Krgc::WriteBarrierRC<ScriptObject*> m_ime;
};

}  // namespace tolvane
