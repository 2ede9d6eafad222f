// The data intake of a movie: every block of a load arrives through
// pushData, the first bytes decide what the load carries (a SWF movie or
// text, an image, MPEG audio), data is held back until then, and loads the
// server marked as attachments, or code a Loader forbids, are refused.
#include "player/classic/model/ScriptObject.h"
#include "player/foundation/platform/HttpHeaders.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "player/swf/ContentSniffing.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/SwfPlayer.h"
#include "player/swf/SwfPlayerServices.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/gc/SystemAlloc.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// The data kinds a load can settle on (m_dataKind).
constexpr int32_t kKindUnknown = 0;
constexpr int32_t kKindSwf = 1;
constexpr int32_t kKindJpeg = 2;
constexpr int32_t kKindMp3 = 4;
constexpr int32_t kKindMp3Stream = 8;
constexpr int32_t kKindPng = 0x10;
constexpr int32_t kKindGif = 0x20;

// Mask for a load made for sound with either flag. Such a load never reaches processHeader:
// pushData and endOfData both test the mask before handing data to the movie path.
constexpr uint16_t kSoundLoad = ScriptPlayer::kLoadAsStreamingSound | ScriptPlayer::kLoadAsEventSound;
// Raw content is collected whole in this mode.
constexpr int32_t kRawCollect = 4;
// Images and sound are recognised from this version on (JPEG at any).
constexpr int kFirstVersionWithPngAndGif = 8;
constexpr int32_t kApiLevelLoadBytesError = 668;

constexpr int32_t kErrorAttachment = 2190;
constexpr int32_t kErrorLoadBytesCode = 3015;
constexpr int32_t kErrorCodeImport = 3226;
constexpr int32_t kMessageForceDownload = 100;
constexpr int32_t kLogLevelError = 3;

// Kinds for which pushData stops classifying: later blocks are appended, or decoded for streamed
// MP3, without another look at the signatures. SWF is left out because its bytes go to
// processHeader instead of staying held.
bool isImageOrSoundKind(int32_t kind) {
    return kind == kKindJpeg || kind == kKindMp3 || kind == kKindMp3Stream || kind == kKindPng || kind == kKindGif;
}

}  // namespace

// The match ignores case because the value is lowered first: "Attachment; filename=a.swf" becomes
// "attachment; filename=a.swf" and is found. Without headers, or with an empty or absent value,
// the load does not count as an attachment.
bool ScriptPlayer::isAttachment() const {
    if (!m_responseHeaders) {
        return false;
    }
    ZinthString value;
    if (!m_responseHeaders->findHeaderValue("Content-Disposition", value) || value.length() == 0) {
        return false;
    }
    value.toLowerCase();
    return std::strstr(value.buffer(), "attachment") != nullptr;
}

void ScriptPlayer::setResponseHeaders(const char* headerText) {
    delete m_responseHeaders;
    // Cleared before the allocation so that a failing constructor leaves a null pointer, not one
    // to the deleted headers.
    m_responseHeaders = nullptr;
    m_responseHeaders = new HttpHeaders(headerText, HttpHeaders::kRequestBlock);
}

// Returns true when the load was refused, and the caller must then stop handling the data. Without
// a loader or services there is nobody to forbid code, so the load goes on.
bool ScriptPlayer::refuseCodeImport() {
    SwfPlayerServices* player = services();
    tolvane::LoaderObject* loader = m_loader;
    if (!loader || !player || player->loaderAllowsCodeImport(loader)) {
        return false;
    }
    player->loaderStop(loader);
    player->purgeActionsFor(this);
    // The member is cleared while the local pointer still serves the calls below. It has to happen
    // before throwSecurityError, since nothing after a throw would run.
    m_loader = nullptr;
    if (!player->loaderIsLoadFromBytes(loader)) {
        player->loaderReportError(loader, kErrorCodeImport, nullptr, nullptr);
        return true;
    }
    // Thrown last: the movie's state is stored before the error unwinds out
    // of the intake into the script that called loadBytes.
    player->throwSecurityError(player->apiLevel() < kApiLevelLoadBytesError ? kErrorLoadBytesCode
                                                                          : kErrorCodeImport);
    return true;
}

