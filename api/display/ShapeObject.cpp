// Shape's graphics, the construction checks of MorphShape and StaticText,
// and the text of a placed static text.
#include "api/display/ShapeObject.h"

#include "api/display/GraphicsObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/core/CorePlayer.h"
#include "player/swf/CharacterDictionary.h"
#include "player/display/node/SObject.h"
#include "player/display/text/StaticText.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "vm/core/AvmCore.h"

#include <climits>
#include <string>

namespace tolvane {

namespace {

constexpr int32_t kShapeGraphicsClassId = 47;
constexpr int32_t kMorphShapeOwnClassId = 409;
constexpr int32_t kStaticTextOwnClassId = 411;
// From this content version on, the lines of a static text read with a
// newline between them.
constexpr int kStaticTextNewlineVersion = 10;

}  // namespace

// A node that the base constructor already supplied is kept; otherwise the shape makes its own. If
// none can be made, the shape is left without a node.
ShapeObject::ShapeObject(VTable* vtable, ScriptObject* delegate) : DisplayObject(vtable, delegate)
{
    m_graphics = nullptr;
    if (node())
        return;
    // setNode links the node back to this shape.
    if (SObject* made = createShapeNode())
        setNode(made);
}

SObject* ShapeObject::createShapeNode()
{
    PlayerToplevel* toplevel = playerToplevel();
    CorePlayer* player = corePlayer();
    if (!toplevel || !player)
        return nullptr;
    ScriptPlayer* movie = toplevel->getActiveScriptPlayer();
    if (!movie)
        return nullptr;
    // The character is shared: the first scripted shape of a movie creates it under
    // kIdScriptShape, and later ones find it in the dictionary and get only a node of their own.
    SCharacter* character = CharacterDictionary::find(movie, SCharacter::kIdScriptShape);
    if (!character) {
        character = movie->createCharacter(SCharacter::kIdScriptShape);
        if (!character)
            return nullptr;
        character->m_type = SCharacter::kShape;
        // The data pointer and its length describe the same empty shape and must be changed
        // together.
        character->m_data = player->emptyShapeData();
        character->m_dataLength = CorePlayer::kEmptyShapeDataLength;
    }
    return player->createDisplayNode(this, character, nullptr, toplevel);
}

ShapeObject::~ShapeObject()
{
    m_graphics = nullptr;
}

// Made on first use and kept in m_graphics, so repeated reads give the same object.
GraphicsObject* ShapeObject::get_graphics()
{
    if (GraphicsObject* made = m_graphics)
        return made;
    PlayerToplevel* toplevel = playerToplevel();
    ClassClosure* cls = toplevel->resolveClassById(kShapeGraphicsClassId);
    // Script cannot construct a Graphics: the shape makes its own instance.
    auto* graphics = static_cast<GraphicsObject*>(cls->createInstance(cls->ivtable(), cls->prototypePtr()));
    // Binds the new object to this shape's node before it is cached or handed out.
    graphics->setNode(node());
    m_graphics = graphics;
    return graphics;
}

MorphShapeObject::MorphShapeObject(VTable* vtable, ScriptObject* delegate) : DisplayObject(vtable, delegate)
{
    checkConstructible(kMorphShapeOwnClassId);
}

StaticTextObject::StaticTextObject(VTable* vtable, ScriptObject* delegate) : DisplayObject(vtable, delegate)
{
    checkConstructible(kStaticTextOwnClassId);
}

// Gives null, not an empty string, when there is no node or character, when extraction fails, and
// when the text is empty.
String* StaticTextObject::get_text()
{
    SObject* textNode = node();
    if (!textNode || !textNode->character)
        return nullptr;
    ScriptPlayer* movie = textNode->character->m_player;
    // Version 10 passes the newline as separator, version 9 passes null. A character without a
    // movie is treated like the older content.
    const bool newlines = movie && movie->getVersion() >= kStaticTextNewlineVersion;
    static const char16_t kNewline[] = {u'\n', 0};
    std::u16string buffer;
    bool hadLineBreak = false;
    // The range from 0 to INT32_MAX asks for the whole text. hadLineBreak is only there to receive
    // the call's answer and is not read.
    if (!StaticText::extractText(textNode, 0, INT32_MAX, newlines ? kNewline : nullptr, &buffer, &hadLineBreak) ||
        buffer.empty())
        return nullptr;
    // The length is passed in UTF-16 units, so a surrogate pair counts as two.
    return core()->newStringFromUtf16(reinterpret_cast<const uint16_t*>(buffer.data()),
                                      static_cast<int32_t>(buffer.size()));
}

}  // namespace tolvane
