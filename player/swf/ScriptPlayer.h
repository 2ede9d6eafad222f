// ScriptPlayer: a loaded movie. It is the timeline of the movie's main
// timeline (a BehaviorListScriptThread) and holds what belongs to the SWF
// file: the data as it arrives, the header, the character dictionary, the
// URLs, the security and domain bindings, the import and export tables, the
// debugging information, the classic name tables and the load bookkeeping.
//
// The four loader classes at the end reuse its data intake for other
// content; their own operations come with the movie loading.
#pragma once

#include "player/classic/model/RCScriptAtom.h"
#include "player/foundation/geometry/SRECT.h"
#include "player/foundation/tables/HashTable.h"
#include "player/foundation/tables/VarHashTable.h"
#include "player/security/UrlResolution.h"
#include "player/swf/CharacterDictionary.h"
#include "player/swf/ScriptThread.h"
#include "vm/gc/GCObject.h"
#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/CodeContext.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class PoolStringTable;
class RCObjectScriptNameHashTable;
class ScriptObjectHandle;
class MovieClipLoader;
class ScriptPlayer;
class SecurityContext;
class HttpHeaders;
class Inflater;
struct ScriptPlayerHandle;
struct StreamRing;
namespace pellior {
class CSMTables;
}
namespace tolvane {
class DomainEnv;
class LoaderObject;
class ScriptObject;
class Toplevel;
}

// The code context that ties running script to its movie: the movie's domain
// environment and compatibility record (the script core's part), the movie,
// and the security context of the movie's classic script object.
class PlayerCodeContext : public tolvane::CodeContext {
public:
    PlayerCodeContext(tolvane::DomainEnv* env, void* compatibility, ScriptPlayer* movie, SecurityContext* context)
        : tolvane::CodeContext(env, static_cast<const uint32_t*>(compatibility)) {
        m_movie = movie;
        m_securityContext = context;
    }
    ScriptPlayer* movie() const { return m_movie; }
    SecurityContext* securityContext() const { return m_securityContext; }

private:
    WriteBarrier<ScriptPlayer*> m_movie;
    WriteBarrier<SecurityContext*> m_securityContext;
};

// What a movie runs once its load ends (fireCompletion).
class LoadCompletion {
public:
    virtual void complete(intptr_t argument) = 0;
    virtual ~LoadCompletion() = default;
};

// One frame-loading record of a movie; what it holds belongs to the loader.
struct LoadRecord {
    int32_t framesLoaded = -1;
    int32_t bytesLoaded = 0;
};

// A movie's version-compatibility record when the player has no script core:
// three flag bytes on the collected heap (not scanned). Levels 0 and 1 leave
// every bit clear; level 2 and above set the whole first byte, the low five
// bits of the second and the low six bits of the third.
struct MovieCompatibilityFlags : Krgc::GCObject {
    static constexpr uint8_t kLevel2Mask[3] = {0xFF, 0x1F, 0x3F};
    uint8_t flags[3] = {0, 0, 0};
};

// The scenes and frame labels of a DefineSceneAndFrameLabelData tag: each
// scene's first frame, name (UTF-8) and frame count, each label's frame and
// name. Owned by its movie.
class SceneAndFrameLabelData {
public:
    struct Scene {
        uint32_t firstFrame;
        std::string name;
        int64_t frameCount;
    };
    struct Label {
        uint32_t frame;
        std::string name;
    };
    // Reads the tag body at the reader against the timeline's frame count.
    // A count that is negative or exceeds the bytes left, or a read that
    // leaves the data, asks the player to quit: false.
    bool parse(SwfPlayerServices* player, SParser& reader, int32_t totalFrames);

    std::vector<Scene> scenes;
    std::vector<Label> labels;
};

