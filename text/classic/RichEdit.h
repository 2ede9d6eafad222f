// The engine behind every classic text field.
//
// The text is stored line by line as character cells (EChar); each cell names
// its character format and paragraph format by index into the field's two
// interning tables. A cell holding a line feed or carriage return ends a
// paragraph and is always the last cell of its line. Layout units are device
// pixels for device fonts and twips for embedded fonts (flag 0x100); lengths
// kept in twips (margins, indents, leading) are converted with scaleByMatrix.
//
// Positions are found through a table of line starts kept for a prefix of
// the lines and extended on demand (locate bisects it), so finding a
// position near the last change costs little; positions inside a line come
// from the line's cache of measured runs. Lines change only through
// insertLine, deleteLines and the ELine operations, which keep that table
// honest. The runs of equal format indexes over the whole text are kept in
// a table too (formatRuns), read again from the cells after any cell
// changed (cellChangeCount).
#pragma once

#include "player/foundation/geometry/ColorTransform.h"
#include "player/foundation/geometry/MATRIX.h"
#include "player/foundation/geometry/SRECT.h"
#include "player/foundation/platform/ZinthKey.h"
#include "player/foundation/text/ZinthString.h"
#include "text/classic/EChar.h"
#include "text/classic/ECharFormat.h"
#include "text/classic/EDevice.h"
#include "text/classic/EParaFormat.h"
#include "text/classic/StyleSheetImpl.h"
#include "vm/gc/GCFinalizedObject.h"
#include "vm/gc/WriteBarrier.h"

#include <cstdint>
#include <vector>

class HtmlFormatStack;
class RichEdit;
class RichEditHtmlHooks;
class RichEditPlayerHooks;
class RichEditServices;
namespace tolvane {
class String;
}
class SObject;
struct HtmlImageRequest;
struct ImageTag;

// The hooks of a field that no player serves: the field's own style sheet
// and images, no record, no script (one shared instance).
RichEditHtmlHooks* defaultHtmlHooks();
struct DrawTransform;
struct DisplayRenderState;
class Canvas;
class DisplayContext;
class RichEditTempBitmapCacheItem;
class RasterPlayerServices;
struct RColor;
struct REdge;

// An edge list a field holds for drawing: a chain of edges (linked through
// next) and the colour they are drawn with.
struct EEdgeList {
    REdge* edges = nullptr;
    RColor* colour = nullptr;

    bool empty() const { return !edges && !colour; }
    // Gives the edges back to the raster services' edge allocator (without
    // them the edges stay with the allocator, which frees them with itself)
    // and destroys the colour; the list is empty afterwards.
    void release(RasterPlayerServices* raster);
};
namespace pellior {
class SPelliorRenderer;
}

// What the field's stage rectangle report needs of the shell's native text
// input (RichEdit::reportStageBounds); none is attached until the shell
// answers it.
class RichEditStageHooks {
public:
    // The application's API version.
    virtual int apiVersion() const = 0;
    // The field's node is the focused object of its display list, and the
    // native text input is active for it.
    virtual bool nativeInputShows(const RichEdit& field) const = 0;
    // The node's stage rectangle, and handing one to the native text input.
    virtual SRECT stageRect(const RichEdit& field) const = 0;
    virtual void showStageRect(const RichEdit& field, const SRECT& rect) = 0;

protected:
    ~RichEditStageHooks() = default;
};

// Bits of RichEdit::flags: the 16 bits of the edit-text record, then bits set
// at run time.
constexpr uint32_t kEditHasFont = 0x1;
constexpr uint32_t kEditHasMaxChars = 0x2;
constexpr uint32_t kEditHasTextColor = 0x4;
constexpr uint32_t kEditReadOnly = 0x8;
constexpr uint32_t kEditPassword = 0x10;
constexpr uint32_t kEditMultiline = 0x20;
constexpr uint32_t kEditWordWrap = 0x40;
constexpr uint32_t kEditHasText = 0x80;
constexpr uint32_t kEditEmbeddedFonts = 0x100;
constexpr uint32_t kEditHtml = 0x200;
constexpr uint32_t kEditWasStatic = 0x400;
constexpr uint32_t kEditBorder = 0x800;
constexpr uint32_t kEditNotSelectable = 0x1000;
constexpr uint32_t kEditHasLayout = 0x2000;
constexpr uint32_t kEditAutoSize = 0x4000;
constexpr uint32_t kEditHasFontClass = 0x8000;
constexpr uint32_t kEditNativeSession = 0x20000;
constexpr uint32_t kEditScriptSetScrollH = 0x80000;
constexpr uint32_t kEditRichClipboard = 0x100000;
constexpr uint32_t kEditBackground = 0x200000;

// The fixed indent of a bullet paragraph, twips.
constexpr int kBulletIndentTwips = 720;
// The gutter between the bounds and the layout box, twips.
constexpr int kLayoutGutterTwips = 40;

struct LineRun {
    int32_t count;
    int32_t width;
};

// The measured runs of one line (a run per format change, a tab alone).
struct ELineCache {
    LineRun* runs;
    int runCount;
    int capacity;
    int32_t startX;         // line start position (layout box, margins, indents)
    int32_t marginSum;      // right + left margin, block indent, indent and bullet indent
};

