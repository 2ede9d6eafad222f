// The classic TextField natives (table 104): the property accessors the
// constructor installs (property k: getter 2k + 1, setter 2k + 2), the
// methods, creating a text field in a clip and the device font list. They
// work on the field's engine record and display node through the player's
// text services; without them nothing happens.
#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/TextField.h"
#include "player/classic/natives/ClassicTextServices.h"
#include "player/classic/natives/NativeArguments.h"
#include "player/classic/natives/TextFormat.h"
#include "player/classic/natives/TextFormatRecord.h"
#include "player/foundation/geometry/MATRIX.h"
#include "player/foundation/geometry/MatrixTransform.h"
#include "player/foundation/geometry/SPOINT.h"
#include "player/foundation/geometry/VectorLength.h"
#include "player/foundation/numeric/SaturatingConversion.h"
#include "player/foundation/text/StringRep16.h"
#include "vm/gc/SystemAlloc.h"

#include <cstring>
#include <string>
#include <utility>

using namespace classicnatives;

namespace {

// The order of the names fixes the method indexes: scroll is property 0 and gets 1 and 2, while
// hscroll is property 11 and gets 23 and 24. A name inserted in the middle would shift all later
// accessors away from the values of Index, so the two must change together. Each name ends in a
// zero byte, and the last one is followed by the literal's own terminator, which leaves an empty
// name at the end.
constexpr char kProperties[] =
    "scroll\0maxscroll\0borderColor\0backgroundColor\0textColor\0tabIndex\0autoSize\0text\0type\0htmlText\0"
    "variable\0hscroll\0maxhscroll\0maxChars\0embedFonts\0html\0border\0background\0wordWrap\0password\0"
    "multiline\0selectable\0length\0bottomScroll\0textWidth\0textHeight\0restrict\0condenseWhite\0"
    "mouseWheelEnabled\0styleSheet\0";

// The kind byte of a display object's script object.
constexpr uint8_t kDisplayObjectKind = 2;
// Added to the depth a script gives: script depth 10 is placed at 16394, and kDepth subtracts the
// same amount again. A node below this value is not removed by kRemove.
constexpr int32_t kFirstScriptDepth = 0x4000;
// Both limits are exclusive and count from the node's depth, not the script's. For older versions
// 0x104000 less 0x4000 leaves script depths 0 to 1048575 as removable.
constexpr int32_t kLastRemovableDepth9 = 0x7EFFFFF0;
constexpr int32_t kLastRemovableDepthOlder = 0x104000;
// The longest font family name reported, in UTF-8 bytes.
constexpr size_t kMaxFamilyBytes = 256;

// Field flags.
constexpr uint32_t kReadOnly = 0x8;
constexpr uint32_t kPassword = 0x10;
constexpr uint32_t kMultiline = 0x20;
constexpr uint32_t kWordWrap = 0x40;
constexpr uint32_t kEmbedFonts = 0x100;
constexpr uint32_t kHtml = 0x200;
constexpr uint32_t kBorder = 0x800;
constexpr uint32_t kNotSelectable = 0x1000;
constexpr uint32_t kBackground = 0x200000;
// Set by the hscroll setter before it writes the position; nothing in these natives clears it.
constexpr uint32_t kScriptHscroll = 0x80000;
// From this version hscroll is measured in pixels through the field's
// matrix.
constexpr int kFirstMeasuredHscrollVersion = 9;

// Up to 60 the odd values read a property and the even ones write it. The write numbers of the
// read-only properties (4, 26, 46, 48, 50 and 52) have no entry, so such a call ends in the
// default case of the dispatcher and changes nothing.
enum Index : uintptr_t {
    kConstructor = 0,
    kScrollGet = 1,
    kScrollSet = 2,
    kMaxScroll = 3,
    kBorderColorGet = 5,
    kBorderColorSet = 6,
    kBackgroundColorGet = 7,
    kBackgroundColorSet = 8,
    kTextColorGet = 9,
    kTextColorSet = 10,
    kTabIndexGet = 11,
    kTabIndexSet = 12,
    kAutoSizeGet = 13,
    kAutoSizeSet = 14,
    kTextGet = 15,
    kTextSet = 16,
    kTypeGet = 17,
    kTypeSet = 18,
    kHtmlTextGet = 19,
    kHtmlTextSet = 20,
    kVariableGet = 21,
    kVariableSet = 22,
    kHscrollGet = 23,
    kHscrollSet = 24,
    kMaxHscroll = 25,
    kMaxCharsGet = 27,
    kMaxCharsSet = 28,
    // The dispatcher sends the whole range 29 to 44 to flagProperty, which finds the flag by
    // arithmetic. An index added inside it would be taken for a flag property.
    kFirstFlagProperty = 29,
    kLastFlagProperty = 44,
    kLength = 45,
    kBottomScroll = 47,
    kTextWidth = 49,
    kTextHeight = 51,
    kRestrictGet = 53,
    kRestrictSet = 54,
    kCondenseWhiteGet = 55,
    kCondenseWhiteSet = 56,
    kMouseWheelGet = 57,
    kMouseWheelSet = 58,
    kStyleSheetGet = 59,
    kStyleSheetSet = 60,
    kReplaceSelection = 100,
    kGetFormat = 101,
    kSetFormat = 102,
    kRemove = 103,
    kGetDefaultFormat = 104,
    kSetDefaultFormat = 105,
    kDepth = 106,
    kReplaceRange = 107,
    // 300 to 307 are also tested as one range and go to renderSetting; the filters at 308 and 309
    // stay outside it and are handled by the main switch.
    kGridFitGet = 300,
    kGridFitSet = 301,
    kAntiAliasGet = 302,
    kAntiAliasSet = 303,
    kThicknessGet = 304,
    kThicknessSet = 305,
    kSharpnessGet = 306,
    kSharpnessSet = 307,
    kFiltersGet = 308,
    kFiltersSet = 309,
    kCreateTextField = 200,
    kFontList = 201,
};

// The flag of each boolean property, from index 29 in steps of two; the
// selectable flag reads inverted.
constexpr uint32_t kFlagProperties[] = {kEmbedFonts, kHtml,     kBorder,    kBackground,
                                        kWordWrap,   kPassword, kMultiline, kNotSelectable};

// The position of a word is the mode number kept by the field or its render settings, in these
// three lists alike. Reordering a list would change what stored modes mean; position 1 here is
// also what the boolean true selects.
constexpr const char* kAutoSizeNames[] = {"none", "left", "center", "right"};
constexpr const char* kGridFitNames[] = {"none", "pixel", "subpixel"};
constexpr const char* kAntiAliasNames[] = {"normal", "advanced"};

// A pair that resolveField fills completely or not at all, so testing field is enough to know that
// node is set too. It holds plain pointers that script can make stale, which is why the dispatcher
// resolves a second time before it uses them.
struct FieldTarget {
    SObject* node = nullptr;
    RichEdit* field = nullptr;
};

// The node and field of a display-object handle (kind 2) whose node has a
// text field.
FieldTarget resolveField(NativeCallInfo* call, ClassicTextServices* services) {
    // The kind is checked before the handle is followed to its timeline and node. Each step may
    // end in null, and all of those cases give the same empty pair, which callers treat as no
    // field.
    ScriptObject* object = call->thisAtom.toScriptObject();
    if (!object || object->kind() != kDisplayObjectKind) {
        return {};
    }
    ScriptThread* timeline = call->thisAtom.toDisplayObject();
    SObject* node = timeline ? call->player->timelineNode(timeline) : nullptr;
    RichEdit* field = node ? services->nodeTextField(node) : nullptr;
    return field ? FieldTarget{node, field} : FieldTarget{};
}

// The converted buffer belongs to the caller and must go back through Krgc::systemFree, so it is
// copied into a std::string first. A null conversion becomes the empty text.
std::string textOf(ClassicPlayer* player, ScriptAtom value) {
    char* text = player->atomToNewCString(value);
    std::string out = text ? text : "";
    Krgc::systemFree(text);
    return out;
}

// The word of a name list, or the result left undefined past its end.
void setName(NativeCallInfo* call, const char* const* names, size_t count, int32_t which) {
    if (which >= 0 && static_cast<size_t>(which) < count) {
        call->result.setCString(call->player, names[which], call->player->currentVersion());
    }
}

// The match is exact and case-sensitive, so "Pixel" gives -1; autoSize and type use
// equalsWordIgnoringCase instead.
int32_t nameIndex(const std::string& text, const char* const* names, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        if (text == names[i]) {
            return i;
        }
    }
    return -1;
}