void ScriptPlayer::pushData(const uint8_t* data, int32_t length) {
    SwfPlayerServices* player = services();
    if (player) {
        // Runs ahead of the length test, so an empty block triggers it too.
        player->preloadSwfs();
    }
    if (length <= 0 || !data) {
        return;
    }
    // Added as unsigned because signed overflow is undefined in C++; a very long load makes the
    // count wrap instead.
    m_bytesPushed = static_cast<int32_t>(static_cast<uint32_t>(m_bytesPushed) + static_cast<uint32_t>(length));

    const bool blockIsSwf = isSwfSignature(data, length);
    // This shortcut applies while no bytes are held. A block that opens as SWF or XML, or a load
    // target that is an object, settles the kind at once, and the data is then passed on without
    // being buffered.
    if (!m_sniffBuffer && (blockIsSwf || isXmlPrologue(data, length) || m_loadTarget.atom().isObject())) {
        m_dataKind = kKindSwf;
    }

    if (blockIsSwf && isAttachment()) {
        const UrlResolution& url = m_useExistingContext ? m_altUrl : m_url;
        // With a loader the script is told through an error event path; without one the refusal
        // goes to the log. Even with no services the load state below is set and the block is
        // dropped.
        if (m_loader && player) {
            player->loaderMarkRefused(m_loader);
            player->loaderReportError(m_loader, kErrorAttachment, url.url(), nullptr);
        } else if (player) {
            player->logPolicyFileMessage(kMessageForceDownload, "IDS_CONSOLE_FORCE_DOWNLOAD_WAS_SET", kLogLevelError,
                                         url.url());
        }
        m_loadState = -5;
        m_refusedAttachment = 1;
        return;
    }

    if (m_dataKind == kKindSwf) {
        if (refuseCodeImport()) {
            return;
        }
    } else if (!m_isDebugInfoLoad && !m_isPolicyLoad) {
        // Sniffing: the data is held back until its kind is known.
        if (!appendData(data, length)) {
            return;
        }
        if (!isImageOrSoundKind(m_dataKind)) {
            const int version = m_version != 0 ? m_version : getVersion();
            if (isSwfSignature(m_sniffBuffer, m_sniffLength) || isXmlPrologue(m_sniffBuffer, m_sniffLength)) {
                m_dataKind = kKindSwf;
                // In a sound load, SWF data is marked but not parsed; the held bytes stay until
                // endOfData frees them.
                if (!(m_loadFlags & kSoundLoad) && !refuseCodeImport()) {
                    processHeader(m_sniffBuffer, m_sniffLength, nullptr);
                    checkFirstFrame();
                    // The header stage copied what it keeps.
                    Krgc::systemFreeIfSet(m_sniffBuffer);
                    m_sniffBuffer = nullptr;
                    m_sniffLength = 0;
                    m_sniffCapacity = 0;
                    notifyProgress(length);
                }
                return;
            }
            m_dataKind = classifyHeldData(version);
            if (isImageOrSoundKind(m_dataKind)) {
                // The order matters: bindContentDomain reads the context stored on the script
                // object here, and the m_loaderDomainHasToplevel flag that may be set along with
                // it.
                chooseContentContext();
                if (!bindContentDomain(version)) {
                    return;
                }
            }
        }
        if (m_dataKind == kKindMp3Stream) {
            streamMp3(m_sniffBuffer, m_sniffLength);
            // The bytes just decoded are dropped but the buffer and its capacity stay, so the next
            // block is decoded alone and nothing is played twice.
            m_sniffLength = 0;
            checkFirstFrame();
        }
        notifyProgress(length);
        return;
    }

    // Data whose kind is known, or that is never sniffed.
    if (m_rawMode == kRawCollect) {
        appendRawData(data, length);
        return;
    }
    if (m_loadFlags & kSoundLoad) {
        return;
    }
    // processHeader can raise this flag, in which case neither the frame check nor the progress
    // report follows.
    uint8_t refused = 0;
    processHeader(data, length, &refused);
    if (refused == 0) {
        checkFirstFrame();
        notifyProgress(length);
    }
}

