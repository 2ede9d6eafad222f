// The values of a described list (vm/compiled/CompiledCalls.h) as Atoms, in
// scanned temporary memory: on the machine stack up to
// ArgumentArea::kStackBytes, on the collector's temporary stack above, given
// back when the list goes out of scope.
#pragma once

#include "vm/abc/ArgumentPacking.h"
#include "vm/compiled/CompiledCalls.h"
#include "vm/core/ExecMgrConversions.h"
#include "vm/objects/MethodEnv.h"

#include <cstdarg>
#include <cstdint>

namespace tolvane {

class DescribedAtoms {
public:
    DescribedAtoms(MethodEnv* env, uint32_t descriptor, va_list args)
        : m_count(packedTypeCount(descriptor)), m_area(env->toplevel(), ArgumentArea::slotBytes(m_count))
    {
        coerceNativeArgs(atoms(), descriptor, env, args);
    }
    DescribedAtoms(MethodEnv* env, const uint8_t* typeString, va_list args)
        : m_count(typeStringCount(typeString)), m_area(env->toplevel(), ArgumentArea::slotBytes(m_count))
    {
        coerceNativeArgsFromString(atoms(), typeString, env, args);
    }
    DescribedAtoms(const DescribedAtoms&) = delete;
    DescribedAtoms& operator=(const DescribedAtoms&) = delete;

    Atom* atoms() const { return reinterpret_cast<Atom*>(m_area.slots()); }
    uint32_t count() const { return m_count; }
    // The values after the receiver of a call list.
    int32_t argc() const { return static_cast<int32_t>(m_count) - 1; }
    Atom receiver() const { return m_count ? atoms()[0] : kUndefinedAtom; }

private:
    uint32_t m_count;
    ArgumentArea m_area;
};

}  // namespace tolvane
