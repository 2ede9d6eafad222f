// The tags that carry scripts and share assets between movies: classic init
// actions are queued (never run here), ActionScript 3 blocks and symbol
// bindings go to the VM core once per timeline, exports name characters,
// imports make placeholders for another movie's characters (waiting for that
// movie when it is not ready), and the script limits and debugging tags set
// the player's state.
#include "player/classic/model/ScriptObject.h"
#include "player/foundation/text/CStringCopy.h"
#include "player/security/SecurityContext.h"
#include "player/swf/CharacterDictionary.h"
#include "player/swf/ContentSniffing.h"
#include "player/swf/SCharacter.h"
#include "player/swf/SamplerPseudoFrame.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptPlayerHandle.h"
#include "player/swf/ScriptThread.h"
#include "player/swf/SwfPlayer.h"
#include "player/swf/SwfPlayerServices.h"
#include "player/swf/TagCodes.h"
#include "vm/gc/SystemAlloc.h"

#include <cstring>

namespace {

// Bit 0 of a sprite's third type word: its init actions are queued.
constexpr uint32_t kInitActionsQueued = 0x1;
// Queued actions of unknown length run to their end marker.
constexpr int32_t kActionsToEnd = 0x7FFFFFFF;
// DoABC2's flags: bit 0 lazy initialise.
constexpr uint32_t kAbcLazy = 0x1;
// The URL check's kind of an import request.
constexpr int32_t kRequestImport = 2;
// Script time-outs: 0 means the default, and the longest allowed.
constexpr int32_t kDefaultTimeoutMs = 15000;
constexpr int32_t kMaxTimeoutMs = 60000;
// Reported by importFrom when one movie is classic and the other ActionScript 3.
constexpr int32_t kErrorImportMismatch = 2125;
// Movies up to this content version import without a sandbox decision.
constexpr int32_t kUncheckedImportVersion = 5;

// Gives null for a null movie, for a movie without a script object and for an object without a
// context, so callers need only one test.
SecurityContext* movieContext(const ScriptPlayer* movie) {
    ScriptObject* object = movie ? static_cast<ScriptObject*>(movie->m_scriptObject) : nullptr;
    return object ? object->securityContext() : nullptr;
}

}  // namespace

void ScriptThread::doInitAction() {
    ScriptPlayer* movie = m_movie;
    SwfPlayerServices* svc = services();
    const uint16_t id = getWord();
    SCharacter* sprite = movie ? CharacterDictionary::find(movie, id) : nullptr;
    // The bit set at the end makes a second tag for the same sprite a no-op, so its actions are
    // queued at most once by this route.
    if (!svc || !sprite || sprite->m_type != SCharacter::kSprite || (sprite->u.sprite.cleared & kInitActionsQueued)) {
        return;
    }
    // The id has been read, so the cursor stands on the first action. The position passed along is
    // m_pos plus the base offset: 40 with a base of 1000 gives 1040.
    svc->queueInitAction(cursor(), m_pos + m_baseOffset, this, movie, kActionsToEnd);
    sprite->u.sprite.cleared |= kInitActionsQueued;
}

void ScriptThread::exportAssets() {
    ScriptPlayer* movie = m_movie;
    if (!movie) {
        return;
    }
    const int32_t count = getWord();
    if (m_outOfRange) {
        return;
    }
    // The count comes from the data, so the loop also stops at the first read that runs out.
    for (int32_t i = 0; i < count && !m_outOfRange; ++i) {
        uint16_t id = getWord();
        if (m_outOfRange) {
            id = 0;
        }
        char* name = getString();
        SCharacter* character = name ? CharacterDictionary::find(movie, id) : nullptr;
        if (!character) {
            Krgc::systemFreeIfSet(name);
            continue;
        }
        uintptr_t previous = 0;
        // When a name is exported twice the later character wins. The earlier one's m_exportName
        // is cleared before the entry goes, so it doesn't keep pointing at a name it has lost.
        if (movie->m_exports.lookup(name, &previous)) {
            auto* earlier = reinterpret_cast<SCharacter*>(previous);
            if (earlier) {
                earlier->m_exportName = nullptr;
            }
            movie->m_exports.remove(name);
        }
        // The character and the table share this one string. If the insert fails, the character's
        // pointer must be cleared before the string is freed, or it would dangle.
        character->m_exportName = name;
        if (!movie->m_exports.insert(name, reinterpret_cast<uintptr_t>(character))) {
            character->m_exportName = nullptr;
            Krgc::systemFree(name);
        }
    }
}