// What buildLineCache hands back.
struct LineCacheRequest {
    int32_t startX;
    int32_t startPlusMargin;
    int32_t marginSum;
    const LineRun* runs;
    int runCount;
};

struct LineMetrics {
    int32_t valid;
    int32_t ascent;
    int32_t descent;
    int32_t leading;
    int32_t height;
};

// UTF-16 text carried between the engine, the TextField natives and the
// input-method glue.
struct TextBuffer {
    // length becomes the number of UTF-16 units the UTF-8 text decodes to;
    // chars holds them (no terminator is counted), null when there are none.
    void setFromUtf8(const char* bytes, int byteCount);
    // length becomes the string's length in UTF-16 units and chars a new
    // array of length + 1 units holding them, ended by 0 (a null string
    // gives an empty buffer, chars null).
    void setFromString(const tolvane::String* text);
    void free();

    int32_t length = 0;
    uint16_t* chars = nullptr;
};

// Text of SWF 5 and earlier: a lead byte of the system's double-byte
// encoding joins the next byte into one code (lead byte high); a lead byte as
// the last byte ends the text. New zero-terminated arrays (delete[]).
uint16_t* dbcsToUtf16(const char* bytes, int length, const RichEditServices& services);
// The reverse: a code below 256 is one byte, others high byte then low byte.
char* utf16ToDbcs(const uint16_t* text, int start, int count);

struct TextRun {
    int32_t begin;
    int32_t end;
};

// One run of the text's format indexes: the characters from the previous
// run's end (0 for the first run) up to end - 1 share both indexes.
struct EFormatRun {
    int32_t end;
    uint16_t charFormat;
    uint16_t paraFormat;
};

class ELine {
public:
    void init(RichEdit* field);
    // Frees cells and cache, taking the length off the owner's textLength.
    void destroy();
    // Inserts count cells at offset (negative: 0, past the end: appended);
    // with overwrite and an offset inside the line that is not at a
    // paragraph end, replaces cells instead. False when memory runs out.
    bool insertCells(int offset, const EChar* cells, int count, bool overwrite);
    void deleteCells(int offset, int count);
    // Room for count cells in all; false when memory runs out.
    bool reserveCells(int count) { return reserve(count); }
    void invalidate();
    bool endsParagraph() const { return length > 0 && isParagraphEnd(chars[length - 1].code); }
    // Index of the first paragraph-end cell, -1 when there is none. Kept
    // across removals from the line's head, so that wrapping a long paragraph
    // splits it in linear time.
    int firstParagraphEnd();
    // A remembered forward scan of the old fitter: no stop (paragraph end or
    // break opportunity) in from..at-1, and a stop at `at` (-1: none before
    // the last cell). Answers the stop for a scan from `from`, or -2 when
    // the memo does not cover it. Kept across removals from the head.
    int rememberedStop(int from) const;
    void rememberStop(int from, int at);

    RichEdit* owner;
    // The position-table walk's index of this line: meaningful only while
    // the owner's table covers it (RichEdit::lineChanged).
    int32_t walkIndex;
    EChar* chars;
    bool metricsValid;
    int32_t ascent;
    int32_t descent;
    int32_t leading;
    int32_t height;
    int32_t length;
    int32_t capacity;
    ELineCache* layoutCache;

private:
    bool reserve(int needed);
    bool resize(int cells);
    void invalidateCache();

    // Cells removed from the head are skipped, not moved: chars starts
    // m_head cells into the allocation.
    int32_t m_head;
    int32_t m_firstParaEnd;
    int32_t m_stopFrom;
    int32_t m_stopAt;
};

class RichEdit : public Krgc::GCFinalizedObject {
public:
    // A measuring field without a display node, with format as its default
    // text format (the default format when null).
    RichEdit(RichEditServices* services, EDevice* device, const ECharFormat* format, uint32_t initialFlags);
    ~RichEdit() override;

    // ---- model queries
    int swfVersion();
    void locate(int pos, int* line, int* offset) const;
    int lineStart(int line) const;
    int lineStartClamped(int line, int offset) const;
    int lineLength(int line) const;
    int lineLengthOrZero(int line) const;
    int lineIndexOfChar(int pos) const;
    int paragraphStart(int pos) const;
    int paragraphEnd(int pos) const;
    int paragraphLength(int pos) const;
    bool charAt(int pos, EChar* out) const;
    uint16_t charCodeAt(int pos) const;
    // New arrays (delete[]); null for an empty range.
    EChar* copyCells(int start, int end) const;
    uint16_t* copyText(int start, int end, const char* separator) const;
    char* getTextRange(int start, int end, const char* separator);
    uint16_t* getLineText(int line) const;
    int getTextRuns(int start, int end, TextRun** runs) const;
    void lineMetrics(int line, LineMetrics* out);
    // length = end - start; chars (null for an empty range) holds the range's
    // text as copyText gives it, zero-filled to length + 1 units.
    void getTextBuffer(TextBuffer* out, int start, int end) const;

