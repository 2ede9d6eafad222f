// The script objects of the filter classes. Each concrete object embeds one
// core record (SurfaceFilter.h) and its properties are natives over that
// record's fields, converting and clamping on the way in. The rest of the
// system reaches a filter object only through three virtual operations:
//   surfaceFilter  the embedded record (glow, bevel and the gradient
//                  classes: their own record, not the drop-shadow record
//                  they inherit and never read);
//   filterType     the record's filter-type code;
//   prepareFilter  binds what the record needs before it is used or cloned
//                  (a shader program for the shader filter; nothing else).
// The display object's filters property clones the record that
// surfaceFilter gives after prepareFilter, and builds new script objects of
// the records it holds with SurfaceFilter::createScriptObject.
//
// Included by the API block's generated ids header.
#pragma once

#include "render/surfaces/filters/SurfaceFilter.h"
#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/ScriptObject.h"

#include <cstdint>

namespace tolvane {

class ArrayObject;
class BitmapDataObject;
class PlayerToplevel;
class PointObject;
class RectangleObject;
class ShaderObject;
class String;

// How the filter objects reach BitmapData objects without linking the
// bitmap natives: those install one access object when their class is set
// up. Without it no BitmapData can exist, so a map is never given or read.
class FilterBitmapAccess {
public:
    // The pixel store a BitmapData holds (kept after dispose), or none.
    virtual SBitmapCore* pixelStoreOf(BitmapDataObject* bitmapData) = 0;
    // A new BitmapData over store, which counts one use of it.
    virtual BitmapDataObject* newBitmapDataOver(PlayerToplevel* toplevel, SBitmapCore* store) = 0;

    static void install(FilterBitmapAccess* access);
    static FilterBitmapAccess* installed();

protected:
    ~FilterBitmapAccess() = default;
};

// The colour-and-alpha pair over one ARGB word of a filter record: color is
// the low 24 bits (a write keeps the alpha byte), alpha the top byte as
// 0..1 (a write clamps to 0..1, multiplies by 255 and truncates; NaN gives
// 0). Each class names its word with colorWord().
uint32_t filterWordWithColor(uint32_t word, uint32_t color);
uint32_t filterWordWithAlpha(uint32_t word, double alpha);
double filterAlphaOfWord(uint32_t word);

template <class Object>
class FilterColorProperties {
public:
    uint32_t get_color() { return word() & 0x00FFFFFFu; }
    void set_color(uint32_t value) { word() = filterWordWithColor(word(), value); }
    double get_alpha() { return filterAlphaOfWord(word()); }
    void set_alpha(double value) { word() = filterWordWithAlpha(word(), value); }

private:
    uint32_t& word() { return static_cast<Object*>(this)->colorWord(); }
};

class BitmapFilterObject : public ScriptObject {
public:
    BitmapFilterObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

    virtual SurfaceFilter* surfaceFilter() = 0;
    virtual int32_t filterType() = 0;
    // May raise an ActionScript error.
    virtual void prepareFilter() = 0;
};

// A filter object that holds its record by value and needs no preparation.
template <class Record, int32_t kType>
class RecordFilterObject : public BitmapFilterObject {
public:
    RecordFilterObject(VTable* vtable, ScriptObject* delegate) : BitmapFilterObject(vtable, delegate) {}
    SurfaceFilter* surfaceFilter() override { return &m_record; }
    int32_t filterType() override { return kType; }
    void prepareFilter() override {}
    Record* record() { return &m_record; }

protected:
    Record m_record;
};

// Drop shadow; its natives also serve glow, bevel and both gradient classes,
// each on the record that shadowRecord gives.
class DropShadowFilterObject : public BitmapFilterObject,
                               public FilterColorProperties<DropShadowFilterObject> {
public:
    DropShadowFilterObject(VTable* vtable, ScriptObject* delegate) : BitmapFilterObject(vtable, delegate) {}

    SurfaceFilter* surfaceFilter() override { return shadowRecord(); }
    int32_t filterType() override { return SurfaceFilter::kDropShadow; }
    void prepareFilter() override {}
    virtual ::DropShadowFilter* shadowRecord() { return &m_dropShadow; }
    // color and alpha (highlight colour and alpha of bevels).
    uint32_t& colorWord() { return shadowRecord()->color; }

    // ---- Natives shared by the shadow-like classes
    double get_distance();
    void set_distance(double value);
    double get_angle();
    void set_angle(double value);
    double get_blurX();
    void set_blurX(double value);
    double get_blurY();
    void set_blurY(double value);
    int32_t get_quality();
    void set_quality(int32_t value);
    double get_strength();
    void set_strength(double value);
    bool get_inner();
    void set_inner(bool value);
    bool get_knockout();
    void set_knockout(bool value);
    bool get_hideObject();
    void set_hideObject(bool value);
    String* get_type();
    void set_type(String* value);

private:
    ::DropShadowFilter m_dropShadow;
};

class GlowFilterObject final : public DropShadowFilterObject {
public:
    GlowFilterObject(VTable* vtable, ScriptObject* delegate) : DropShadowFilterObject(vtable, delegate) {}
    int32_t filterType() override { return SurfaceFilter::kGlow; }
    ::DropShadowFilter* shadowRecord() override { return &m_glow; }

private:
    ::GlowFilter m_glow;
};

class BevelFilterObject final : public DropShadowFilterObject {
public:
    BevelFilterObject(VTable* vtable, ScriptObject* delegate) : DropShadowFilterObject(vtable, delegate) {}
    int32_t filterType() override { return SurfaceFilter::kBevel; }
    ::DropShadowFilter* shadowRecord() override { return &m_bevel; }