void ScriptThread::importAssets() {
    importTag(false);
}

void ScriptThread::importAssets2() {
    importTag(true);
}

// Finds or starts loading the movie to import from. Only the place of the tag is recorded here;
// the id and name pairs are read later by importFrom, once that movie is ready and the import has
// been decided.
void ScriptThread::importTag(bool second) {
    ScriptPlayer* movie = m_movie;
    SwfPlayerServices* svc = services();
    if (!movie || !svc) {
        return;
    }
    // Taken before the URL is read, because importFrom parses the tag again from its very start.
    const int32_t body = m_pos;
    char* url = getStringCopy();
    if (!url) {
        return;
    }
    SecurityContext* context = movieContext(movie);
    if (!*url || !svc->checkUrlRequest(url, kRequestImport, context)) {
        Krgc::systemFree(url);
        return;
    }
    movie->m_importTagBody = dataAt(body);
    movie->m_importTagPos = body;
    if (ScriptPlayer* source = svc->findMovieByUrl(url, context)) {
        // The source's layer is what this movie waits on. If the source is ready, resolveImports
        // may finish at once and set the wait back to -1; otherwise the wait stands.
        movie->m_importWait = source->m_layer;
        if (source->isImportSourceReady()) {
            movie->resolveImports(source);
        }
    } else {
        bool start = true;
        // The second form has two bytes after the URL. A zero first byte means no load is started,
        // and the second byte is read and dropped. A source already found skips this, since
        // importFrom does its own reading.
        if (second) {
            start = getByte() != 0;
            if (start) {
                getByte();
            }
        }
        if (start) {
            movie->m_importWait = svc->loadImportSource(url, second && movie->m_isAS3 ? movie : nullptr);
        }
    }
    // Nothing the timeline queued runs before its imports are made.
    if (movie->m_importWait != -1) {
        if (ActionList* held = getActionLists()) {
            svc->holdTimelineActions(this, held);
        }
    }
    Krgc::systemFree(url);
}

void ScriptThread::scriptLimits() {
    SwfPlayerServices* svc = services();
    const int32_t depth = getWord();
    // The tag gives seconds: 20 becomes 20000 ms, 0 becomes the default 15000, and 300 is cut to
    // 60000. The largest word, 65535, still fits in 32 bits after the multiplication.
    int32_t timeout = int32_t{getWord()} * 1000;
    if (!svc) {
        return;
    }
    if (timeout == 0) {
        timeout = kDefaultTimeoutMs;
    } else if (timeout > kMaxTimeoutMs) {
        timeout = kMaxTimeoutMs;
    }
    svc->setScriptLimits(depth, timeout);
}

void ScriptThread::debugId() {
    ScriptPlayer* movie = m_movie;
    // Read into a local buffer first, so a tag that is too short leaves the movie's stored id as
    // it was.
    uint8_t id[sizeof(movie->m_debugId)] = {};
    if (readBytes(id, sizeof(id)) == static_cast<int>(sizeof(id)) && movie) {
        std::memcpy(movie->m_debugId, id, sizeof(id));
    }
}

void ScriptThread::enableDebugger2() {
    ScriptPlayer* movie = m_movie;
    SwfPlayerServices* svc = services();
    // This word comes before the digest and isn't used, but it must be consumed to reach the
    // string.
    getWord();
    char* digest = getStringCopy();
    if (digest && movie && svc) {
        ScriptPlayer* root = m_player ? m_player->rootMovie() : nullptr;
        // The root movie may enable the debugger, and so may any other movie when the root is
        // ActionScript 3. The services have the last word. The digest is freed below whatever the
        // outcome.
        if ((movie == root || (root && root->m_isAS3)) && svc->debuggerMayEnable()) {
            svc->enableDebugger(digest);
        }
    }
    Krgc::systemFreeIfSet(digest);
}

