// The core player's small services to classic text fields: the embedded
// font a field names, looked up in the movie that defined the field, and
// the re-registration of the variable bindings of every field in a subtree
// (after the subtree moved to another timeline scope, for instance).
#include "player/core/CorePlayer.h"

#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "text/classic/RichEdit.h"

#include <vector>

SCharacter* CoreTextPart::lookupFontForText(RichEdit* field, const char* name, uint8_t style)
{
    if (!field || !field->node || !name || !name[0])
        return nullptr;
    SObject* node = field->node;
    // The movie that defined the field's character; a script-made field has
    // its timeline's movie.
    ScriptPlayer* movie = node->character ? node->character->m_player : nullptr;
    if (!movie) {
        ScriptThread* scope = node->getVariableScope();
        movie = scope ? static_cast<ScriptPlayer*>(scope->m_movie) : nullptr;
    }
    return movie ? movie->findFont(name, style, false, true) : nullptr;
}

void CoreTextPart::refreshTextBindings(SObject* top)
{
    // Depth first with an explicit stack: a subtree is as deep as content
    // makes it.
    std::vector<SObject*> pending;
    if (top)
        pending.push_back(top);
    while (!pending.empty()) {
        SObject* n = pending.back();
        pending.pop_back();
        for (SObject* child = n->firstChild; child; child = child->nextSibling)
            pending.push_back(child);
        if (n->kind != SCharacter::kEditText)
            continue;
        if (RichEdit* field = n->ext().editText)
            field->bindVariable();
    }
}
