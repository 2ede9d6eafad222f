// Keys into edits: the key map from special keys to command names, and
// typing one character.
#include "player/foundation/platform/ZinthKey.h"
#include "player/foundation/text/UtfConversion.h"
#include "text/classic/RichEdit.h"
#include "text/classic/RichEditCommands.h"
#include "text/classic/RichEditServices.h"
#include "vm/gc/SystemAlloc.h"

#include <cstdint>

namespace {

// Turns a key press into an edit of the text field. A special key becomes a mask of its modifiers,
// the mask and key value pick a command name from the table, and the field executes that command.
// An ordinary key becomes one 16-bit code that typeChar inserts, after script has had the chance
// to refuse it in SWF 6 and later.
struct KeyMapRow {
    int32_t key;
    int32_t mask;
    const char* command;
};

// Searched in order for an exact match of key value and mask.
constexpr KeyMapRow kKeyMap[] = {
    {32, 0, "InsertSpace"},
    {32, 4, "InsertSpace"},
    {13, 0, "InsertNewline"},
    {7, 0, "Clear"},
    {5, 0, "ToggleInsert"},
    {9, 0, "Cut"},
    {10, 0, "Copy"},
    {11, 0, "Paste"},
    {12, 0, "SelectAll"},
    {6, 0, "ForwardDelete"},
    {6, 4, "ForwardDelete"},
    {8, 0, "BackwardDelete"},
    {8, 4, "BackwardDelete"},
    {1, 0, "MoveLeft"},
    {1, 4, "MoveLeftAndModifySelection"},
    {2, 0, "MoveRight"},
    {2, 4, "MoveRightAndModifySelection"},
    {14, 0, "MoveUp"},
    {14, 4, "MoveUpAndModifySelection"},
    {15, 0, "MoveDown"},
    {15, 4, "MoveDownAndModifySelection"},
    {16, 0, "MoveUpByPageAndModifyCaret"},
    {17, 0, "MoveDownByPageAndModifyCaret"},
    {16, 4, "MovePageUpAndModifySelection"},
    {17, 4, "MovePageDownAndModifySelection"},
    {32, 2, "InsertNonBreakingSpace"},
    {32, 6, "InsertNonBreakingSpace"},
    {6, 2, "DeleteWordForward"},
    {8, 2, "DeleteWordBackward"},
    {1, 2, "MoveWordLeft"},
    {1, 6, "MoveWordLeftAndModifySelection"},
    {2, 2, "MoveWordRight"},
    {2, 6, "MoveWordRightAndModifySelection"},
    {1, 8, "MoveToBeginningOfLine"},
    {1, 12, "MoveToBeginningOfLineAndModifySelection"},
    {2, 8, "MoveToEndOfLine"},
    {2, 12, "MoveToEndOfLineAndModifySelection"},
    {1, 1, "MoveToBeginningOfLine"},
    {1, 5, "MoveToBeginningOfLineAndModifySelection"},
    {2, 1, "MoveToEndOfLine"},
    {2, 5, "MoveToEndOfLineAndModifySelection"},
    {14, 2, "MoveBackwardAndToBeginningOfParagraph"},
    {14, 6, "MoveToBeginningOfParagraphAndModifySelection"},
    {15, 2, "MoveForwardAndToEndOfParagraph"},
    {15, 6, "MoveToEndOfParagraphAndModifySelection"},
    {14, 8, "MoveToBeginningOfDocument"},
    {14, 12, "MoveToBeginningOfDocumentAndModifySelection"},
    {15, 8, "MoveToEndOfDocument"},
    {15, 12, "MoveToEndOfDocumentAndModifySelection"},
    {3, 0, "MoveToBeginningOfDocument"},
    {3, 4, "MoveToBeginningOfDocumentAndModifySelection"},
    {4, 0, "MoveToEndOfDocument"},
    {4, 4, "MoveToEndOfDocumentAndModifySelection"},
};

}  // namespace

int keyModifierMask(const ZinthKey& key) {
    // Each modifier has its own bit, so combinations add up: alt with shift gives 2 + 4 = 6, the
    // mask of the table's word selection rows.
    return (key.isCtrled ? 1 : 0) | (key.isAlt ? 2 : 0) | (key.isShifted ? 4 : 0) | (key.isCmd ? 8 : 0);
}

const char* keyCommandName(int keyValue, int mask) {
    for (const KeyMapRow& row : kKeyMap) {
        if (row.key == keyValue && row.mask == mask) {
            return row.command;
        }
    }
    // The mask must match in full, so an extra modifier is not ignored: key 13 has a row for mask
    // 0 alone, and with shift (mask 4) it ends here.
    return nullptr;
}

bool RichEdit::handleKey(const ZinthKey* key) {
    if (!key) {
        return false;
    }
    // Read before the services are told of the key. typeChar answers true for a read-only field,
    // so this flag is what makes handleKey report such a key as not taken.
    bool readOnly = isReadOnly();
    if ((flags & kEditPassword) != 0 && services) {
        services->passwordKeySeen(*this, key->isSpecial);
    }
    if (key->isSpecial) {
        const char* command = keyCommandName(key->keyValue, keyModifierMask(*key));
        return command ? executeCommand(command) : false;
    }
    if (key->isCmd) {
        // A character typed with cmd held is left to the caller and neither inserted nor scrolled
        // to.
        return false;
    }
    bool taken = readOnly ? false : typeChar(static_cast<uint16_t>(key->keyValue));
    scrollToCaret();
    return taken;
}

bool RichEdit::typeChar(uint16_t code) {
    if (isReadOnly()) {
        return true;
    }
    bool taken = true;
    if (swfVersion() >= 6) {
        // Code 0 is passed as zero units: the event is still dispatched, but nothing is inserted
        // afterwards. The converted text is ours and is freed once the dispatch has returned.
        char* text = editUnitsToUtf8(&code, code != 0 ? 1 : 0);
        bool prevented = services && services->dispatchTextInput(*this, text);
        Krgc::systemFree(text);
        if (prevented) {
            taken = false;
        } else if (code != 0) {
            insertText(&code, 1, true, true);
        }
    } else if (code != 0) {
        insertText(&code, 1, true, true);
    }
    scrollToCaret();
    return taken;
}