class ScriptPlayer : public BehaviorListScriptThread {
public:
    // m_loadFlags bits.
    static constexpr uint16_t kLoadPreload = 0x0008;
    static constexpr uint16_t kLoadAsStreamingSound = 0x0800;
    static constexpr uint16_t kLoadAsEventSound = 0x1000;
    // Depths of the player's own movies, which never ask for a context of
    // their own.
    static constexpr int32_t kInternalDepthFirst = 0x7EFFFFFD;
    static constexpr int32_t kInternalDepthLast = 0x7EFFFFFF;
    // The first capacity of the data buffer is at most the bytes given plus
    // this, whatever length the header claims; the buffer then grows as
    // data arrives.
    static constexpr int64_t kFirstCapacityCap = 1 << 20;

    // m_securityMode values.
    static constexpr int32_t kSecurityByUrl = 0;
    static constexpr int32_t kSecurityImported = 1;
    static constexpr int32_t kSecurityDynamic = 2;
    // The capacity of the object name table; buckets of the tables.
    static constexpr int kNamesCapacity = 16;
    static constexpr int kSmallTableBuckets = 15;
    static constexpr int kLargeTableBuckets = 127;
    static constexpr int kDebugTables = 4;
    // The text renderer's words as clearing a movie sets them: the
    // anti-alias override (0 off, 1 on, 999 default) and the maximum level.
    static constexpr int32_t kDefaultTextAntiAliasOverride = 999;
    static constexpr int32_t kDefaultTextMaxLevel = 4;
    // The no-target value of m_loadTarget.
    static constexpr uintptr_t kNoLoadTarget = 2;

    explicit ScriptPlayer(SwfPlayer* player);
    ~ScriptPlayer() override;

    // ---- Virtual operations (in this order, after the timeline's)
    virtual bool isNetStreamFileLoader() { return false; }
    // The data intake (the loaders override it).
    virtual void pushData(const uint8_t* data, int32_t length);
    // The transport has delivered everything: held-back data is decoded or
    // handed to the header stage.
    virtual void endOfData();
    virtual bool isDebugInfoLoader() { return false; }
    // The content length the transport announced: stored, and a Loader's
    // information object gets it with a progress event of 0 bytes.
    virtual void setBytesTotal(int32_t total);
    // The header stage of the data; refused (optional) is set to 1 when the
    // load was refused.
    virtual void processHeader(const uint8_t* data, int32_t length, uint8_t* refused);
    // The end of the load, with success and the version to report it for.
    virtual void onLoadComplete(bool success, int version);

    // ---- Data intake
    // Whether the response headers mark the content as a download
    // attachment ("attachment" anywhere in Content-Disposition, any case).
    bool isAttachment() const;
    // Replaces the response headers by the raw response header block (its
    // status line skipped).
    void setResponseHeaders(const char* headerText);
    // The code-import check of a Loader that forbids code: the load stops
    // and is reported (or a SecurityError thrown for a load from bytes),
    // and the movie forgets its Loader. True when refused.
    bool refuseCodeImport();
    // The first-frame check and the progress notification of a block.
    void checkFirstFrame();
    void notifyProgress(int32_t length);
    // Whether the node's display object sits on the Stage with a LoaderInfo
    // for the movie's domain.
    bool hasStageLoaderInfo(SObject* node);
    // A new UTF-8 text (plain memory, the caller frees it) of the movie's
    // data by its byte-order mark; null without data.
    char* dataToUtf8(bool component) const;
    // Data present, and all of it.
    bool hasData() const;
    bool dataComplete() const;
    // Ends and frees the inflater.
    void endInflater();

    // ---- Image and sound content
    // The content kinds of wrapContent.
    static constexpr int32_t kWrapMp3 = 0;
    static constexpr int32_t kWrapJpeg = 1;
    static constexpr int32_t kWrapPng = 2;
    static constexpr int32_t kWrapGif = 3;
    // A whole image or MP3 file, at the end of its load, wrapped into a
    // one-frame movie written in memory and handed to the header stage. An
    // image whose header cannot be read gives no movie.
    void wrapContent(const uint8_t* data, int32_t length, int32_t kind);
    // A block of a streaming MP3 load: its whole frames become the frames of
    // a streaming-sound movie written as they arrive (the rest waits in the
    // stream's ring for the next block).
    void streamMp3(const uint8_t* data, int32_t length);

