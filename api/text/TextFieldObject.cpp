/*
 * Presents the native edit engine held by a display node as a script text field, and lets that
 * engine call back into script. Getters and setters fetch the engine from the node on each call,
 * mostly answer null, zero or false when there is none, and convert between script units and the
 * engine's. Setters that affect the display end in markDirty, which also runs the engine's
 * postponed replacements. In the other direction the class constructor installs a table of
 * functions through which the engine copies and pastes rich text, raises scroll events and makes
 * inline images. Selection getters read live or saved numbers depending on focus.
 */
#include "api/text/TextFieldObject.h"

#include "api/text/StyleSheetObjectImpl.h"
#include "api/text/TextFormatObject.h"
#include "api/text/engine/TextElementObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/classic/natives/TextFormatRecord.h"
#include "player/core/CorePlayer.h"
#include "player/core/input/CoreFieldInput.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "player/swf/CharacterDictionary.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "render/software/GlyphImageHelpers.h"
#include "text/classic/RichEdit.h"
#include "text/classic/StyleSheetImpl.h"
#include "text/glyphs/CSMSettings.h"
#include "vm/core/AvmCore.h"
#include "vm/core/CallStackEntry.h"
#include "vm/core/Exception.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/TraitsBindings.h"
#include "vm/objects/MethodEnv.h"
#include "vm/core/Sampler.h"
#include "player/foundation/geometry/MATRIX.h"
#include "player/foundation/numeric/SaturatingConversion.h"
#include "vm/core/Toplevel.h"
#include "vm/gc/SystemAlloc.h"
#include "vm/gc/WriteBarrierRC.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringBuffer.h"
#include "vm/values/strings/StringUtf8Buffer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