    // The highlight is the record's main colour word.
    uint32_t get_highlightColor() { return get_color(); }
    void set_highlightColor(uint32_t value) { set_color(value); }
    double get_highlightAlpha() { return get_alpha(); }
    void set_highlightAlpha(double value) { set_alpha(value); }
    uint32_t get_shadowColor();
    void set_shadowColor(uint32_t value);
    double get_shadowAlpha();
    void set_shadowAlpha(double value);

private:
    ::BevelFilter m_bevel;
};

// GradientGlowFilter and GradientBevelFilter: one instance class, told apart
// by the record's bevel flag.
class GradientGlowAndBevelFilterObject final : public DropShadowFilterObject {
public:
    GradientGlowAndBevelFilterObject(VTable* vtable, ScriptObject* delegate, bool bevel)
        : DropShadowFilterObject(vtable, delegate), m_gradient(bevel)
    {
    }
    int32_t filterType() override { return m_gradient.filterType(); }
    ::DropShadowFilter* shadowRecord() override { return &m_gradient; }
    ::GradientGlowAndBevelFilter* gradientRecord() { return &m_gradient; }

    ArrayObject* get_colors();
    void set_colors(ArrayObject* value);
    ArrayObject* get_alphas();
    void set_alphas(ArrayObject* value);
    ArrayObject* get_ratios();
    void set_ratios(ArrayObject* value);

private:
    ::GradientGlowAndBevelFilter m_gradient;
};

class BlurFilterObject final : public RecordFilterObject<::BlurFilter, SurfaceFilter::kBlur> {
public:
    using RecordFilterObject::RecordFilterObject;

    double get_blurX();
    void set_blurX(double value);
    double get_blurY();
    void set_blurY(double value);
    int32_t get_quality();
    void set_quality(int32_t value);
};

class ColorMatrixFilterObject final : public RecordFilterObject<::ColorMatrixFilter, SurfaceFilter::kColorMatrix> {
public:
    using RecordFilterObject::RecordFilterObject;

    ArrayObject* get_matrix();
    void set_matrix(ArrayObject* value);
};

// Not final: content may subclass ConvolutionFilter.
class ConvolutionFilterObject : public RecordFilterObject<::ConvolutionFilter, SurfaceFilter::kConvolution>,
                                public FilterColorProperties<ConvolutionFilterObject> {
public:
    using RecordFilterObject::RecordFilterObject;
    uint32_t& colorWord() { return m_record.color; }

    double get_matrixX();
    void set_matrixX(double value);
    double get_matrixY();
    void set_matrixY(double value);
    ArrayObject* get_matrix();
    void set_matrix(ArrayObject* value);
    double get_divisor();
    void set_divisor(double value);
    double get_bias();
    void set_bias(double value);
    bool get_preserveAlpha();
    void set_preserveAlpha(bool value);
    bool get_clamp();
    void set_clamp(bool value);
};

class DisplacementMapFilterObject final : public RecordFilterObject<::DisplacementMapFilter, SurfaceFilter::kDisplacementMap>,
                                          public FilterColorProperties<DisplacementMapFilterObject> {
public:
    using RecordFilterObject::RecordFilterObject;
    uint32_t& colorWord() { return m_record.color; }

    // The map as a new BitmapData over the record's pixel store (another
    // object on every read); null without a map.
    BitmapDataObject* get_mapBitmap();
    // Null raises TypeError 2007; otherwise the record counts a use of the
    // BitmapData's pixel store in place of its previous map.
    void set_mapBitmap(BitmapDataObject* value);
    PointObject* get_mapPoint();
    void set_mapPoint(PointObject* value);
    uint32_t get_componentX();
    void set_componentX(uint32_t value);
    uint32_t get_componentY();
    void set_componentY(uint32_t value);
    double get_scaleX();
    void set_scaleX(double value);
    double get_scaleY();
    void set_scaleY(double value);
    String* get_mode();
    void set_mode(String* value);
};

// The shader filter: a counted reference to its zinth.display.Shader, then
// its record. The shader's data and precision hint are read through the
// shader's public properties.
class ShaderFilterObject final : public BitmapFilterObject {
public:
    static constexpr int32_t kInvalidParameter = 2004;
    static constexpr int32_t kIndexOutOfBounds = 2006;
    static constexpr int32_t kShaderWithoutByteCode = 2171;

