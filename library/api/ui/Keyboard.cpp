// The compiled side of Keyboard: the step of its script's initialiser that
// fills the one Array constant, CharCodeStrings, with the 72 key names in slot
// order once the class initialiser has stored the other constants, and the
// constructor, which the class's custom construction never reaches.
#include "library/api/events/EventPattern.h"

#include "vm/objects/ClassClosure.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"

#include <array>

namespace tolvane::aot::api {

Atom Keyboard::iinit(::tolvane::ScriptObject* self, MethodEnv* env)
{
    return runOnlyObjectConstructor(self, env);
}

void Keyboard::fillCharCodeStrings(::tolvane::KeyboardClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    constexpr uint32_t first = staticSlot::KEYNAME_UPARROW;
    constexpr uint32_t count = staticSlot::KEYNAME_MODESWITCH - first + 1;
    static_assert(count == 72, "the key names fill slots 1 to 72");
    std::array<Atom, count> names{};
    for (uint32_t i = 0; i < count; ++i)
        names[i] = self->getSlotAtom(first - 1 + i);
    auto* arrays = static_cast<ArrayClass*>(env->toplevel()->arrayClass.value());
    self->storeSlotFromAtom(staticSlot::CharCodeStrings - 1, arrays->newArrayFromValues(names.data(), count)->toAtom());
}

}  // namespace tolvane::aot::api
