// The instance of SoundTransform: a volume and the two-by-two matrix that mixes
// a sound's left and right inputs into its outputs. The five weights are plain
// doubles that the accessors read and write without a check or a clamp (NaN
// and the infinities included); the derived pan is compiled code over the
// four matrix weights. The sound system works on its own record of five
// integers in hundredths: the two conversions below are the only bridge.
#pragma once

#include "media/sound/decoders/SoundXform.h"
#include "player/foundation/numeric/SaturatingConversion.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/ScriptObject.h"

namespace tolvane {

class SoundTransformObject final : public ScriptObject {
public:
    SoundTransformObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

    // ---- Natives: one-line field accessors.
    double get_volume() const { return m_volume; }
    void set_volume(double value) { m_volume = value; }
    double get_leftToLeft() const { return m_leftToLeft; }
    void set_leftToLeft(double value) { m_leftToLeft = value; }
    double get_leftToRight() const { return m_leftToRight; }
    void set_leftToRight(double value) { m_leftToRight = value; }
    double get_rightToRight() const { return m_rightToRight; }
    void set_rightToRight(double value) { m_rightToRight = value; }
    double get_rightToLeft() const { return m_rightToLeft; }
    void set_rightToLeft(double value) { m_rightToLeft = value; }

    // The sound system's record: each weight x 100, truncated toward zero and
    // saturated to 32 bits (NaN 0). The record's lr is the right input's
    // share of the left output (rightToLeft), its rl the left input's share
    // of the right output (leftToRight).
    static void toSoundXform(const SoundTransformObject* value, SoundXform* out)
    {
        out->volume = saturatingTruncateToInt32(value->m_volume * 100.0);
        out->ll = saturatingTruncateToInt32(value->m_leftToLeft * 100.0);
        out->lr = saturatingTruncateToInt32(value->m_rightToLeft * 100.0);
        out->rl = saturatingTruncateToInt32(value->m_leftToRight * 100.0);
        out->rr = saturatingTruncateToInt32(value->m_rightToRight * 100.0);
    }

    // The reverse: each weight is its record field / 100, paired as above.
    static void fromSoundXform(SoundTransformObject* value, const SoundXform& in)
    {
        value->m_volume = in.volume / 100.0;
        value->m_leftToLeft = in.ll / 100.0;
        value->m_rightToLeft = in.lr / 100.0;
        value->m_leftToRight = in.rl / 100.0;
        value->m_rightToRight = in.rr / 100.0;
    }

private:
    // In this order; all 0 until the compiled constructor sets volume and pan.
    double m_volume = 0.0;
    double m_leftToLeft = 0.0;
    double m_leftToRight = 0.0;
    double m_rightToRight = 0.0;
    double m_rightToLeft = 0.0;
};

class SoundTransformClass final : public ClassClosure {
public:
    explicit SoundTransformClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<SoundTransformObject>(ivtable, prototype);
    }
};

}  // namespace tolvane
