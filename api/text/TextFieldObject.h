// The native side of TextField: the classic text field as script sees it.
// The object adds no data of its own: every native starts from the display
// node, and the node's field engine (RichEdit) holds the text, formats,
// selection and scrolling. A field a timeline placed adopts the node the
// display list parked for it; a field made by script gets a node of the
// movie's script-field character (65529), 100 by 100 pixels, dynamic.
//
// A field whose node or engine could not be made answers every getter with
// its type's default (null, 0, false) and ignores every setter and method.
//
// The properties are here and in TextFieldObject.cpp; the methods, the
// input-method client and the inline-image operations in
// TextFieldMethods.cpp.
//
// Included by the compiled class library.
#pragma once

#include "api/display/InteractiveObject.h"

#include <cstdint>
#include <string>
#include <vector>

class RichEdit;
class ScriptPlayer;
struct SRECT;

namespace tolvane {

class ArrayObject;
class RectangleObject;
class String;
class StyleSheetObject;
class TextFormatObject;

class TextFieldObject : public InteractiveObject {
public:
    // The display flag word's input-field bit (needsSoftKeyboard of the
    // other interactive objects), set while the field's type is "input".
    static constexpr uint32_t kInputField = kNeedsSoftKeyboard;
    // The character every script-made field of a movie shares.
    static constexpr uint16_t kScriptFieldCharacterId = 0xFFF9;
    // A script-made field's first size, twips.
    static constexpr int32_t kScriptFieldSize = 2000;
    // Error ids of the natives.
    static constexpr int32_t kInvalidEnumValue = 2008;
    static constexpr int32_t kIndexOutOfBounds = 2006;
    static constexpr int32_t kInvalidArgument = 2005;
    static constexpr int32_t kStyleSheetAttached = 2009;
    static constexpr int32_t kImageClassNotDisplayObject = 2022;
    static constexpr int32_t kAddedToSelf = 2024;
    static constexpr int32_t kAddedAncestor = 2150;
    static constexpr int32_t kNotAChild = 2025;
    // API classes the methods construct.
    static constexpr int32_t kRectangleClassId = 86;
    static constexpr int32_t kTextLineMetricsClassId = 66;
    static constexpr int32_t kTextRunClassId = 127;
    static constexpr int32_t kVideoClassId = 412;
    static constexpr int32_t kLoaderClassId = 432;
    // The block's URLRequest.
    static constexpr int32_t kURLRequestClassId = 131;

    TextFieldObject(VTable* vtable, ScriptObject* delegate);
    ~TextFieldObject() override;

    // ---- Creation and events
    // Makes the node and engine of a field made by script (nothing when the
    // running code has no movie or the node cannot be made).
    void createScriptTextNode();
    // "change" (bubbles), "scroll", "textInteractionModeChange" (bubbles).
    void dispatchChangeEvent();
    void dispatchScrollEvent();
    // The rich-text clipboard of the field's engine: the compiled
    // copyRichText on this field (its String, or null), and the compiled
    // pasteRichText with a document (whether it answered true; TypeError
    // 2007 for null). An error the method raises is reported as uncaught and
    // answers null or false.
    String* callCopyRichText();
    bool callPasteRichText(String* richText);
    void dispatchTextInteractionModeChangeEvent();
    // Tab order: the node's classic "tabEnabled" when defined, else whether
    // the field is editable.
    bool isTabEnabled();
    uint64_t bytesUsed() const override;

    // ---- Natives: flags of the engine
    bool get_wordWrap() { return flagGet(kWordWrapBit, false); }
    void set_wordWrap(bool value) { flagSet(kWordWrapBit, value, false); }
    bool get_displayAsPassword() { return flagGet(kPasswordBit, false); }
    void set_displayAsPassword(bool value) { flagSet(kPasswordBit, value, false); }
    bool get_multiline() { return flagGet(kMultilineBit, false); }
    void set_multiline(bool value) { flagSet(kMultilineBit, value, false); }
    bool get_embedFonts() { return flagGet(kEmbedFontsBit, false); }
    void set_embedFonts(bool value);
    bool get_border() { return flagGet(kBorderBit, false); }
    void set_border(bool value) { flagSet(kBorderBit, value, false); }
    bool get_background() { return flagGet(kBackgroundBit, false); }
    void set_background(bool value) { flagSet(kBackgroundBit, value, false); }
    bool get_selectable() { return flagGet(kNotSelectableBit, true); }
    void set_selectable(bool value) { flagSet(kNotSelectableBit, value, true); }
    bool get_useRichTextClipboard() { return flagGet(kRichClipboardBit, false); }
    void set_useRichTextClipboard(bool value);