    // ---- Header stage
    // Reads the movie header once (frame rectangle, rate and count) and
    // counts the frames that have fully arrived.
    void readMovieHeader();
    // Parses the query part of a URL into the movie's script object.
    void parseQueryString(const UrlResolution& url, int32_t version);

    // Asks for the movie's debugging information (a classic movie's ".swd"
    // file beside it) through a URL request of the debugging kind.
    void requestDebugInfo();

    // ---- Life
    // Releases what a load left and returns the movie to the empty state.
    void clearMovie();
    // Gives a movie that shares this movie's data a private copy of it.
    static void detachData(ScriptPlayer* dependent);
    // Takes over a block of movie data (plain memory, Krgc::systemAlloc) as
    // the movie's owned data, reported to the movie's collector.
    void adoptMovieData(uint8_t* data, int32_t length);
    // Movies that read this movie's data (their copies are made before the
    // data is released).
    void addDataDependent(ScriptPlayer* dependent);
    void removeDataDependent(ScriptPlayer* dependent);

    // ---- Characters
    // A new record of type 0 and tag code 0 for the id; null when the id
    // is present (placeholders included) or memory cannot be had.
    SCharacter* createCharacter(uint16_t id);
    // Removes every record of the id and its export; one still shown by a
    // node of the movie's view or of an importing movie's view is retired
    // (unless force is set), the others freed. Placeholders of importing
    // movies that stand for a freed record lose it.
    void freeCharacter(uint16_t id, bool force);
    // Frees the movie's records (an ActionScript 3 movie keeps them; a
    // record an importing movie's view shows is kept, retired, until the
    // movie goes), takes its root node off and resets its tag reader.
    void freeCharacters();
    // Whether a node of the movie's view shows the record.
    bool isCharacterShown(const SCharacter* character) const;
    // Whether the movie's view or the view of a movie importing the record
    // shows it.
    bool isCharacterShownAnywhere(const SCharacter* character) const;
    // Whether the view of a movie importing the record shows it.
    bool isCharacterShownByImporters(const SCharacter* character) const;
    // Removes the record's entry from the export table when the entry
    // names it, and clears its export name.
    void forgetExport(SCharacter* record);

    // ---- Classic tables
    // The movie's table binding its characters to ActionScript classes.
    void* createClassTable();
    // Entry index of a lazy string table: interned (for the player's current
    // version) on first read and kept. False with undefined for an index
    // outside the table, an offset outside the pool, or a string that does
    // not end inside the pool.
    bool getPoolString(PoolStringTable* table, int32_t index, ScriptAtom* out);
    // Interns every entry (before the pool's data is freed).
    void internAllPoolStrings(PoolStringTable* table);

    // Appends n bytes to the data buffer. False, with the buffer unchanged,
    // when n is negative or memory cannot be had: the caller fails the load.
    bool appendData(const uint8_t* bytes, int32_t n);
    // Ends the data stream (see the .cpp).
    void streamEnded(bool success);