// Works on the held bytes and may be called again as they grow. Unknown means keep collecting: a
// PNG at version 7, for example, stays unknown to the end and endOfData then tries it as a movie.
int32_t ScriptPlayer::classifyHeldData(int version) {
    const uint8_t* held = m_sniffBuffer;
    const int32_t length = m_sniffLength;
    if (length >= 2 && held[0] == 0xFF && held[1] == 0xD8) {
        return kKindJpeg;
    }
    if (version >= kFirstVersionWithPngAndGif) {
        if (isPngSignature(held, length)) {
            return kKindPng;
        }
        if (isGifSignature(held, length)) {
            return kKindGif;
        }
    }
    // MP3 is looked for in sound loads alone, and RIFF data is ruled out first. The scan position
    // is a member, so it survives from one block to the next.
    if ((m_loadFlags & kSoundLoad) && length >= 4 && !isRiffSignature(held, length) &&
        holdsMp3Frames(held, length, &m_mp3ScanPos)) {
        // The streaming flag decides, even when both sound flags are set.
        return (m_loadFlags & kLoadAsStreamingSound) ? kKindMp3Stream : kKindMp3;
    }
    return kKindUnknown;
}

// On false the bytes collected so far, their length and the capacity are all unchanged.
bool ScriptPlayer::appendRawData(const uint8_t* data, int32_t length) {
    // The sizes are computed in 64 bits: content beyond a 32-bit length is
    // dropped, as is a block memory cannot be had for.
    const int64_t total = int64_t{m_rawLength} + length;
    if (total > std::numeric_limits<int32_t>::max()) {
        return false;
    }
    if (total > m_rawCapacity) {
        // Doubling keeps a load of many blocks linear; when the doubled
        // size cannot be had, the exact size is tried before the block is
        // dropped.
        const int64_t doubled = std::min<int64_t>(std::max<int64_t>(total, int64_t{m_rawCapacity} * 2),
                                                  std::numeric_limits<int32_t>::max());
        int64_t capacity = doubled;
        auto* grown = static_cast<uint8_t*>(Krgc::systemAlloc(static_cast<size_t>(capacity), Krgc::kSystemAllocCanFail));
        // The second attempt makes sense only if the first asked for more than the exact size.
        if (!grown && doubled > total) {
            capacity = total;
            grown = static_cast<uint8_t*>(Krgc::systemAlloc(static_cast<size_t>(capacity), Krgc::kSystemAllocCanFail));
        }
        if (!grown) {
            return false;
        }
        // The old block is copied before it is freed; on the first append there is nothing to
        // copy.
        if (m_rawData && m_rawLength > 0) {
            std::memcpy(grown, m_rawData, static_cast<size_t>(m_rawLength));
        }
        Krgc::systemFreeIfSet(m_rawData);
        m_rawData = grown;
        m_rawCapacity = static_cast<int32_t>(capacity);
    }
    std::memcpy(m_rawData + m_rawLength, data, static_cast<size_t>(length));
    m_rawLength = static_cast<int32_t>(total);
    return true;
}

// Picks the security context for image or sound content and stores it on the timeline's script
// object. Dynamic mode derives it from the loader's context; the other modes look it up by URL,
// with the content version taken from the object's existing context, else from the loader's, else
// 0.
void ScriptPlayer::chooseContentContext() {
    SwfPlayerServices* player = services();
    SecurityContextTable* table = player ? player->securityContextTableOrNull() : nullptr;
    ScriptObject* object = table && m_player ? m_player->ensureTimelineScriptObject(this) : nullptr;
    if (!object) {
        return;
    }
    SecurityContext* loaderContext = m_loader ? player->loaderContext(m_loader) : nullptr;
    SecurityContext* context = nullptr;
    if (m_securityMode == kSecurityDynamic) {
        if (m_loader && loaderContext) {
            context = table->createDynamicContext(loaderContext, false, false, this);
        }
    } else if (SecurityContext* existing = object->securityContext()) {
        context = table->contextForUrl(m_url.url(), existing->contentVersion());
    } else if (m_loader && loaderContext) {
        context = table->contextForUrl(m_url.url(), loaderContext->contentVersion());
        SecurityDomain* domain = loaderContext->securityDomain(0);
        // Read later by bindContentDomain, which asks for a new domain when this is 0.
        m_loaderDomainHasToplevel = domain && player->domainHasToplevel(domain) ? 1 : 0;
    } else {
        context = table->contextForUrl(m_url.url(), 0);
    }
    // Imported content keeps the context found by URL if it already shares the loader's domain in
    // slot 2; otherwise an import context built from the loader's replaces it.
    if (m_securityMode == kSecurityImported && loaderContext && context &&
        context->securityDomain(2) != loaderContext->securityDomain(2)) {
        context = table->createImportContext(loaderContext, m_url.url(), false, this);
    }
    object->setSecurityContext(context);
}

