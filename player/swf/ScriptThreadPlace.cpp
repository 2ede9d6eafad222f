// The display-list control tags: placing, removing, tab indices and the
// background colour, each handed to the display list through the services.
#include "player/swf/CharacterDictionary.h"
#include "player/swf/PlaceInfo.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "player/swf/SwfPlayer.h"
#include "player/swf/SwfPlayerServices.h"
#include "player/swf/TagCodes.h"

#include "player/foundation/geometry/SRGB.h"

namespace {

// The flags PlaceObject gives: character and matrix.
constexpr uint32_t kPlaceObjectFlags = PlaceInfo::kHasCharacter | PlaceInfo::kHasMatrix;
// The priority of a background colour from the movie's data.
constexpr int kTagBackgroundPriority = 1;

} // namespace

void ScriptThread::placeObject()
{
    const uint16_t id = getWord();
    if (m_outOfRange) {
        if (m_player)
            m_player->setQuitRequested(true);
        return;
    }
    ScriptPlayer* movie = m_movie;
    SCharacter* character = movie ? CharacterDictionary::find(movie, id) : nullptr;
    const uint16_t depth = getWord();
    SwfPlayerServices* svc = services();
    if (!character || !svc)
        return;
    PlaceInfo info(m_player, ScriptAtom());
    info.flags = kPlaceObjectFlags;
    info.character = character;
    info.depth = depth;
    getMatrix(&info.mat);
    if (m_pos < m_tagEnd) {
        getColorTransform(&info.cxform, false);
        info.flags |= PlaceInfo::kHasColorTransform;
    }
    info.swfVersion = movie->getVersion();
    svc->placeObject(m_rootNode, info);
}

void ScriptThread::removeObject()
{
    if (m_tagCode == swftag::kRemoveObject)
        getWord();
    const uint16_t depth = getWord();
    if (SwfPlayerServices* svc = services())
        svc->removeObject(m_rootNode, depth);
}

void ScriptThread::setTabIndex()
{
    const uint16_t depth = getWord();
    const uint16_t index = getWord();
    SwfPlayerServices* svc = services();
    if (!svc || !m_rootNode)
        return;
    for (SObject* child = svc->nodeFirstChild(m_rootNode); child; child = svc->nodeNextSibling(child)) {
        if (svc->nodeDepth(child) == depth) {
            svc->setNodeTabIndex(child, index);
            return;
        }
    }
}

void ScriptThread::setBackgroundColor()
{
    SwfPlayerServices* svc = services();
    if (!m_view || !svc)
        return;
    const SRGB color = getRGBA(false);
    svc->setBackgroundColor(m_view, color, kTagBackgroundPriority);
}
