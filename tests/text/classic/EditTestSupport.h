// Fixture of the editing tests: fields whose services record what the field
// raises (textInput, change, the bound variable, password keys), keep a
// clipboard in the process and hold the player's editing state.
#pragma once

#include "ClassicTextTest.h"
#include "player/foundation/platform/ZinthKey.h"
#include "player/foundation/text/ZinthString.h"
#include "text/classic/RichEditCommands.h"

#include <string>
#include <utility>
#include <vector>

namespace classic_text_test {

// Stands in for the player behind an edit field and drives such fields with keys. EditTest owns
// one EditingServices and hands its address to the fields editField builds, so their calls end up
// in that object's public members. Some of those members are answers a test sets beforehand,
// others are logs it reads afterwards. A usual test builds a field, sends it keys through press,
// then compares fieldText and the logs. The services outlive the fields, because TearDown deletes
// the fields while the object still exists.
class EditingServices final : public RichEditServices {
public:
    int contentVersion(const RichEdit&) const override { return version; }
    bool playerIsVersion8OrLater() const override { return version >= 8; }
    int fontLanguageCode(const RichEdit&) const override { return 1; }
    bool isDoubleByteSystem() const override { return false; }
    bool isDbcsLeadByte(uint8_t) const override { return false; }

    // There is one state for all fields on these services, so two fields in a test share it;
    // clearing hasPlayer makes the answer null.
    TextEditingState* textEditingState(RichEdit&) override { return hasPlayer ? &state : nullptr; }
    void passwordKeySeen(RichEdit&, bool special) override { passwordKeys.push_back(special); }
    // The text is logged before the answer is given, so an input that gets true back is recorded
    // as well.
    bool dispatchTextInput(RichEdit&, const char* text) override {
        textInputs.emplace_back(text);
        return preventTextInput;
    }
    void dispatchChange(RichEdit&) override { ++changes; }
    bool callCopyRichText(RichEdit&, ZinthString* out) override {
        if (!scriptCopiesRich) {
            return false;
        }
        *out = richCopyValue.c_str();
        return true;
    }
    bool callPasteRichText(RichEdit&, const char* richText) override {
        richPastes.emplace_back(richText);
        return scriptTakesRichPaste;
    }
    // Plain and rich text have separate slots. A call fills one and leaves the other as it was, so
    // the two can hold different texts.
    void putOnClipboard(RichEdit&, const char* text, bool rich) override {
        (rich ? clipboardRich : clipboardPlain) = text;
        (rich ? holdsRich : holdsPlain) = true;
    }
    // Only the plain slot counts here: a clipboard filled with rich text alone reports that it
    // holds no text.
    bool clipboardHoldsText(RichEdit&) override { return holdsPlain; }
    bool takeFromClipboard(RichEdit&, int, bool rich, ZinthString* out) override {
        // The flag decides, not the string, so an empty text that was put on the clipboard is
        // still handed out with true.
        if (!(rich ? holdsRich : holdsPlain)) {
            return false;
        }
        *out = (rich ? clipboardRich : clipboardPlain).c_str();
        return true;
    }
    bool storeBoundVariable(RichEdit&, const char* name, const char* text) override {
        stored.emplace_back(name, text);
        return true;
    }

    int version = 10;
    bool hasPlayer = true;
    TextEditingState state;
    std::vector<bool> passwordKeys;
    std::vector<std::string> textInputs;
    bool preventTextInput = false;
    int changes = 0;
    bool scriptCopiesRich = false;
    std::string richCopyValue;
    std::vector<std::string> richPastes;
    bool scriptTakesRichPaste = false;
    std::string clipboardPlain;
    std::string clipboardRich;
    bool holdsPlain = false;
    bool holdsRich = false;
    std::vector<std::pair<std::string, std::string>> stored;
};

constexpr int kCtrl = 1;
constexpr int kAlt = 2;
constexpr int kShift = 4;
constexpr int kCmd = 8;

// The constructor takes shift before ctrl, unlike the order of the mask bits. A mask of kCtrl |
// kShift, 5, sets both of those arguments and leaves alt and cmd false.
inline ZinthKey specialKey(int value, int mask = 0) {
    return ZinthKey(value, true, (mask & kShift) != 0, (mask & kCtrl) != 0, (mask & kAlt) != 0, (mask & kCmd) != 0,
                    false, false, true, 0);
}

inline ZinthKey charKey(char16_t code, int mask = 0) {
    ZinthKey key = specialKey(code, mask);
    key.isSpecial = false;
    return key;
}

// The field's text from its cells.
inline std::u16string fieldText(const RichEdit* field) {
    // Cells are joined line after line with no separator, so a break shows up only if a cell holds
    // it.
    std::u16string out;
    for (int i = 0; i < field->lineCount; ++i) {
        const ELine* l = field->lines[i];
        for (int k = 0; k < l->length; ++k) {
            out += static_cast<char16_t>(l->chars[k].code);
        }
    }
    return out;
}

// The buffer points into storage, which must outlive it and stay unchanged. The pointer is taken
// after the final zero is added, since that may reallocate; u"ab" stores three units but gives
// length 2.
inline void setUnits(TextBuffer* buffer, std::vector<uint16_t>* storage, const std::u16string& text) {
    storage->assign(text.begin(), text.end());
    storage->push_back(0);
    buffer->chars = storage->data();
    buffer->length = static_cast<int32_t>(text.size());
}

class EditTest : public ClassicTextTest {
protected:
    void TearDown() override {
        for (RichEdit* field : m_editFields) {
            delete field;
        }
        m_editFields.clear();
        ClassicTextTest::TearDown();
    }

    // A field over the recording services holding text (set as a script
    // would), the caret at start..end.
    RichEdit* editField(int version, uint32_t flags, const std::u16string& text, int start, int end,
                        int widthPixels = 600, int heightPixels = 200) {
        // The version belongs to the shared services, so building a second field with another
        // version changes what the first one is told too.
        edit.version = version;
        auto* device = new FixedMetricsDevice();
        ECharFormat format;
        format.set("_sans", kSmallSize, 0, 0xFF000000u, version);
        auto* field = new (gc) RichEdit(&edit, device, &format, flags);
        // From here TearDown deletes the field; a test that deleted it itself would free it twice.
        m_editFields.push_back(field);
        field->setBounds(boundsForBox(widthPixels, heightPixels));
        append(field, text);
        field->setSelection(start, end, true, false, false, false);
        return field;
    }

    // Only the last key's result is returned, and an empty list gives false.
    static bool press(RichEdit* field, const std::vector<ZinthKey>& keys) {
        bool taken = false;
        for (const ZinthKey& key : keys) {
            taken = field->handleKey(&key);
        }
        return taken;
    }

    EditingServices edit;

private:
    std::vector<RichEdit*> m_editFields;
};

}  // namespace classic_text_test
