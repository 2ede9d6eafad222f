#include "player/classic/model/TextField.h"

void TextField::setValue(ScriptAtom v) {
    // A binding record never holds another binding: a bound value is stored
    // as the value it stands for.
    const ScriptAtom value = v.effective();
    if (m_value.atom().effective().word() != value.word()) {
        writeBarrierScriptAtom(gc(), this, &m_value, value);
    }
}

void TextField::setBindingName(ScriptAtom name) {
    if (m_bindingName.word() != name.word()) {
        writeBarrierScriptAtom(gc(), this, &m_bindingName, name);
    }
}