// Walks the tags of one frame twice, from m_abcTagPos to the next frame end: first the code
// blocks, then the symbol bindings. Binding second lets a binding name a class whose block comes
// later in the same frame. A negative m_abcTagPos means there is nothing to decode.
void ScriptPlayer::decodeFrameAbc(ScriptThread* timeline) {
    SwfPlayerServices* svc = services();
    SecurityContext* context = movieContext(this);
    if (!timeline || timeline->m_abcTagPos < 0 || !svc || !context || !context->isAS3()) {
        return;
    }
    // The core must exist before the sampler label below, which is built from it.
    if (!svc->hasVmCore()) {
        svc->createVmCore();
    }
    // The decoding, bindings included, is accounted to its own label.
    SamplerPseudoFrame sampled(svc->scriptCore(), "[abc-decode]");
    const int32_t start = timeline->m_abcTagPos;
    const int32_t limit = timeline->m_scriptLength;
    // A separate reader over the same data leaves the timeline's own position alone.
    SParser reader;
    reader.shareData(*timeline, start, limit);
    // Every block of the frame first, in stream order.
    for (;;) {
        const int32_t code = reader.getTag(limit);
        if (code < 0 || code == swftag::kEnd || code == swftag::kShowFrame) {
            break;
        }
        if ((code == swftag::kDoAbcOld || code == swftag::kDoAbc) &&
            timeline->m_decodedAbcTags.insert(reader.m_pos).second) {
            uint32_t flags = 0;
            // Only the newer tag has flags and a name before the block. For the older one flags
            // stays 0, so it is never lazy.
            if (code == swftag::kDoAbc) {
                flags = reader.getDWord();
                reader.skipString();
            }
            // The name may have run past the tag end; this check keeps the length passed on from
            // being negative.
            if (!reader.m_outOfRange && reader.m_pos <= reader.m_tagEnd) {
                svc->handleAbcBlock(reader.cursor(), reader.bytesLeftInTag(), this, !(flags & kAbcLazy));
            }
        }
        // Moves to the tag end however much was read, so the next getTag starts on a header even
        // after a skipped or damaged tag.
        reader.m_pos = reader.m_tagEnd;
    }
    // Then the symbol bindings.
    reader.m_pos = start;
    // A failed read in the first pass would otherwise stop the binding loop before its first
    // entry.
    reader.m_outOfRange = false;
    for (;;) {
        const int32_t code = reader.getTag(limit);
        if (code < 0 || code == swftag::kEnd || code == swftag::kShowFrame) {
            break;
        }
        if (code == swftag::kSymbolClass && timeline->m_decodedAbcTags.insert(reader.m_pos).second) {
            const int32_t count = reader.getWord();
            for (int32_t i = 0; i < count && !reader.m_outOfRange; ++i) {
                uint16_t id = reader.getWord();
                if (reader.m_outOfRange) {
                    id = 0;
                }
                const char* name = reader.getStringInPlace();
                if (!name) {
                    break;
                }
                // Id 0 names the main timeline.
                svc->registerSymbolClass(this, id ? CharacterDictionary::find(this, id) : nullptr, name);
            }
        }
        reader.m_pos = reader.m_tagEnd;
    }
    svc->finishSymbolClasses(this);
    // Marks the frame as decoded, so another call returns at the top.
    timeline->m_abcTagPos = -1;
}

// Picks between an immediate import and one that waits for a decision. An importer above version 5
// goes to the sandbox when both contexts and both handles exist. Otherwise the source's version
// settles it: importer 5 with source 5 is allowed, importer 5 with source 6 is refused.
void ScriptPlayer::resolveImports(ScriptPlayer* source) {
    SwfPlayerServices* svc = services();
    SecurityContext* mine = movieContext(this);
    SecurityContext* theirs = movieContext(source);
    if (svc && mine && theirs && mine->contentVersion() > kUncheckedImportVersion) {
        // The sandbox decides later; the handles keep both sides known.
        ScriptPlayerHandle* self = getHandle();
        ScriptPlayerHandle* other = source ? source->getHandle() : nullptr;
        if (self && other) {
            // The decision may arrive after either movie is gone. These two references keep the
            // handles alive until importDecided releases them.
            self->addRef();
            other->addRef();
            m_importPending = 1;
            svc->submitImportDecision(self, other, mine, theirs,
                                      mine->usesStrictDomains() || theirs->usesStrictDomains());
            return;
        }
    }
    importFrom(source, mine && theirs && theirs->contentVersion() <= kUncheckedImportVersion);
}

void ScriptPlayer::importDecided(ScriptPlayerHandle* movie, ScriptPlayerHandle* source, bool allowed) {
    // A handle's movie can be null by now. Without an importer there is nothing to finish, but
    // both references are still released.
    ScriptPlayer* importer = movie ? movie->movie : nullptr;
    if (importer) {
        importer->m_importPending = 0;
        ScriptPlayer* exporter = source ? source->movie : nullptr;
        importer->importFrom(exporter, exporter && allowed);
    }
    ScriptPlayerHandle::release(movie);
    ScriptPlayerHandle::release(source);
}