    // The frame size in pixels; false (outputs untouched) before the header
    // or once the load has failed.
    bool getStageSize(int32_t* width, int32_t* height) const;
    bool getFrameSize(int32_t* width, int32_t* height) const { return getStageSize(width, height); }
    // m_version, else the enclosing movie's from 6 on, else 10.
    int getVersion() const;
    bool isRootMovie() const;
    LoadRecord* loadRecord() { return m_loadFlag ? &m_loadRecords[1] : &m_loadRecords[0]; }
    void resetLoadBuffer(uint8_t* buffer);
    void setCompletion(LoadCompletion* completion) { m_completion = completion; }
    LoadCompletion* getCompletion() const { return m_completion; }
    void fireCompletion(intptr_t argument);
    void setLoadFlag() { m_loadFlag = 1; }
    void clearLoadFlag() { m_loadFlag = 0; }
    bool getLoadFlag() const { return m_loadFlag != 0; }
    bool isVersion8OrLaterInChain() const;
    // Whether the timeline's movie is hosted by classic content (runs
    // without ActionScript 3 whatever its FileAttributes say), by the first
    // rule that applies: a level behind the root movie other than the
    // player's own depths; the root movie is not; a movie keeping its
    // existing context is when it has no domain environment; a movie in a
    // level is; a preloaded movie is not; otherwise a movie without a Loader.
    static bool needsSeparateContext(ScriptThread* timeline);
    // Whether the movie can read tags: it waits for no import, or the movie
    // of the awaited level is ready (then this movie's imports are resolved
    // from it and the wait is over when they all were).
    bool checkImportsReady();
    // The same test as seen from a movie importing from this one: loaded,
    // no import decision pending, and its own imports ready.
    bool isImportSourceReady();
    // The ActionScript 3 blocks kept for the timeline's frame: every DoABC
    // block not yet handed to the VM core, in stream order, then every
    // SymbolClass binding not yet registered, then the bindings completed.
    void decodeFrameAbc(ScriptThread* timeline);
    // Imports from a ready source: through a sandbox decision when both
    // movies have contexts and this one's content version is above 5,
    // otherwise at once.
    void resolveImports(ScriptPlayer* source);
    // The sandbox decision of an import (the callback of the decision
    // queue): the handles of the importer and the source, each holding one
    // count, which this releases.
    static void importDecided(ScriptPlayerHandle* movie, ScriptPlayerHandle* source, bool allowed);
    // Makes the placeholders of the recorded import tag from the source
    // (when allowed) and ends the wait; movies that differ in their
    // ActionScript version share nothing (error 2125) and keep the wait.
    void importFrom(ScriptPlayer* source, bool allowed);
    // Looks through the first frame for DebugID or EnableDebugger2 while
    // the scan is pending; a ShowFrame ends it.
    void scanForDebugTags();
    // Whether the movie's data is SWF (or XML) data, which the scan reads.
    bool debugScanApplies() const;
    void* defaultCodeContext() const;

    // The export of that name: this movie's, then from SWF 6 on the movies
    // it imported from, then the link movie's.
    SCharacter* findExportedCharacter(const char* name) const;

    // The embedded font of a name and style (bits 0 bold, 1 italic, 6 as
    // the registering tag recorded it): the movie's own tables (the CFF
    // ones with cff), other styles with fallBack from SWF 9 on, the movies
    // it imports from (SWF 9 on), then for an ActionScript 3 movie the fonts
    // registered by script. Null when none.
    SCharacter* findFont(const char* name, uint8_t style, bool cff, bool fallBack);

    // The movie's scratch array of 8-byte entries with room for at least
    // max(n, 64) entries. Growth frees the old array first and allocates
    // exactly that many entries; the contents are not kept. Null when the
    // byte count does not fit a 32-bit size or cannot be had (the movie then
    // has no scratch array).
    uint64_t* getScratchBuffer(int32_t n);
    // The movie's handle, made on first use with one count (the movie's
    // own); holders add their counts with addRef.
    ScriptPlayerHandle* getHandle();
    static constexpr int32_t kMinScratchEntries = 64;

