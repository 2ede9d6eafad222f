// Record operations of the player's own virtual table that answer from its
// fields: the supported gesture names (an emptied list also takes gestures
// out of the globals' input modes).
#include "player/core/globals/CoreGlobals.h"
#include "player/core/CorePlayer.h"

std::unique_ptr<std::vector<std::string>> CoreHostPart::supportedGestures()
{
    // A platform with gesture events makes its list on first demand.
    if (supportedInputModes() & kInputGesture)
        ensureSupportedGestures();
    if (!m_supportedGestures || m_supportedGestures->empty())
        return nullptr;
    return std::make_unique<std::vector<std::string>>(*m_supportedGestures);
}

void CoreHostPart::setSupportedGestures(const std::vector<std::string>* gestures)
{
    if (!gestures || gestures->empty()) {
        m_supportedGestures.reset();
        if (m_glob)
            m_glob->setInputModeWord(m_glob->inputModeWord() & ~static_cast<uint32_t>(kInputGesture));
        return;
    }
    if (!m_supportedGestures)
        m_supportedGestures = std::make_unique<std::vector<std::string>>();
    m_supportedGestures->assign(gestures->begin(), gestures->end());
}
