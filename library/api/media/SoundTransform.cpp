// The compiled members of SoundTransform: the constructor and pan. The sound
// system works on the four matrix weights; pan is derived from them on every
// read, so a value written is not always the value read back (0.5 reads
// 0.4999999999999999), and nothing is clamped (a pan beyond ±1 makes a weight
// NaN).
#include "library/api/geom/GeometryBodies.h"
#include "library/core/CoreBodies.h"

#include <cmath>

namespace tolvane::aot::api {

Atom SoundTransform::iinit(::tolvane::SoundTransformObject* self, double vol, double panning, MethodEnv* env)
{
    CompiledFrame frame(env);
    geom::requireObject(self, env);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    self->set_volume(vol);
    set_pan(self, panning, env);
    return kUndefinedAtom;
}

double SoundTransform::get_pan(::tolvane::SoundTransformObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    geom::requireObject(self, env);
    // A cross term other than 0 (NaN included) means the matrix is no pan.
    if (!(self->get_leftToRight() == 0))
        return 0;
    if (!(self->get_rightToLeft() == 0))
        return 0;
    return 1 - self->get_leftToLeft() * self->get_leftToLeft();
}

void SoundTransform::set_pan(::tolvane::SoundTransformObject* self, double panning, MethodEnv* env)
{
    CompiledFrame frame(env);
    geom::requireObject(self, env);
    self->set_leftToLeft(std::sqrt(1 - panning));
    self->set_leftToRight(0);
    self->set_rightToRight(std::sqrt(1 + panning));
    self->set_rightToLeft(0);
}

}  // namespace tolvane::aot::api