    // The movie's version-compatibility record, made on first use for the
    // level of m_version: 0 up to 9, 1 for 10, 2 above.
    void* getCompatibility();
    // Makes the record for a level (the script core's factory when the
    // player has a core, else MovieCompatibilityFlags) and keeps it.
    void setCompatibility(int level);
    // The movie's script toplevel; the player's script core is created
    // first when it has none.
    tolvane::Toplevel* getToplevel();
    // A new code context for the movie, null when memory cannot be had.
    PlayerCodeContext* createCodeContext();
    // The movie's parameters object: the stored one, else for an ActionScript
    // 3 movie a new plain object of its toplevel (kept), else null.
    tolvane::ScriptObject* getParameters();
    // The movie's stroke-modulation tables, made empty on first use.
    pellior::CSMTables* getCSMTables();
    // The text renderer's two words of the movie (TextRenderer and the
    // distance-field renderer read and write them).
    int32_t getTextMaxLevel() const { return m_textMaxLevel; }
    void setTextMaxLevel(int32_t level) { m_textMaxLevel = level; }
    int32_t getTextAntiAliasOverride() const { return m_textAntiAliasOverride; }
    void setTextAntiAliasOverride(int32_t value) { m_textAntiAliasOverride = value; }
    static int compatibilityLevel(int32_t version) { return version <= 9 ? 0 : version == 10 ? 1 : 2; }

    // A test may make data allocations fail (null restores the default).
    using DataAllocator = void* (*)(size_t size);
    static void setDataAllocator(DataAllocator allocator);
    // An allocation through that allocator (null when it fails).
    static void* allocateData(size_t size);

    // ---- Collector-barriered fields (first: the barrier wants them in the
    // first page of the object).
    WriteBarrier<void*> m_compatibility;
    WriteBarrier<tolvane::DomainEnv*> m_domainEnv;
    Krgc::WriteBarrierRC<tolvane::ScriptObject*> m_parameters;
    WriteBarrier<void*> m_pendingCode;
    WriteBarrier<SecurityContext*> m_pendingContext;
    // The next movie of the root movie's chain of level movies.
    WriteBarrier<ScriptPlayer*> m_nextLevelMovie;
    // The object name table (values counted).
    WriteBarrier<RCObjectScriptNameHashTable*> m_names;

    int32_t m_fileLength = -1;
    int32_t m_headerBytes = 0;
    uint8_t m_header[8] = {};
    uint32_t m_fileAttributes = 0;
    uint8_t m_attributesExamined = 0;
    int32_t m_framesLoaded = -1;
    int32_t m_scanPos = 0;
    double m_frameRate = 0;
    double m_frameInterval = 0;
    uint8_t m_loadEventSent = 0;
    int32_t m_rawMode = 0;
    uint8_t* m_rawData = nullptr;
    int32_t m_rawLength = 0;
    // Bytes allocated at m_rawData; grows by doubling, so that a long load
    // copies each byte a bounded number of times.
    int32_t m_rawCapacity = 0;
    uint8_t m_rawComplete = 0;
    uint8_t m_pendingContextFlag = 0;
    uint32_t m_namespaceValue = 0;
    // The JPEGTables tag's decoder state (made and destroyed through the
    // services), null until the tag is met.
    void* m_jpegTables = nullptr;
    int32_t m_importWait = -1;
    int32_t m_importTagPos = 0;
    const uint8_t* m_importTagBody = nullptr;
    uint8_t m_isLevelMovie = 0;
    uint8_t m_importPending = 0;
    uint8_t m_refusedAttachment = 0;
    int32_t m_securityMode = kSecurityByUrl;
    uint8_t m_deleteWhenComplete = 0;
    uint8_t m_isPolicyLoad = 0;
    int32_t m_streamClientId = 0;
    // The URL that answered the load is known (its stream checked it), and
    // it differs from the URL the movie was requested with.
    uint8_t m_finalUrlKnown = 0;
    uint8_t m_finalUrlDiffers = 0;
    // The main timeline of the content that asked for the movie, taken when
    // the final URL became known (counted; null before).
    ScriptPlayerHandle* m_originTimeline = nullptr;
    uint8_t* m_ownedBuffer = nullptr;
    uint8_t m_debugScanPending = 1;
    uint32_t m_debugRequestTime = 0;
    uint8_t m_isDebugInfoLoad = 0;
    ScriptPlayerHandle* m_debugTarget = nullptr;
    uint8_t m_debugId[16] = {};
    uint8_t m_detached = 0;
    int32_t m_dataKind = 0;
    ScriptObjectHandle* m_soundObject = nullptr;
    // The record of the classic MovieClipLoader whose load made this movie
    // (owned): kept until the movie's first frame has run and the loader
    // heard "onLoadInit", and replaced by the next completed load of the
    // movie.
    MovieClipLoader* m_loaderRecord = nullptr;
    // A streaming MP3 load: total and frame duration (ms), header written,
    // sample remainder and ring buffer.
    double m_streamDuration = 0;
    double m_streamFrameDuration = 0;
    uint8_t m_streamHeaderWritten = 0;
    int32_t m_streamSampleRemainder = 0;
    StreamRing* m_streamRing = nullptr;
    int32_t m_streamStallTime = 0;
    uint8_t m_copyData = 1;
    uint8_t m_contentAnnounced = 0;
    uint8_t m_opened = 0;
    uint8_t m_useExistingContext = 0;
    // The list object the movie is registered in, and the word before it.
    void* m_registration = nullptr;
    void* m_registrationPrev = nullptr;
    // The text renderer's words, set by clearing.
    int32_t m_textAntiAliasOverride = 0;
    int32_t m_textMaxLevel = 0;
    // The decompression state of a compressed movie (owned).
    Inflater* m_inflater = nullptr;
    // The class-binding table (createClassTable).
    void* m_classTable = nullptr;
    // The HTTP response headers of the load (owned), null before any.
    HttpHeaders* m_responseHeaders = nullptr;
    // Movies reading this movie's data, and the movie whose data this one
    // reads (each side forgets the other when it goes).
    std::vector<ScriptPlayer*> m_dataDependents;
    ScriptPlayer* m_dataSource = nullptr;

