// Bound text fields: variables whose values the edit-text fields of the
// EditTextTable show, and the pending updates of the values that changed.
#include "player/classic/model/ClassicPlayer.h"

#include "player/classic/model/ClassicNames.h"
#include "player/classic/model/EditTextTable.h"
#include "player/classic/model/TextField.h"
#include "player/foundation/tables/RCObjectScriptNameHashTable.h"
#include "vm/gc/RCPtr.h"
#include "vm/gc/SystemAlloc.h"

namespace {

// The capacity hint of a fresh pending-update table.
constexpr int kPendingTextFieldsHint = 16;

}  // namespace

bool ClassicPlayer::hasBoundTextFields() const {
    return m_editTextTable->numItems() > 0;
}

bool ClassicPlayer::markBoundTextFieldChanged(const char* name) {
    m_editTextTable->setCaseSensitive(rootMovieMatchesNamesExactly());
    RichEdit* field = m_editTextTable->firstRecord(name);
    if (!field) {
        return false;
    }
    for (; field; field = nextEditTextOfName(field)) {
        setEditTextPendingChange(field, 1);
    }
    return true;
}

void ClassicPlayer::updateBoundTextFields(TextField* binding) {
    if (!binding) {
        return;
    }
    const ScriptAtom name = binding->m_bindingName.atom();
    if (name.kind() != ScriptAtom::kName) {
        return;
    }
    const Krgc::RCPtr<TextField*> held(binding);
    char* key = name.toNewCString();
    m_editTextTable->setCaseSensitive(rootMovieMatchesNamesExactly());
    const bool bound = m_editTextTable->firstRecord(key) != nullptr;
    if (!bound) {
        Krgc::systemFree(key);
        return;
    }
    // The value is converted once for every field, before the walk: the
    // conversion may run script.
    char* text = atomToNewCString(binding->m_value.atom());
    for (RichEdit* field = m_editTextTable->firstRecord(key); field; field = nextEditTextOfName(field)) {
        if (!editTextNodeIsLive(field)) {
            continue;
        }
        parseEditTextHtml(field, text, 1);
        markEditTextDirty(field);
        setEditTextPendingChange(field, 0);
    }
    Krgc::systemFree(text);
    Krgc::systemFree(key);
}

void ClassicPlayer::updateBoundTextFieldsByName(const char* text) {
    const bool exact = rootMovieMatchesNamesExactly();
    m_editTextTable->setCaseSensitive(exact);
    const ScriptAtom name = internName(text);
    RCObjectScriptNameHashTable* pending = m_rooted.pendingTextFields;
    const auto key = static_cast<uintptr_t>(name.word());
    uintptr_t value = 0;
    if (!pending->get(key, &value, exact)) {
        return;
    }
    // The entry goes first: the update may run script that records the name
    // again.
    const Krgc::RCPtr<TextField*> binding(reinterpret_cast<TextField*>(value));
    pending->removeCounted(key, exact);
    updateBoundTextFields(binding);
}

void ClassicPlayer::flushBoundTextFields() {
    if (m_flushingBoundFields) {
        return;
    }
    struct Guard {
        int& counter;
        explicit Guard(int& c) : counter(c) { ++counter; }
        ~Guard() { --counter; }
    } guard(m_flushingBoundFields);
    // The conversions run script, which may record more changed bindings:
    // they go into a fresh table and wait for the next flush, while this
    // walk reads a table nothing else writes.
    RCObjectScriptNameHashTable* walked = m_rooted.pendingTextFields;
    m_rooted.flushingTextFields = walked;
    m_rooted.pendingTextFields = new (m_gc) RCObjectScriptNameHashTable(kPendingTextFieldsHint, foldedNameLink);
    ScriptNameHashTable::Cursor cursor{0, walked};
    while (const uintptr_t value = ScriptNameHashTable::nextValue(&cursor)) {
        updateBoundTextFields(reinterpret_cast<TextField*>(value));
    }
    m_rooted.flushingTextFields = nullptr;
    delete walked;
    refreshFocusedTextSelection();
}
