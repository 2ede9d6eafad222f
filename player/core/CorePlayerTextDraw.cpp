// The core player's answer to the display nodes for their classic text
// fields: the field drawing itself through its text device.
#include "player/core/CorePlayer.h"

#include "render/software/DrawTransform.h"
#include "text/classic/RichEdit.h"

bool CorePlayer::drawRichEdit(RichEdit* engine, SObject* node, const DrawTransform* transform)
{
    if (!engine)
        return false;
    if (!transform)
        return !engine->heldEdgesEmpty();
    engine->draw(node, *transform, nullptr, nullptr);
    return true;
}