    uint8_t m_headerRead = 0;
    SRECT m_frameRect{0, 1440, 0, 1440};
    int32_t m_version = 0;
    uint8_t m_isVersion7OrLater = 0;
    uint8_t m_loadComplete = 0;
    // Set while the movie is torn down: no more data is handled.
    uint8_t m_beingDestroyed = 0;
    // Set by the intake when the end of the data must still be announced.
    uint8_t m_endPending = 0;

    // The incoming data, owned (Krgc::systemAlloc).
    uint8_t* m_sniffBuffer = nullptr;
    int32_t m_sniffLength = 0;
    int32_t m_sniffCapacity = 0;
    uint8_t m_sniffBufferFlag = 0;
    // The expected total length, -1 while unknown.
    int32_t m_bytesTotal = -1;
    int32_t m_bytesPushed = 0;
    uint16_t m_loadFlags = 0;
    uint8_t m_loadFlag = 0;
    LoadRecord m_loadRecords[2];
    LoadCompletion* m_completion = nullptr;
    tolvane::LoaderObject* m_loader = nullptr;
    SecurityContext* m_soundContext = nullptr;


    // Export name to character (keys owned), the movies imported from, and
    // the movie this one links to.
    VarHashTable m_exports{15, VarHashTable::kOwnsKeys};
    HashTable m_importedFrom{127};
    ScriptPlayer* m_linkMovie = nullptr;
    ScriptPlayerHandle* m_selfHandle = nullptr;
    uint64_t* m_scratchBuffer = nullptr;
    int32_t m_scratchEntries = 0;
    uint8_t m_isAS3 = 0;
    pellior::CSMTables* m_csmTables = nullptr;
    // Font names to font records: CFF fonts, and the others.
    VarHashTable m_fontNamesCff{kSmallTableBuckets, VarHashTable::kOwnsKeys};
    VarHashTable m_fontNames{kSmallTableBuckets, VarHashTable::kOwnsKeys};
    // The debugging information: four tables, two lists and a fifth table.
    HashTable m_debugTables[kDebugTables] = {HashTable(kLargeTableBuckets), HashTable(kLargeTableBuckets),
                                             HashTable(kLargeTableBuckets), HashTable(kLargeTableBuckets)};
    std::vector<void*> m_debugLists[2];
    HashTable m_debugTable{kLargeTableBuckets};
    // The classic target of a variable load (kNoLoadTarget for a movie).
    RCScriptAtom m_loadTarget;
    UrlResolution m_url;
    UrlResolution m_secondUrl;
    UrlResolution m_altUrl;
    CharacterDictionary m_dictionary;
    // Records a clearing would have freed while an importing movie's view
    // still showed them: kept (retired) until the movie goes.
    std::vector<SCharacter*> m_keptForImporters;