    // A field with a style sheet is read-only for the user as well.
    bool isReadOnly() const { return (flags & kEditReadOnly) != 0 || hasStyleSheet(); }
    bool isEditable() const { return !isReadOnly(); }
    bool isSelectable() const { return (flags & kEditNotSelectable) == 0; }
    bool showsPlainText() const { return (flags & kEditPassword) == 0; }
    bool hasSelection() const { return selStart != selEnd; }
    bool canCopy() const { return showsPlainText() && hasSelection(); }
    bool canCut() const { return canCopy() && isEditable(); }
    bool canClear() const { return hasSelection() && isEditable(); }
    bool wordWrap() const { return (flags & kEditWordWrap) != 0; }
    // Bit 0x100 alone (the bit `embedFonts` reads and writes): the point
    // queries, the mouse handling and the edit-text drawing go through the
    // field's matrix by it.
    bool usesEmbeddedFonts() const { return (flags & kEditEmbeddedFonts) != 0; }

    // ---- model changes
    bool insertLine(int index);
    void deleteLines(int first, int last);
    void deleteRange(int start, int end);
    void setCells(int pos, const EChar* cells);
    int internCharFormat(const ECharFormat* format);
    int internParaFormat(const EParaFormat* format);
    void setTextColor(uint32_t color);
    void setAutoSize(int mode);
    void invalidateMetrics();
    bool setSelection(int start, int end, bool noScroll, bool remember, bool takeFormat, bool force);
    void restoreSelection();
    void rememberSelection();
    // The field's node gained or lost the focus of its display list. On a
    // gain the caret is reported (reportCaretRect). On a loss a field with a
    // script object remembers its selection (what its script reads while
    // unfocused), and the selection collapses to 0 unless
    // alwaysShowSelection is set. Either way the pointer state is reset.
    void onFocusChange(bool gained);
    // Selects the input-method composition range when it is not empty.
    void selectComposition();
    void getImeRange(int* start, int* end) const {
        *start = imeStart;
        *end = imeEnd;
    }
    // Every paragraph format back to one per-line margin entry.
    void resetLineMargins();

    // ---- editing (insertion and deletion at the selection)
    // Inserts at the selection, replacing it. userTyped marks the user's
    // input, the only input limited by maxChars.
    void insertText(const uint16_t* text, int count, bool userTyped, bool noScroll);
    void deleteSelection(bool takeFormat);
    void insertBuffer(const TextBuffer& text, bool userTyped, bool noScroll) {
        insertText(text.chars, text.length, userTyped, noScroll);
    }

    // ---- keys, editing commands, the clipboard, the input method and the
    // bound variable (RichEditKeys.cpp, RichEditEdit.cpp,
    // RichEditClipboard.cpp)
    // True when the key was taken.
    bool handleKey(const ZinthKey* key);
    // Runs a command of the key map by its exact name; false when the name
    // is unknown or the command is not enabled, else the command's result.
    bool executeCommand(const char* name);
    // Types one character as the user (the "textInput" event first).
    bool typeChar(uint16_t code);
    void insertString(const tolvane::String* text, bool userTyped);
    // Replaces the whole text with 8-bit text, not as user input.
    void replaceAllText(const char* text);
    // The restrict setter for every pattern but null.
    void setRestrict(const tolvane::String* pattern);
    void copyToClipboard();
    bool pasteFromClipboard();
    void updateComposition(const TextBuffer& text, int start, int end);
    void commitComposition(const TextBuffer& text);
    void confirmComposition(const TextBuffer& text);
    // Hands the field's text to the player when a variable is bound.
    void storeToVariable();
    // Typed characters overwrite: the field has a player whose insert mode
    // is off.
    bool overwriteMode();
    // Caret moves of the commands; extend keeps selStart as the anchor.
    void moveHorizontal(bool left, bool byWord, bool extend);
    void moveVertical(bool up, bool extend);
    void movePage(bool up, bool extend);
    void moveCaretTo(int pos, bool extend);

    // ---- HTML import and export (RichEditHtml*.cpp)
    // Replaces the whole text with a zero-terminated 8-bit text (UTF-8 for
    // SWF 6 and later): HTML when a style sheet is attached, or when
    // honourHtmlFlag is set and the field's html flag is set; else plain.
    // While the engine is busy, or earlier replacements still wait, the text
    // waits its turn (see the changes of a busy engine below).
    void parseHtml(const char* text, bool honourHtmlFlag);
    // New zero-terminated strings (Krgc::systemAlloc, freed with
    // Krgc::systemFree). exportHtml writes the HTML of start..end-1 ("" for
    // an empty range); getHtmlText gives the stored source of a styled field,
    // the HTML of an html field, else the plain text with "\r" between lines.
    char* exportHtml(int start, int end);
    char* getHtmlText();
    // Inserts 8-bit text (UTF-8 for SWF 6 and later, the system's encoding
    // before) at the selection with the current formats; userTyped as for
    // insertText.
    void insertNarrowText(const char* text, int length, bool userTyped = false);
    // The starting formats from the field's edit-text record.
    void formatFromRecord(ECharFormat* format, EParaFormat* paraFormat);
    RichEditHtmlHooks* htmlHooks = defaultHtmlHooks();

