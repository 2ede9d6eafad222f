// What a movie tells the rest of the system while its load runs and when it
// ends: the progress of each block, the first frame of the root movie (shown
// before the rest of the file has arrived), the classic load event, the
// Loader and LoaderInfo events, policy files and variable loads.
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectHandle.h"
#include "player/security/SecurityContext.h"
#include "player/security/UrlText.h"
#include "player/foundation/text/ZinthString.h"
#include "player/foundation/numeric/HexDigits.h"
#include "player/foundation/platform/HttpHeaders.h"
#include "player/foundation/text/CStringCopy.h"
#include "player/foundation/text/TextEncoding.h"
#include "player/swf/Inflater.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptPlayerHandle.h"
#include "player/swf/SwfPlayer.h"
#include "player/swf/SwfPlayerServices.h"
#include "vm/gc/SystemAlloc.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>

namespace {

constexpr uint32_t kClipEventLoad = 0x1;
constexpr uint32_t kNotifyClipEventData = 0x100;
constexpr int32_t kErrorUrlNotFound = 2035;
constexpr int32_t kErrorLoadNeverCompleted = 2036;
constexpr int32_t kErrorUnknownType = 2124;
constexpr int32_t kNotifyKindMp3Stream = 8;
constexpr int32_t kVersionWithTextConversion = 6;
constexpr int32_t kNotifyKindSwf = 1;

// Runs body inside a security-context scope of the context (through the
// classic seam); directly without a player.
template <class Body>
void inSecurityScope(SwfPlayer* player, SecurityContext* context, Body&& body) {
    if (!player) {
        body();
        return;
    }
    using Plain = std::remove_reference_t<Body>;
    player->runInSecurityContextScope(
        context, [](void* arg) { (*static_cast<Plain*>(arg))(); }, &body);
}

// Decodes one URL-encoded component ("%" escapes, "+" as a space) up to the
// next "&" or "=" into out, character by character through the player's one
// URL decoder (bytes taken singly: the text is converted from the system code
// page afterwards); returns the position after that separator (or the end).
size_t urlDecodeComponent(const char* text, size_t length, size_t at, std::string& out) {
    const std::string part(text + at, std::find_if(text + at, text + length, [](char c) { return c == '&' || c == '='; }));
    ZinthString decoded;
    decoded.append("");
    for (const char* cursor = part.c_str(); *cursor;) {
        cursor = ::urlDecodeComponent(cursor, decoded, 6, true, false, false, false);
    }
    out.append(decoded.buffer(), static_cast<size_t>(decoded.length()));
    at += part.size();
    return at < length ? at + 1 : at;
}

}  // namespace

void ScriptPlayer::notifyProgress(int32_t length) {
    SwfPlayerServices* player = services();
    if (!player) {
        return;
    }
    if (m_loader) {
        player->loaderProgress(m_loader, length);
        return;
    }
    SObject* root = m_rootNode;
    if (player->hasVmCore() && hasStageLoaderInfo(root)) {
        player->dispatchLoaderInfoProgress(root, m_domainEnv);
    }
}

bool ScriptPlayer::hasStageLoaderInfo(SObject* node) {
    SwfPlayerServices* player = services();
    return node && player && player->nodeHasStageLoaderInfo(node, m_domainEnv);
}

bool ScriptPlayer::hasData() const {
    return m_script && m_script->data && m_scriptLength > 0;
}

bool ScriptPlayer::dataComplete() const {
    return hasData() && m_scriptLength >= m_fileLength;
}