// A new TextFormat object over a new record filled by fill, as the result.
template <class Fill>
void resultFormat(NativeCallInfo* call, Fill&& fill) {
    // The record is filled before the script object exists, so script gets an object whose record
    // is already complete. If no object can be made, the result is not written.
    TextFormatRecord* record = TextFormatRecord::create(call->player);
    fill(record);
    if (ScriptObject* object = TextFormat::newObject(call->player, record)) {
        call->result = ScriptAtom::object(object);
    }
}

// Turns the new object into a text field handle: accessors first, then the kind byte that
// resolveField demands, then the listener list. It needs no text services, so it works before any
// field is placed. A plain function call, without construction, leaves the object alone.
void construct(NativeCallInfo* call) {
    ScriptObject* self = thisObject(call);
    if (!call->isConstructor || !self) {
        return;
    }
    ClassicPlayer* player = call->player;
    self->addPrototypePropertyByCString(kProperties, TextField::classicNatives, 1);
    self->setKind(kDisplayObjectKind);
    ScriptObject* listeners = player->newArrayObject(0);
    if (!listeners) {
        return;
    }
    // The field is the first listener of its own list, so events broadcast to the listeners reach
    // handlers defined on the field itself.
    listeners->appendElement(call->thisAtom, 0);
    self->setVariable(player->constantName(ClassicPlayer::kNameListeners),
                      ScriptAtom::object(listeners), 3);
}

