// What the classic text field engine needs of the player and of its display
// node. The core player answers it later; tests answer it with fakes.
#pragma once

#include <cstdint>

class RichEdit;
class ZinthString;
struct TextEditingState;

class RichEditServices {
public:
    // The SWF version of the content that governs the field: the version of
    // the movie its node comes from, or the player's current version for a
    // measuring field; 0 when neither is known.
    virtual int contentVersion(const RichEdit& field) const = 0;
    // The player runs content of version 8 or later (float matrices).
    virtual bool playerIsVersion8OrLater() const = 0;
    // The language code of the field's embedded font named in its edit-text
    // record; 1 for device text or a font that cannot be found.
    virtual int fontLanguageCode(const RichEdit& field) const = 0;
    // The system's text encoding is a double-byte one (Japanese, Chinese,
    // Korean).
    virtual bool isDoubleByteSystem() const = 0;
    // The system's double-byte encoding marks this byte as the lead byte of
    // a two-byte character (false on a single-byte system).
    virtual bool isDbcsLeadByte(uint8_t byte) const = 0;

    // ---- editing (keys, commands, clipboard, input method, bound variable).
    // The defaults answer for a field without a player or script object,
    // over the platform's clipboard.
    // The player's editing state (insert mode, command map); null when the
    // field has no player.
    virtual TextEditingState* textEditingState(RichEdit& field);
    // A key reached a password field: the display list's text-input client
    // learns whether it is special.
    virtual void passwordKeySeen(RichEdit& field, bool special);
    // Dispatches a bubbling, cancelable "textInput" TextEvent carrying the
    // UTF-8 text from the field's script object; true when a listener
    // prevented its default (false without a script object).
    virtual bool dispatchTextInput(RichEdit& field, const char* text);
    // An input-method commit changed the text: "change" from the field's
    // script object, or the classic change notification for a field of a
    // classic movie.
    virtual void dispatchChange(RichEdit& field);
    // The script's rich copy: true with its value in out when it returns one.
    virtual bool callCopyRichText(RichEdit& field, ZinthString* out);
    // The script's rich paste of the clipboard's rich data: true when the
    // script took it (nothing is inserted then).
    virtual bool callPasteRichText(RichEdit& field, const char* richText);
    // The clipboard service: puts text (rich data when rich is set), tells
    // whether text can be pasted, and gives the text for a SWF version
    // (false when there is none).
    virtual void putOnClipboard(RichEdit& field, const char* text, bool rich);
    virtual bool clipboardHoldsText(RichEdit& field);
    virtual bool takeFromClipboard(RichEdit& field, int version, bool rich, ZinthString* out);
    virtual bool storeBoundVariable(RichEdit& field, const char* name, const char* text) { (void)field; (void)name; (void)text; return false; }

protected:
    ~RichEditServices() = default;
};
