// The header stage of a movie's data: the 8-byte file header is gathered
// and checked, the whole uncompressed movie is allocated once from the
// declared length (refused above the player's cap, and allowed to fail),
// compressed bodies are inflated block by block straight into place, the
// first tag decides the ActionScript version and the security context, and
// the movie header is read and the arrived frames counted. Content that is
// no movie (variables, a streaming sound's tag stream, a policy file) is
// kept in a growing data buffer instead.
#include "player/classic/model/ScriptObject.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/SecurityDecisionCallout.h"
#include "player/security/SecurityDomain.h"
#include "player/security/SandboxType.h"
#include "player/swf/Inflater.h"
#include "player/swf/SamplerPseudoFrame.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/SoundStreamState.h"
#include "player/swf/SwfPlayer.h"
#include "player/swf/SwfPlayerServices.h"
#include "player/swf/TagCodes.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/gc/SystemAlloc.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Three signature bytes, one version byte and the four-byte length, low byte first.
constexpr int32_t kHeaderBytes = 8;
// The first tag is examined once this many bytes (or the whole file) are
// present.
constexpr int32_t kFirstTagWait = 35;
// The movie header is read once more than this many bytes, or the whole
// file, are present.
constexpr int32_t kMovieHeaderWait = 20;
constexpr uint32_t kAttributeUseNetwork = 0x01;
constexpr uint32_t kAttributeActionScript3 = 0x08;
// Stored as the loaded frame count once the last byte is in, in place of counting the remaining
// ShowFrame tags.
constexpr int32_t kFramesWhenComplete = 16000;
constexpr uint32_t kClipEventData = 0x100;
// API levels by root version, and the level depth of the player's own
// dialogs, which never ask for a context.
constexpr int32_t kApiLevelBelow10 = 661;
constexpr int32_t kApiLevel10 = 669;
constexpr int32_t kApiLevelAbove10 = 671;
constexpr int32_t kDialogLayer = 15999;
constexpr int32_t kErrorClassicBlocked = 2111;
constexpr int32_t kErrorLocalSandboxes = 2140;
constexpr int32_t kMessageTopUrl = 66;
constexpr int32_t kFileUrlProtocol = 2;
// Growth of a data buffer of unknown length.
constexpr int64_t kBufferGrowth = 2048;
constexpr int64_t kStreamGrowthSmall = 0x20000;
constexpr int64_t kStreamGrowthLarge = 0x100000;
// Compared with the size of the arriving block, not of the buffer: a block up to this size adds
// the small reserve, a larger one the large reserve.
constexpr int64_t kStreamGrowthThreshold = 0x500000;
// Equal to kHeaderBytes, the position at which readMovieHeader starts to parse.
constexpr int32_t kStreamFirstPosition = 8;

// Holds the sound mixer's lock for its lifetime (nothing without a player);
// an unwinding abort leaves it too.
class MixerLockScope {
public:
    explicit MixerLockScope(SwfPlayerServices* player) : m_player(player) {
        if (m_player) {
            m_player->enterMixerLock();
        }
    }
    ~MixerLockScope() {
        if (m_player) {
            m_player->leaveMixerLock();
        }
    }
    // A copy would leave the mixer's lock a second time, so the scope can't be copied.
    MixerLockScope(const MixerLockScope&) = delete;
    MixerLockScope& operator=(const MixerLockScope&) = delete;

private:
    SwfPlayerServices* m_player;
};

// Each byte is widened before its shift, so the top byte can't overflow a signed int. The bytes 10
// 01 00 00 give 272. A top byte of 0x80 or more gives a negative result, which readFileHeader
// rejects with its minimum length.
int32_t readLittle32(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
}

}  // namespace

// Takes each arriving block. A load with a variables target, a stream ring or a policy load goes
// to the data buffer; the rest is parsed as a movie.
void ScriptPlayer::processHeader(const uint8_t* data, int32_t length, uint8_t* refused) {
    if (m_loadTarget.atom().word() == static_cast<intptr_t>(kNoLoadTarget) && !m_streamRing && !m_isPolicyLoad) {
        processMovieData(data, length, refused);
    } else {
        processDataBuffer(data, length);
    }
}

