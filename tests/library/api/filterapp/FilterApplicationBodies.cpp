// The compiled bodies of the filter application block (FilterApplication.asd),
// as a compiler would write them. In ActionScript:
//
//     public class ColumnsDivisor extends ConvolutionFilter {
//         public function ColumnsDivisor() { super(); }
//         override public function get divisor():Number { return matrixX + 10; }
//     }
#include "filterapp.ids.h"

#include "api.ids.h"
#include "api/filters/FilterObjects.h"

#include "vm/compiled/CompiledHelpers.h"
#include "vm/objects/AbcEnv.h"

namespace tolvane::aot::filterapp {

Atom ColumnsDivisor::iinit(::tolvane::ConvolutionFilterObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    // super(): ConvolutionFilter's constructor with its defaults.
    MethodEnv* base = (*api::kAbcInfo.abcEnvCell)->methodForDirectCall(api::ConvolutionFilter::kIinit);
    api::ConvolutionFilter::iinit(self, 0, 0, nullptr, 1.0, 0.0, true, true, 0, 0.0, base);
    return kUndefinedAtom;
}

double ColumnsDivisor::get_divisor(::tolvane::ConvolutionFilterObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    return numberOf(env, getProperty(env, self->toAtom(), nameOf(env, "matrixX"))) + 10;
}

}  // namespace tolvane::aot::filterapp
