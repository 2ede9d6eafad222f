// The player's side of API requests whose security decision comes later:
// streams held until their decision, transfers whose answer nobody reads
// (sendToURL), and the text form of the root content's URL.
#include "player/core/CorePlayer.h"
#include "player/core/loading/CorePlayerUrlQueue.h"
#include "player/foundation/text/CodePageBytes.h"
#include "player/foundation/text/UtfConversion.h"
#include "vm/gc/SystemAlloc.h"

#include <algorithm>

void CoreSecurityPart::holdPendingStream(std::unique_ptr<tolvane::URLStreamBase> stream)
{
    if (stream)
        m_pendingStreams.push_back(std::move(stream));
}

std::unique_ptr<tolvane::URLStreamBase> CoreSecurityPart::takePendingStream(int32_t clientId)
{
    auto found = std::find_if(m_pendingStreams.begin(), m_pendingStreams.end(),
                              [&](const std::unique_ptr<tolvane::URLStreamBase>& held) {
                                  return held && held->clientId() == clientId;
                              });
    if (found == m_pendingStreams.end())
        return nullptr;
    std::unique_ptr<tolvane::URLStreamBase> taken = std::move(*found);
    m_pendingStreams.erase(found);
    return taken;
}

bool CoreSecurityPart::queueSendStream(coreplayer::PlayerURLStream::Handle stream)
{
    if (!stream || m_shuttingDown)
        return false;
    if (m_streamTransport)
        stream->startedBy(m_streamTransport);
    if (!m_streamTransport || !m_streamTransport->start(*stream)) {
        // Starting failed: the debugger record hears of it (nothing on this
        // platform); there is no owner to tell.
        stream->startedBy(nullptr);
        debuggerTrace(4, 4, stream->urlText().c_str(), nullptr);
        return false;
    }
    appendStreamToQueue(std::move(stream));
    return true;
}

void CoreSecurityPart::convertContentURL(int encodingMode, int32_t version)
{
    m_contentURLEncodingMode = encodingMode;
    const bool fromCodePage = version < 6 && (encodingMode == CorePlayer::kContentURLCodePage || useCodePage());
    if (!fromCodePage) {
        m_contentURLText = m_contentURLRaw;
        return;
    }
    // The bytes are in the system code page (the character-set table names
    // it); the script layer reads UTF-8.
    uint16_t* units = codePageBytesToNewUtf16(m_contentURLRaw.c_str(), systemCodePage(this));
    char* utf8 = units ? utf16ToNewUtf8(units, false) : nullptr;
    m_contentURLText = utf8 ? utf8 : m_contentURLRaw;
    Krgc::systemFreeIfSet(utf8);
    Krgc::systemFreeIfSet(units);
}