    // ---- layout
    int32_t scaleByMatrix(int32_t value, bool vertical);
    void layoutLines(int firstLine, int keepAtEnd);
    int wrapParagraph(int line, int avgCharWidth);
    void wrapParagraphLegacy(int line, int avgCharWidth);
    void refitLines(int line);
    double measureRange(int line, int start, int end, int32_t* outRight, bool relative, bool noAlign,
                        double baseX);
    bool buildLineCache(int line, LineCacheRequest* out);
    double charPosition(int line, int offset, int32_t* outRight, bool noAlign, LineCacheRequest* out);
    int charIndexAtX(int line, int x, bool noAlign);
    int fontLanguageCode() const;

    bool isBreakAfter(int pos);
    bool isWordEnd(int pos);
    int wordEndFrom(int pos);
    int nextWordEnd(int pos);
    int wordStartBefore(int pos);
    int previousWordStart(int pos);

    // ---- geometry, scrolling and metric queries
    bool setLayoutBox(const SRECT* box);
    void setScrollV(int line);
    void setScrollVRelative(int delta);
    void setScrollH(int offset);
    int calcMaxScrollV();
    int calcMaxScrollH();
    // Announces a changed scroll state (RichEditScroll.cpp): the display
    // list calls it each time it marks the field's node dirty, with the
    // dirty bits as reason. When scrollV, its maximum, scrollH and its
    // maximum differ from the last announced ones they are recorded, the
    // field's script object raises "scroll" (dispatched is set then) and
    // the inline images are placed again. SWF 6 and later, on a display
    // list only.
    void notifyScroll(uint32_t reason, bool* dispatched);
    int scrollStep() const;
    int visibleLineCount();
    int scrollOffsetY();
    int textWidth();
    int textHeight();
    int singleFormatLineHeight();
    const SRECT* applyAutoSize();
    void scrollToCaret();
    double toPixels(int length) const;
    void getLineMetricsInPixels(int line, double* x, double* width, double* ascent, double* descent,
                                double* height, double* leading);
    bool getCharBoundaries(int pos, SRECT* out, bool forCaret);
    // Hit tests at a point in the field's pixels.
    int lineIndexAtPoint(double x, double y);
    int charIndexAtPoint(double x, double y);
    int charIndexNearestPoint(double x, double y);
    void hitTest(int x, int y, int* line, int* offset, bool nearest, bool strict);
    int pointToCharIndex(int x, int y);
    // The field's bounds change (width, height); lays out again through the
    // layout box when the box changes.
    void setBounds(const SRECT& newBounds);

    // ---- drawing (RichEditDraw.cpp)
    // Draws the field onto its display node's edge list in software, in
    // order: background and border, then from scrollV the text runs with
    // their underlines (cut at the layout box's right edge) and bullets.
    // clip is an extra clip (node twips, or null); boxOverride replaces the
    // border rectangle (layout units). Device-font text is laid out in
    // device pixels and drawn as the system fonts' glyph outlines, always
    // cut to the layout box, and nothing of such a field is drawn under a
    // rotating, skewing or mirroring matrix.
    void draw(SObject* node, const DrawTransform& transform, const SRECT* clip, const SRECT* boxOverride);
    // Whether the field's embedded-font glyphs draw through the player's
    // distance-field renderer (the node uses advanced anti-aliasing and the
    // player has glyph services); sets rendererActive.
    bool chooseRenderer(const SRECT* box);
    // The draw call's renderer object while draw runs with rendererActive
    // (null otherwise).
    pellior::SPelliorRenderer* getRenderer() const { return renderer; }
    pellior::SPelliorRenderer* renderer = nullptr;
    // Unlocks (when locked) and deletes the temporary canvas and its cache
    // item.
    void releaseTempCanvas();
    // Releases the temporary canvas and both held edge lists; the field
    // draws again at the next pass.
    void releaseDrawingCache();
    // Both held edge lists hold neither edges nor a colour.
    bool heldEdgesEmpty() const;
    // Edge lists held for drawing, empty at creation and released with the
    // drawing cache; every edge and colour the field draws goes to its
    // node's own lists, so nothing here fills them.
    EEdgeList heldEdges;
    EEdgeList heldEdges2;
    void reportStageBounds();
    RichEditStageHooks* stageHooks = nullptr;
    ColorTransform drawColorTransform{0, 256, 0, 256, 0, 256, 0, 256, 0};
    SRECT reportedStageBounds{kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate,
                              kRectEmptyCoordinate};
    bool rendererActive = false;
    // ---- focus record of the drawing pass (RichEditDraw.cpp)
    // Recorded on each draw: the field is selectable and the native text
    // input shows it (focused, input active). Nothing reads it back.
    void recordFocusedEditing();
    bool focusedEditing = false;
    // ---- the cached drawing of device text (RichEditCachedDraw.cpp)
    // Draws the field into its temporary canvas (made by the node's display
    // context, kept while its size fits, registered in the player's bitmap
    // cache) through a pass of its own, then paints what the target's pass
    // holds so far and composites the canvas over it, within the target's
    // clip. False when the field cannot be drawn this way (no target
    // canvas, no display context, no canvas made); a field under a
    // rotating, skewing or mirroring matrix draws nothing and answers true.
    // deviceClip (device pixels, or null) further cuts the area: the
    // rectangle of the masks over the node.
    bool drawCached(SObject* node, const DrawTransform& transform, DisplayRenderState* state,
                    const SRECT* deviceClip = nullptr);
    // ---- the node's drawing of the field and its needs-drawing flag
    // The field's part of its node's drawing: nothing while needsDrawing is
    // clear. With canvasAllowed, device text inside a render pass of a
    // software target, without blend layers or a colour transform, goes
    // through the cached canvas, cut to the masks over the node when each
    // is an upright rectangle; the canvas is composited anew by every pass,
    // so the flag stays set. Otherwise (embedded fonts, other masks, clip
    // layers, no canvas) the field draws onto the node's own lists, which
    // hold the drawing until the node's render data is freed: the flag is
    // cleared until then (releaseDrawingCache sets it again).
    void drawForNode(SObject* node, const DrawTransform& transform, DisplayRenderState* state, bool canvasAllowed);
    bool needsDrawing = true;
    Canvas* tempCanvas = nullptr;
    bool tempCanvasLocked = false;
    RichEditTempBitmapCacheItem* tempCacheItem = nullptr;
    // The display context that made tempCanvas.
    DisplayContext* tempCanvasContext = nullptr;

