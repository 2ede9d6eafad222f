// What a movie tells the rest of the system while its load runs and when it
// ends: the progress of each block, the first frame of the root movie (shown
// before the rest of the file has arrived), the classic load event, the
// Loader and LoaderInfo events, policy files and variable loads.
#include "player/classic/model/ScriptObject.h"
#include "player/foundation/platform/HttpHeaders.h"
#include "player/foundation/text/CStringCopy.h"
#include "player/foundation/text/TextEncoding.h"
#include "player/swf/Inflater.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptPlayerHandle.h"
#include "player/swf/SwfPlayer.h"
#include "player/swf/SwfPlayerServices.h"
#include "vm/gc/SystemAlloc.h"

#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kClipEventLoad = 0x1;
constexpr uint32_t kClipEventData = 0x100;
constexpr int32_t kErrorUrlNotFound = 2035;
constexpr int32_t kErrorLoadNeverCompleted = 2036;
constexpr int32_t kErrorUnknownType = 2124;
constexpr int32_t kKindMp3Stream = 8;
constexpr int32_t kVersionWithTextConversion = 6;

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

char* ScriptPlayer::dataToUtf8(bool) const {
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
    // No mark: the text is taken as UTF-8 (the code-page setting is off on
    // this platform).
    return copyCStringN(reinterpret_cast<const char*>(data), length);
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
    if (m_dataKind == kKindMp3Stream) {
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

    const ScriptAtom target = m_loadTarget.atom();
    if (target.word() == static_cast<intptr_t>(kNoLoadTarget)) {
        if (success) {
            if (!m_isLevelMovie) {
                dispatchClipEvent(kClipEventData, 0, false, false, nullptr);
            } else {
                doFrameTags(m_frameCount);
            }
        }
        m_streamStallTime = -1;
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
                text = dataToUtf8(false);
                value = text;
            }
        }
        if (!stopping) {
            player->callOnData(object, value);
        }
        Krgc::systemFreeIfSet(text);
        adoptMovieData(nullptr, 0);
    }
    m_loadTarget.setUndefined();
    delete this;
}