// Called again for every block, and picks up at the stage that is still open: a negative
// m_fileLength means the file header is unfinished, a clear m_attributesExamined means the first
// tag is. A non-zero m_loadState is final and ignores further blocks.
void ScriptPlayer::processMovieData(const uint8_t* data, int32_t length, uint8_t* refused) {
    if (m_loadState != 0 || length < 0) {
        return;
    }
    // Advances data and length past the header bytes it takes, so what remains below is body only.
    if (m_fileLength < 0 && !readFileHeader(data, length)) {
        return;
    }
    uint8_t* buffer = m_script ? m_script->data : nullptr;
    if (!buffer) {
        return;
    }
    if (!m_inflater) {
        // Bytes beyond the declared length are dropped.
        const int32_t room = m_fileLength - m_scriptLength;
        // With 100 bytes declared, 90 present and 25 arriving, 10 are copied.
        const int32_t n = std::min(length, room);
        if (n > 0) {
            std::memcpy(buffer + m_scriptLength, data, static_cast<size_t>(n));
            m_scriptLength += n;
        }
    } else if (length > 0) {
        uint32_t produced = 0;
        // The output limit is the room left under the declared length, so a body that inflates to
        // more can't run past the buffer.
        if (!m_inflater->inflateChunk(data, static_cast<uint32_t>(length), buffer + m_scriptLength,
                                      static_cast<uint32_t>(m_fileLength - m_scriptLength), &produced)) {
            m_loadState = -4;
            return;
        }
        // The buffer now holds inflated data, so its signature is changed to that of an
        // uncompressed movie.
        buffer[0] = 'F';
        m_scriptLength += static_cast<int32_t>(produced);
    }
    // The shared record's count must follow m_scriptLength after every append.
    m_script->held = m_scriptLength;

    // False means either that more bytes are needed or that the movie was refused. Both end this
    // block; after a wait, the next block tries again.
    if (!m_attributesExamined && !examineFirstTag(refused)) {
        return;
    }

    SwfPlayerServices* player = services();
    // Version 8 has its query string decoded here, because examineFirstTag leaves that version
    // out.
    if (m_version == 8 && m_loadTarget.atom().word() == static_cast<intptr_t>(kNoLoadTarget) && m_url.m_url.length()) {
        parseQueryString(m_url, m_version);
    }
    // This point is reached by later blocks too, so the variables are released once they have been
    // decoded. They come after the query string.
    if (player && isRootMovie() && !(m_loadFlags & kLoadPreload)) {
        const char* startup = player->startupVariables();
        if (startup && *startup) {
            SamplerPseudoFrame sampled(m_isAS3 ? player->scriptCore() : nullptr, "[parse-query-string]");
            player->decodeURLVariables(this, startup, getVersion(), false);
            player->releaseStartupVariables();
        }
    }
    // Reads the movie header once, then goes on counting frames with each block.
    readMovieHeader();
}

