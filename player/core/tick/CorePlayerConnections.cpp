// The core player's answers to the RTMP client's connections, their share
// of the play step and of the shutdown.
#include "player/core/CorePlayer.h"

#include "api/toplevel/amf/ScriptVariableCoders.h"
#include "media/sound/live/CoreMicrophoneManager.h"
#include "media/sound/live/MicrophoneInstance.h"
#include "media/sound/mixer/PlatformSoundMix.h"
#include "net/rtmp/FAPPacket.h"
#include "net/rtmp/NetConnection.h"
#include "net/rtmp/NetConnectionIO.h"
#include "player/core/CoreCameras.h"
#include "player/core/globals/CapabilitiesRecord.h"
#include "player/core/globals/CoreGlobals.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/SecurityDomain.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/core/script/PlayerAvmCore.h"
#include "vm/core/MethodFrame.h"
#include "vm/objects/DomainEnv.h"
#include "player/swf/SamplerPseudoFrame.h"
#include "player/swf/ScriptPlayer.h"
#include "vm/objects/CodeContext.h"

#include <optional>

SecurityContext* CorePlayer::streamSoundContext(const char* url)
{
    SecurityContextTable& table = securityContextTable();
    if (SecurityContext* held = table.contextForUrlWithOptions(url, 0, false, 0, SecurityMovie{}, false, nullptr, false))
        return held;
    return table.createContextForUrl(url);
}

SoundPlayerServices* CorePlayer::streamSoundServices()
{
    return soundServices();
}

// A stream's buffer became full (on whichever thread filled it, outside
// the stream's locks): the mixer restarts its output for this player when
// it stopped, under the mixer's lock, and the media thread wakes.
void CorePlayer::streamBufferFull()
{
    if (PlatformSoundMix* mix = existingSoundMix()) {
        coreGlobals()->soundLock().enter();
        mix->resumePlayer(soundServices());
        coreGlobals()->soundLock().leave();
    }
    signalMediaThread();
}

CoreSoundMix* CorePlayer::streamSoundMix()
{
    return coreGlobals() ? coreGlobals()->getSoundMix() : nullptr;
}

AudioConsumerStreamList* CorePlayer::streamMicrophoneFor(ScriptAtom object)
{
    CoreMicrophoneManager* microphones = CoreMicrophoneManager::ofPlayer(this);
    return microphones ? microphones->findInstanceForObject(object) : nullptr;
}

VideoConsumerStreamList* CorePlayer::streamCameraFor(ScriptAtom object)
{
    PlayerCameras* players = cameras();
    return players ? players->streamSourceFor(object) : nullptr;
}

int CorePlayer::rtmpCheckUrlRequest(const char* url, SecurityContext* context)
{
    return checkUrlRequest(url, context);
}

void CorePlayer::rtmpPlayerVersion(ZinthString* out)
{
    *out = CapabilitiesRecord::kVersionText;
}

bool CorePlayer::rtmpPageUrl(ZinthString* out)
{
    int kind = 0;
    SecurityContext* page = securityContextForURL(&kind, false);
    if (!page || !page->urlText())
        return false;
    *out = page->urlText();
    return true;
}

namespace {

// The code context a connection's script callback runs under: code of the
// content whose security context it is, in the toplevel of that context's
// security domain and the domain's environment. Null when the domain has
// no toplevel (classic content) or the player runs no script.
PlayerCodeContext* callbackCodeContext(void* avmCore, SecurityContext* context)
{
    auto* core = tolvane::PlayerAvmCore::ofOpaque(avmCore);
    SecurityDomain* domain = context ? context->securityDomain(SecurityContext::kDomainByVersion) : nullptr;
    auto* toplevel = domain ? static_cast<tolvane::PlayerToplevel*>(domain->globalObject()) : nullptr;
    if (!core || !toplevel)
        return nullptr;
    auto* env = static_cast<tolvane::DomainEnv*>(domain->secondObjectSlot());
    if (!env && toplevel->codeContext())
        env = toplevel->codeContext()->domainEnv();
    if (!env)
        return nullptr;
    ScriptPlayer* movie = context->scriptPlayer();
    const void* own = movie ? movie->getCompatibility() : nullptr;
    const uint32_t* flags = own ? static_cast<const uint32_t*>(own) : core->createCompatibilityFlags(tolvane::PlayerAvmCore::kCompatibilityLevel);
    return new (core->gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers | Krgc::GC::kFinalize)
        PlayerCodeContext(env, const_cast<uint32_t*>(flags), movie, context);
}

}  // namespace

void CorePlayer::rtmpRunInContentScope(SecurityContext* context, void (*body)(void*), void* arg)
{
    // The callback's code context is pushed on the method-frame chain for
    // the body and taken off on every way out.
    std::optional<tolvane::MethodFrameGuard> running;
    if (PlayerCodeContext* code = callbackCodeContext(m_avmCore, context))
        running.emplace(tolvane::PlayerAvmCore::ofOpaque(m_avmCore), code);
    runInSecurityContextScope(context, body, arg);
}

std::unique_ptr<WKScriptVariableParser> CorePlayer::newRtmpCommandWriter(tolvane::ScriptObject* owner)
{
    if (owner)
        return std::make_unique<tolvane::ScriptVariableOutput>(owner, this, false);
    return std::make_unique<WKScriptVariableParser>(this, false);
}

std::unique_ptr<WKScriptVariableParser> CorePlayer::newRemotingWriter(tolvane::ScriptObject* owner)
{
    if (owner)
        return std::make_unique<tolvane::ScriptVariableOutput>(owner, this, true);
    return std::make_unique<WKScriptVariableParser>(this, true);
}

std::unique_ptr<WKScriptVariableParser> CorePlayer::newRtmpCommandReader(tolvane::ScriptObject* owner,
                                                                         const uint8_t* data, uint32_t length)
{
    if (owner)
        return std::make_unique<tolvane::ScriptVariableInput>(owner, data, length, this, false);
    return std::make_unique<WKScriptVariableParser>(data, length, this, false);
}

void CorePlayer::serviceRtmpConnections()
{
    if (m_netConnections) {
        SamplerPseudoFrame mark(deliveryCore(), "[quorvel]");
        bool anyStreamWork = false;
        bool hadConnections = false;
        NetConnection::serviceAll(this, &m_netConnections, &anyStreamWork, &hadConnections);
    }
    // Transports of torn-down connections go once their threads ended.
    NetConnectionIO::reapClosed(&m_closingTransports);
}

void CorePlayer::sendRemotingPackets()
{
    flushRemotingPackets(m_netConnections);
}

void CorePlayer::closeRtmpConnections()
{
    NetConnection::closeAllAndWait(&m_netConnections);
    NetConnectionIO::reapClosed(&m_closingTransports, true);
}
