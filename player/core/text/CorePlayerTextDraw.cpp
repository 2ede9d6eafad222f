// The core player's answer to the display nodes for their classic text
// fields: the field drawing itself through its text device (device text in
// a render pass through its cached canvas where that shows it exactly), and
// the answers behind the field's stage-rectangle report to the host's
// native text input.
#include "player/core/CorePlayer.h"

#include "player/display/draw/DisplayRenderState.h"
#include "player/display/node/SObject.h"
#include "render/software/DrawTransform.h"
#include "text/classic/RichEdit.h"

class CorePlayerState::RichEditStageAnswers final : public RichEditStageHooks {
public:
    explicit RichEditStageAnswers(CorePlayer& player) : m_player(player) {}

    int apiVersion() const override { return m_player.apiLevel(); }
    bool nativeInputShows(const RichEdit& field) const override
    {
        return field.node && m_player.nativeTextInputShown() && m_player.getFocusedTextObject() == field.node;
    }
    SRECT stageRect(const RichEdit& field) const override
    {
        SRECT bounds{kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate};
        if (field.node)
            m_player.nodeGlobalBounds(field.node, &bounds);
        return bounds;
    }
    void showStageRect(const RichEdit&, const SRECT& rect) override { m_player.setTextInputBounds(rect); }

private:
    CorePlayer& m_player;
};

void CorePlayerState::RichEditStageAnswersDelete::operator()(RichEditStageAnswers* answers) const
{
    delete answers;
}

RichEditStageHooks* CoreTextPart::richEditStageAnswers()
{
    if (!m_richEditStageAnswers)
        m_richEditStageAnswers.reset(new RichEditStageAnswers(self()));
    return m_richEditStageAnswers.get();
}

bool CoreDisplayAnswers::drawRichEdit(RichEdit* engine, SObject* node, const DrawTransform* transform)
{
    if (!engine)
        return false;
    if (!transform)
        return !engine->heldEdgesEmpty();
    engine->stageHooks = richEditStageAnswers();
    engine->drawForNode(node, *transform, node ? node->getSurfaceRenderState() : nullptr, true);
    // The host's native text input follows the field's place on the stage.
    engine->reportStageBounds();
    return true;
}