// Gathers the header across blocks: if 5 bytes arrive and then 10, the second call takes 3 and
// leaves 7 for the body. It returns true only when the movie's buffer is in place. False leaves
// m_loadState at 0 while bytes are missing, -1 for a bad header and -2 when no buffer could be
// had.
bool ScriptPlayer::readFileHeader(const uint8_t*& data, int32_t& length) {
    const int32_t take = std::min(kHeaderBytes - m_headerBytes, length);
    std::memcpy(m_header + m_headerBytes, data, static_cast<size_t>(take));
    m_headerBytes += take;
    data += take;
    length -= take;
    if (m_headerBytes < kHeaderBytes) {
        return false;
    }
    // A set m_inflater is what makes processMovieData inflate, so one from an earlier load must
    // not last into an uncompressed movie.
    endInflater();
    if (m_header[1] != 'W' || m_header[2] != 'S' || (m_header[0] != 'C' && m_header[0] != 'F')) {
        m_loadState = -1;
        return false;
    }
    // Taken before m_version is overwritten, since the address conversion below compares the two.
    const int previousVersion = m_version != 0 ? m_version : getVersion();
    m_version = m_header[3];
    if (m_version == 0) {
        m_loadState = -1;
        return false;
    }
    SwfPlayerServices* player = services();
    if (player && isRootMovie()) {
        if (m_version > player->maxSwfVersion()) {
            m_loadState = -1;
            return false;
        }
        const int32_t level = m_version < 10 ? kApiLevelBelow10 : m_version == 10 ? kApiLevel10 : kApiLevelAbove10;
        // The root's level can only lower the player's: a version 9 root asks for 661, which takes
        // effect if the current level is higher.
        if (level < player->apiLevel()) {
            player->lowerApiLevel(level);
        }
        if (m_version == 8) {
            player->markVersion8Root();
        }
    }
    m_isVersion7OrLater = m_version > 6 ? 1 : 0;
    // The address needs converting only when the version crosses 6. From 5 to 9 takes the first
    // conversion, from 9 to 5 the second, and from 7 to 9 none.
    if (m_loadTarget.atom().word() == static_cast<intptr_t>(kNoLoadTarget) && m_url.m_url.length() &&
        !m_url.m_formatConversionDone) {
        if (previousVersion < 6 && m_version >= 6) {
            m_url.convertMultiByteToUtf8(true);
        } else if (previousVersion >= 6 && m_version < 6) {
            m_url.convertNativeToUtf8(true);
        }
    }
    m_fileLength = readLittle32(m_header + 4);
    // Also catches lengths that read as negative, and guarantees that the eight header bytes
    // copied below fit the buffer.
    if (m_fileLength < kHeaderBytes) {
        m_loadState = -1;
        return false;
    }
    // The length is the sender's claim: above the player's cap, or when the
    // memory cannot be had, the load ends with -2 and the process lives on.
    const int64_t cap = player ? player->maxMovieBytes() : std::numeric_limits<int32_t>::max();
    SamplerPseudoFrame sampled(player ? player->scriptCore() : nullptr, "[swf]");
    uint8_t* buffer = nullptr;
    if (m_fileLength <= cap) {
        // One byte more than declared is allocated. The sum is made in 64 bits because the largest
        // 32-bit length plus one would overflow.
        buffer = static_cast<uint8_t*>(allocateData(static_cast<size_t>(int64_t{m_fileLength} + 1)));
    }
    if (!buffer) {
        m_loadState = -2;
        return false;
    }
    // Created only after the allocation succeeded, so a load that ends with -2 has no inflater.
    if (m_header[0] == 'C') {
        m_inflater = new Inflater();
    }
    adoptMovieData(buffer, m_fileLength);
    // The eight header bytes are never compressed, so they are copied as they are and the body,
    // inflated or not, starts right behind them.
    std::memcpy(buffer, m_header, kHeaderBytes);
    m_scriptLength = kHeaderBytes;
    m_script->held = kHeaderBytes;
    m_pos = kHeaderBytes;
    return true;
}

// Can run several times: until it succeeds, m_attributesExamined stays clear and the parse starts
// over from the rectangle. A refusal also returns false, and is told apart through the refused
// flag or the load state.
bool ScriptPlayer::examineFirstTag(uint8_t* refused) {
    if (m_scriptLength < kFirstTagWait && m_scriptLength < m_fileLength) {
        return false;
    }
    SParser reader;
    // A separate reader is used, so the movie's own read position doesn't move.
    reader.shareData(*this, kHeaderBytes, m_fileLength);
    SRECT rect{};
    reader.getRect(&rect);
    // Ten bytes past the rectangle are waited for only while the file is
    // still arriving: a whole movie shorter than that (a header and an End
    // tag) would otherwise never be examined.
    if (reader.m_pos > m_scriptLength - 10 && m_scriptLength < m_fileLength) {
        return false;
    }
    // Steps over the frame rate and the frame count, two bytes each.
    reader.skip(4);
    const int32_t code = reader.getTag(m_scriptLength);
    if (code == SParser::kTagInvalid) {
        return false;
    }
    m_fileAttributes = 0;
    // The first tag hasn't fully arrived, but its code may be readable from its first two bytes,
    // in the upper ten bits: 44 11 is 0x1144, which shifted by six gives 69. If it is the
    // attributes tag, its body must be waited for. With another code the movie has no attributes
    // and the examination goes on with 0.
    if (code == SParser::kTagIncomplete) {
        const int32_t at = reader.m_tagPos;
        if (m_scriptLength - at < 2) {
            if (m_scriptLength < m_fileLength) {
                return false;
            }
        } else if ((m_script->data[at] | m_script->data[at + 1] << 8) >> 6 == swftag::kFileAttributes) {
            return false;
        }
    } else if (code == swftag::kFileAttributes && reader.m_tagEnd - reader.m_pos >= 4) {
        m_fileAttributes = reader.getDWord();
        // The movie counts as ActionScript 3 only if the flag is set and it needs no separate
        // context. This must be settled before the two calls below, which both read m_isAS3.
        if ((m_fileAttributes & kAttributeActionScript3) && !needsSeparateContext(this)) {
            m_isAS3 = 1;
        }
    }
    if (!refuseClassicMovie(refused)) {
        return false;
    }
    if (!chooseMovieContext(refused)) {
        return false;
    }
    // Set only after both decisions passed, so the context is chosen once and the query string
    // below is decoded once.
    m_attributesExamined = 1;
    if (m_version != 8 && m_loadTarget.atom().word() == static_cast<intptr_t>(kNoLoadTarget) &&
        m_url.m_url.length()) {
        parseQueryString(m_url, m_version);
    }
    SwfPlayerServices* player = services();
    if (player && isRootMovie()) {
        player->logPolicyFileMessage(kMessageTopUrl, "IDS_CONSOLE_TOP_URL", 0, m_secondUrl.url());
    }
    return true;
}