    // ---- fields (declaration order of the model)
    int32_t imeStart = 0;
    int32_t imeEnd = 0;
    bool imeUpdating = false;
    int32_t selStart = 0;
    int32_t selEnd = 0;
    int32_t dragAnchor = 0;
    int32_t dragPoint = 0;
    int32_t pointerState = 0;
    int32_t markPos = 0;
    int32_t savedSelStart = 0;
    int32_t savedSelEnd = 0;
    int32_t selectUnit = 0;
    bool mouseSelecting = false;
    bool condenseWhite = false;
    int32_t pressTime = 0;
    bool pendingPress = false;
    int32_t dragScrollY = 0;
    int32_t dragScrollX = 0;
    int32_t cachedSwfVersion = 0;
    RichEditServices* services;
    int32_t maxChars = 0;
    // The restrict pattern (UTF-8 for SWF 6 and later, 8-bit before) and
    // whether it is in force.
    ZinthString restrict;
    bool hasRestrict = false;
    ECharFormat currentFormat;
    ECharFormat savedFormat;
    uint32_t borderColor = 0xFF000000u;
    uint32_t backgroundColor = 0xFFFFFFFFu;
    bool scrollActionQueued = false;
    bool alwaysShowSelection = false;
    MATRIX matrix;
    MATRIX inverseMatrix;
    uint32_t flags;
    // What the shell's native text editor keeps on the field; the engine
    // itself never reads it (clear at creation).
    bool nativeEditorState = false;
    SRECT layoutBox;
    SRECT bounds;
    bool needsRelayout = false;
    int32_t scrollV = 0;
    int32_t scrollH = 0;
    bool laidOutWordWrap = false;
    bool autoSized = false;
    bool inverseValid = true;
    int32_t textWidthCache = -1;
    int32_t maxLineHeightCache = -1;
    ELine** lines = nullptr;
    int32_t lineCount = 0;
    int32_t lineCapacity = 0;
    // What the display natives' input-method glue keeps on the field; the
    // engine itself never reads it (-1 at creation: no state).
    int32_t imeState = -1;
    int32_t lastAutoScrollTime = 0;
    EParaFormat currentParaFormat;
    EParaFormat savedParaFormat;
    bool formatFromCaret = false;
    ECharFormat* charFormats = nullptr;
    EParaFormat* paraFormats = nullptr;
    int32_t charFormatCapacity = 0;
    int32_t paraFormatCapacity = 0;
    int32_t charFormatCount = 0;
    int32_t paraFormatCount = 0;
    EDevice* device;
    int32_t textLength = 0;
    int32_t lastScrollV = 0;
    int32_t lastMaxScrollV = 0;
    int32_t lastScrollH = 0;
    int32_t lastMaxScrollH = 0;
    // autoSize: 0 none, 1 left, 2 center, 3 right.
    static constexpr int32_t kAutoSizeCenter = 2;
    static constexpr int32_t kAutoSizeRight = 3;
    int32_t autoSize = 0;
    bool parsingHtml = false;
    bool settingPlainText = false;
    bool variableDirty = true;

