// The compiled methods of ColorMatrixFilter: the constructor assigns the
// matrix only when given (the record otherwise keeps the identity), clone
// builds a new ColorMatrixFilter from the matrix getter.
#include "library/api/filters/FilterBodies.h"

namespace tolvane::aot::api {

Atom ColorMatrixFilter::iinit(::tolvane::ColorMatrixFilterObject* self, ::tolvane::ArrayObject* matrix, MethodEnv* env)
{
    CompiledFrame frame(env);
    filters::requireFilter(self, env);
    filters::runBitmapFilterConstructor(self);
    filters::assignPropertyIfNotNull(env, self, "matrix", matrix);
    return kUndefinedAtom;
}

::tolvane::BitmapFilterObject* ColorMatrixFilter::clone(::tolvane::ColorMatrixFilterObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    filters::requireFilter(self, env);
    return filters::cloneFromProperties(env, self, lazy::clone_0, multiname::clone_0, {"matrix"});
}

}  // namespace tolvane::aot::api