// Returns true when the load may go on and false when the movie was refused. ActionScript 3
// movies, and movies without a loader, pass at once.
bool ScriptPlayer::refuseClassicMovie(uint8_t* refused) {
    SwfPlayerServices* player = services();
    tolvane::LoaderObject* loader = m_loader;
    if (m_isAS3 || !loader || !player) {
        return true;
    }
    const int32_t policy = player->avm1Policy();
    bool block = false;
    if (policy == 0) {
        block = player->avm1LoadingDisabled();
    } else {
        // With a policy other than 0, a loader in the application sandbox or with the privileged
        // flag follows the general switch; for other loaders policy 1 blocks and the rest allow.
        SecurityContext* loaderContext = player->loaderContext(loader);
        SecurityDomain* domain = loaderContext ? loaderContext->securityDomain(0) : nullptr;
        if (domain && (domain->isApplicationSandbox() || domain->privilegedFlag())) {
            block = player->avm1LoadingDisabled();
        } else {
            block = policy == 1;
        }
    }
    if (!block) {
        return true;
    }
    player->loaderStop(loader);
    player->purgeActionsFor(this);
    // Detached before the error is reported; the local copy still names the loader for the report.
    m_loader = nullptr;
    if (refused) {
        *refused = 1;
    }
    if (!player->loaderIsLoadFromBytes(loader)) {
        player->loaderReportError(loader, kErrorClassicBlocked, nullptr, nullptr);
    } else {
        // A load from bytes gets its error thrown rather than reported, so the throw comes last,
        // after the loader is detached and refused is set.
        player->throwSecurityError(kErrorClassicBlocked);
    }
    return false;
}

