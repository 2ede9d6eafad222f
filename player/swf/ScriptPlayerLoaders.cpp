// The loaders: movies whose data intake carries content that is no movie.
// A debugging-information load and a policy file gather their bytes in the
// movie data block, an application load gathers them and drops them, and a
// NetStream's media file passes them on to the stream. Each one destroys
// itself when its transfer ends. Also: which receiver a request's kind bits
// choose, the expected length of a load, and the request of a movie's
// debugging information.
#include "player/foundation/platform/ASyncManager.h"
#include "player/foundation/platform/NetworkASync.h"
#include "player/classic/model/ScriptObject.h"
#include "player/foundation/text/CStringMatch.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptPlayerHandle.h"
#include "player/swf/SwfPlayer.h"
#include "player/swf/SwfPlayerServices.h"
#include "vm/core/ElapsedClock.h"

#include <cmath>
#include <cstring>

namespace {

// The request kind of debugging information.
constexpr uint32_t kRequestDebugInfo = 0x0400;
// The player's own resources never have debugging information.
constexpr char kResourcePrefix[] = "res://RESOURCE_ID_";
// The maker's online settings manager, whose movie never asks for its
// debugging information; no address is built into this player.
constexpr char kSettingsManagerUrl[] = "";

}  // namespace

LoadReceiver chooseLoadReceiver(uint32_t kind) {
    struct Choice {
        uint32_t bit;
        LoadReceiver receiver;
    };
    // The first bit set in this order decides.
    static constexpr Choice kOrder[] = {
        {0x0400, LoadReceiver::kDebugInfo},   {0x0008, LoadReceiver::kRootMovie},
        {0x4000, LoadReceiver::kNetStreamFile}, {0x2000, LoadReceiver::kApplication},
        {0x0004, LoadReceiver::kApplication}, {0x0080, LoadReceiver::kOther},
        {0x0020, LoadReceiver::kPolicyFile},  {0x0100, LoadReceiver::kOther},
    };
    for (const Choice& choice : kOrder) {
        if (kind & choice.bit) {
            return choice.receiver;
        }
    }
    return LoadReceiver::kMovie;
}

ScriptPlayer* createLoadReceiver(SwfPlayer* player, uint32_t kind, ScriptPlayer* debugTarget) {
    if (!player) {
        return nullptr;
    }
    Krgc::GC* gc = player->gc();
    ScriptPlayer* receiver = nullptr;
    switch (chooseLoadReceiver(kind)) {
    case LoadReceiver::kDebugInfo: {
        auto* loader = new (gc) DebugInfoLoader(player);
        if (debugTarget) {
            loader->m_target = debugTarget->getHandle();
            loader->m_target->addRef();
        }
        receiver = loader;
        break;
    }
    case LoadReceiver::kNetStreamFile:
        receiver = new (gc) NetStreamFileLoader(player);
        break;
    case LoadReceiver::kApplication:
        receiver = new (gc) ApplicationLoader(player);
        break;
    case LoadReceiver::kPolicyFile:
        receiver = new (gc) PolicyFileLoader(player);
        // Its own movie, with its classic script object from the start.
        receiver->m_movie = receiver;
        break;
    case LoadReceiver::kMovie:
        receiver = new (gc) ScriptPlayer(player);
        break;
    case LoadReceiver::kRootMovie:
    case LoadReceiver::kOther:
        return nullptr;
    }
    ScriptThread::attachToPlayer(receiver, player);
    if (chooseLoadReceiver(kind) == LoadReceiver::kPolicyFile) {
        receiver->ensureScriptObject();
    }
    return receiver;
}

std::string debugInfoUrl(const char* movieUrl) {
    if (!movieUrl || !*movieUrl || compareNoCaseN(movieUrl, kResourcePrefix, sizeof(kResourcePrefix) - 1) == 0) {
        return {};
    }
    const std::string url(movieUrl);
    const size_t query = url.rfind('?');
    const size_t end = query == std::string::npos ? url.size() : query;
    std::string path = url.substr(0, end);
    if (path.size() >= 4 && path.compare(path.size() - 4, 4, ".swf") == 0) {
        path.back() = 'd';
    } else {
        path += ".swd";
    }
    return path + url.substr(end);
}

void ScriptPlayer::setBytesTotal(int32_t total) {
    m_bytesTotal = total;
    if (m_loader && services()) {
        services()->loaderBytesTotal(m_loader, total);
    }
}