    // ---- Natives: enumerated strings
    String* get_type();
    void set_type(String* value);
    String* get_autoSize();
    void set_autoSize(String* value);
    String* get_antiAliasType();
    void set_antiAliasType(String* value);
    String* get_gridFitType();
    void set_gridFitType(String* value);
    String* get_textInteractionMode();

    // ---- Natives: renderer settings and colours
    double get_sharpness();
    void set_sharpness(double value);
    double get_thickness();
    void set_thickness(double value);
    uint32_t get_textColor();
    void set_textColor(uint32_t value);
    uint32_t get_backgroundColor();
    void set_backgroundColor(uint32_t value);
    uint32_t get_borderColor();
    void set_borderColor(uint32_t value);

    // ---- Natives: pixels and lines
    int32_t get_scrollH();
    void set_scrollH(int32_t value);
    int32_t get_maxScrollH();
    double get_textWidth();
    double get_textHeight();
    int32_t get_scrollV();
    void set_scrollV(int32_t value);
    int32_t get_maxScrollV();
    int32_t get_bottomScrollV();
    int32_t get_numLines();
    int32_t get_length();

    // ---- Natives: selection
    int32_t get_caretIndex();
    int32_t get_selectionBeginIndex();
    int32_t get_selectionEndIndex();
    bool get_alwaysShowSelection();
    void set_alwaysShowSelection(bool value);

    // ---- Natives: text
    String* get_text();
    void set_text(String* value);
    String* get_htmlText();
    void set_htmlText(String* value);
    String* get_restrict();
    void set_restrict(String* value);
    int32_t get_maxChars();
    void set_maxChars(int32_t value);
    bool get_condenseWhite();
    void set_condenseWhite(bool value);
    StyleSheetObject* get_styleSheet();
    void set_styleSheet(StyleSheetObject* value);
    bool get_mouseWheelEnabled() { return false; }
    void set_mouseWheelEnabled(bool) {}

    // ---- Natives: methods (TextFieldMethods.cpp)
    void replaceText(int32_t beginIndex, int32_t endIndex, String* newText);
    void replaceSelectedText(String* value);
    void setSelection(int32_t beginIndex, int32_t endIndex);
    RectangleObject* getCharBoundaries(int32_t charIndex);
    int32_t getCharIndexAtPoint(double x, double y);
    int32_t getCharIndexNearestPoint(double x, double y);
    int32_t getLineIndexAtPoint(double x, double y);
    int32_t getLineIndexOfChar(int32_t charIndex);
    int32_t getFirstCharInParagraph(int32_t charIndex);
    int32_t getParagraphLength(int32_t charIndex);
    int32_t getLineLength(int32_t lineIndex);
    int32_t getLineOffset(int32_t lineIndex);
    String* getLineText(int32_t lineIndex);
    ScriptObject* getLineMetrics(int32_t lineIndex);
    TextFormatObject* getTextFormat(int32_t beginIndex, int32_t endIndex);
    void setTextFormat(TextFormatObject* format, int32_t beginIndex, int32_t endIndex);
    TextFormatObject* get_defaultTextFormat();
    void set_defaultTextFormat(TextFormatObject* format);
    ArrayObject* getTextRuns(int32_t beginIndex, int32_t endIndex);
    String* getRawText();
    DisplayObject* getImageReference(String* id);

    // ---- The input-method client: the engine of the player's focused node
    // (normally this field's); each answers false (or nothing) without one.
    bool insertText(const std::u16string& text) override;
    void updateComposition(const std::u16string& text, const std::vector<coreplayer::ImeCompositionClause>& clauses,
                           int32_t selectionStart, int32_t selectionEnd) override;
    void confirmComposition(const std::u16string& text, bool preserveSelection) override;
    // The character's box in whole pixels, moved by the field's scrolling
    // (both offsets in pixels).
    bool getTextBounds(int32_t start, int32_t end, SRECT* bounds) override;
    bool getCompositionRange(int32_t* start, int32_t* end) override;
    bool isVerticalTextLayout() override { return false; }
    bool getSelectionRange(int32_t* start, int32_t* end, bool* editable) override;
    void selectRange(int32_t start, int32_t end) override { setSelection(start, end); }
    bool getTextInRange(int32_t start, int32_t end, std::u16string* text) override;
    bool _isRichTextEditor() override;