// Picks the security context by m_securityMode, has it checked against the requester's, then
// stores it on the movie's script object and hands the content to the loader. True also covers the
// cases where no context is chosen, such as the player's dialogs; false ends the load.
bool ScriptPlayer::chooseMovieContext(uint8_t* refused) {
    SwfPlayerServices* player = services();
    SecurityContextTable* table = player ? player->securityContextTableOrNull() : nullptr;
    const bool contentKind = m_dataKind == 2 || m_dataKind == 4 || m_dataKind == 8 || m_dataKind == 0x10 ||
                             m_dataKind == 0x20;
    if (!table || contentKind || m_layer == kDialogLayer || m_layer >= kInternalDepthFirst) {
        return true;
    }
    ScriptObject* object = m_player ? m_player->ensureTimelineScriptObject(this) : nullptr;
    if (!object) {
        return true;
    }
    SecurityContext* loaderContext = m_loader ? player->loaderContext(m_loader) : nullptr;
    const int32_t sandboxType =
        m_url.m_protocol == kFileUrlProtocol && (m_fileAttributes & kAttributeUseNetwork) ? 2 : 1;
    SecurityContext* context = nullptr;
    // Without a loader context this mode leaves context null: the redirect check is skipped, and
    // the null is what the object and the loader receive.
    if (m_securityMode == kSecurityDynamic) {
        if (m_loader && loaderContext) {
            context = table->createDynamicContext(loaderContext, false, m_isAS3 != 0, this);
        }
    } else if (m_useExistingContext) {
        context = object->securityContext();
    } else {
        SecurityMovie movie;
        movie.movie = this;
        context = table->contextForUrlWithOptions(m_url.url(), m_version, m_isAS3 != 0, sandboxType, movie, true,
                                                  contextParentHint(), false);
    }
    if (m_securityMode == kSecurityByUrl && m_loader && loaderContext) {
        // No context for the address: the content keeps the one its script object already has.
        if (!context) {
            if (m_loader) {
                player->loaderSetContent(m_loader, this, object->securityContext());
            }
            return true;
        }
        // The content falls in another domain than its loader, so the object gets its context now,
        // before bindContentDomain runs. Within the same domain this step is skipped.
        if (context->securityDomain(0) != loaderContext->securityDomain(0)) {
            object->setSecurityContext(context);
            m_loaderDomainHasToplevel = 0;
            if (!bindContentDomain(m_version)) {
                return false;
            }
        }
    } else if (m_securityMode == kSecurityImported && m_loader && loaderContext && context &&
               context->securityDomain(2) != loaderContext->securityDomain(2)) {
        // An imported movie whose domain differs from the loader's has its context replaced by an
        // import context made from the loader's.
        context = table->createImportContext(loaderContext, m_url.url(), false, this);
    }
    SecurityContext* request = context ? player->streamRequestContext(this) : nullptr;
    // Checked before the loader is given the content, so a refused movie never reaches it.
    if (request && !refuseSandboxRedirect(request, context, refused)) {
        return false;
    }
    object->setSecurityContext(context);
    bindPendingContext(request, context);
    if (m_loader) {
        player->loaderSetContent(m_loader, this, context);
    }
    return true;
}

// Only classic movies give a hint: the loader's display list when there is a loader, otherwise
// what the player knows for the stream.
const void* ScriptPlayer::contextParentHint() {
    SwfPlayerServices* player = services();
    if (m_isAS3 || !player) {
        return nullptr;
    }
    if (m_loader) {
        return player->loaderDisplayList(m_loader);
    }
    return player->streamParentHint(this);
}

// Returns true when the load may go on. The checks run in order and the first non-zero error stops
// the later ones.
bool ScriptPlayer::refuseSandboxRedirect(SecurityContext* request, SecurityContext* context, uint8_t* refused) {
    SwfPlayerServices* player = services();
    // The loaded content's callout decides first; the request's own is asked
    // when that one has no objection.
    int32_t error = 0;
    if (SecurityDecisionCallout* callout = context->decisionCallout()) {
        error = callout->checkLoad(request, context);
    }
    if (error == 0) {
        if (SecurityDecisionCallout* callout = request->decisionCallout()) {
            error = callout->reservedDecision4(request, context);
        }
    }
    // Local content never loads across the two local sandboxes.
    if (error == 0 && m_url.m_protocol == kFileUrlProtocol && player->localFilesSandboxed() &&
        !request->pendingFlag()) {
        const int32_t from = request->sandboxType();
        const int32_t to = context->sandboxType();
        const auto local = [](int32_t type) {
            return type == kSandboxLocalWithFile || type == kSandboxLocalWithNetwork;
        };
        if (from != to && local(from) && local(to)) {
            error = kErrorLocalSandboxes;
        }
    }
    if (error == 0) {
        return true;
    }
    // A refused movie shows nothing of this block, whichever way the
    // refusal is reported.
    if (refused) {
        *refused = 1;
    }
    tolvane::LoaderObject* loader = m_loader;
    // A movie without a loader has nowhere to report an error code, so its stream is failed
    // instead.
    if (!loader) {
        player->failStream(this);
        return false;
    }
    player->loaderStop(loader);
    player->purgeActionsFor(this);
    player->loaderReportError(loader, error, request->urlText(), context->urlText());
    m_loader = nullptr;
    return false;
}