void ScriptPlayer::checkFirstFrame() {
    SwfPlayerServices* player = services();
    if (!m_player || !player) {
        return;
    }
    // The first frame waits while its debugging tags may still arrive. The
    // scan applies to SWF (and XML) data only: other content never waits.
    if (hasData()) {
        scanForDebugTags();
        if (m_debugScanPending && debugScanApplies()) {
            return;
        }
    }
    const bool firstFramePath = (isRootMovie() && !player->rootMovieStarted()) || (m_loadFlags & kLoadPreload);
    if (!firstFramePath) {
        if ((m_flags & kFlagNoLoadEvent) || m_loadEventSent) {
            return;
        }
        if (m_framesLoaded >= 0) {
            m_loadEventSent = 1;
        } else if (!hasData()) {
            m_loadEventSent = 0;
            return;
        } else {
            m_loadEventSent = dataComplete() ? 1 : 0;
            if (!m_loadEventSent) {
                return;
            }
        }
        dispatchClipEvent(kClipEventLoad, 0, false, false, nullptr);
        return;
    }

    bool ready = false;
    if (!m_inflater) {
        ready = seekFrame(0, true) == 0 || dataComplete();
    } else if (m_framesLoaded >= 0 || dataComplete()) {
        seekFrame(0, true);
        ready = true;
    }
    if (player->isStopping()) {
        return;
    }
    if (!ready) {
        if (m_view) {
            player->updateLayout(m_view);
        }
        return;
    }
    player->setRootMovieStarted();
    ScriptPlayer* root = m_player->rootMovie();
    if (root) {
        const double interval = std::round(root->m_frameInterval);
        player->startFrameClock(interval < 1 ? 1 : static_cast<int32_t>(interval));
    }
    if (m_view) {
        player->updateLayout(m_view);
    }
    m_player->doActions(0);
    if (player->hasVmCore()) {
        player->executeQueued();
        if (isRootMovie()) {
            player->recordApplicationContent(m_rootNode);
        }
    }
}

char* ScriptPlayer::dataToUtf8(bool component) const {
    if (!hasData()) {
        return nullptr;
    }
    const auto* data = m_script->data;
    const int32_t length = m_scriptLength;
    if (length >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
        return copyCStringN(reinterpret_cast<const char*>(data) + 3, length - 3);
    }
    if (length >= 2 && ((data[0] == 0xFE && data[1] == 0xFF) || (data[0] == 0xFF && data[1] == 0xFE))) {
        const int encoding = data[0] == 0xFE ? kEncodingUtf16BigEndian : kEncodingUtf16LittleEndian;
        // Two zero bytes end the text (three for an odd length).
        const size_t padded = static_cast<size_t>(length) + (length % 2 ? 3 : 2);
        auto* copy = static_cast<char*>(Krgc::systemAlloc(padded, Krgc::kSystemAllocCanFail | Krgc::kSystemAllocZero));
        if (!copy) {
            return nullptr;
        }
        std::memcpy(copy, data, static_cast<size_t>(length));
        char* text = textToNewUtf8(copy + 2, encoding);
        Krgc::systemFree(copy);
        return text;
    }
    SwfPlayerServices* player = services();
    const auto* text = reinterpret_cast<const char*>(data);
    if (!player || !player->useCodePage()) {
        // No mark and no code page: the text is taken as UTF-8.
        return copyCStringN(text, length);
    }
    if (component) {
        // Decoded component by component (each keeps the separator that
        // ended it), then converted from the system code page.
        std::string decoded;
        for (size_t at = 0; at < static_cast<size_t>(length);) {
            const size_t next = urlDecodeComponent(text, static_cast<size_t>(length), at, decoded);
            if (next > 0 && next <= static_cast<size_t>(length) && (text[next - 1] == '&' || text[next - 1] == '=')) {
                decoded += text[next - 1];
            }
            at = next;
        }
        return textToNewUtf8(decoded.c_str(), kEncodingSystemCodePage);
    }
    char* copy = copyCStringN(text, length);
    if (!copy) {
        return nullptr;
    }
    char* converted = textToNewUtf8(copy, kEncodingSystemCodePage);
    Krgc::systemFree(copy);
    player->setConvertedFromCodePage();
    return converted;
}

void ScriptPlayer::endInflater() {
    if (Inflater* inflater = m_inflater) {
        m_inflater = nullptr;
        inflater->end();
        delete inflater;
    }
}