// Completes or drops the waiting import. A refused import still restores the held actions and
// clears the wait, so the timeline isn't left waiting for characters that won't come.
void ScriptPlayer::importFrom(ScriptPlayer* source, bool allowed) {
    SwfPlayerServices* svc = services();
    if (!svc) {
        return;
    }
    if (source && source->m_isAS3 != m_isAS3) {
        // Classic and ActionScript 3 movies share no characters.
        if (m_rootNode) {
            svc->loaderInfoSecurityError(m_rootNode, kErrorImportMismatch, m_url.url(), source->m_url.url());
        }
        return;
    }
    if (ActionList* held = m_actionLists; held && !m_isAS3) {
        svc->restoreTimelineActions(this, held);
    }
    if (allowed && source && m_importTagBody) {
        SParser reader;
        reader.shareData(*this, m_importTagPos, m_scriptLength);
        // Steps over the URL that importTag has already used. From version 8 the two bytes after
        // it are skipped as well, which brings the reader to the count.
        reader.getStringPointer();
        if (getVersion() >= 8) {
            reader.skip(2);
        }
        const int32_t count = reader.getWord();
        uintptr_t known = 0;
        const bool firstFromSource = !m_importedFrom.lookup(reinterpret_cast<uintptr_t>(source), &known);
        bool initQueued = false;
        for (int32_t i = 0; i < count; ++i) {
            const uint16_t id = reader.getWord();
            char* name = reader.getString();
            // A pair that can't be read asks the player to quit. The loop is left with break and
            // not return, so the wait is still cleared below.
            if (reader.m_outOfRange || !name) {
                Krgc::systemFreeIfSet(name);
                svc->requestQuit();
                break;
            }
            // An id that is already defined keeps its character; an import never replaces one.
            if (CharacterDictionary::find(this, id)) {
                Krgc::systemFree(name);
                continue;
            }
            SCharacter* exported = source->findExportedCharacter(name);
            SCharacter* placeholder = nullptr;
            // A name the source doesn't export creates no placeholder, and the loop goes on to the
            // next pair.
            if (exported && exported->m_player) {
                placeholder = createCharacter(id);
                if (placeholder) {
                    placeholder->m_type = SCharacter::kImportPlaceholder;
                    placeholder->m_tagCode = static_cast<uint16_t>(reader.m_tagCode);
                    placeholder->standFor(exported);
                    placeholder->m_streamOffset = exported->m_streamOffset;
                }
            }
            // The exporter's init actions are queued once per source, by the first pair that gets
            // this far. Recording the source in m_importedFrom stops later import tags from the
            // same movie from queuing them again.
            if (getVersion() >= 6 && firstFromSource && !initQueued) {
                initQueued = true;
                queueExporterInitActions(source);
                m_importedFrom.insert(reinterpret_cast<uintptr_t>(source), reinterpret_cast<uintptr_t>(source));
            }
            if (placeholder && getVersion() >= 6) {
                // An imported asset can be exported again.
                char* copy = copyCString(name);
                if (copy && !m_exports.insert(copy, reinterpret_cast<uintptr_t>(placeholder))) {
                    Krgc::systemFree(copy);
                }
            }
            Krgc::systemFree(name);
        }
    }
    // These three fields describe one waiting import and are cleared together; a null
    // m_importTagBody keeps a repeated call from importing again.
    m_importWait = -1;
    m_importTagBody = nullptr;
    m_importTagPos = 0;
}

// Goes through all the tags the source holds, not just one frame, and queues every init action to
// run for this movie.
void ScriptPlayer::queueExporterInitActions(ScriptPlayer* source) {
    SwfPlayerServices* svc = services();
    if (!svc || !source->m_script || !source->m_script->data) {
        return;
    }
    SParser reader;
    reader.shareData(*source, source->m_firstTagPos, source->m_scriptLength);
    for (;;) {
        const int32_t code = reader.getTag(source->m_scriptLength);
        if (code < 0) {
            break;
        }
        // The body starts with a two-byte sprite id. Shorter tags are passed over, and the id is
        // skipped so that the queued pointer stands on the actions.
        if (code == swftag::kDoInitAction && reader.bytesLeftInTag() >= 2) {
            reader.skip(2);
            svc->queueInitAction(reader.cursor(), reader.m_pos + source->m_baseOffset, this, source, kActionsToEnd);
        }
        reader.m_pos = reader.m_tagEnd;
    }
}