// Later assignments win: the request's pending context replaces the movie's own, and for the root
// movie the main view's owner replaces the request's. A null context just drops the pending one.
void ScriptPlayer::bindPendingContext(SecurityContext* request, SecurityContext* context) {
    if (!context) {
        m_pendingContext = nullptr;
        return;
    }
    if (SecurityContext* pending = m_pendingContext) {
        if (!m_isAS3) {
            context->setPendingContext(pending);
            if (m_pendingContextFlag) {
                context->setPendingFlag(true);
            }
        }
        // Cleared for ActionScript 3 movies too, although only classic ones pass it on.
        m_pendingContext = nullptr;
    }
    if (request && !m_isAS3) {
        if (SecurityContext* pending = request->pendingContext()) {
            context->setPendingContext(pending);
        }
        if (const void* owner = request->owner()) {
            context->setOwner(owner);
        }
    }
    SwfPlayerServices* player = services();
    if (player && isRootMovie()) {
        player->mainViewContextChanged(context);
        if (const void* owner = player->mainViewOwner()) {
            context->setOwner(owner);
        }
    }
}

// Decodes what follows the first question mark: "a.swf?x=1&y=2" passes on "x=1&y=2". An address
// without one changes nothing.
void ScriptPlayer::parseQueryString(const UrlResolution& url, int32_t version) {
    SwfPlayerServices* player = services();
    const char* text = url.url();
    const char* query = text ? std::strchr(text, '?') : nullptr;
    if (!player || !query) {
        return;
    }
    SamplerPseudoFrame sampled(m_isAS3 ? player->scriptCore() : nullptr, "[parse-query-string]");
    player->decodeURLVariables(this, query + 1, version, false);
}

void ScriptPlayer::readMovieHeader() {
    SwfPlayerServices* player = services();
    if (!m_headerRead && (m_scriptLength > kMovieHeaderWait || m_scriptLength == m_fileLength)) {
        SParser reader;
        reader.shareData(*this, kHeaderBytes, m_fileLength);
        SRECT rect{};
        reader.getRect(&rect);
        // The reader is bounded by the declared length, not by what has arrived, so the four bytes
        // of rate and count must be checked against m_scriptLength. If they are missing, the next
        // block tries again.
        if (!reader.m_outOfRange && int64_t{reader.m_pos} + 4 <= m_scriptLength) {
            m_frameRect = rect;
            const uint16_t rate = reader.getWord();
            // The rate is fixed point with eight fraction bits: 0x1E00 is 7680, which gives 30
            // frames a second, 300 for the root's rate in tenths and an interval of about 33.3 ms.
            m_frameRate = rate / 256.0;
            if (player && isRootMovie()) {
                player->setRootFrameRate(static_cast<int32_t>(m_frameRate * 10));
            }
            // A rate of zero would divide by zero, so it gets an interval of 1 ms.
            m_frameInterval = rate == 0 ? 1.0 : 1000.0 / m_frameRate;
            m_frameCount = reader.getWord();
            m_firstTagPos = reader.m_pos;
            // Counting frames has its own position, so it can run ahead of playback, which moves
            // m_pos.
            m_scanPos = reader.m_pos;
            // The header is read at the movie's own read position, which
            // ends past the frame count: the first doTag reads the first tag.
            m_pos = reader.m_pos;
            m_currentFrame = -1;
            m_headerRead = 1;
            int32_t width = 0;
            int32_t height = 0;
            if (player && isRootMovie() && getStageSize(&width, &height)) {
                player->contentSizeChanged(width, height);
            }
        }
    }
    scanForDebugTags();
    if (!m_headerRead) {
        return;
    }
    // With the whole file present no tag needs to be counted, and the ShowFrame events below
    // aren't sent for this last block.
    if (m_scriptLength >= m_fileLength) {
        m_framesLoaded = kFramesWhenComplete;
        return;
    }
    SParser reader;
    reader.shareData(*this, m_scanPos, m_fileLength);
    for (;;) {
        reader.m_pos = m_scanPos;
        const int32_t code = reader.getTag(m_scriptLength);
        // m_scanPos still stands at the start of the unfinished tag, so the next block resumes
        // there and counts no frame twice.
        if (code == SParser::kTagIncomplete) {
            return;
        }
        if (code == SParser::kTagInvalid) {
            // A tag length with its top bit set ends the count at that tag:
            // the frames (and their labels) before it stand, and one damaged
            // movie does not end the player. The scan stays at the bad tag.
            return;
        }
        // Moved on before the event is sent, so the scan position already lies behind this tag
        // while handlers run.
        m_scanPos = reader.m_tagEnd;
        if (code == swftag::kShowFrame) {
            ++m_framesLoaded;
            dispatchClipEvent(kClipEventData, 0, false, false, nullptr);
        }
    }
}

