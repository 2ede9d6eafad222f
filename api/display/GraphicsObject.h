// The natives of Graphics: the script's pen on one display node. Each call
// becomes commands of the node's drawing recorder (ShapeDrawer): pixels to
// twips rounded to nearest with ties to even, arguments validated, string
// options turned into the recorder's flag words, rectangles and rounded
// rectangles expanded into moves, lines and quadratic curves.
#pragma once

#include "vm/gc/WriteBarrier.h"
#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/ScriptObject.h"

class SObject;
class ShapeDrawer;

namespace tolvane {

class ArrayObject;
class BitmapDataObject;
class MatrixObject;
class ShaderObject;
class String;

class GraphicsObject final : public ScriptObject {
public:
    GraphicsObject(VTable* vtable, ScriptObject* delegate);
    ~GraphicsObject() override;

    // ---- Natives
    void clear();
    void beginFill(uint32_t color, double alpha);
    void beginGradientFill(String* type, ArrayObject* colors, ArrayObject* alphas, ArrayObject* ratios,
                           MatrixObject* matrix, String* spreadMethod, String* interpolationMethod,
                           double focalPointRatio);
    void lineGradientStyle(String* type, ArrayObject* colors, ArrayObject* alphas, ArrayObject* ratios,
                           MatrixObject* matrix, String* spreadMethod, String* interpolationMethod,
                           double focalPointRatio);
    void lineStyle(double thickness, uint32_t color, double alpha, bool pixelHinting, String* scaleMode, String* caps,
                   String* joints, double miterLimit);
    void endFill();
    void moveTo(double x, double y);
    void lineTo(double x, double y);
    void curveTo(double controlX, double controlY, double anchorX, double anchorY);
    void drawRect(double x, double y, double width, double height);
    void drawRoundRect(double x, double y, double width, double height, double ellipseWidth, double ellipseHeight);
    void drawRoundRectComplex(double x, double y, double width, double height, double topLeftRadius,
                              double topRightRadius, double bottomLeftRadius, double bottomRightRadius);
    void drawPath(ScriptObject* commands, ScriptObject* data, String* winding);
    void copyFrom(GraphicsObject* sourceGraphics);
    void beginBitmapFill(BitmapDataObject* bitmap, MatrixObject* matrix, bool repeat, bool smooth);
    void lineBitmapStyle(BitmapDataObject* bitmap, MatrixObject* matrix, bool repeat, bool smooth);
    // Shader fills and strokes record nothing: the drawing is unchanged.
    void beginShaderFill(ShaderObject* shader, MatrixObject* matrix);
    void lineShaderStyle(ShaderObject* shader, MatrixObject* matrix);
    void drawTriangles(ScriptObject* vertices, ScriptObject* indices, ScriptObject* uvtData, String* culling);

    // The node whose drawing this edits: set by the Shape or Sprite that owns
    // the Graphics before script can reach it.
    void setNode(SObject* node) { m_node = node; }
    SObject* node() const { return m_node; }
    // The node's recorder, made and stored on the node when it has none.
    ShapeDrawer* drawer();

private:
    [[noreturn]] void throwInvalid();
    void gradient(String* type, ArrayObject* colors, ArrayObject* alphas, ArrayObject* ratios, MatrixObject* matrix,
                  String* spreadMethod, String* interpolationMethod, double focalPointRatio, bool lineFlag);
    void bitmapFill(BitmapDataObject* bitmap, MatrixObject* matrix, bool repeat, bool smooth, bool lineFlag);
    // Keeps a BitmapData whose bitmap a recorded fill shows alive as long as
    // the recording may be drawn: the recorder's link holds the bitmap
    // without a count.
    void holdFillBitmap(ScriptObject* bitmapData);

    Krgc::WriteBarrier<SObject*> m_node;
    // The BitmapData objects of this drawing's bitmap fills and strokes
    // (an Array, made on the first one; emptied by clear).
    Krgc::WriteBarrierRC<ArrayObject*> m_fillBitmaps;
};

// Script cannot construct a Graphics (ArgumentError 2012 naming the class):
// the Shape or Sprite that owns one makes it through createInstance.
class GraphicsClass final : public ClassClosure {
public:
    explicit GraphicsClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    Atom construct(int32_t argc, Atom* argv) override;
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<GraphicsObject>(ivtable, prototype);
    }
};

}  // namespace tolvane