void ScriptPlayer::onLoadComplete(bool success, int version) {
    SwfPlayerServices* player = services();
    const bool stopping = !player || player->isStopping() || player->isBeingDestroyed();
    if (m_rawMode != 0 && success && !stopping) {
        m_rawComplete = 1;
        return;
    }
    if (m_dataKind == kNotifyKindMp3Stream) {
        static const uint8_t kEndTag[2] = {0, 0};
        processHeader(kEndTag, 2, nullptr);
    }
    endInflater();
    if (m_deleteWhenComplete) {
        delete this;
        return;
    }
    if (m_isDebugInfoLoad) {
        ScriptPlayerHandle* target = m_debugTarget;
        m_debugTarget = nullptr;
        finishDebugInfoLoad(target, success);
        delete this;
        return;
    }
    if (m_isPolicyLoad) {
        // The zero byte goes after data that arrived; a policy file of no
        // bytes reaches the manager without a text.
        const char* text = nullptr;
        if (hasData()) {
            m_script->data[m_scriptLength] = 0;
            text = reinterpret_cast<const char*>(m_script->data);
        }
        if (player && m_player) {
            player->policyFileLoaded(m_secondUrl.url(), m_url.url(), success, text, m_responseHeaders);
        }
        delete this;
        return;
    }

    // A movie whose header was never read by the end of its data is no
    // movie (its first tag's length was invalid, or the file too short to
    // hold a header): the load fails, and whoever waits hears the error
    // rather than a completion of nothing.
    if (success && m_dataKind == kNotifyKindSwf && !m_headerRead && m_loadState == 0 &&
        m_loadTarget.atom().word() == static_cast<intptr_t>(kNoLoadTarget)) {
        m_loadState = -1;
        success = false;
    }

    // The profiler takes the SWF data of every loaded movie.
    if (player && success && m_dataKind == kNotifyKindSwf && player->profilerWantsMovies()) {
        player->profileMovie(m_secondUrl.url(), m_script ? m_script->data : nullptr, m_scriptLength);
    }

    const ScriptAtom target = m_loadTarget.atom();
    if (target.word() == static_cast<intptr_t>(kNoLoadTarget)) {
        if (success) {
            if (!m_isLevelMovie) {
                dispatchClipEvent(kNotifyClipEventData, 0, false, false, nullptr);
            } else {
                doFrameTags(m_frameCount);
            }
        }
        m_streamStallTime = -1;
        if (!stopping) {
            notifySoundObject(success);
        }
        if (success) {
            if (!m_loadEventSent && !(m_flags & kFlagNoLoadEvent)) {
                dispatchClipEvent(kClipEventLoad, 0, false, false, nullptr);
            }
            m_loadComplete = 1;
        }
        if (stopping) {
            return;
        }
        if (m_loader) {
            if (!success) {
                player->loaderIoError(m_loader, m_opened ? kErrorLoadNeverCompleted : kErrorUrlNotFound);
            } else {
                player->loaderComplete(m_loader);
                if (m_dataKind == 0) {
                    player->loaderReportError(m_loader, kErrorUnknownType, nullptr, nullptr);
                }
            }
        }
        if (isRootMovie()) {
            player->rootLoadResult(m_url.url(), success, m_loadState != 0 || !success);
        }
        SObject* root = m_rootNode;
        if (m_isAS3 && !m_loader && root && player->hasVmCore()) {
            if (!success) {
                player->rootLoaderInfoIoError(root, m_domainEnv);
            } else if (hasStageLoaderInfo(root)) {
                player->rootLoaderInfoComplete(root, m_domainEnv);
            }
        }
        return;
    }

    if (target.isObject()) {
        auto* object = reinterpret_cast<ScriptObject*>(target.pointerValue());
        char* text = nullptr;
        const char* value = nullptr;
        // The zero byte goes after data that arrived; a load of no bytes
        // passes undefined.
        if (success && hasData()) {
            m_script->data[m_scriptLength] = 0;
            if (version < kVersionWithTextConversion) {
                value = reinterpret_cast<const char*>(m_script->data);
            } else {
                inSecurityScope(m_player, object->securityContext(), [&] { text = dataToUtf8(false); });
                value = text;
            }
        }
        if (!stopping) {
            player->callOnData(object, value);
        }
        Krgc::systemFreeIfSet(text);
        adoptMovieData(nullptr, 0);
    } else if (success && (target.isStringType() || target.isNumberType()) && m_player && player) {
        if (ScriptThread* timeline = findVariableTarget(target)) {
            loadVariablesInto(timeline, version);
        }
    }
    m_loadTarget.setUndefined();
    delete this;
}

