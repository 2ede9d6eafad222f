/*
 * Represents a display object in text by one marker character and a sprite that carries it.
 * Assigning a graphic exchanges the sprite's child, while a size change goes to the layout through
 * a relayout request. The sprite is made on the first call that needs it, so assigning and placing
 * may come in either order.
 */
#include "api/text/engine/GraphicElementObject.h"

#include "api/display/DisplayObject.h"
#include "api/text/engine/TextEngineValues.h"
#include "vm/core/AvmCore.h"

namespace tolvane {

namespace {

using namespace textengine;

}  // namespace

String* GraphicElementObject::rawTextValue()
{
    const uint16_t mark = kGraphicElementChar;
    return core()->newStringFromUtf16(&mark, 1);
}

String* GraphicElementObject::textValue()
{
    return core()->kEmptyString;
}

ScriptObject* GraphicElementObject::getHolder()
{
    if (!m_holder.value()) {
        PlayerToplevel* top = playerToplevelOf(this);
        m_holder = top->constructWithSignature(top->resolveClassById(kSpriteClassId), "");
    }
    return m_holder.value();
}

void GraphicElementObject::set_graphic(DisplayObject* value)
{
    PlayerToplevel* top = playerToplevelOf(this);
    ScriptObject* holder = getHolder();
    if (DisplayObject* old = m_graphic.value()) {
        // A holder whose child is already gone skips removeChild, so the old graphic need not
        // still be inside it.
        if (core()->atomToInt32(top->getPublicProperty(holder, "numChildren")) > 0)
            top->callMethodWithSignature(holder, "removeChild", "o", static_cast<ScriptObject*>(old));
    }
    m_graphic = value;
    if (value)
        top->callMethodWithSignature(holder, "addChild", "o", static_cast<ScriptObject*>(value));
}

void GraphicElementObject::set_elementWidth(double value)
{
    m_elementWidth = value;
    requestRelayout(1);
}

void GraphicElementObject::set_elementHeight(double value)
{
    m_elementHeight = value;
    requestRelayout(1);
}

void GraphicElementObject::placeHolder(int32_t x, int32_t y, int32_t lineRotation, double alpha)
{
    // Indexed by quarter turns: a line rotation of 3 and an element rotation of 2 make 5, masked
    // to 1, so the sprite turns 270 degrees.
    static constexpr double kDegrees[] = {0, 270, 180, 90};
    PlayerToplevel* top = playerToplevelOf(this);
    ScriptObject* holder = getHolder();
    // Fixed point to pixels: 3072 becomes 1.5.
    top->setPublicProperty(holder, "x", core()->doubleToAtom(x / 2048.0));
    top->setPublicProperty(holder, "y", core()->doubleToAtom(y / 2048.0));
    top->setPublicProperty(holder, "rotation", core()->doubleToAtom(kDegrees[(lineRotation + rotation()) & 3]));
    top->setPublicProperty(holder, "alpha", core()->doubleToAtom(alpha));
}

GraphicElementClass::GraphicElementClass(VTable* cvtable) : ClassClosure(cvtable)
{
    installPlainPrototype();
}

}  // namespace tolvane