// Twips of a pixel value: in 64 bits, clamped to the 32-bit range.
int32_t pixelsToTwips(int32_t pixels) {
    // 107374182 pixels still fit as 2147483640 twips; one pixel more passes INT32_MAX and is
    // clamped to it. Multiplying in 32 bits would overflow before the test.
    const int64_t twips = static_cast<int64_t>(pixels) * 20;
    return twips > INT32_MAX ? INT32_MAX : twips < INT32_MIN ? INT32_MIN : static_cast<int32_t>(twips);
}

// Runs on a clip, not on a field, and needs all six arguments: name, depth, x, y, width and
// height. Everything is converted before the node is placed, because a conversion can call back
// into script.
void createTextField(NativeCallInfo* call, ClassicTextServices* services) {
    ClassicPlayer* player = call->player;
    ScriptThread* timeline = call->thisAtom.toDisplayObject();
    SObject* clip = timeline ? player->timelineNode(timeline) : nullptr;
    if (!clip || call->argc < 6) {
        return;
    }
    const ScriptAtom given = call->argv[0];
    // A value that is already a name is used as it is; others are converted to one, since
    // placeTextField takes the raw word of a name atom.
    const ScriptAtom name = given.kind() == ScriptAtom::kName ? given : player->atomToNameAtom(given);
    int32_t numbers[5];
    for (int i = 0; i < 5; ++i) {
        numbers[i] = integerOf(player, call->argv[i + 1]);
    }
    // The conversions may have run script that removed the clip.
    if (call->thisAtom.toDisplayObject() != timeline || player->timelineNode(timeline) != clip) {
        return;
    }
    // The sum is made in 64 bits so that a large script depth cannot wrap to a negative one. The
    // largest depth accepted is 2147467263, which lands exactly on INT32_MAX.
    const int64_t depth = static_cast<int64_t>(numbers[0]) + kFirstScriptDepth;
    if (depth > INT32_MAX) {
        return;
    }
    // Width and height (numbers 3 and 4) are passed ahead of x and y (numbers 1 and 2), the
    // reverse of the script's order.
    SObject* node = services->placeTextField(clip, name.m_data, static_cast<int32_t>(depth),
                                             pixelsToTwips(numbers[3]), pixelsToTwips(numbers[4]),
                                             pixelsToTwips(numbers[1]), pixelsToTwips(numbers[2]));
    // The new field is returned from version 8 on; in older versions the field is still created
    // but the call gives no value.
    if (node && player->currentVersion() >= 8) {
        if (ScriptThread* made = player->nodeTimeline(node)) {
            call->result.setObject(player->timelineScriptObject(made));
        }
    }
}

// The array is made before the check for disabled enumeration, so a script gets an empty array in
// that case rather than no value.
void fontList(NativeCallInfo* call, ClassicTextServices* services) {
    ClassicPlayer* player = call->player;
    call->result.setNewArray(player);
    if (!call->result.isObject() || services->deviceFontEnumerationDisabled()) {
        return;
    }
    ScriptObject* array = call->result.objectValue();
    for (std::string family : services->deviceFontFamilies()) {
        if (family.size() > kMaxFamilyBytes) {
            // Cut at a character boundary.
            size_t cut = kMaxFamilyBytes;
            // The byte at cut is the first one dropped. While it is a UTF-8 continuation byte the
            // cut moves back, so a three-byte character at 255 to 257 is dropped whole and 255
            // bytes remain. Reading family[256] is in bounds because the size is greater than 256.
            while (cut > 0 && (static_cast<unsigned char>(family[cut]) & 0xC0) == 0x80) {
                --cut;
            }
            family.resize(cut);
        }
        // Families whose name starts with a dot are left out of the list, as are empty names.
        if (family.empty() || family[0] == '.') {
            continue;
        }
        ScriptAtom name;
        name.setCString(player, family.c_str(), player->currentVersion());
        array->appendElement(name, 0);
    }
}

