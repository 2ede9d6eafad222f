// The core player's answer to the display nodes for their classic text
// fields: the field drawing itself through its text device (device text of
// an unmasked field in the render pass through its cached canvas), and the
// answers behind the field's stage-rectangle report to the host's native
// text input.
#include "player/core/CorePlayer.h"

#include "player/display/draw/DisplayRenderState.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "render/software/DrawTransform.h"
#include "text/classic/RichEdit.h"

namespace {

// No mask and no clip layer reaches the node: neither the node nor an
// ancestor is a mask, has a mask partner or lies under a clip layer of its
// siblings. The cached canvas is composited whole; a mask would not cut it.
bool unmaskedNode(SObject* node)
{
    for (SObject* n = node; n; n = n->parent) {
        if ((n->flags & SObject::IsMask) || n->ext().maskPartner.value())
            return false;
        SObject* parent = n->parent;
        for (SObject* s = parent ? parent->firstChild.value() : nullptr; s && s != n; s = s->nextSibling) {
            if (s->ext().clipDepth && s->ext().clipDepth >= n->depth)
                return false;
        }
    }
    return true;
}

// Device text goes through the cached canvas inside a render pass of a
// software target, without blend layers or a colour transform (which the
// canvas would not carry exactly) and without masks; everything else draws
// straight onto the node's edges.
bool drawsThroughCanvas(const RichEdit& field, SObject* node, const DrawTransform& transform,
                        const DisplayRenderState* state)
{
    return !field.embeddedFonts() && node && state && state->hasTarget() && state->renderDepth > 0 &&
           transform.blendStack.count == 0 && transform.colorTransform.flags == 0 && unmaskedNode(node);
}

}  // namespace

class CorePlayer::RichEditStageAnswers final : public RichEditStageHooks {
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

void CorePlayer::RichEditStageAnswersDelete::operator()(RichEditStageAnswers* answers) const
{
    delete answers;
}

RichEditStageHooks* CorePlayer::richEditStageAnswers()
{
    if (!m_richEditStageAnswers)
        m_richEditStageAnswers.reset(new RichEditStageAnswers(*this));
    return m_richEditStageAnswers.get();
}

bool CorePlayer::drawRichEdit(RichEdit* engine, SObject* node, const DrawTransform* transform)
{
    if (!engine)
        return false;
    if (!transform)
        return !engine->heldEdgesEmpty();
    engine->stageHooks = richEditStageAnswers();
    DisplayRenderState* state = node ? node->getSurfaceRenderState() : nullptr;
    if (!drawsThroughCanvas(*engine, node, *transform, state) || !engine->drawCached(node, *transform, state))
        engine->draw(node, *transform, nullptr, nullptr);
    // The host's native text input follows the field's place on the stage.
    engine->reportStageBounds();
    return true;
}
