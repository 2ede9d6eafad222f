// What a movie tells the rest of the system while its load runs: the
// progress of each block and the first-frame check.
#include "player/swf/ScriptPlayer.h"
#include "player/swf/SwfPlayer.h"
#include "player/swf/SwfPlayerServices.h"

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

void ScriptPlayer::checkFirstFrame() {}