    ShaderFilterObject(VTable* vtable, ScriptObject* delegate) : BitmapFilterObject(vtable, delegate) {}
    SurfaceFilter* surfaceFilter() override { return &m_record; }
    int32_t filterType() override { return SurfaceFilter::kShader; }
    // ArgumentError 2171 without a shader or without its data, 2004 when the
    // data gives no filter program; otherwise the program is bound.
    void prepareFilter() override;
    ::ShaderFilter* record() { return &m_record; }

    ShaderObject* get_shader();
    void set_shader(ShaderObject* value);
    RectangleObject* get__extendBy();
    // Null: no extension.
    void set__extendBy(RectangleObject* value);

private:
    // The shader's data object, or null.
    ScriptObject* shaderData(ScriptObject* shader);

    Krgc::WriteBarrierRC<ScriptObject*> m_shader;
    ::ShaderFilter m_record;
};

// ---- Class objects

// Every concrete filter class: a plain prototype, instances of Instance.
template <class Instance>
class FilterClassOf : public ClassClosure {
public:
    explicit FilterClassOf(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<Instance>(ivtable, prototype);
    }
};

// BitmapFilter itself makes no instances: ArgumentError 2012 naming the class.
class BitmapFilterClass final : public ClassClosure {
public:
    static constexpr int32_t kCannotInstantiate = 2012;
    explicit BitmapFilterClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;
};

class DropShadowFilterClass final : public FilterClassOf<DropShadowFilterObject> {
public:
    using FilterClassOf::FilterClassOf;
};
class BlurFilterClass final : public FilterClassOf<BlurFilterObject> {
public:
    using FilterClassOf::FilterClassOf;
};
class GlowFilterClass final : public FilterClassOf<GlowFilterObject> {
public:
    using FilterClassOf::FilterClassOf;
};
class BevelFilterClass final : public FilterClassOf<BevelFilterObject> {
public:
    using FilterClassOf::FilterClassOf;
};
class ConvolutionFilterClass final : public FilterClassOf<ConvolutionFilterObject> {
public:
    using FilterClassOf::FilterClassOf;
};
class ColorMatrixFilterClass final : public FilterClassOf<ColorMatrixFilterObject> {
public:
    using FilterClassOf::FilterClassOf;
};
class DisplacementMapFilterClass final : public FilterClassOf<DisplacementMapFilterObject> {
public:
    using FilterClassOf::FilterClassOf;
};
class ShaderFilterClass final : public FilterClassOf<ShaderFilterObject> {
public:
    using FilterClassOf::FilterClassOf;
};

// The gradient classes pass the record's bevel flag.
template <bool Bevel>
class GradientFilterClassOf : public ClassClosure {
public:
    explicit GradientFilterClassOf(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<GradientGlowAndBevelFilterObject>(ivtable, prototype, Bevel);
    }
};
class GradientGlowFilterClass final : public GradientFilterClassOf<false> {
public:
    using GradientFilterClassOf::GradientFilterClassOf;
};
class GradientBevelFilterClass final : public GradientFilterClassOf<true> {
public:
    using GradientFilterClassOf::GradientFilterClassOf;
};

// The API class ids of the filter classes.
enum FilterClassId : int32_t {
    kBitmapFilterClassId = 33,
    kBevelFilterClassId = 306,
    kBlurFilterClassId = 307,
    kColorMatrixFilterClassId = 308,
    kConvolutionFilterClassId = 309,
    kDisplacementMapFilterClassId = 310,
    kDropShadowFilterClassId = 311,
    kGlowFilterClassId = 312,
    kGradientBevelFilterClassId = 313,
    kGradientGlowFilterClassId = 314,
    kShaderFilterClassId = 315,
};

}  // namespace tolvane

// Installs the records' way back to script objects
// (SurfaceFilter::createScriptObject, FilterScriptObjects.cpp); the filter
// natives do it when they are linked in.
void installFilterScriptObjectFactory();
