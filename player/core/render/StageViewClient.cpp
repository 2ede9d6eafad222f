#include "player/core/render/StageViewClient.h"

#include "player/display/DisplayPlayer.h"
#include "player/display/list/DisplayList.h"

namespace coreplayer {

namespace {

// Content of this version or lower types into its fields the old way.
constexpr int kLastLegacyTextVersion = 5;

}  // namespace

StageViewClient::~StageViewClient()
{
    m_alive = false;
    setHeldObject(nullptr);
}

void StageViewClient::updateLegacyTextInput()
{
    DisplayList* list = m_view ? DisplayList::fromView(m_view) : nullptr;
    const DisplayPlayer* player = list ? list->player : nullptr;
    setLegacyTextInput(player && player->currentVersion() <= kLastLegacyTextVersion);
}

}  // namespace coreplayer