    // ---- style sheets, links, inline images and pointer input
    // (RichEditStyleSheet.cpp, RichEditLinks.cpp, RichEditImages.cpp,
    // RichEditPointer.cpp); the player's side through playerHooks.
    StyleSheetImpl* getStyleSheet() const { return styleSheet; }
    bool hasStyleSheet() const { return styleSheet != nullptr; }
    // Attaches the sheet (or none) and imports the text again through it.
    void setStyleSheet(StyleSheetImpl* sheet);
    void reapplyStyleSheet();
    // Applies the style of a tag selector or of a class (".name") to the
    // current formats; with a stack, sets its innermost display code.
    bool applyStyle(const char* name, bool tagSelector, HtmlFormatStack* stack);
    // Keeps the source of a styled import and resets the highlighted link.
    void storeHtmlSource(const char* text);
    // The link under the pointer takes A:hover or A:active; x, y in layout
    // units.
    void updateLinkHighlight(int x, int y);
    const char* getLinkAtPoint(int x, int y, const char** target, bool convert);
    bool isLinkAtPoint(int x, int y);
    void followLink(const char* url, const char* target);
    // Type 0 press, 1 move, 2 release, 3 ignored; x, y in layout units.
    bool handlePointer(int x, int y, int type, int clickCount);
    void autoScrollSelection();
    ImageTag* imageAtPoint(int x, int y);
    void addImage(const HtmlImageRequest& request);
    bool hasImages() const { return imageTags != nullptr; }
    // The working values of image placement: linesBeforeChars and
    // linesBeforeHeight become the characters and the total height of lines
    // 0 .. line - 1. Inside a layout pass the sums grow from the line they
    // were last taken to (the fitters change no line before the one they
    // place on), so that placing images on every line of a pass stays
    // linear in the lines; outside one they are taken from line 0.
    void computeLinesBefore(int line);
    int32_t linesBeforeChars = 0;
    int32_t linesBeforeHeight = 0;
    void placeImagesOnLine(int start, int length, int line, bool imageLine);
    // Off: every line walks the whole image list (kept to compare the
    // placements of the continued walk against).
    bool imageCursorEnabled = true;
    void layoutImages();
    void loadImage(ImageTag* image);
    void positionImageX(ImageTag* image);
    // scrollOffset < 0: the field's own.
    void positionImageY(ImageTag* image, int scrollOffset);
    SObject* createImageMask(ImageTag* image);
    void detachImageMask(SObject* mask);
    void removeImagesInRange(int start, int end);
    // count characters went in at position at of a text lengthBefore long:
    // images on the characters from there on move with them.
    void moveImagesForInsertion(int at, int count, int lengthBefore);
    void imageContentLoaded(SObject* node, int width, int height);
    // imageContentLoaded's steps from the image found on, the engine busy.
    void takeLoadedContent(ImageTag* image, SObject* node, int width, int height);
    RichEditPlayerHooks* playerHooks = nullptr;
    Krgc::WriteBarrier<StyleSheetImpl*> styleSheet;
    ZinthString htmlSource;
    bool hasHtmlSource = false;
    AnchorStyleInfo anchorStyle;
    Krgc::WriteBarrier<ImageTag*> imageTags;
    Krgc::WriteBarrier<ImageTag*> lastImageTag;
    int32_t pressX = 0;
    int32_t pressY = 0;
    int32_t pressRawX = 0;
    int32_t pressRawY = 0;
    bool pressInSelection = false;
    bool pressActive = false;
    bool mouseDown = false;
    int32_t mouseX = 0;
    int32_t mouseY = 0;

    // ---- changes of a busy engine (RichEditDeferred.cpp)
    // The engine is busy while it imports text, lays lines out, places or
    // loads inline images, removes them or takes in a loaded image. Each of
    // these may run script (an image class's constructor, the events of a
    // removed image, a change listener), and script that replaced the text
    // then would free the lines and images the engine is still walking. So
    // a replacement of the text asked for while the engine is busy, or while
    // earlier replacements still wait, waits in a queue and is made, in
    // order, when the engine is idle again: by the import that was running
    // when it ends, and otherwise by runDeferredChanges, which the player
    // and the TextField natives call when they are done with the field. A
    // layout asked for while a pass runs is made once the pass has ended.
    bool isBusy() const { return m_busyDepth > 0; }
    bool hasDeferredChanges() const;
    // Makes the waiting replacements in order while the engine is idle (a
    // replacement queued by one of them waits its turn), at most
    // kDeferredChangesPerRun of them a call: what a chain of constructors
    // keeps queueing is left for the next call instead of holding the
    // player here.
    void runDeferredChanges();
    static constexpr int kDeferredChangesPerRun = 64;
    // TextField's replacement of its whole text (the text and htmlText
    // setters): parseHtml with the html flag honoured when html is set, the
    // text then handed to the bound variable.
    void replaceWholeText(const char* text, bool html);
    // TextField's replaceText: the live selection is noted (smaller end
    // first), begin..end (cut to the text) is selected and replaced by the
    // units as a script's input, and the noted pair is set back as it was
    // (cut to the new length). The caller has refused inverted and negative
    // ranges.
    void replaceTextRange(int begin, int end, const uint16_t* units, int count);
    // TextField's replaceSelectedText: the live selection replaced.
    void replaceSelectedText(const uint16_t* units, int count);

    // ---- the caret report (RichEditScroll.cpp)
    // While the field's node is the focused object of its display list and
    // the platform's text input is active for it, the caret's box (the
    // boundaries of selEnd for the caret, in the field's twips) moved by the
    // scroll and cut to the layout box goes, in stage twips, to the
    // player's caret-rectangle hook with quiet: set when the report follows
    // a new selection, clear when the field has just gained the focus (the
    // platform may bring its input forward then). Nothing is reported for a
    // caret scrolled out of the box.
    void reportCaretRect(bool quiet);

