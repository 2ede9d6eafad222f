// What the classic text field engine needs of the player and of its display
// node. The core player answers it later; tests answer it with fakes.
#pragma once

#include <cstddef>
#include <cstdint>

class ECharFormat;
class RichEdit;
class ZinthString;
struct TextEditingState;
class RichEditHtmlHooks;
class EDevice;
struct MATRIX;
struct SRECT;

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

    // ---- a display node's field and its variable binding
    // The hooks the player's fields import HTML with (null: none).
    virtual RichEditHtmlHooks* htmlHooksFor(RichEdit& field) { (void)field; return nullptr; }
    // The field's node has a character.
    virtual bool nodeHasCharacter(const RichEdit& field) const { (void)field; return false; }
    // The bounds of the node's character (twips); false without one.
    virtual bool nodeCharacterBounds(const RichEdit& field, SRECT* out) const { (void)field; (void)out; return false; }
    // A measuring field's format names an exported or movie font with outlines.
    virtual bool formatHasOutlineFont(const RichEdit& field, const ECharFormat& format) const { (void)field; (void)format; return false; }
    // The bound name of a variable relative to the node's variable scope
    // (new, Krgc::systemAlloc); null when the node has no scope.
    virtual char* resolveVariableName(RichEdit& field, const char* name) { (void)field; (void)name; return nullptr; }
    // Enters the field as the head of the name's chain, and takes it out.
    virtual void addVariableBinding(RichEdit& field, const char* name) { (void)field; (void)name; }
    virtual void removeVariableBinding(RichEdit& field, const char* name) { (void)field; (void)name; }
    // The variable's text, read inside the movie's security scope with an
    // action context of the field's version (new, Krgc::systemAlloc); null
    // when the variable is undefined.
    virtual char* fetchBoundVariable(RichEdit& field, const char* name) { (void)field; (void)name; return nullptr; }
    virtual bool storeBoundVariable(RichEdit& field, const char* name, const char* text) { (void)field; (void)name; (void)text; return false; }
    // A field without a variable keeps its initial text after its first use
    // (false when the node's classic script value is a text field object).
    virtual bool keepsInitialText(const RichEdit& field) const { (void)field; return true; }
    // When the display list's saved focus state names the field (depth and
    // variable name), it takes back selection, scroll and focus.
    virtual void restoreSavedFocus(RichEdit& field) { (void)field; }
    // The node's matrix to device pixels (steps through its ancestors and
    // the display list's device part); false without a node.
    virtual bool nodeDeviceMatrix(const RichEdit& field, MATRIX* out) const { (void)field; (void)out; return false; }

protected:
    ~RichEditServices() = default;
};