// Looks for a debugging tag before the end of the first frame. It can be called repeatedly as data
// arrives: running out of tags leaves m_debugScanPending set, while a frame end or a debugging tag
// settles the matter for good.
void ScriptPlayer::scanForDebugTags() {
    SwfPlayerServices* svc = services();
    if (!svc || !m_debugScanPending || !m_headerRead || !m_script || !m_script->data) {
        return;
    }
    if (!debugScanApplies()) {
        return;
    }
    SParser reader;
    reader.shareData(*this, m_firstTagPos, m_scriptLength);
    for (;;) {
        const int32_t code = reader.getTag(m_scriptLength);
        if (code < 0) {
            return;
        }
        if (code == swftag::kShowFrame) {
            m_debugScanPending = 0;
            return;
        }
        if (code == swftag::kDebugId || code == swftag::kEnableDebugger2) {
            m_debugScanPending = 0;
            // The scan is over even if the debugger declines, so it is asked at most once per
            // scan.
            if (debuggerAgrees()) {
                svc->connectMovieDebugger(this);
                requestDebugInfo();
            }
            return;
        }
        reader.m_pos = reader.m_tagEnd;
    }
}

// Only data that starts like a SWF or an XML document is worth scanning; no data at all counts as
// neither.
bool ScriptPlayer::debugScanApplies() const {
    const uint8_t* data = m_script ? m_script->data : nullptr;
    return data && (isSwfSignature(data, m_scriptLength) || isXmlPrologue(data, m_scriptLength));
}

void ScriptThread::defineSceneAndFrameLabelData() {
    ScriptPlayer* movie = m_movie;
    SwfPlayerServices* svc = services();
    if (!movie || !svc || ScriptPlayer::needsSeparateContext(this)) {
        return;
    }
    if (!svc->hasVmCore()) {
        svc->createVmCore();
    }
    auto* data = new SceneAndFrameLabelData();
    data->parse(svc, *this, m_frameCount);
    // The earlier data is deleted and its pointer cleared before the new data is judged. A tag
    // without scenes therefore leaves null and not the old table.
    delete movie->m_sceneData;
    movie->m_sceneData = nullptr;
    if (data->scenes.empty()) {
        delete data;
    } else {
        movie->m_sceneData = data;
    }
}

// Reads the scene table, then the label table. Any damage asks the player to quit and returns
// false, and entries read before that point stay in the lists.
bool SceneAndFrameLabelData::parse(SwfPlayerServices* player, SParser& reader, int32_t totalFrames) {
    auto quit = [player] {
        if (player) {
            player->requestQuit();
        }
        return false;
    };
    // A count is checked against the bytes left: each entry takes two at
    // least.
    auto countFits = [&reader](uint32_t count) {
        // The cast turns counts of 2^31 and above negative, which rejects them. The subtraction is
        // done in 64 bits so that it can't overflow.
        return static_cast<int32_t>(count) >= 0 && int64_t{count} <= int64_t{reader.m_tagEnd} - reader.m_pos;
    };
    const uint32_t sceneCount = reader.getEncodedU32();
    if (reader.m_outOfRange || !countFits(sceneCount)) {
        return quit();
    }
    // An entry: a number and a name in place, inside the data.
    auto readEntry = [&reader](uint32_t* number, const char** name) {
        *number = reader.getEncodedU32();
        *name = reader.getStringInPlace();
        return *name && !reader.m_outOfRange && reader.m_pos <= reader.m_tagEnd;
    };
    for (uint32_t i = 0; i < sceneCount; ++i) {
        uint32_t offset = 0;
        const char* name = nullptr;
        if (!readEntry(&offset, &name)) {
            return quit();
        }
        // A scene's length is known only when the next one starts. Offsets 0 and 30 with 100
        // frames in total give 30 frames here, and 70 for the last scene after the loop. The
        // 64-bit sum goes negative instead of wrapping when an offset is lower than the one
        // before.
        if (!scenes.empty()) {
            scenes.back().frameCount = int64_t{offset} - scenes.back().firstFrame;
        }
        scenes.push_back({offset, name, 0});
    }
    if (!scenes.empty()) {
        scenes.back().frameCount = int64_t{totalFrames} - scenes.back().firstFrame;
    }
    const uint32_t labelCount = reader.getEncodedU32();
    if (reader.m_outOfRange || !countFits(labelCount)) {
        return quit();
    }
    for (uint32_t i = 0; i < labelCount; ++i) {
        uint32_t frame = 0;
        const char* name = nullptr;
        if (!readEntry(&frame, &name)) {
            return quit();
        }
        // Label frames are stored as read, without comparing them with totalFrames.
        labels.push_back({frame, name});
    }
    return true;
}