    // ---- position table, format runs and format indexes (RichEditWalks.cpp)
    // A line's cells changed (its length, or cells overwritten): forgets the
    // line starts after it, and moves the cell change count.
    void lineChanged(const ELine* line);
    // The cell change count: moves with every change of a cell's code or
    // format indexes and every insertion or removal of cells (the ELine
    // operations and setCells call lineChanged; setFormatIndexes and other
    // code that writes cells in place call cellsChanged), including the
    // cells the layout moves between lines. Metric caches, scrolling and
    // the format tables' own entries (formatChangeCount) leave it.
    uint64_t cellChangeCount() const { return m_cellChangeCount; }
    void cellsChanged() { ++m_cellChangeCount; }
    // Characters begin .. end - 1 (cut to the text) take the two indexes;
    // each touched line is invalidated.
    void setFormatIndexes(int begin, int end, uint16_t charFormat, uint16_t paraFormat);
    // The runs of the whole text in order (none for an empty text), built
    // from the cells once per move of the cell change count. False when the
    // table cannot be allocated; scanFormatRuns then reads the cells.
    bool formatRuns(const EFormatRun** runs, int32_t* count);
    // Reads the cells of begin .. end - 1 (cut to the text) and hands each
    // run to emit in order, the last one's end cut to end.
    void scanFormatRuns(int begin, int end, void (*emit)(void* client, const EFormatRun& run), void* client) const;
    // The format tables' entries were changed in place (or the tables cut
    // outside interning): the interning indexes are built again on next use.
    void formatTablesChanged();
    // The format tables' change count: a fresh value from a process-wide
    // sequence whenever an entry's properties change in place, an entry is
    // appended or the tables are cut (formatTablesChanged and interning take
    // it), so a reader may keep converted copies of entries by index while
    // the count holds; no two fields ever share a value. The metric caches
    // of the entries (ensureMetrics, invalidateMetrics) do not count.
    uint64_t formatChangeCount() const { return m_formatChangeCount; }
    static uint64_t nextFormatChangeCount();
    // A hash index beside an interning table: open addressing over table
    // positions + 1 (0: empty), holding entries 0..indexed-1.
    struct FormatIndex {
        uint32_t* slots = nullptr;
        uint32_t slotCount = 0;
        int32_t indexed = 0;
    };

private:
    // The lines computeLinesBefore last summed (lines 0 .. this - 1) and the
    // layout pass it summed them in (0: outside any pass).
    int32_t m_linesBeforeLine = 0;
    uint64_t m_linesBeforePass = 0;
    // Where placeImagesOnLine's walk of a layout pass stands: lines start
    // at or after `start` from here on, so the images before `next` (all
    // before `start`) stay as they are. Their stacked heights per side are
    // summed; those that may still overlap a later line wait in `active`
    // from `head` on, in order of top. Valid for one pass and one
    // m_imagesChanged count; `off` sends the rest of the pass down the
    // whole walk (a line above the last, an image out of order).
    struct ImageCursor {
        uint64_t pass = 0;
        uint64_t changes = 0;
        int32_t start = 0;
        int32_t lastBefore = 0;
        int32_t stacked[2] = {0, 0};
        ImageTag* next = nullptr;
        std::vector<ImageTag*> active;
        size_t head = 0;
        bool off = false;
    };
    ImageCursor m_imageCursor;
    // Counts the changes to the image list and its images outside the
    // placement of a line.
    uint64_t m_imagesChanged = 0;
    // The cursor moved to a line starting at start whose top is before;
    // false: the line takes the whole walk.
    bool advanceImageCursor(int start, int32_t before);
    // Raises line's margins beside the placed image when they overlap.
    void marginBesideImage(ImageTag* image, int line, int32_t before, int32_t lineBottom, EParaFormat* format);
    // The running layout pass (0: none) and the last pass begun.
    uint64_t m_layoutPass = 0;
    uint64_t m_lastLayoutPass = 0;
    // One pass of layoutLines.
    void runLayoutPass(int firstLine, int keepAtEnd);
    // A layout was asked for while a pass ran.
    bool m_relayoutAsked = false;
    // The busy count (RichEditBusyScope), and the replacements that wait
    // for the engine to be idle, in order (null while none ever waited).
    int32_t m_busyDepth = 0;
    struct DeferredChange;
    class DeferredChanges;
    DeferredChanges* m_deferred = nullptr;
    bool m_runningDeferred = false;
    void queueChange(DeferredChange&& change);
    void freeDeferredChanges();
    // parseHtml's import, without the wait.
    void importText(const char* text, bool honourHtmlFlag);
    friend class RichEditBusyScope;