// Returns false only when a script error was caught, which makes pushData end the block without a
// progress report. Having nothing to bind counts as success.
bool ScriptPlayer::bindContentDomain(int version) {
    SwfPlayerServices* player = services();
    if (!player || !player->hasVmCore()) {
        return true;
    }
    if (m_version == 0) {
        m_version = version;
    }
    tolvane::Toplevel* toplevel = getToplevel();
    if (m_namespaceValue == 0) {
        m_namespaceValue = player->vmNamespaceValue();
    }
    player->setToplevelNamespace(toplevel, m_namespaceValue);
    ScriptObject* object = m_scriptObject;
    SecurityContext* context = object ? object->securityContext() : nullptr;
    SecurityContext* loaderContext = m_loader ? player->loaderContext(m_loader) : nullptr;
    // A separate domain environment is needed just for content loaded by URL whose domain in slot
    // 0 differs from the loader's. In all other cases the work ends here.
    if (!m_loader || m_securityMode != kSecurityByUrl || !context || !loaderContext ||
        context->securityDomain(0) == loaderContext->securityDomain(0)) {
        return true;
    }
    // A script error inside ends the block: the core's handler gets it.
    const bool newDomain = !m_loaderDomainHasToplevel;
    tolvane::AvmCore* core = player->scriptCore();
    // Without a core there is no exception frame to open, so the call is made unguarded.
    if (!core) {
        m_domainEnv = player->createContentDomain(this, m_loader, context, newDomain);
        return true;
    }
    tolvane::ExceptionFrame frame;
    frame.beginTry(core);
    try {
        m_domainEnv = player->createContentDomain(this, m_loader, context, newDomain);
    } catch (const tolvane::ScriptErrorUnwind&) {
        frame.beginCatch();
        // The frame must be closed on both paths, here and after a normal return. The error is
        // reported once it is closed, outside this frame.
        frame.endTry();
        player->reportScriptError();
        return false;
    }
    frame.endTry();
    return true;
}

void ScriptPlayer::endOfData() {
    SwfPlayerServices* player = services();
    if (m_dataKind == kKindUnknown && player) {
        SecurityContextTable* table = player->securityContextTableOrNull();
        ScriptObject* object = table && m_player ? m_player->ensureTimelineScriptObject(this) : nullptr;
        if (object) {
            // Data that was never recognised still gets a context by URL, with content version 1
            // under a loader and 0 without.
            object->setSecurityContext(table->contextForUrl(m_url.url(), m_loader ? 1 : 0));
        }
    }
    switch (m_dataKind) {
    case kKindJpeg:
    case kKindPng:
    case kKindGif:
    case kKindMp3:
        // These kinds were held back whole until now, since wrapContent takes the complete image
        // or sound in one piece.
        wrapContent(m_sniffBuffer, m_sniffLength,
                    m_dataKind == kKindJpeg  ? kWrapJpeg
                    : m_dataKind == kKindPng ? kWrapPng
                    : m_dataKind == kKindGif ? kWrapGif
                                             : kWrapMp3);
        break;
    case kKindMp3Stream:
        // Decoded as it arrived.
        break;
    default:
        // A sound load in which no MP3 was found has its held bytes discarded, and it leaves
        // without the frame check.
        if (m_loadFlags & kSoundLoad) {
            Krgc::systemFreeIfSet(m_sniffBuffer);
            m_sniffBuffer = nullptr;
            m_sniffLength = 0;
            m_sniffCapacity = 0;
            return;
        }
        if (m_sniffBuffer && m_sniffLength > 0) {
            processHeader(m_sniffBuffer, m_sniffLength, nullptr);
            // Data that never made a whole header is no movie.
            if (m_loadState == 0 && m_fileLength < 0) {
                // Set only while the state is still 0, so a result recorded earlier is not
                // overwritten.
                m_loadState = -1;
            }
        }
        break;
    }
    checkFirstFrame();
    // Freed last, as the calls above read from the buffer. Pointer, length and capacity are reset
    // together so that they never disagree.
    Krgc::systemFreeIfSet(m_sniffBuffer);
    m_sniffBuffer = nullptr;
    m_sniffLength = 0;
    m_sniffCapacity = 0;
}