    // ---- Inline images of the engine (TextFieldImages.cpp): the display
    // objects an html image of the field shows, children of the field's node.
    // A new instance of the class named className (looked up in the field's
    // toplevel, ReferenceError 1014 when there is none) made as code of the
    // field's movie, added as the field's child and named id when one is
    // given; its node. TypeError 2022 for a class that is no DisplayObject.
    // A Video is made as large as the field's box (whole pixels); a
    // sprite-only class with a timeline has it stopped.
    SObject* createImageFromClass(String* className, String* id);
    // A Loader child (named id when given) loading the url into a new
    // application domain below the current one; an error of the load is
    // dropped. TypeError 2007 for a null url; null when no code runs and the
    // field has no movie.
    SObject* loadImageFromURL(String* url, String* id, bool checkPolicyFile);
    // A child sprite drawn white, the given twips as pixels (the image's
    // mask).
    SObject* createImagePlaceholder(double widthTwips, double heightTwips);
    // Adds the child at index 0 of the field's node, and removes a child of
    // it. An error (TypeError 2007 for null; ArgumentError 2024 for the
    // field itself, 2150 for an ancestor of it, 2025 for a node that is no
    // child) is reported as uncaught, and the call returns.
    void addImageChild(DisplayObject* child);
    void removeImageChild(DisplayObject* child);

    // ---- For the engine and the player
    // The node's engine (null without one).
    RichEdit* engine() const;
    // The field of a node (null when its object is no TextField).
    static TextFieldObject* ofNode(SObject* node);
    // Engine flag bits the accessors use.
    static constexpr uint32_t kReadOnlyBit = 0x8;
    static constexpr uint32_t kPasswordBit = 0x10;
    static constexpr uint32_t kMultilineBit = 0x20;
    static constexpr uint32_t kWordWrapBit = 0x40;
    static constexpr uint32_t kEmbedFontsBit = 0x100;
    static constexpr uint32_t kHtmlBit = 0x200;
    static constexpr uint32_t kBorderBit = 0x800;
    static constexpr uint32_t kNotSelectableBit = 0x1000;
    static constexpr uint32_t kScriptScrollBit = 0x80000;
    static constexpr uint32_t kRichClipboardBit = 0x100000;
    static constexpr uint32_t kBackgroundBit = 0x200000;

private:
    bool flagGet(uint32_t bit, bool inverted);
    // Changes the bit to value (inverted: to !value), marking the node dirty;
    // nothing when it already has that state.
    void flagSet(uint32_t bit, bool value, bool inverted);
    void markDirty();
    // The node the player's focus is on (null without one).
    SObject* focusedNode();
    // The movie of the field's character (null without one).
    ScriptPlayer* fieldMovie() const;
    // Runs body inside a try block; an error raised there is reported as
    // uncaught with the field's toplevel.
    template <class Body>
    void reportingErrors(Body&& body);
    // The engine of the focused node (the input-method client's engine).
    RichEdit* focusedEngine();
    // Engine lengths and pixels (see the pixel properties).
    double lengthToPixels(int32_t length);
    int32_t pixelsToLength(int32_t pixels);
    // The selection a getter reads: the live one while focused, else the
    // remembered one.
    void selectionInUse(int32_t* start, int32_t* end);
    // Replaces the text as plain text or HTML; while the engine is busy (an
    // image class's constructor may set the text of its own field from
    // inside the layout) the engine makes the change when it is idle.
    void replaceWholeText(String* value, bool html);
    // IllegalOperationError 2009 while a style sheet is attached.
    void styleSheetGuard(RichEdit* field);
    // The range of getTextFormat and setTextFormat; RangeError 2006 outside.
    void formatRange(RichEdit* field, int32_t beginIndex, int32_t endIndex, int32_t* begin, int32_t* end);
    String* newStringFromUnits(const uint16_t* units, int32_t count);
};

class TextFieldClass final : public InteractiveObjectClassBase {
public:
    explicit TextFieldClass(VTable* cvtable);
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;
    // Whether a classic font of the running movie can serve a field.
    bool isFontCompatible(String* fontName, String* fontStyle);

    // The bindings of the package-internal copyRichText and pasteRichText,
    // looked up in the instance traits when the class is made (again on
    // first use while not found).
    uint32_t copyBinding = 0;
    uint32_t pasteBinding = 0;
    uint32_t richTextBinding(bool paste);

    aot::api::TextFieldClassSlots slots;
};

}  // namespace tolvane