namespace tolvane {

namespace {

// The size of text a script-made field starts with (twips, negative: an
// exact height) and its face: what a field record without a font gives.
constexpr int32_t kScriptFieldTextHeight = -240;
constexpr const char* kScriptFieldFace = "Times New Roman";

// The renderer settings' limits.
constexpr double kSharpnessLimit = 400;
constexpr double kThicknessLimit = 200;

// Script colours carry no alpha. Setters force the top byte on and getters mask it off: 0x336699
// is stored as 0xFF336699 and read back as 0x336699.
constexpr uint32_t kOpaqueColour = 0xFF000000u;
constexpr uint32_t kColourBits = 0x00FFFFFFu;

// The auto-size codes in code order.
constexpr PlayerToplevel::EnumEntry kAutoSizeNames[] = {
    {"none", 0}, {"left", 1}, {"center", 2}, {"right", 3}, {nullptr, 0}};
// The row with the null name ends the table for the lookup. The code of "input" must stay
// non-zero, since set_type tests it as a truth value.
constexpr PlayerToplevel::EnumEntry kFieldTypeNames[] = {{"dynamic", 0}, {"input", 1}, {nullptr, 0}};

// The sampler's interned label (null while no sampler runs).
String* fieldSamplerLabel(AvmCore* core, const char* label)
{
    Sampler* sampler = core->sampler;
    return sampler ? sampler->lookupInternedName(label) : nullptr;
}

// The field's own read-only flag: "dynamic" where "input" clears it. A
// style sheet makes the field read-only for the user too, and changes
// neither its type nor its tab-order answer.
bool hasReadOnlyFlag(const RichEdit& field)
{
    return (field.flags & kEditReadOnly) != 0;
}

// An exact comparison with regard to case: the lengths must agree before the bytes are compared,
// so "bold" matches neither "Bold" nor "boldItalic".
bool sameText(AvmCore* core, String* value, const char* name)
{
    StringBuffer text(core);
    text.writeString(value);
    const size_t length = std::strlen(name);
    return static_cast<size_t>(text.length()) == length && std::memcmp(text.c_str(), name, length) == 0;
}

}  // namespace

// ---- Construction

TextFieldObject::TextFieldObject(VTable* vtable, ScriptObject* delegate) : InteractiveObject(vtable, delegate)
{
    // A field placed by a timeline adopted its parked node in the display
    // object's constructor; a field made by script makes one.
    if (!node())
        createScriptTextNode();
    // createScriptTextNode can give up without making a node, so the engine is tested again; such
    // an object exists, but its methods find no engine to work on.
    RichEdit* field = engine();
    if (!field)
        return;
    // Every field of this API exports HTML from htmlText.
    field->flags |= kHtmlBit;
    // The record's initial text becomes the field's text now, and the script
    // owns the text from here on: an unbound field would otherwise import
    // its initial text again on every layout update, over what a script
    // wrote.
    field->updateFromVariable();
    // The text may be freed only after the import above has read it, and the pointer is cleared so
    // that nothing reads or frees it again. A field bound to a variable keeps its initial text.
    if (!field->variableName || !field->variableName[0]) {
        Krgc::systemFree(field->initialText);
        field->initialText = nullptr;
    }
    // The object's own input flag mirrors the engine's read-only flag from the start; set_type
    // changes both together.
    setFlags(hasReadOnlyFlag(*field) ? flags() & ~kInputField : flags() | kInputField);
}

TextFieldObject::~TextFieldObject() = default;

void TextFieldObject::createScriptTextNode()
{
    CorePlayer* player = corePlayer();
    PlayerAvmCore* core = playerCore();
    PlayerToplevel* toplevel = playerToplevel();
    // A node is made only once, and only with a player, a core and a toplevel at hand. Each early
    // return below leaves either no node or a node without an engine, which the constructor
    // accepts.
    if (node() || !player || !core || !toplevel)
        return;
    auto* context = static_cast<PlayerCodeContext*>(core->currentCodeContext());
    // The movie whose code is running owns the character, so without running script code no node
    // can be made.
    ScriptPlayer* running = context ? context->movie() : nullptr;
    if (!running)
        return;
    // One character serves every script-made field of the movie.
    SCharacter* character = CharacterDictionary::find(running, kScriptFieldCharacterId);
    // An existing character under this id that is not an edit text cannot be used for a field, so
    // it is left alone and nothing is made.
    if (character && character->m_type != SCharacter::kEditText)
        return;
    if (!character) {
        character = running->createCharacter(kScriptFieldCharacterId);
        if (!character)
            return;
        character->m_type = SCharacter::kEditText;
        // With no record data behind it, the character cannot supply a font, a size or bounds, so
        // they are set by hand further down.
        character->m_data = nullptr;
        character->m_dataLength = 0;
    }
    SObject* made = player->createDisplayNode(this, character, nullptr, toplevel);
    if (!made)
        return;
    // The node is attached before its engine is looked up, so the object keeps the node even if it
    // turns out to have no text engine.
    setNode(made);
    RichEdit* field = made->ext().editText.value();
    if (!field)
        return;
    // A script-made field starts read-only, which get_type reports as "dynamic".
    field->flags |= kReadOnlyBit;
    // The character has no record, so the engine's first format has no face
    // and a height of one twip: the field starts in the format a record
    // without a font gives instead.
    field->currentFormat.set(kScriptFieldFace, kScriptFieldTextHeight, 0, field->currentFormat.color,
                             field->swfVersion());
    // The saved format has to match the current one, or the field would still hold the faceless
    // format there. The height of 240 twips is 12 pixels.
    field->savedFormat = field->currentFormat;
    // The rectangle lists the horizontal pair before the vertical one, so this is a square with
    // its corner at the origin.
    field->setBounds(SRECT{0, kScriptFieldSize, 0, kScriptFieldSize});
    field->needsRelayout = true;
}

RichEdit* TextFieldObject::engine() const
{
    // Looked up through the node each time and not kept, so callers must test the result for null
    // whenever they fetch it.
    SObject* own = node();
    return own ? own->ext().editText.value() : nullptr;
}

TextFieldObject* TextFieldObject::ofNode(SObject* node)
{
    // The cast gives null when the node's script object is some other kind of display object.
    return node ? dynamic_cast<TextFieldObject*>(node->getScriptObject()) : nullptr;
}

uint64_t TextFieldObject::bytesUsed() const
{
    const RichEdit* field = engine();
    // Adds the fixed size of the engine object, not the text and formats it holds.
    return DisplayObject::bytesUsed() + (field ? sizeof(RichEdit) : 0);
}

void TextFieldObject::markDirty()
{
    if (SObject* own = node())
        own->setDirty(SObject::Changed);
    // A native is done with the field: replacements that waited for the
    // engine (asked for by script it ran meanwhile) are made now.
    if (RichEdit* field = engine())
        field->runDeferredChanges();
}

// ---- Events

void TextFieldObject::dispatchChangeEvent()
{
    // The entry lasts until the method returns, so work done by the listeners is counted under
    // this label. A null label means no sampler is running.
    CallStackEntry sampled(core(), fieldSamplerLabel(core(), "[textChangeEvent]"));
    dispatchBasicEvent(playerCore()->internConstantCString("change"), true, false);
}

void TextFieldObject::dispatchScrollEvent()
{
    CallStackEntry sampled(core(), fieldSamplerLabel(core(), "[textScrollEvent]"));
    dispatchBasicEvent(playerCore()->internConstantCString("scroll"), false, false);
}

// ---- The rich-text clipboard

namespace {

// Calls the compiled method of the binding on the field with the arguments
// (the field first) inside a try block; an error is reported as uncaught and
// answers null.
Atom callRichTextMethod(TextFieldObject* field, uint32_t binding, int32_t argc, Atom* argv)
{
    // A binding that was never resolved to a method ends here, before its index is used to fetch a
    // method environment.
    if (bindingKind(binding) != kBindMethod)
        return kNullObjectAtom;
    PlayerAvmCore* core = PlayerAvmCore::of(field->core());
    // The result stays null if the call raises, so callers need only test the value and learn
    // nothing of the error.
    Atom result = kNullObjectAtom;
    ExceptionFrame guard;
    guard.run(
        field->core(), [&] { result = field->vtable->methodEnv(bindingIndex(binding))->invoke(argc, argv); },
        [&](Exception* exception) {
            if (core)
                core->reportUncaughtError(exception, field->toplevel());
        });
    return result;
}

bool copyRichTextOf(ScriptObject* object, ZinthString* out)
{
    // The engine knows its owner only as a plain script object, so each callback in the table
    // checks the type first. The output string is written only on success.
    auto* field = dynamic_cast<TextFieldObject*>(object);
    String* text = field ? field->callCopyRichText() : nullptr;
    if (!text)
        return false;
    *out = ZinthString(text);
    return true;
}

bool pasteRichTextOf(ScriptObject* object, const char* richText)
{
    auto* field = dynamic_cast<TextFieldObject*>(object);
    if (!field)
        return false;
    // A null document raises in script terms; here it cannot be null.
    return field->callPasteRichText(field->core()->newStringFromUtf8CString(richText ? richText : ""));
}

bool scrollEventOf(ScriptObject* object)
{
    auto* field = dynamic_cast<TextFieldObject*>(object);
    if (!field)
        return false;
    field->dispatchScrollEvent();
    return true;
}

String* utf8String(TextFieldObject* field, const char* text)
{
    // Keeps a null C string as a null String, so a missing id stays different from an empty one.
    return text ? field->core()->newStringFromUtf8CString(text) : nullptr;
}

// The engine's inline images. An error raised by the class path is the
// engine's sign to load the source as a file: it is caught here and
// reported through raised; any other is reported as uncaught.
SObject* imageFromClassOf(ScriptObject* object, const char* className, const char* id, bool* raised)
{
    auto* field = dynamic_cast<TextFieldObject*>(object);
    *raised = field == nullptr;
    SObject* made = nullptr;
    // A null field has already been marked as raised, so an object of the wrong type also sends
    // the engine to its file path.
    if (!field)
        return nullptr;
    ExceptionFrame guard;
    guard.run(
        field->core(),
        [&] { made = field->createImageFromClass(utf8String(field, className), utf8String(field, id)); },
        [&](Exception*) { *raised = true; });
    // A node made before an error is not handed out, so a raised flag and a node never come back
    // together.
    return *raised ? nullptr : made;
}

template <class Body>
SObject* madeReporting(TextFieldObject* field, Body&& body)
{
    // Runs the body under a guard and gives back its node. The node stays null when the body
    // raises, so the engine sees a failed image and no script error travels into it.
    SObject* made = nullptr;
    PlayerAvmCore* core = PlayerAvmCore::of(field->core());
    ExceptionFrame guard;
    guard.run(field->core(), [&] { made = body(); }, [&](Exception* exception) {
        if (core)
            core->reportUncaughtError(exception, field->toplevel());
    });
    return made;
}

SObject* imageFromURLOf(ScriptObject* object, const char* url, const char* id, bool checkPolicyFile)
{
    auto* field = dynamic_cast<TextFieldObject*>(object);
    if (!field)
        return nullptr;
    return madeReporting(field, [&] {
        // A missing address becomes an empty string, while a missing id is passed on as null.
        return field->loadImageFromURL(utf8String(field, url ? url : ""), utf8String(field, id), checkPolicyFile);
    });
}

SObject* imagePlaceholderOf(ScriptObject* object, double widthTwips, double heightTwips)
{
    auto* field = dynamic_cast<TextFieldObject*>(object);
    if (!field)
        return nullptr;
    return madeReporting(field, [&] { return field->createImagePlaceholder(widthTwips, heightTwips); });
}

void removeImageOf(ScriptObject* object, SObject* child)
{
    if (auto* field = dynamic_cast<TextFieldObject*>(object))
        field->removeImageChild(DisplayObject::ofNode(child));
}

// The entries are matched by position, so their order must follow the members of FieldScriptCalls.
constexpr FieldScriptCalls kTextFieldScriptCalls{&copyRichTextOf,   &pasteRichTextOf,    &scrollEventOf,
                                                 &imageFromClassOf, &imageFromURLOf,     &imagePlaceholderOf,
                                                 &removeImageOf};

}  // namespace

String* TextFieldObject::callCopyRichText()
{
    auto* cls = dynamic_cast<TextFieldClass*>(PlayerToplevel::of(toplevel())->resolveClassById(427));
    if (!cls)
        return nullptr;
    // The receiver is the first entry but is not counted, so the argument count is 0 here and 1
    // for the paste call.
    Atom argv[] = {toAtom()};
    const Atom result = callRichTextMethod(this, cls->richTextBinding(false), 0, argv);
    // Anything but a real string, including null after an error, becomes a null pointer, which
    // copyRichTextOf reports as a failed copy.
    return isStringAtom(result) && !atomIsNull(result) ? core()->atomToString(result) : nullptr;
}

bool TextFieldObject::callPasteRichText(String* richText)
{
    // The check comes first because the text is dereferenced below when the argument array is
    // built.
    PlayerToplevel::of(toplevel())->checkNullArgument(richText ? richText->toAtom() : kNullObjectAtom, "richText");
    auto* cls = dynamic_cast<TextFieldClass*>(PlayerToplevel::of(toplevel())->resolveClassById(427));
    if (!cls)
        return false;
    Atom argv[] = {toAtom(), richText->toAtom()};
    // Only the boolean true counts as success; a null left by an error or by an unresolved method
    // gives false.
    return callRichTextMethod(this, cls->richTextBinding(true), 1, argv) == kTrueAtom;
}

void TextFieldObject::dispatchTextInteractionModeChangeEvent()
{
    dispatchBasicEvent(playerCore()->internConstantCString("textInteractionModeChange"), true, false);
}

bool TextFieldObject::isTabEnabled()
{
    SObject* own = node();
    RichEdit* field = engine();
    if (!own || !field)
        return false;
    const ::ScriptAtom value = own->getClassicProperty("tabEnabled");
    // An explicit tabEnabled wins. Left undefined, it follows the type: input fields can be tabbed
    // to and dynamic ones cannot.
    if (value.isUndefined())
        return !hasReadOnlyFlag(*field);
    return value.boolValue();
}

// ---- Flags

bool TextFieldObject::flagGet(uint32_t bit, bool inverted)
{
    RichEdit* field = engine();
    if (!field)
        return false;
    // Inverted properties are true when their bit is clear. With the bit set and inverted true,
    // the comparison is true != true, so the answer is false.
    return ((field->flags & bit) != 0) != inverted;
}

void TextFieldObject::flagSet(uint32_t bit, bool value, bool inverted)
{
    RichEdit* field = engine();
    if (!field)
        return;
    // Applies the same inversion as flagGet, so a value that is written reads back unchanged.
    const bool on = value != inverted;
    // Setting a flag to the value it already has returns here, without a redraw or a new layout.
    if (((field->flags & bit) != 0) == on)
        return;
    field->flags = on ? field->flags | bit : field->flags & ~bit;
    // Word wrap moves the line breaks, so this bit also needs a new layout; the other bits set
    // here only mark the node dirty.
    if (bit == kWordWrapBit)
        field->needsRelayout = true;
    markDirty();
}

void TextFieldObject::set_embedFonts(bool value)
{
    // The display list keeps no device-text switch of its own: the field's
    // drawing follows its embedded-fonts flag.
    flagSet(kEmbedFontsBit, value, false);
}

void TextFieldObject::set_useRichTextClipboard(bool value)
{
    // Written directly and not through flagSet, so switching the clipboard mode does not mark the
    // node dirty.
    if (RichEdit* field = engine())
        field->flags = value ? field->flags | kRichClipboardBit : field->flags & ~kRichClipboardBit;
}

// ---- Enumerated strings

String* TextFieldObject::get_type()
{
    RichEdit* field = engine();
    if (!field)
        return nullptr;
    return playerCore()->internConstantCString(hasReadOnlyFlag(*field) ? "dynamic" : "input");
}

void TextFieldObject::set_type(String* value)
{
    // The name is looked up before the engine is tested, so the argument is examined even on a
    // field without an engine.
    const int32_t input = playerToplevel()->lookupEnumArgument(kFieldTypeNames, "type", value);
    RichEdit* field = engine();
    if (!field)
        return;
    // The type is kept twice, as the object's input flag and as the engine's read-only bit, with
    // opposite meanings. They must change together.
    if (input) {
        setFlags(flags() | kInputField);
        field->flags &= ~kReadOnlyBit;
    } else {
        setFlags(flags() & ~kInputField);
        field->flags |= kReadOnlyBit;
    }
    markDirty();
}

String* TextFieldObject::get_autoSize()
{
    RichEdit* field = engine();
    if (!field)
        return nullptr;
    // A stored code outside 1 to 3 is answered as "none", which also keeps the table index below
    // in range.
    const int32_t code = field->autoSize >= 1 && field->autoSize <= 3 ? field->autoSize : 0;
    // The code is used directly as the row number, so the rows of the table must stay in code
    // order.
    return playerCore()->internConstantCString(kAutoSizeNames[code].name);
}

void TextFieldObject::set_autoSize(String* value)
{
    const int32_t code = playerToplevel()->lookupEnumArgument(kAutoSizeNames, "autoSize", value);
    RichEdit* field = engine();
    // The engine is left alone when the code does not change, which avoids a needless resize.
    if (!field || code == field->autoSize)
        return;
    field->setAutoSize(code);
    markDirty();
}

String* TextFieldObject::get_antiAliasType()
{
    SObject* own = node();
    if (!own || !engine())
        return nullptr;
    // The movie's anti-alias override, else the stored code (3: advanced
    // above SWF version 7).
    const bool advanced = pellior::resolveAdvancedAntiAliasing(corePlayer(), own->getCSMSettings()) == 1;
    return playerCore()->internConstantCString(advanced ? "advanced" : "normal");
}

void TextFieldObject::set_antiAliasType(String* value)
{
    PlayerToplevel::of(toplevel())->checkNullArgument(value ? value->toAtom() : kNullObjectAtom, "antiAliasType");
    RichEdit* field = engine();
    // Settings can be non-null only when the field is, so the single test below covers the later
    // use of the field as well.
    pellior::CSMSettings* settings = field ? node()->getCSMSettings() : nullptr;
    if (!settings)
        return;
    // Every string other than exactly "advanced" selects normal; an unknown name raises no error
    // here.
    settings->useAdvanced = sameText(core(), value, "advanced") ? 1 : 0;
    markDirty();
    // The lines are laid out again at once, since the renderer settings they were laid out with
    // have changed.
    field->layoutLines(0, 0);
}

String* TextFieldObject::get_gridFitType()
{
    SObject* own = node();
    if (!own || !engine())
        return nullptr;
    // The stored code with 7 replaced by the renderer's default.
    const int32_t code = pellior::resolveTextAntiAliasMode(corePlayer(), own->getCSMSettings());
    // Codes other than 1 and 2 read as "none", the counterpart of the setter, which stores 0 for
    // any name it does not know.
    return playerCore()->internConstantCString(code == 1 ? "pixel" : code == 2 ? "subpixel" : "none");
}

void TextFieldObject::set_gridFitType(String* value)
{
    PlayerToplevel::of(toplevel())->checkNullArgument(value ? value->toAtom() : kNullObjectAtom, "gridFitType");
    RichEdit* field = engine();
    pellior::CSMSettings* settings = field ? node()->getCSMSettings() : nullptr;
    if (!settings)
        return;
    settings->gridFit = sameText(core(), value, "pixel") ? 1 : sameText(core(), value, "subpixel") ? 2 : 0;
    markDirty();
    field->layoutLines(0, 0);
}

String* TextFieldObject::get_textInteractionMode()
{
    RichEdit* field = engine();
    // A state other than 0 or 1 has no script name and gives null.
    if (!field || field->pointerState < 0 || field->pointerState > 1)
        return nullptr;
    return playerCore()->internConstantCString(field->pointerState == 0 ? "normal" : "selection");
}

// ---- Renderer settings and colours

double TextFieldObject::get_sharpness()
{
    const pellior::CSMSettings* settings = engine() ? node()->getCSMSettings() : nullptr;
    return settings ? settings->sharpness : 0;
}

void TextFieldObject::set_sharpness(double value)
{
    pellior::CSMSettings* settings = engine() ? node()->getCSMSettings() : nullptr;
    if (!settings)
        return;
    // Finite values are clamped, so 500 becomes 400. NaN and both infinities become 0, not the
    // nearest limit; the test is needed because clamping would let NaN through. The setting is a
    // float, so a value such as 0.1 reads back slightly changed.
    settings->sharpness = static_cast<float>(std::isfinite(value) ? std::clamp(value, -kSharpnessLimit, kSharpnessLimit) : 0);
    markDirty();
}

double TextFieldObject::get_thickness()
{
    const pellior::CSMSettings* settings = engine() ? node()->getCSMSettings() : nullptr;
    return settings ? settings->thickness : 0;
}

void TextFieldObject::set_thickness(double value)
{
    pellior::CSMSettings* settings = engine() ? node()->getCSMSettings() : nullptr;
    if (!settings)
        return;
    // Treated like sharpness but with the narrower limit: 300 becomes 200, and an infinity becomes
    // 0.
    settings->thickness = static_cast<float>(std::isfinite(value) ? std::clamp(value, -kThicknessLimit, kThicknessLimit) : 0);
    markDirty();
}

uint32_t TextFieldObject::get_textColor()
{
    RichEdit* field = engine();
    return field ? field->currentFormat.color & kColourBits : 0;
}

void TextFieldObject::set_textColor(uint32_t value)
{
    RichEdit* field = engine();
    if (!field)
        return;
    // Text colour goes through the engine, while background and border colours are simply stored
    // in their fields.
    field->setTextColor(value | kOpaqueColour);
    markDirty();
}

uint32_t TextFieldObject::get_backgroundColor()
{
    RichEdit* field = engine();
    return field ? field->backgroundColor & kColourBits : 0;
}

void TextFieldObject::set_backgroundColor(uint32_t value)
{
    RichEdit* field = engine();
    if (!field)
        return;
    field->backgroundColor = value | kOpaqueColour;
    markDirty();
}

uint32_t TextFieldObject::get_borderColor()
{
    RichEdit* field = engine();
    return field ? field->borderColor & kColourBits : 0;
}

void TextFieldObject::set_borderColor(uint32_t value)
{
    RichEdit* field = engine();
    if (!field)
        return;
    field->borderColor = value | kOpaqueColour;
    markDirty();
}

// ---- Pixels and lines

double TextFieldObject::lengthToPixels(int32_t length)
{
    RichEdit* field = engine();
    // The engine is not tested for null here or in pixelsToLength, so callers must have done it.
    // Pending text from a bound variable is taken in before the conversion.
    field->updateFromVariable();
    // Without embedded fonts the lengths are in the transformed space and have to be taken back
    // through the inverse matrix. With embedded fonts, or with no valid inverse, they are plain
    // twips.
    const bool throughMatrix = !field->usesEmbeddedFonts() && field->inverseValid;
    return twipsToPixelsAlongX(field->swfVersion(), throughMatrix ? &field->inverseMatrix : nullptr, length);
}

int32_t TextFieldObject::pixelsToLength(int32_t pixels)
{
    RichEdit* field = engine();
    field->updateFromVariable();
    // Widened first because the product can leave the 32-bit range: 200,000,000 pixels would be
    // 4,000,000,000 twips.
    const int64_t twips = int64_t{pixels} * 20;
    if (field->usesEmbeddedFonts())
        return saturatingTruncateToInt32(static_cast<double>(twips));
    // Takes a horizontal length through the matrix and measures the result. For 10 pixels, or 200
    // twips, a scale of 2 (a = 2, b = 0) gives 400, and a quarter turn (a = 0, b = 1) still gives
    // 200. The final conversion holds an excessive result at the integer limit.
    const double ax = matrixGetA(&field->matrix) * static_cast<double>(twips);
    const double bx = matrixGetB(&field->matrix) * static_cast<double>(twips);
    return saturatingTruncateToInt32(std::sqrt(ax * ax + bx * bx));
}

int32_t TextFieldObject::get_scrollH()
{
    RichEdit* field = engine();
    if (!field)
        return 0;
    // Both conversions read the matrix, so it is brought up to date before a length is converted,
    // in each getter and setter of this group.
    field->computeStageMatrix();
    return saturatingTruncateToInt32(lengthToPixels(field->scrollH));
}

void TextFieldObject::set_scrollH(int32_t value)
{
    RichEdit* field = engine();
    if (!field)
        return;
    // The bit is set before the scroll itself, so the engine already carries the mark of a script
    // scroll when setScrollH runs.
    field->flags |= kScriptScrollBit;
    field->computeStageMatrix();
    field->setScrollH(pixelsToLength(value));
    // Marking the node dirty lets the engine announce a moved text once.
    markDirty();
}

int32_t TextFieldObject::get_maxScrollH()
{
    RichEdit* field = engine();
    if (!field)
        return 0;
    field->computeStageMatrix();
    return saturatingTruncateToInt32(lengthToPixels(field->calcMaxScrollH()));
}

double TextFieldObject::get_textWidth()
{
    RichEdit* field = engine();
    if (!field)
        return 0;
    field->computeStageMatrix();
    return lengthToPixels(field->textWidth());
}

double TextFieldObject::get_textHeight()
{
    RichEdit* field = engine();
    if (!field)
        return 0;
    field->computeStageMatrix();
    return lengthToPixels(field->textHeight());
}

int32_t TextFieldObject::get_scrollV()
{
    RichEdit* field = engine();
    // The engine counts lines from 0 and script from 1, so an unscrolled field answers 1; 0 is
    // left for a missing engine.
    return field ? field->scrollV + 1 : 0;
}

void TextFieldObject::set_scrollV(int32_t value)
{
    RichEdit* field = engine();
    if (!field)
        return;
    // The line below the first one asked for, without wrapping at the
    // bottom of the int range (the engine clamps what is left).
    field->setScrollV(value == INT32_MIN ? INT32_MIN : value - 1);
    // Marking the node dirty lets the engine announce a moved text once.
    markDirty();
}

int32_t TextFieldObject::get_maxScrollV()
{
    RichEdit* field = engine();
    return field ? field->calcMaxScrollV() + 1 : 0;
}

int32_t TextFieldObject::get_bottomScrollV()
{
    RichEdit* field = engine();
    return field ? field->scrollV + std::max(field->visibleLineCount(), 1) : 0;
}

int32_t TextFieldObject::get_numLines()
{
    RichEdit* field = engine();
    return field ? field->lineCount : 0;
}

int32_t TextFieldObject::get_length()
{
    RichEdit* field = engine();
    return field ? field->textLength : 0;
}

// ---- Selection

SObject* TextFieldObject::focusedNode()
{
    // The focus of the list the field is on; a field on no list is compared with the main
    // list's focus (which a host may set to any node).
    DisplayList* list = displayListViewOf(this);
    if (!list) {
        CorePlayer* player = corePlayer();
        list = player ? player->mainDisplayList() : nullptr;
    }
    return list ? list->focusNode.value() : nullptr;
}

void TextFieldObject::selectionInUse(int32_t* start, int32_t* end)
{
    RichEdit* field = engine();
    // The focused field uses its live selection, any other the numbers saved for it. The engine is
    // not tested here, so callers do it first. The two ends come back unsorted.
    if (focusedNode() == node()) {
        *start = field->selStart;
        *end = field->selEnd;
        return;
    }
    *start = field->savedSelStart;
    *end = field->savedSelEnd;
}

int32_t TextFieldObject::get_caretIndex()
{
    if (!engine())
        return 0;
    int32_t start = 0;
    int32_t end = 0;
    selectionInUse(&start, &end);
    // The caret is the moving end, so it is not sorted. For a selection dragged backwards from 8
    // to 3 the caret is 3, while the getters below answer 3 for the begin and 8 for the end.
    return end;
}

int32_t TextFieldObject::get_selectionBeginIndex()
{
    if (!engine())
        return 0;
    int32_t start = 0;
    int32_t end = 0;
    selectionInUse(&start, &end);
    return std::min(start, end);
}

int32_t TextFieldObject::get_selectionEndIndex()
{
    if (!engine())
        return 0;
    int32_t start = 0;
    int32_t end = 0;
    selectionInUse(&start, &end);
    return std::max(start, end);
}

bool TextFieldObject::get_alwaysShowSelection()
{
    RichEdit* field = engine();
    return field && field->alwaysShowSelection;
}

void TextFieldObject::set_alwaysShowSelection(bool value)
{
    RichEdit* field = engine();
    if (!field || value == field->alwaysShowSelection)
        return;
    // The focused field shows its live selection anyway.
    if (focusedNode() != node()) {
        // Switching on brings the saved selection back as the live one, so that it can be shown.
        // Switching off saves the live one and then collapses it to 0; saving must come first or
        // the selection would be lost.
        if (value) {
            field->restoreSelection();
        } else {
            field->rememberSelection();
            field->setSelection(0, 0, true, false, false, false);
        }
        markDirty();
    }
    // In the focused field only the switch itself changes; the selection and the dirty state stay
    // as they are.
    field->alwaysShowSelection = value;
}

// ---- Text

String* TextFieldObject::newStringFromUnits(const uint16_t* units, int32_t count)
{
    // A missing or empty run of units gives the shared empty string, so callers may pass a null
    // copy straight on.
    if (!units || count <= 0)
        return core()->kEmptyString;
    return core()->newStringFromUtf16(units, count);
}

String* TextFieldObject::get_text()
{
    RichEdit* field = engine();
    if (!field)
        return nullptr;
    // Lines are joined with a carriage return. The copy is the caller's to delete, and only after
    // the string has been made from it.
    uint16_t* units = field->copyText(0, field->textLength, "\r");
    int32_t count = 0;
    while (units && units[count])
        ++count;
    String* out = newStringFromUnits(units, count);
    delete[] units;
    return out;
}

String* TextFieldObject::get_htmlText()
{
    RichEdit* field = engine();
    if (!field)
        return nullptr;
    char* html = field->getHtmlText();
    String* out = core()->newStringFromUtf8CString(html ? html : "");
    // The markup comes from the system allocator, unlike the array in get_text, so it has to be
    // released by the matching call and not by delete.
    Krgc::systemFree(html);
    return out;
}

void TextFieldObject::replaceWholeText(String* value, bool html)
{
    // Shared by both text setters, which reject null before they call it; the flag tells the
    // engine whether to parse the string as markup.
    RichEdit* field = engine();
    if (!field)
        return;
    // The engine reads UTF-8: a string of 8-bit characters is widened, not
    // handed over byte for byte.
    const StringUtf8Buffer utf8(value);
    // Made now, or (the engine busy) when the work under way has ended.
    field->replaceWholeText(utf8.c_str(), html);
    markDirty();
}

void TextFieldObject::set_text(String* value)
{
    PlayerToplevel::of(toplevel())->checkNullArgument(value ? value->toAtom() : kNullObjectAtom, "text");
    replaceWholeText(value, false);
}

void TextFieldObject::set_htmlText(String* value)
{
    PlayerToplevel::of(toplevel())->checkNullArgument(value ? value->toAtom() : kNullObjectAtom, "text");
    replaceWholeText(value, true);
}

String* TextFieldObject::get_restrict()
{
    RichEdit* field = engine();
    // Null means there is no restriction, which is different from an empty restriction string; the
    // separate flag keeps the two apart.
    if (!field || !field->hasRestrict)
        return nullptr;
    return core()->newStringFromUtf8CString(field->restrict.buffer() ? field->restrict.buffer() : "");
}

void TextFieldObject::set_restrict(String* value)
{
    RichEdit* field = engine();
    if (!field)
        return;
    // Null lifts the restriction: the flag is cleared together with the stored string, so that the
    // getter answers null again.
    if (!value) {
        field->hasRestrict = false;
        field->restrict.clear();
        return;
    }
    field->setRestrict(value);
}

int32_t TextFieldObject::get_maxChars()
{
    RichEdit* field = engine();
    return field ? field->maxChars : 0;
}

void TextFieldObject::set_maxChars(int32_t value)
{
    if (RichEdit* field = engine())
        field->maxChars = value;
}

bool TextFieldObject::get_condenseWhite()
{
    RichEdit* field = engine();
    return field && field->condenseWhite;
}

void TextFieldObject::set_condenseWhite(bool value)
{
    if (RichEdit* field = engine())
        field->condenseWhite = value;
}

StyleSheetObject* TextFieldObject::get_styleSheet()
{
    RichEdit* field = engine();
    // The engine holds a general style sheet interface. Only a binding of this class leads back to
    // a script object; any other kind answers null.
    auto* binding = field ? dynamic_cast<StyleSheetObjectImpl*>(field->getStyleSheet()) : nullptr;
    return binding ? binding->sheet.value() : nullptr;
}

void TextFieldObject::set_styleSheet(StyleSheetObject* value)
{
    RichEdit* field = engine();
    if (!field)
        return;
    if (!value) {
        field->setStyleSheet(nullptr);
        return;
    }
    // A binding made earlier is reused and only pointed at the new sheet, so assigning sheets
    // repeatedly does not allocate each time.
    auto* binding = dynamic_cast<StyleSheetObjectImpl*>(field->getStyleSheet());
    if (!binding) {
        // A binding that cannot be made leaves the field without a sheet.
        void* memory = gc()->alloc(sizeof(StyleSheetObjectImpl),
                                   Krgc::GC::kContainsPointers | Krgc::GC::kFinalize | Krgc::GC::kCanFail);
        if (!memory) {
            field->setStyleSheet(nullptr);
            return;
        }
        binding = ::new (memory) StyleSheetObjectImpl(nullptr);
    }
    // The sheet is put in before the binding is attached, so the engine never receives an empty
    // binding from here. Attaching again is also how it learns that a reused binding has a new
    // sheet.
    binding->sheet = value;
    field->setStyleSheet(binding);
}

bool TextFieldObject::_isRichTextEditor()
{
    return engine() != nullptr;
}

// ---- The class

TextFieldClass::TextFieldClass(VTable* cvtable) : InteractiveObjectClassBase(cvtable)
{
    // Resolves both methods early if the class is ready for it; otherwise richTextBinding tries
    // again when a copy or paste is asked for.
    copyBinding = richTextBinding(false);
    pasteBinding = richTextBinding(true);
    // The engines of this player copy and paste rich text through the
    // methods of this class and raise scroll events through its objects.
    fieldScriptCalls() = &kTextFieldScriptCalls;
}

uint32_t TextFieldClass::richTextBinding(bool paste)
{
    // A reference to the cached member, so the assignment at the end of the method fills the cache
    // for later calls.
    uint32_t& binding = paste ? pasteBinding : copyBinding;
    if (bindingKind(binding) == kBindMethod)
        return binding;
    VTable* instances = ivtable();
    // Without the instance traits nothing can be looked up yet. The unresolved binding is
    // returned, and callRichTextMethod rejects it.
    if (!instances || !instances->traits)
        return binding;
    AvmCore* core = this->core();
    Namespace* internal =
        core->internNamespace(core->newNamespace(core->internConstantCString("zinth.text"), Namespace::kPackageInternal, 0));
    const Multiname name(internal, core->internConstantCString(paste ? "pasteRichText" : "copyRichText"));
    // The methods are package-internal, so the name is qualified with that namespace; a lookup by
    // public name would not reach them.
    binding = toplevel()->getBinding(instances->traits, &name);
    return binding;
}

ScriptObject* TextFieldClass::createInstance(VTable* ivtable, ScriptObject* prototype)
{
    // Instances are allocated with the size of the native field object, so its constructor has
    // room for its own members.
    return ClassClosure::createSized<TextFieldObject>(ivtable, prototype);
}

bool TextFieldClass::isFontCompatible(String* fontName, String* fontStyle)
{
    if (!fontName || fontName->length() == 0)
        return false;
    uint8_t style = 0;
    if (fontStyle) {
        // Bold is 1, italic 2 and both together 3. A missing or unknown style counts as 0, the
        // regular face, and raises no error.
        style = sameText(core(), fontStyle, "bold") ? 1 : sameText(core(), fontStyle, "italic") ? 2 : sameText(core(), fontStyle, "boldItalic") ? 3 : 0;
    }
    auto* context = static_cast<PlayerCodeContext*>(core()->currentCodeContext());
    ScriptPlayer* running = context ? context->movie() : nullptr;
    // Fonts are searched from the movie whose code is calling, so without one the answer is false.
    if (!running)
        return false;
    StringBuffer name(core());
    name.writeString(fontName);
    SCharacter* font = running->findFont(name.c_str(), style, false, false);
    // Finding the font is not enough: one for which getFontData gives a result answers false.
    return font && !font->getFontData();
}

}  // namespace tolvane
