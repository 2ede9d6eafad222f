// The native side of GraphicElement: a display object that stands in the
// text as one character (U+FDEF in the raw text, nothing in the text). The
// graphic lives in a holder sprite, which the text line places, turns and
// fades; the graphic itself is never moved.
//
// Included by the compiled class library.
#pragma once

#include "api/text/engine/ContentElementObject.h"

namespace tolvane {

class DisplayObject;

class GraphicElementObject final : public ContentElementObject {
public:
    static constexpr int32_t kClassId = 318;

    using ContentElementObject::ContentElementObject;

    DisplayObject* get_graphic() { return m_graphic.value(); }
    // Swaps the holder's child; no re-layout.
    void set_graphic(DisplayObject* value);
    double get_elementWidth() { return m_elementWidth; }
    void set_elementWidth(double value);
    double get_elementHeight() { return m_elementHeight; }
    void set_elementHeight(double value);

    int32_t rawTextLength() override { return 1; }
    String* rawTextValue() override;
    String* textValue() override;

    // ---- For the text line
    // The holder sprite (a Sprite made with no arguments on first use).
    ScriptObject* getHolder();
    // Places the holder: x and y in 1/2048 pixel, the rotation of the line
    // combined with the element's, and the alpha.
    void placeHolder(int32_t x, int32_t y, int32_t lineRotation, double alpha);

private:
    Krgc::WriteBarrierRC<DisplayObject*> m_graphic;
    Krgc::WriteBarrierRC<ScriptObject*> m_holder;
    double m_elementHeight = 0;
    double m_elementWidth = 0;
};

class GraphicElementClass final : public ClassClosure {
public:
    explicit GraphicElementClass(VTable* cvtable);
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<GraphicElementObject>(ivtable, prototype);
    }
};

}  // namespace tolvane