// Keeps the raw bytes of loads that aren't movies. Only a streaming sound is parsed as it arrives;
// debug information and policy files are just stored.
void ScriptPlayer::processDataBuffer(const uint8_t* data, int32_t length) {
    if (m_loadState == -2 || length < 0) {
        return;
    }
    SwfPlayerServices* player = services();
    SecurityContextTable* table = player ? player->securityContextTableOrNull() : nullptr;
    if (table && m_player) {
        if (ScriptObject* object = m_player->ensureTimelineScriptObject(this)) {
            object->setSecurityContext(table->contextForUrl(m_url.url(), 0));
        }
    }
    if (!appendToDataBuffer(data, length)) {
        return;
    }
    if (m_isDebugInfoLoad || m_isPolicyLoad) {
        return;
    }
    if (m_loadFlags & kLoadAsStreamingSound) {
        // Moves a fresh stream to its first tag; a position that has already advanced is left
        // alone.
        if (m_pos == 0) {
            m_pos = kStreamFirstPosition;
        }
        readMovieHeader();
    }
}

// Appends a block, making or replacing the buffer as needed. Here m_fileLength is the buffer's
// capacity rather than a declared length. When no buffer can be had it returns false with
// m_loadState at -2, and the block isn't stored.
bool ScriptPlayer::appendToDataBuffer(const uint8_t* data, int32_t length) {
    SharedDataRef* record = script();
    if (!record->data && (m_loadFlags & kLoadAsStreamingSound) && m_bytesTotal > 0) {
        // The streaming sound's tag stream is a fifth longer than the file.
        const int64_t first = static_cast<int64_t>(static_cast<uint32_t>(m_bytesTotal * 1.2));
        auto* buffer = first < std::numeric_limits<int32_t>::max()
                           ? static_cast<uint8_t*>(allocateData(static_cast<size_t>(first + 1)))
                           : nullptr;
        if (!buffer) {
            m_loadState = -2;
            return false;
        }
        adoptMovieData(buffer, static_cast<int32_t>(first));
        m_fileLength = static_cast<int32_t>(first);
        m_scriptLength = 0;
        record = script();
    }
    const int64_t needed = int64_t{m_scriptLength} + length;
    if (!record->data || needed > m_fileLength) {
        const int64_t growth =
            !m_soundStream ? kBufferGrowth : length <= kStreamGrowthThreshold ? kStreamGrowthSmall : kStreamGrowthLarge;
        // Computed in 64 bits: a size beyond a 32-bit length drops the block.
        const int64_t size = needed + 1 + growth;
        if (size > std::numeric_limits<int32_t>::max()) {
            m_loadState = -2;
            return false;
        }
        // The audio thread reads this buffer through the streaming sound's
        // block pointer: the whole replacement, and the move of that pointer
        // into the new buffer, happen under the mixer's lock.
        MixerLockScope lock(services());
        auto* grown = static_cast<uint8_t*>(allocateData(static_cast<size_t>(size)));
        if (!grown) {
            m_loadState = -2;
            return false;
        }
        uint8_t* old = record->data;
        if (old && m_scriptLength > 0) {
            std::memcpy(grown, old, static_cast<size_t>(m_scriptLength));
        }
        if (m_soundStream && old) {
            SoundDataRecord& block = m_soundStream->m_record;
            // A block pointer inside the old buffer keeps its offset in the new one; at 300 bytes
            // in, it stays at 300. The end of the data counts as inside. This must come before
            // adoptMovieData, while the old address still serves for the comparison.
            if (block.data && block.data >= old && block.data <= old + m_scriptLength) {
                block.data = grown + (block.data - old);
            }
        }
        // Saved and put back, so that the fill level and read position come through adoptMovieData
        // unchanged.
        const int32_t present = m_scriptLength;
        const int32_t position = m_pos;
        adoptMovieData(grown, static_cast<int32_t>(size));
        m_scriptLength = present;
        m_pos = position;
        m_fileLength = static_cast<int32_t>(size);
        record = script();
    }
    std::memcpy(record->data + m_scriptLength, data, static_cast<size_t>(length));
    m_scriptLength += length;
    record->held = m_scriptLength;
    return true;
}