    // Makes the line-start table cover lines 0..upTo-1 (upTo <= lineCount).
    void coverLines(int upTo) const;
    bool growLineStarts(int capacity);
    // For lines 0..m_coveredLines-1: m_lineStarts[i] is the first character of
    // line i and m_paragraphFirst[i] the first line of its paragraph;
    // m_lineStarts[m_coveredLines] is the first character after them.
    mutable int32_t* m_lineStarts = nullptr;
    mutable int32_t* m_paragraphFirst = nullptr;
    mutable int32_t m_coveredLines = 0;
    int32_t m_lineStartsCapacity = 0;
    FormatIndex m_charIndex;
    FormatIndex m_paraIndex;
    void freeWalkTables();
    // Cuts begin .. end to the text and finds begin's line and offset;
    // false for an empty range.
    bool locateRange(int* begin, int* end, int* line, int* offset) const;
    // The format tables' change count (formatChangeCount).
    uint64_t m_formatChangeCount = nextFormatChangeCount();
    // The cell change count, and the run table (formatRuns) with the count
    // and text length it was built at.
    uint64_t m_cellChangeCount = 0;
    EFormatRun* m_formatRuns = nullptr;
    int32_t m_formatRunCount = 0;
    int32_t m_formatRunCapacity = 0;
    uint64_t m_formatRunsCount = 0;
    int32_t m_formatRunsLength = -1;

public:
    // ---- a display node's field and its variable binding (RichEditCreate.cpp,
    // RichEditStageMatrix.cpp)
    // The field of a node placed from an edit-text character: the edit-text
    // record of the node's character is read through services, which answer
    // for the node's player.
    RichEdit(SObject* fieldNode, RichEditServices* fieldServices, EDevice* fieldDevice);
    // A measuring field without a node, with format as its default format.
    RichEdit(RichEditServices* player, EDevice* fieldDevice, const ECharFormat* format);
    // The common start of both (flags, record, binding, formats, one line).
    void initialize(SObject* fieldNode, const ECharFormat* format);
    // Replaces the record's variable name and binds the field to it.
    void setVariableName(const char* name);
    // Leaves the old binding (refreshing from the new one when there was
    // one) and binds to recordVariableName when the field may.
    void bindVariable();
    // Takes the bound variable's text (only while variableDirty is set),
    // else the initial text; does nothing when entered again.
    void updateFromVariable();
    // The node goes: the binding is removed and the node link cleared.
    void detachNode();
    // Brings matrix, inverseMatrix and the layout box up to date with the
    // node's transform to device pixels and lays the text out when needed.
    void computeStageMatrix();

    SObject* node = nullptr;
    // Where the edit-text record starts in the node's character data (the
    // record is the whole data: 0). Every reader of the record goes through
    // editTextRecord.
    int32_t recordOffset = 0;
    // The edit-text record of the node's character from recordOffset on;
    // false without a record (or with nothing from there on).
    bool editTextRecord(const uint8_t** data, size_t* length) const;
    // The bound name as the player resolved it ("" when unbound), the name
    // the record or a script gave, and the record's initial text; each
    // Krgc::systemAlloc, null when none.
    char* variableName = nullptr;
    char* recordVariableName = nullptr;
    char* initialText = nullptr;
    // The next field bound to the same name (the player's table links them).
    RichEdit* nextBound = nullptr;
    bool inVariableUpdate = false;

private:
    // Line start position and available width of a line (margins, indents).
    struct LineStart {
        int32_t x0;
        int32_t width;
        int32_t leftMargin;
        int32_t rightMargin;
        int32_t extra;
    };
    LineStart lineStartOf(int line);
    const EParaFormat& paraFormatOfLine(int line) const;
    bool startsParagraph(int line) const;
    void ensureLineMetrics(int line);
    // glyphRenderer: the draw call's distance-field renderer the runs are
    // measured with, or null.
    double measureCells(int line, int start, int end, double x, double baseX,
                        pellior::SPelliorRenderer* glyphRenderer);
    // The cells start..end inside one cached run (charPosition), measured
    // with the draw call's renderer.
    double measureCellsWithinRun(int line, int start, int end, double x);
    double alignmentOffset(int line, int end, double lineWidth, int32_t available, bool forCharPosition);
    bool breakAllowedAt(int line, int i);
    bool legacyBreakAt(int line, int i);
    void splitLine(int line, int at);
    bool mergeNextLine(int line);
    void joinParagraph(int line);
    bool finishLine(int* line);
    int averageCharWidth(int line);
    void forgetCachedWidths();
    bool layoutBoxUnset() const { return layoutBox.xmin == kRectEmptyCoordinate; }
    int linesForHeight() const;
    // Layout units of a pixel point; false when they lie outside the box.
    bool pointToLayout(double x, double y, int32_t* layoutX, int32_t* layoutY);
    // The line holding layout y from scrollV (the last one, or the first
    // reaching the box's bottom, when none does); chars before it and its top.
    int lineAtLayoutY(int32_t y, int* charsBefore, int32_t* top);
    struct PointHit {
        int32_t x;
        int32_t y;
        bool inBox;
        int line;
        int charsBefore;
        int32_t top;
    };
    PointHit hitAtPoint(double x, double y);
};

// Holds a field busy (RichEdit::isBusy) while it lives.
class RichEditBusyScope {
public:
    explicit RichEditBusyScope(RichEdit& field) : m_field(field) { ++m_field.m_busyDepth; }
    ~RichEditBusyScope() { --m_field.m_busyDepth; }
    RichEditBusyScope(const RichEditBusyScope&) = delete;
    RichEditBusyScope& operator=(const RichEditBusyScope&) = delete;

private:
    RichEdit& m_field;
};