// The range arguments of 101 and 102 before the last n.
bool rangeOf(NativeCallInfo* call, int ranges, int32_t length, int32_t* begin, int32_t* end) {
    // Works out the range from the number of leading range arguments: none means the whole text,
    // one means a single character, two give begin and end. The return value tells setFormat
    // whether a range was given at all. Callers must make sure that argv holds as many arguments
    // as ranges says.
    ClassicPlayer* player = call->player;
    if (ranges == 0) {
        *begin = 0;
        *end = length;
        return false;
    }
    *begin = integerOf(player, call->argv[0]);
    // One index i stands for the characters from i up to i + 1, so 4 gives the range 4 to 5.
    // INT32_MAX stays as it is because adding one would overflow.
    if (ranges == 1) {
        *end = *begin == INT32_MAX ? INT32_MAX : *begin + 1;
    } else {
        *end = integerOf(player, call->argv[1]);
    }
    return true;
}

// The format is the last argument and what stands before it is the range. A field with a style
// sheet refuses the call, as its formatting comes from the sheet, and an argument that carries no
// format record is ignored.
void setFormat(NativeCallInfo* call, ClassicTextServices* services, FieldTarget target, bool defaultsOnly) {
    if (call->argc < 1 || services->styleSheetObject(target.field)) {
        return;
    }
    TextFormatRecord* record = TextFormat::recordOf(call->argv[call->argc - 1]);
    if (!record) {
        return;
    }
    if (defaultsOnly) {
        record->applyToFieldDefaults(services, target.field);
        services->setNodeDirty(target.node);
        return;
    }
    // No more than two leading arguments count: with four arguments the format is the fourth, the
    // range is made of the first two, and the third is ignored.
    const int ranges = call->argc - 1 > 2 ? 2 : call->argc - 1;
    int32_t begin = 0;
    int32_t end = 0;
    const bool ranged = rangeOf(call, ranges, services->textLength(target.field), &begin, &end);
    record->applyRange(services, target.field, begin, end);
    // Formatting the whole field also changes its defaults; a call with a range leaves them as
    // they were.
    if (!ranged) {
        record->applyToFieldDefaults(services, target.field);
    }
    services->setNodeDirty(target.node);
}

void flagProperty(NativeCallInfo* call, ClassicTextServices* services, FieldTarget target, uintptr_t index) {
    // Getter and setter share one slot: 29 and 30 both give 0 (embedFonts), 43 and 44 both give 7
    // (selectable).
    const size_t k = (index - kFirstFlagProperty) / 2;
    const uint32_t mask = kFlagProperties[k];
    const bool inverted = mask == kNotSelectable;
    const uint32_t flags = services->fieldFlags(target.field);
    // Odd indexes are getters. For selectable the comparison is inverted, so a field with
    // kNotSelectable set reads false.
    if (index % 2 == 1) {
        call->result.setBool(((flags & mask) == mask) != inverted);
        return;
    }
    if (call->argc < 1) {
        return;
    }
    // The same inversion on writing: selectable = true gives on = false, which clears
    // kNotSelectable.
    const bool on = call->player->atomToBoolean(call->argv[0]) != inverted;
    const uint32_t updated = on ? (flags | mask) : (flags & ~mask);
    services->setFieldFlags(target.field, updated);
    // Line breaks depend on word wrap, so the text is laid out again, but only when the flag
    // really changed.
    if (mask == kWordWrap && updated != flags) {
        services->relayoutAll(target.field);
    }
    // The cached surface is dropped only on the change from embedded to device fonts; clearing a
    // flag that was already clear leaves it.
    if (mask == kEmbedFonts && !on && (flags & kEmbedFonts)) {
        services->invalidateCachedSurface(target.node);
    }
    services->setNodeDirty(target.node);
}