void ScriptPlayer::notifySoundObject(bool success) {
    SwfPlayerServices* player = services();
    ScriptObject* sound = m_soundObject && m_player ? m_soundObject->getObject(true) : nullptr;
    if (!sound || !player) {
        return;
    }
    if (tolvane::ScriptObject* counterpart = player->soundCounterpart(sound)) {
        if (player->soundLoadCompleted(sound)) {
            player->raiseSoundComplete(counterpart);
        }
        return;
    }
    m_player->pushArgument(ScriptAtom::boolean(success));
    if (m_player->callMethodByName(sound, "onLoad", 1)) {
        m_player->doActions(1);
    }
    m_player->popResult();
}

ScriptThread* ScriptPlayer::findVariableTarget(ScriptAtom target) {
    SwfPlayerServices* player = services();
    if (!target.isStringType()) {
        return levelTarget(ClassicPlayer::doubleToInt32(m_player->atomToNumber(target, false)));
    }
    char* path = m_player->atomToNewCString(target);
    ScriptObject* object = m_scriptObject;
    SecurityContext* context = object ? object->securityContext() : nullptr;
    // From the context's own timeline, else from the root timeline of the
    // movie's view (or the stream client's, or the main view).
    ScriptThread* start = context ? context->scriptPlayer() : nullptr;
    if (!start) {
        coreplayer::View* view = m_view ? m_view : player->streamClientView(this);
        if (!view) {
            view = player->mainView();
        }
        start = view ? player->viewRootTimeline(view) : nullptr;
    }
    ScriptThread* found = start ? player->findTimelineByPath(start, path, context) : nullptr;
    if (!found) {
        found = levelTarget(m_player->parseLevelTarget(path));
    }
    Krgc::systemFree(path);
    return found;
}

ScriptThread* ScriptPlayer::levelTarget(int32_t level) {
    SwfPlayerServices* player = services();
    if (level < 0) {
        return nullptr;
    }
    coreplayer::View* view = m_view ? m_view : player->mainView();
    ScriptPlayer* movie = player->findMovieByLevel(level);
    if (!movie) {
        movie = player->createLevelMovie(level, view);
    }
    if (movie && !movie->m_rootNode) {
        // A main-timeline root at the level's depth, made by the timeline.
        movie->makeRootNode();
        if (SObject* root = movie->m_rootNode) {
            player->setNodeThread(root, movie);
        }
    }
    return movie;
}

void ScriptPlayer::loadVariablesInto(ScriptThread* target, int version) {
    SwfPlayerServices* player = services();
    ScriptObject* object = m_player->ensureTimelineScriptObject(target);
    ScriptObject* own = m_scriptObject;
    if (object && !object->securityContext() && own) {
        object->setSecurityContext(own->securityContext());
    }
    if (hasData()) {
        m_script->data[m_scriptLength] = 0;
        if (version < kVersionWithTextConversion) {
            player->decodeURLVariables(target, reinterpret_cast<const char*>(m_script->data), version, true);
        } else {
            inSecurityScope(m_player, object ? object->securityContext() : nullptr, [&] {
                char* text = dataToUtf8(true);
                if (text) {
                    player->decodeURLVariables(target, text, version, false);
                    Krgc::systemFree(text);
                }
            });
        }
    }
    target->dispatchClipEvent(kNotifyClipEventData, 0, false, false, nullptr);
    ScriptPlayer* owner = target->m_movie;
    ScriptPlayer* movie = owner && static_cast<ScriptThread*>(owner) == target ? owner : nullptr;
    if (movie && movie->m_loadTarget.atom().word() == static_cast<intptr_t>(kNoLoadTarget) &&
        !(target->m_flags & kFlagNoLoadEvent)) {
        target->dispatchClipEvent(kClipEventLoad, 0, false, false, nullptr);
    }
}