    // ---- Data intake state
    // The MP3 scan of held-back sound data resumes here: positions before it
    // were rejected for good.
    int32_t m_mp3ScanPos = 0;
    // Whether the Loader's context's kind-0 domain had a toplevel when the
    // content's context was chosen.
    uint8_t m_loaderDomainHasToplevel = 0;
    // Set while checkImportsReady runs: a nested call for the same movie
    // answers false.
    uint8_t m_checkingImports = 0;
    // The scene and frame-label data (owned), null without scenes.
    SceneAndFrameLabelData* m_sceneData = nullptr;

protected:
    // Appends a block to the raw content; false when it could not be stored.
    bool appendRawData(const uint8_t* data, int32_t length);
    // Stores the block at the end of the data buffer, growing it in 64-bit
    // arithmetic; false (load state -2) when it cannot.
    bool appendToDataBuffer(const uint8_t* data, int32_t length);
    // The end of a debugging-information load: the debugger hook is offered
    // the data, the target starts when it is complete, the handle is
    // released, the data dropped, and the loader detached from its player
    // and transport.
    void finishDebugInfoLoad(ScriptPlayerHandle* target, bool success);

private:
    // Content sniffing of held-back data (kind still 0): the kind of the
    // data held, 0 when undecided.
    int32_t classifyHeldData(int version);
    // The security context, then the toplevel and domain, of image and
    // sound content; false when a script error ended the block.
    void chooseContentContext();
    bool bindContentDomain(int version);
    // The header stage's two paths, and its steps on the movie path: the
    // 8-byte file header (false when the block is used up or the load ended),
    // the examination of the first tag, the refusal of ActionScript 1/2
    // movies and the choice of the security context.
    void processMovieData(const uint8_t* data, int32_t length, uint8_t* refused);
    void processDataBuffer(const uint8_t* data, int32_t length);
    bool readFileHeader(const uint8_t*& data, int32_t& length);
    bool examineFirstTag(uint8_t* refused);
    bool refuseClassicMovie(uint8_t* refused);
    bool chooseMovieContext(uint8_t* refused);
    // The parent hint of an ActionScript 1/2 movie's context: the display
    // list of its Loader's node, or what its stream client's owner supplies.
    const void* contextParentHint();
    // The sandbox check of a load between the request's context and the
    // chosen one: a refusal stops the load (through the Loader or the
    // stream) and gives false.
    bool refuseSandboxRedirect(SecurityContext* request, SecurityContext* context, uint8_t* refused);
    // The pending context and the links of a newly chosen context.
    void bindPendingContext(SecurityContext* request, SecurityContext* context);
    // The end of a variable load into a target path or level: the target
    // timeline (a level's movie made with its root when missing), then the
    // variables parsed into it and its events.
    ScriptThread* findVariableTarget(ScriptAtom target);
    ScriptThread* levelTarget(int32_t level);
    void loadVariablesInto(ScriptThread* target, int version);
    // The end of a movie load for a classic sound object: "onLoad", or
    // "soundComplete" on its script counterpart.
    void notifySoundObject(bool success);
    SCharacter* findExport(const char* name, std::vector<const ScriptPlayer*>* visited) const;
    // Queues the init actions of every DoInitAction the source holds, for
    // this movie's main timeline.
    void queueExporterInitActions(ScriptPlayer* source);
    SCharacter* findFont(const char* name, uint8_t style, bool cff, bool fallBack,
                         std::vector<const ScriptPlayer*>* visited);
    // Frees every record of every chain.
    void freeAllCharacters();
    // Before a clearing frees the records: takes the records an importing
    // movie's view shows out of the chains into m_keptForImporters.
    void keepRecordsImportersShow();
    // Drops the font-name entries that name this record, so a font freed on
    // its own leaves no name pointing at it.
    void forgetFontNames(const SCharacter* font);
    // Drops the movie's data: dependents get copies, the object names and
    // the streaming sound go, an owned block may go to the player's
    // recycling; the reader ends with a new empty record.
    void releaseMovieData(bool stopping);
};