// Getters answer inside the switch, and setters fall through its default to the code below. The
// settings belong to the node; a node without them ignores both reads and writes.
void renderSetting(NativeCallInfo* call, ClassicTextServices* services, FieldTarget target, uintptr_t index) {
    TextRenderSettings* settings = services->getCSMSettings(target.node);
    if (!settings) {
        return;
    }
    ClassicPlayer* player = call->player;
    // The version that decides on clamping is the field's own, not that of the running script.
    const bool version9 = services->fieldVersion(target.field) >= 9;
    const auto clamp = [](double v, double limit) { return v < -limit ? -limit : v > limit ? limit : v; };
    switch (index) {
    case kGridFitGet:
        setName(call, kGridFitNames, 3, settings->gridFitType);
        return;
    case kAntiAliasGet:
        setName(call, kAntiAliasNames, 2, settings->antiAliasType);
        return;
    case kThicknessGet:
        call->result.setDouble(settings->thickness, player);
        return;
    case kSharpnessGet:
        call->result.setDouble(settings->sharpness, player);
        return;
    default:
        break;
    }
    if (call->argc < 1) {
        return;
    }
    const ScriptAtom value = call->argv[0];
    if (index == kGridFitSet || index == kAntiAliasSet) {
        const bool grid = index == kGridFitSet;
        const int32_t mode = grid ? nameIndex(textOf(player, value), kGridFitNames, 3)
                                  : nameIndex(textOf(player, value), kAntiAliasNames, 2);
        int32_t* field = grid ? &settings->gridFitType : &settings->antiAliasType;
        // An unknown word gives -1 and leaves the mode alone, and writing the current mode again
        // costs no new layout.
        if (mode >= 0 && mode != *field) {
            *field = mode;
            services->setNodeDirty(target.node);
            services->relayoutAll(target.field);
        }
        return;
    }
    const double number = player->atomToNumber(value, false);
    if (index == kThicknessSet) {
        // From version 9 a thickness of 250 is stored as 200 and -250 as -200; below that version
        // 250 is kept. Sharpness works the same way with a limit of 400.
        settings->thickness = static_cast<float>(version9 ? clamp(number, 200) : number);
    } else {
        settings->sharpness = static_cast<float>(version9 ? clamp(number, 400) : number);
    }
    services->setNodeDirty(target.node);
}

// The pixels of a twips length along the node's x (or y) axis: through its
// stage matrix unless the field uses embedded fonts or has no matrix.
double measured(ClassicTextServices* services, FieldTarget target, int32_t twips, bool alongY) {
    MATRIX m;
    if ((services->fieldFlags(target.field) & kEmbedFonts) || !services->nodeStageMatrix(target.node, &m)) {
        return twips / 20.0;
    }
    // The length is placed on one axis and sent through the matrix without its translation, and
    // the length of the outcome is taken. Rotation therefore does not change it but scale does:
    // 400 twips under a scale of 2 become 800, which is 40 pixels.
    const SPOINT v{alongY ? 0 : twips, alongY ? twips : 0};
    SPOINT out{};
    matrixDeltaTransformPoint(&m, &v, &out);
    return fixedVectorLength(&out) / 20.0;
}

// Handles the three hscroll indexes; number is the first argument as already converted by the
// dispatcher, 0 for undefined or null. The field stores twips, and whether script sees them raw or
// as pixels depends on the running version.
void hscroll(NativeCallInfo* call, ClassicTextServices* services, FieldTarget target, uintptr_t index,
             int32_t number) {
    ClassicPlayer* player = call->player;
    const bool measuredForm = player->currentVersion() >= kFirstMeasuredHscrollVersion;
    switch (index) {
    case kHscrollGet:
        if (!measuredForm) {
            call->result.setInt(services->hscroll(target.field), player);
            return;
        }
        // The layout is brought up to date before the position is read and measured.
        services->updateLayout(target.field);
        call->result.setDouble(measured(services, target, services->hscroll(target.field), false), player);
        return;
    case kHscrollSet: {
        if (call->argc < 1) {
            return;
        }
        services->setFieldFlags(target.field, services->fieldFlags(target.field) | kScriptHscroll);
        int32_t twips = number;
        // The setter inverts the getter. Twenty twips are one unscaled pixel, so under a scale of
        // 2 they measure 2.0, and hscroll = 10 becomes 10 * 20 / 2 = 100 twips, which reads back
        // as 10. A scale that shrinks them to 0 would divide by zero, so the number is then taken
        // as twips directly.
        if (measuredForm) {
            // Pixels along the field's x axis back into twips.
            const double pixelsOfTwenty = measured(services, target, 20, false);
            twips = pixelsOfTwenty > 0 ? saturatingRoundToInt32(number * 20.0 / pixelsOfTwenty) : number;
        }
        services->setHscroll(target.field, twips);
        return;
    }
    default:
        if (measuredForm) {
            services->updateLayout(target.field);
        }
        call->result.setInt(services->maxHscroll(target.field), player);
        return;
    }
}