void ScriptPlayer::requestDebugInfo() {
    SwfPlayerServices* player = services();
    if (m_isAS3 || !player) {
        return;
    }
    m_debugRequestTime = static_cast<uint32_t>(getElapsedMilliseconds());
    const char* url = m_url.url();
    if (!url || std::strcmp(url, kSettingsManagerUrl) == 0) {
        return;
    }
    const std::string debugUrl = debugInfoUrl(url);
    if (debugUrl.empty()) {
        return;
    }
    ScriptObject* target = ensureScriptObject();
    player->addURLRequest(debugUrl.c_str(), target, kRequestDebugInfo, target ? target->securityContext() : nullptr);
    player->processLoadResults();
}

void ScriptPlayer::finishDebugInfoLoad(ScriptPlayerHandle* target, bool success) {
    SwfPlayerServices* player = services();
    if (target) {
        ScriptPlayer* movie = target->movie;
        if (player) {
            const bool offered = movie && success && hasData();
            player->debugInfoLoaded(target, offered ? m_script->data : nullptr, offered ? m_scriptLength : 0);
        }
        // The target waited for its debugging information: it starts now
        // when all its data is in.
        if (movie && movie->dataComplete()) {
            movie->checkFirstFrame();
            ScriptPlayer* root = m_player ? m_player->rootMovie() : nullptr;
            if (player && root) {
                const double interval = std::round(root->m_frameInterval);
                player->startFrameClock(interval < 1 ? 1 : static_cast<int32_t>(interval));
            }
        }
        ScriptPlayerHandle::release(target);
    }
    adoptMovieData(nullptr, 0);
    m_fileLength = 0;
    m_scriptLength = 0;
    if (m_player) {
        m_player->forgetMovie(this);
    }
    m_detached = 1;
    // The transport's receiver is closed; its manager deletes it once its
    // work is done.
    ASyncManager* manager = m_player ? m_player->asyncManager() : nullptr;
    if (NetworkASync* client = manager && m_streamClientId ? manager->findClient(m_streamClientId) : nullptr) {
        client->setClosed(true);
    }
}

// ---- DebugInfoLoader

void DebugInfoLoader::pushData(const uint8_t* data, int32_t length) {
    processHeader(data, length, nullptr);
}

void DebugInfoLoader::processHeader(const uint8_t* data, int32_t length, uint8_t*) {
    if (length > 0) {
        appendToDataBuffer(data, length);
    }
}

void DebugInfoLoader::onLoadComplete(bool success, int) {
    // The target comes with the loader's creation (or, for a load set up
    // as a plain movie's debugging load, in m_debugTarget).
    ScriptPlayerHandle* target = m_target ? m_target : m_debugTarget;
    if (m_target && m_debugTarget) {
        ScriptPlayerHandle::release(m_debugTarget);
    }
    m_target = nullptr;
    m_debugTarget = nullptr;
    finishDebugInfoLoad(target, success);
    delete this;
}

// ---- ApplicationLoader

void ApplicationLoader::pushData(const uint8_t* data, int32_t length) {
    if (length <= 0) {
        return;
    }
    m_bytesPushed += length;
    appendRawData(data, length);
}

void ApplicationLoader::onLoadComplete(bool, int) {
    delete this;
}

// ---- NetStreamFileLoader

void NetStreamFileLoader::pushData(const uint8_t* data, int32_t length) {
    processHeader(data, length, nullptr);
}

void NetStreamFileLoader::processHeader(const uint8_t* data, int32_t length, uint8_t*) {
    if (SwfPlayerServices* player = services()) {
        player->pushNetStreamFileData(this, data, length, m_bytesTotal < 0 ? -1 : int64_t{m_bytesTotal});
    }
}

void NetStreamFileLoader::onLoadComplete(bool, int) {
    if (SwfPlayerServices* player = services()) {
        player->pushNetStreamFileData(this, nullptr, 0, m_bytesTotal < 0 ? -1 : int64_t{m_bytesTotal});
    }
    delete this;
}

// ---- PolicyFileLoader

void PolicyFileLoader::pushData(const uint8_t* data, int32_t length) {
    // After a failed allocation everything is dropped.
    if (m_loadState == -2 || length <= 0) {
        return;
    }
    appendToDataBuffer(data, length);
}

void PolicyFileLoader::onLoadComplete(bool success, int) {
    const char* text = nullptr;
    if (hasData()) {
        // The block always keeps room for the zero byte.
        m_script->data[m_scriptLength] = 0;
        text = reinterpret_cast<const char*>(m_script->data);
    }
    SwfPlayerServices* player = services();
    if (player && m_player) {
        player->policyFileLoaded(m_secondUrl.url(), m_url.url(), success, text, m_responseHeaders);
    }
    delete this;
}