// The loaders: movies whose intake carries other content; each destroys
// itself at the end of its load.
// Debugging information: gathered in the movie data block, then offered to
// the debugger hook; the target movie starts when it is complete.
class DebugInfoLoader : public ScriptPlayer {
public:
    explicit DebugInfoLoader(SwfPlayer* player) : ScriptPlayer(player) { m_target = nullptr; }
    bool isDebugInfoLoader() override { return true; }
    void pushData(const uint8_t* data, int32_t length) override;
    void endOfData() override {}
    void processHeader(const uint8_t* data, int32_t length, uint8_t* refused) override;
    void onLoadComplete(bool success, int version) override;

    // The movie the debugging information belongs to (one count held).
    ScriptPlayerHandle* m_target = nullptr;
};

// A response that is gathered and dropped.
class ApplicationLoader : public ScriptPlayer {
public:
    explicit ApplicationLoader(SwfPlayer* player) : ScriptPlayer(player) {}
    void pushData(const uint8_t* data, int32_t length) override;
    void endOfData() override {}
    void setBytesTotal(int32_t total) override { m_bytesTotal = total; }
    void processHeader(const uint8_t*, int32_t, uint8_t*) override {}
    void onLoadComplete(bool success, int version) override;
};

// A media file played by a NetStream: the bytes go to the stream's input.
class NetStreamFileLoader : public ScriptPlayer {
public:
    explicit NetStreamFileLoader(SwfPlayer* player) : ScriptPlayer(player) {}
    bool isNetStreamFileLoader() override { return true; }
    void pushData(const uint8_t* data, int32_t length) override;
    void endOfData() override {}
    void processHeader(const uint8_t* data, int32_t length, uint8_t* refused) override;
    void onLoadComplete(bool success, int version) override;
};

// A cross-domain policy file: gathered, then handed to the policy-file
// manager once, zero-terminated.
class PolicyFileLoader : public ScriptPlayer {
public:
    explicit PolicyFileLoader(SwfPlayer* player) : ScriptPlayer(player) {}
    void pushData(const uint8_t* data, int32_t length) override;
    void endOfData() override {}
    void processHeader(const uint8_t*, int32_t, uint8_t*) override {}
    void onLoadComplete(bool success, int version) override;
};

// The receiver a URL transfer makes for a request, by the first of its kind
// bits set in the order 0x0400, 0x0008, 0x4000, 0x2000, 0x0004, 0x0080,
// 0x0020, 0x0100; an ordinary movie when none is.
enum class LoadReceiver {
    kMovie,
    kDebugInfo,
    kRootMovie,
    kNetStreamFile,
    kApplication,
    kPolicyFile,
    kOther,
};
LoadReceiver chooseLoadReceiver(uint32_t kind);
// A new receiver of that choice on the player's collector, attached to the
// player (a policy file loader as its own movie with its script object; a
// debugging-information loader holding a count of the target's handle);
// null when the root movie or another receiver takes the data.
ScriptPlayer* createLoadReceiver(SwfPlayer* player, uint32_t kind, ScriptPlayer* debugTarget);
// The debugging-information URL of a movie URL: ".swf" before the query
// becomes ".swd", otherwise ".swd" is inserted there; empty for the
// player's own resources ("res://RESOURCE_ID_", any case).
std::string debugInfoUrl(const char* movieUrl);