// 100 and 107: the selection, or the range (begin, end), replaced by text
// when the field has no style sheet.
void replaceText(NativeCallInfo* call, ClassicTextServices* services, FieldTarget target, uintptr_t index) {
    ClassicPlayer* player = call->player;
    if (services->styleSheetObject(target.field)) {
        return;
    }
    if (index == kReplaceSelection) {
        if (call->argc < 1) {
            return;
        }
        services->replaceSelection(target.field, textOf(player, call->argv[0]));
        services->setNodeDirty(target.node);
        return;
    }
    if (call->argc < 3) {
        return;
    }
    // All three arguments are converted before the range is judged, so their conversions take
    // place even when the range is refused and nothing is replaced.
    const int32_t begin = integerOf(player, call->argv[0]);
    const int32_t end = integerOf(player, call->argv[1]);
    const std::string text = textOf(player, call->argv[2]);
    if (begin < 0 || begin > end) {
        return;
    }
    int32_t oldBegin = 0;
    int32_t oldEnd = 0;
    // The engine can only replace its selection, so the range borrows it: save, select the range,
    // replace, put the saved one back. A selection may run backward, and one from 7 to 3 is put
    // back as 3 to 7.
    services->selection(target.field, &oldBegin, &oldEnd);
    if (oldBegin > oldEnd) {
        std::swap(oldBegin, oldEnd);
    }
    services->setSelection(target.field, begin, end);
    services->replaceSelection(target.field, text);
    services->setSelection(target.field, oldBegin, oldEnd);
    services->setNodeDirty(target.node);
}

}  // namespace

