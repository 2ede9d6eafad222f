// String.prototype.localeCompare: a plain code-unit ordering (no locale
// collation), with the version-dependent reading of null and undefined.
#include "vm/core/AvmCore.h"
#include "vm/core/CompatibilityFlags.h"
#include "vm/values/strings/String.h"

namespace tolvane {

int32_t String::localeCompare(Atom other)
{
    auto* core = static_cast<AvmCore*>(StringCoreBase::of(Krgc::GC::GetGC(this)));
    const String* text;
    if (isStringAtom(other) && !atomIsNull(other)) {
        text = static_cast<const String*>(atomPointer(other));
    } else if (other <= kUndefinedAtom && !core->hasCompatibilityFlag(kCompatLocaleCompareNullText)) {
        // Older content compares a missing argument as nothing at all.
        return m_length == 0 ? 1 : 0;
    } else {
        text = core->atomToString(other);
    }
    // compareRange answers other's unit minus this one's: asked of the
    // argument, it gives this string's difference.
    return text->compareRange(this, 0, 0);
}

}  // namespace tolvane