// Entry point of the table, which narrows a call step by step. Construction needs no services,
// creating a field and listing fonts need services but no field, and everything else needs a
// resolved field. Flag and render ranges go to their helpers, and the switch handles the rest. A
// call that drops out on the way does nothing and writes no result.
void TextField::classicNatives(NativeCallInfo* call) {
    ClassicPlayer* player = call->player;
    const uintptr_t index = call->methodIndex;
    if (index == kConstructor) {
        construct(call);
        return;
    }
    ClassicTextServices* services = player->textServices();
    if (!services) {
        return;
    }
    if (index == kCreateTextField) {
        createTextField(call, services);
        return;
    }
    if (index == kFontList) {
        fontList(call, services);
        return;
    }
    FieldTarget target = resolveField(call, services);
    if (!target.field) {
        return;
    }
    // The bound variable's refresh and the first argument's conversion can
    // run script that removes the field: both run first, then the field is
    // resolved again, and a field that went does nothing.
    const std::string variable = services->variableName(target.field);
    // A field bound to a variable takes over the variable's value first, so that getters report,
    // and setters work on, the current text.
    if (!variable.empty()) {
        player->updateBoundTextFieldsByName(variable.c_str());
    }
    uint32_t color = 0;
    int32_t number = 0;
    // The text and htmlText setters are left out because their argument is a text; a number
    // conversion would be wasted and could run its script a second time. Undefined and null count
    // as no number, which tabIndex and maxChars use to reset their value.
    const bool hasNumber = index != kTextSet && index != kHtmlTextSet && call->argc > 0 &&
                           !call->argv[0].isUndefined() && !call->argv[0].isNull();
    if (hasNumber) {
        number = integerOf(player, call->argv[0]);
        // The top byte is forced to 0xFF, so 0x112233 is stored as 0xFF112233; the colour getters
        // mask it off again.
        color = static_cast<uint32_t>(number) | 0xFF000000u;
    }
    // Both pointers must match: a removed field may have been replaced by another under the same
    // handle, and the call must not act on that one.
    const FieldTarget again = resolveField(call, services);
    if (again.field != target.field || again.node != target.node) {
        return;
    }

    RichEdit* field = target.field;
    SObject* node = target.node;
    if (index >= kFirstFlagProperty && index <= kLastFlagProperty) {
        flagProperty(call, services, target, index);
        return;
    }
    if (index >= kGridFitGet && index <= kSharpnessSet) {
        renderSetting(call, services, target, index);
        return;
    }
    const bool given = call->argc > 0;
    ScriptAtom& r = call->result;
    switch (index) {
    case kScrollGet:
        // Script counts lines from 1 and the field from 0, so getters add one and the setter
        // subtracts one.
        r.setInt(services->firstVisibleLine(field) + 1, player);
        return;
    case kScrollSet:
        if (given) {
            // Subtracting one from INT32_MIN would overflow, so that value is passed unchanged.
            services->setScrollLine(field, number == INT32_MIN ? INT32_MIN : number - 1);
        }
        return;
    case kMaxScroll:
        r.setInt(services->maxScrollLine(field) + 1, player);
        return;
    case kBorderColorGet:
    case kBackgroundColorGet:
        r.setInt(static_cast<int32_t>(services->fieldColor(field, index == kBorderColorGet ? 0 : 1) & 0xFFFFFF),
                 player);
        return;
    case kBorderColorSet:
    case kBackgroundColorSet:
        if (given) {
            services->setFieldColor(field, index == kBorderColorSet ? 0 : 1, color);
            services->setNodeDirty(node);
        }
        return;
    case kTextColorGet:
        r.setInt(static_cast<int32_t>(services->textColor(field) & 0xFFFFFF), player);
        return;
    case kTextColorSet:
        if (given) {
            services->setTextColor(field, color);
        }
        return;
    case kTabIndexGet: {
        const int32_t tab = services->nodeTabIndex(node);
        // -1 stands for no tab index. The getter then writes no result, and the setter stores -1
        // when it is given undefined or null.
        if (tab != -1) {
            r.setInt(tab, player);
        }
        return;
    }
    case kTabIndexSet:
        if (given) {
            services->setNodeTabIndex(node, hasNumber ? number : -1);
        }
        return;
    case kAutoSizeGet:
        setName(call, kAutoSizeNames, 4, services->autoSizeMode(field));
        return;
    case kAutoSizeSet: {
        if (!given) {
            return;
        }
        const ScriptAtom value = call->argv[0];
        int32_t mode = 0;
        // A boolean is the short form: true means "left" and false means "none". Any other value
        // is compared as a word in either case, and an unknown word ends as "none" because mode
        // starts at 0.
        if (value.typeCode() == ScriptAtom::kTypeBoolean) {
            mode = value.boolValue() ? 1 : 0;
        } else {
            const std::string text = textOf(player, value);
            for (int32_t m = 1; m < 4; ++m) {
                if (equalsWordIgnoringCase(text, kAutoSizeNames[m])) {
                    mode = m;
                }
            }
        }
        services->setAutoSizeMode(field, mode);
        services->setNodeDirty(node);
        return;
    }
    case kTextGet:
        r.setCString(player, services->plainText(field).c_str(), player->currentVersion());
        return;
    case kTextSet:
        if (given) {
            services->setPlainText(field, textOf(player, call->argv[0]));
            services->setNodeDirty(node);
        }
        return;
    case kTypeGet:
        // The type is not stored separately; it is the read-only flag seen from the script's side.
        r.setCString(player, (services->fieldFlags(field) & kReadOnly) ? "dynamic" : "input",
                     player->currentVersion());
        return;
    case kTypeSet: {
        if (!given) {
            return;
        }
        const std::string text = textOf(player, call->argv[0]);
        const uint32_t flags = services->fieldFlags(field);
        // Any other word leaves the flags as they are.
        if (equalsWordIgnoringCase(text, "dynamic")) {
            services->setFieldFlags(field, flags | kReadOnly);
        } else if (equalsWordIgnoringCase(text, "input")) {
            services->setFieldFlags(field, flags & ~kReadOnly);
        }
        services->setNodeDirty(node);
        return;
    }
    case kHtmlTextGet:
        r.setCString(player, services->htmlText(field).c_str(), player->currentVersion());
        return;
    case kHtmlTextSet:
        if (given) {
            services->parseHtml(field, textOf(player, call->argv[0]));
            services->setNodeDirty(node);
        }
        return;
    case kVariableGet: {
        const std::string name = services->variableName(field);
        // No bound variable reads as null, and assigning null or undefined stores the empty name,
        // which removes the binding.
        if (name.empty()) {
            r.setNull();
        } else {
            r.setCString(player, name.c_str(), player->currentVersion());
        }
        return;
    }
    case kVariableSet:
        if (given) {
            const ScriptAtom value = call->argv[0];
            services->setVariableName(field,
                                      value.isUndefined() || value.isNull() ? std::string() : textOf(player, value));
        }
        return;
    case kMaxCharsGet: {
        const int32_t count = services->maxChars(field);
        // 0 means no limit and reads as null; the setter turns null and undefined back into 0.
        if (count == 0) {
            r.setNull();
        } else {
            r.setInt(count, player);
        }
        return;
    }
    case kMaxCharsSet:
        if (given) {
            services->setMaxChars(field, hasNumber ? number : 0);
        }
        return;
    case kLength:
        r.setInt(services->textLength(field), player);
        return;
    case kBottomScroll: {
        const int32_t visible = services->visibleLineCount(field);
        r.setInt(services->firstVisibleLine(field) + (visible > 1 ? visible : 1), player);
        return;
    }
    case kCondenseWhiteGet:
        r.setBool(services->condenseWhite(field));
        return;
    case kCondenseWhiteSet:
        if (given) {
            services->setCondenseWhite(field, player->atomToBoolean(call->argv[0]));
        }
        return;
    case kMouseWheelGet:
    case kMouseWheelSet:
        return;
    case kHscrollGet:
    case kHscrollSet:
    case kMaxHscroll:
        hscroll(call, services, target, index, number);
        return;
    case kTextWidth:
    case kTextHeight: {
        // Text sizes come from the layout, so it must be updated before they are read.
        services->updateLayout(field);
        const bool height = index == kTextHeight;
        const int32_t twips = height ? services->textHeight(field) : services->textWidth(field);
        r.setDouble(measured(services, target, twips, height), player);
        return;
    }
    case kRestrictGet:
        // Having no restriction and having an empty one are different states: the first reads as
        // null, the second as an empty string. The setter keeps them apart by passing a null
        // pointer or a pointer to the text.
        if (services->hasRestrict(field)) {
            r.setCString(player, services->restrictText(field).c_str(), player->currentVersion());
        } else {
            r.setNull();
        }
        return;
    case kRestrictSet:
        if (given) {
            const ScriptAtom value = call->argv[0];
            if (value.isUndefined() || value.isNull()) {
                services->setRestrict(field, nullptr);
            } else {
                const std::string text = textOf(player, value);
                services->setRestrict(field, &text);
            }
        }
        return;
    case kStyleSheetGet:
        if (ScriptObject* sheet = services->styleSheetObject(field)) {
            r = ScriptAtom::object(sheet);
        }
        return;
    case kStyleSheetSet: {
        // Unlike the other setters, a call without an argument counts as well: the argument reads
        // as undefined, and like any value that is no object it takes the sheet off the field. The
        // sheet is applied in both cases, after the new one is stored.
        const ScriptAtom value = argument(call, 0);
        services->setStyleSheetObject(field, value.isObject() ? value.objectValue() : nullptr);
        services->applyStyleSheet(field);
        return;
    }
    case kFiltersGet:
        // The filters pass as raw atom words in both directions, without conversion here.
        r = ScriptAtom::fromWord(services->nodeFilters(node));
        return;
    case kFiltersSet:
        if (given) {
            services->setNodeFilters(node, call->argv[0].m_data);
        }
        return;
    case kReplaceSelection:
    case kReplaceRange:
        replaceText(call, services, target, index);
        return;
    case kGetFormat: {
        // Here all arguments belong to the range, since no format follows them, so up to two are
        // used directly. The return value of rangeOf is not needed, because reading does not touch
        // the defaults.
        const int ranges = call->argc > 2 ? 2 : call->argc;
        int32_t begin = 0;
        int32_t end = 0;
        rangeOf(call, ranges, services->textLength(field), &begin, &end);
        resultFormat(call, [&](TextFormatRecord* record) { record->getRange(services, field, begin, end); });
        return;
    }
    case kGetDefaultFormat:
        resultFormat(call, [&](TextFormatRecord* record) { record->fromFieldDefaults(services, field); });
        return;
    case kSetFormat:
        setFormat(call, services, target, false);
        return;
    case kSetDefaultFormat:
        setFormat(call, services, target, true);
        return;
    case kRemove: {
        const int32_t depth = services->nodeDepth(node);
        const int32_t limit = player->currentVersion() >= 9 ? kLastRemovableDepth9 : kLastRemovableDepthOlder;
        // Only nodes within the script's depth range can be removed; for a field placed below it
        // or at the limit the call does nothing.
        if (depth >= kFirstScriptDepth && depth < limit) {
            services->removeNode(node);
        }
        return;
    }
    case kDepth:
        // A node below the script range gives a negative depth: node depth 1 reads as -16383.
        r.setInt(services->nodeDepth(node) - kFirstScriptDepth, player);
        return;
    default:
        return;
    }
}
