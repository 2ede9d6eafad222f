/*
 * Turns native calls from script into reads and writes of the TextFormatRecord attached to an
 * object. A call's method index picks the constructor, the text measurement or an accessor, and an
 * accessor's index gives both the property and the direction. Apart from display, a property
 * counts as present while its bit in the record's flags is set: reading an absent one gives null,
 * and writing null or undefined makes it absent again. The current content version decides how
 * numbers are converted, which names exist and how text is measured. Measuring lends the record to
 * the engine and reports the sizes in a new object.
 */
#include "player/classic/natives/TextFormat.h"

#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/classic/model/ScriptVariable.h"
#include "player/classic/natives/ClassicTextServices.h"
#include "player/classic/natives/NativeArguments.h"
#include "player/classic/natives/TextFormatRecord.h"
#include "player/foundation/geometry/MATRIX.h"
#include "player/foundation/numeric/SaturatingConversion.h"
#include "player/foundation/text/StringRep16.h"
#include "vm/gc/SystemAlloc.h"

#include <climits>
#include <cstring>
#include <string>

using namespace classicnatives;

namespace {

// Property k of these lists has getter 2k + 1 and setter 2k + 2.
constexpr char kProperties8[] =
    "font\0size\0color\0url\0target\0bold\0italic\0underline\0align\0leftMargin\0rightMargin\0indent\0leading\0"
    "blockIndent\0tabStops\0bullet\0display\0kerning\0letterSpacing\0";
// The same list without its last two names, so a property keeps its number under both and one enum
// serves them. Each name ends in \0 and the literal adds one more, which leaves an empty name as
// the end mark.
constexpr char kPropertiesOlder[] =
    "font\0size\0color\0url\0target\0bold\0italic\0underline\0align\0leftMargin\0rightMargin\0indent\0leading\0"
    "blockIndent\0tabStops\0bullet\0display\0";

// The values are positions in the name lists, so the lists, this enum and kPropertyFlag must keep
// one order. kBold is 5, which gives getter 11 and setter 12. A property numbered 21 would have
// getter 43 and collide with getTextExtent.
enum Property : int {
    kFont,
    kSize,
    kColor,
    kUrl,
    kTarget,
    kBold,
    kItalic,
    kUnderline,
    kAlign,
    kLeftMargin,
    kRightMargin,
    kIndent,
    kLeading,
    kBlockIndent,
    kTabStops,
    kBullet,
    kDisplay,
    kKerning,
    kLetterSpacing,
    kPropertyCount,
};

// The flag of each property (display has none: it is always set).
constexpr uint32_t kPropertyFlag[kPropertyCount] = {
    TextFormatRecord::kFont,        TextFormatRecord::kSize,       TextFormatRecord::kColor,
    TextFormatRecord::kUrl,         TextFormatRecord::kTarget,     TextFormatRecord::kBold,
    TextFormatRecord::kItalic,      TextFormatRecord::kUnderline,  TextFormatRecord::kAlign,
    TextFormatRecord::kLeftMargin,  TextFormatRecord::kRightMargin, TextFormatRecord::kIndent,
    TextFormatRecord::kLeading,     TextFormatRecord::kBlockIndent, TextFormatRecord::kTabStops,
    TextFormatRecord::kBullet,      0,                             TextFormatRecord::kKerning,
    TextFormatRecord::kLetterSpacing,
};

// Indexed by record->align, so the order must match the numbers parseAlign stores, where 1 is
// right and 2 is center.
constexpr const char* kAlignNames[] = {"left", "right", "center", "justify"};
// Indexed by record->display, so the order has to agree with the kDisplay constants that
// setProperty stores.
constexpr const char* kDisplayNames[] = {"block", "inline", "none"};

// The version is asked for at each call and not kept in the object, so an object follows the rules
// of whatever version the player reports at that moment.
bool isVersion8(ClassicPlayer* player) {
    return player->currentVersion() >= TextFormat::kFirstVersion8;
}

// lrint from version 8, the 32-bit conversion before.
int32_t roundedOf(ClassicPlayer* player, ScriptAtom value) {
    // Here 2.6 becomes 3, and a number beyond the 32-bit range stops at the limit instead of
    // wrapping.
    if (isVersion8(player)) {
        return saturatingRoundToInt32(player->atomToNumber(value, false));
    }
    return integerOf(player, value);
}

// The record cuts the name at characters it does not accept and raises the kFont flag itself. A
// value without characters therefore still counts as a font that was set, with an empty name.
void setFont(TextFormatRecord* record, ClassicPlayer* player, ScriptAtom value) {
    StringRep16* s = player->atomToStringRep16(value);
    const uint16_t* units = s ? s->chars() : nullptr;
    record->setFontName(units, units ? s->length() : 0);
}

// The text is a fresh buffer that must be freed here. That is fine right after parseAlign, which
// keeps a number and not the pointer. A word it does not know leaves both the alignment and its
// flag as they were.
void setAlign(TextFormatRecord* record, ClassicPlayer* player, ScriptAtom value) {
    char* text = player->atomToNewCString(value);
    record->parseAlign(text);
    Krgc::systemFree(text);
}

// The tab stops of an array-like object. The byte size is checked before
// anything is read: a length whose copy the collector could not hold, or a
// copy that cannot be allocated, leaves the property as it was.
void setTabStopsFrom(TextFormatRecord* record, ClassicPlayer* player, ScriptObject* source) {
    // Read once, and used for both the buffer size and the loop, so the loop cannot run past the
    // buffer even if the source's length changes while its elements are converted.
    const int32_t length = source->getLength();
    // An empty list is a value of its own: the flag is raised with a count of 0, and the getter
    // then gives an empty array, not null.
    if (length <= 0) {
        record->setTabStops(nullptr, 0);
        return;
    }
    // Widened before the multiplication so that the product cannot wrap. 1073741824 elements need
    // 4294967296 bytes, one more than UINT32_MAX, and are refused.
    const uint64_t bytes = static_cast<uint64_t>(length) * sizeof(int32_t);
    if (bytes > UINT32_MAX) {
        return;
    }
    auto* positions = static_cast<int32_t*>(Krgc::systemAlloc(bytes, Krgc::kSystemAllocCanFail));
    if (!positions) {
        return;
    }
    for (int32_t i = 0; i < length; ++i) {
        // A hole in the array is converted as undefined, so the later positions keep their index
        // and do not close up.
        ScriptVariable* element = source->findVariable(player->internIndexName(i));
        positions[i] = roundedOf(player, element ? element->m_value.atom() : ScriptAtom::undefined());
    }
    // The record makes its own copy, so this buffer is freed whether or not that copy succeeded.
    record->setTabStops(positions, length);
    Krgc::systemFree(positions);
}

// Writes the value to call->result, or null when the property's flag is clear. A record gathered
// by getRange has the flag cleared for a property whose value differs within the range, so script
// sees null for a mixed property too.
void getProperty(NativeCallInfo* call, TextFormatRecord* record, int property) {
    ClassicPlayer* player = call->player;
    if (property != kDisplay && !(record->flags & kPropertyFlag[property])) {
        call->result.setNull();
        return;
    }
    ScriptAtom& r = call->result;
    switch (property) {
    case kFont:
        r.setString(record->font.value() ? record->font.value() : player->emptyStringRep16());
        break;
    case kUrl:
        r.setString(record->url.value() ? record->url.value() : player->emptyStringRep16());
        break;
    case kTarget:
        r.setString(record->target.value() ? record->target.value() : player->emptyStringRep16());
        break;
    case kSize:
        r.setInt(record->size, player);
        break;
    case kColor:
        // A double, because the unsigned color can exceed the signed range: a setter given -1
        // stores 4294967295, and that is the number read back.
        r.setDouble(static_cast<double>(record->color), player);
        break;
    case kBold:
        r.setBool(record->bold);
        break;
    case kItalic:
        r.setBool(record->italic);
        break;
    case kUnderline:
        r.setBool(record->underline);
        break;
    case kBullet:
        r.setBool(record->bullet);
        break;
    case kKerning:
        r.setBool(record->kerning);
        break;
    case kAlign:
        // The check guards the table index, since the record takes the engine's align number as it
        // comes. Outside 0 to 3 the result stays as it was on entry.
        if (record->align >= 0 && record->align < 4) {
            r.setCString(player, kAlignNames[record->align], player->currentVersion());
        }
        break;
    case kDisplay:
        if (record->display >= 0 && record->display < 3) {
            r.setCString(player, kDisplayNames[record->display], player->currentVersion());
        }
        break;
    case kLeftMargin:
        r.setInt(record->leftMargin, player);
        break;
    case kRightMargin:
        r.setInt(record->rightMargin, player);
        break;
    case kIndent:
        r.setInt(record->indent, player);
        break;
    case kLeading:
        r.setInt(record->leading, player);
        break;
    case kBlockIndent:
        r.setInt(record->blockIndent, player);
        break;
    case kLetterSpacing:
        r.setDouble(record->letterSpacing, player);
        break;
    case kTabStops: {
        // Each read builds a new array, so changing an element in script does not change the
        // record until the array is assigned back to the property.
        r.setNewArray(player);
        if (!r.isObject()) {
            break;
        }
        ScriptObject* array = r.objectValue();
        for (int32_t i = 0; i < record->tabStopCount(); ++i) {
            ScriptAtom position;
            position.setInt(record->tabStops()[i], player);
            array->appendElement(position, 0);
        }
        break;
    }
    default:
        break;
    }
}

// The margins never go below 0; indent, leading and block indent do before
// version 8 only.
int32_t marginOf(ClassicPlayer* player, ScriptAtom value) {
    if (isVersion8(player)) {
        // Written so that NaN fails the comparison as well: -3 and NaN both give 0, and 7.6 gives
        // 8.
        const double x = player->atomToNumber(value, false);
        return saturatingRoundToInt32(x > 0 ? x : 0);
    }
    const int32_t n = integerOf(player, value);
    return n > 0 ? n : 0;
}

// Shared by indent, leading and blockIndent. From version 8 a negative number passes through, so
// -5 stays -5; below version 8 it is stored as 0.
int32_t indentOf(ClassicPlayer* player, ScriptAtom value) {
    if (isVersion8(player)) {
        return saturatingRoundToInt32(player->atomToNumber(value, false));
    }
    const int32_t n = integerOf(player, value);
    return n > 0 ? n : 0;
}

// Display goes first because it has no flag, then null and undefined, then the conversions. A case
// that ends in break relies on the last line to raise the flag; font, align and tabStops return
// instead, because their helpers decide about the flag themselves.
void setProperty(NativeCallInfo* call, TextFormatRecord* record, int property) {
    ClassicPlayer* player = call->player;
    const ScriptAtom value = argument(call, 0);
    if (property == kDisplay) {
        char* text = player->atomToNewCString(value);
        // The match is case-sensitive, and any text other than these two words means block.
        record->display = std::strcmp(text, "inline") == 0 ? TextFormatRecord::kDisplayInline
                          : std::strcmp(text, "none") == 0 ? TextFormatRecord::kDisplayNone
                                                            : TextFormatRecord::kDisplayBlock;
        Krgc::systemFree(text);
        return;
    }
    const uint32_t flag = kPropertyFlag[property];
    if (value.isUndefined() || value.isNull()) {
        // Just the flag goes. The old value stays in its field, where the getter and the
        // conversions to engine formats pass over it.
        record->flags &= ~flag;
        return;
    }
    switch (property) {
    case kFont:
        setFont(record, player, value);
        return;
    case kAlign:
        setAlign(record, player, value);
        return;
    case kTabStops:
        // A value such as a number or a string clears the property, as null does.
        if (!value.isObject()) {
            record->flags &= ~flag;
            return;
        }
        setTabStopsFrom(record, player, value.objectValue());
        return;
    case kSize:
        record->size = roundedOf(player, value);
        break;
    case kColor:
        record->color = static_cast<uint32_t>(integerOf(player, value));
        break;
    case kUrl:
        record->url = player->atomToStringRep16(value);
        break;
    case kTarget:
        record->target = player->atomToStringRep16(value);
        break;
    case kBold:
        // Stored as exactly 0 or 1, the form the merge methods write too, so comparing two bytes
        // compares two truth values.
        record->bold = player->atomToBoolean(value) ? 1 : 0;
        break;
    case kItalic:
        record->italic = player->atomToBoolean(value) ? 1 : 0;
        break;
    case kUnderline:
        record->underline = player->atomToBoolean(value) ? 1 : 0;
        break;
    case kBullet:
        record->bullet = player->atomToBoolean(value) ? 1 : 0;
        break;
    case kKerning:
        record->kerning = player->atomToBoolean(value) ? 1 : 0;
        break;
    case kLeftMargin:
        record->leftMargin = marginOf(player, value);
        break;
    case kRightMargin:
        record->rightMargin = marginOf(player, value);
        break;
    case kIndent:
        record->indent = indentOf(player, value);
        break;
    case kLeading:
        record->leading = indentOf(player, value);
        break;
    case kBlockIndent:
        record->blockIndent = indentOf(player, value);
        break;
    case kLetterSpacing:
        // Kept with its fraction. toCharFormat rounds later, in twips, so 1.25 ends as 25 twips.
        record->letterSpacing = player->atomToNumber(value, false);
        break;
    default:
        return;
    }
    record->flags |= flag;
}

// The constructor's arguments by position.
void constructFrom(NativeCallInfo* call, TextFormatRecord* record) {
    ClassicPlayer* player = call->player;
    // The argument order is not the property order: argument 3 is bold while property 3 is url.
    // That is why this switch cannot hand its index to setProperty.
    constexpr uint32_t kArguments = 15;
    for (uint32_t i = 0; i < kArguments && i < call->argc; ++i) {
        const ScriptAtom value = call->argv[i];
        // A skipped argument leaves its flag alone, so the arguments (null, 12) set a size and no
        // font.
        if (value.isUndefined() || value.isNull()) {
            continue;
        }
        const auto toggle = [&](uint8_t* field, uint32_t flag) {
            *field = player->atomToBoolean(value) ? 1 : 0;
            record->flags |= flag;
        };
        // Uses integerOf at every version, without the version 8 rounding or the clamp at 0 that
        // the setters apply.
        const auto integer = [&](int32_t* field, uint32_t flag) {
            *field = integerOf(player, value);
            record->flags |= flag;
        };
        switch (i) {
        case 0:
            setFont(record, player, value);
            break;
        case 1:
            integer(&record->size, TextFormatRecord::kSize);
            break;
        case 2:
            // C++ lets the signed and unsigned forms of an integer type share storage, so this
            // stores the same bits as the static_cast in setProperty.
            integer(reinterpret_cast<int32_t*>(&record->color), TextFormatRecord::kColor);
            break;
        case 3:
            toggle(&record->bold, TextFormatRecord::kBold);
            break;
        case 4:
            toggle(&record->italic, TextFormatRecord::kItalic);
            break;
        case 5:
            toggle(&record->underline, TextFormatRecord::kUnderline);
            break;
        case 6:
            record->url = player->atomToStringRep16(value);
            record->flags |= TextFormatRecord::kUrl;
            break;
        case 7:
            record->target = player->atomToStringRep16(value);
            record->flags |= TextFormatRecord::kTarget;
            break;
        case 8:
            setAlign(record, player, value);
            break;
        case 9:
            integer(&record->leftMargin, TextFormatRecord::kLeftMargin);
            break;
        case 10:
            integer(&record->rightMargin, TextFormatRecord::kRightMargin);
            break;
        case 11:
            integer(&record->indent, TextFormatRecord::kIndent);
            break;
        case 12:
            integer(&record->leading, TextFormatRecord::kLeading);
            break;
        case 13:
            record->letterSpacing = player->atomToNumber(value, false);
            record->flags |= TextFormatRecord::kLetterSpacing;
            break;
        case 14:
            toggle(&record->kerning, TextFormatRecord::kKerning);
            break;
        default:
            break;
        }
    }
}

// getTextExtent (text [, width]): the text measured in the record's format,
// by a temporary engine record below version 7 and by a temporary field on
// the stage from version 7.
struct Extent {
    // All four stay 0 for empty text. Below version 7 ascent and descent stay 0 as well, because
    // the plain measurement gives a width and a height alone.
    double width = 0;
    double height = 0;
    double ascent = 0;
    double descent = 0;
};

// Picks the way of measuring and also the larger result object, with the field sizes, ascent and
// descent.
constexpr int kFirstFieldMeasureVersion = 7;
// The measuring field's height, in twips.
constexpr int32_t kMeasureHeight = 2000;
// Bits of the word that fieldFlags and setFieldFlags exchange. They are added to the flags the
// field came with and do not replace them.
constexpr uint32_t kFieldWordWrap = 0x40;
constexpr uint32_t kFieldEmbedFonts = 0x100;

// Copies into a std::string so that the allocated buffer can be freed at once; a null string gives
// an empty one.
std::string utf8Of(StringRep16* s) {
    char* text = s ? s->toNewCString() : nullptr;
    std::string out = text ? text : "";
    Krgc::systemFree(text);
    return out;
}

// Returns false, with out untouched, when no field can be had. The order matters: flags, bounds,
// formats and text go in before updateLayout, the sizes are read after it, and the node is removed
// last because the readings still need its field.
bool measureInField(ClassicPlayer* player, ClassicTextServices* services, TextFormatRecord* record,
                    const std::string& text, int32_t w, Extent* out) {
    const int version = player->currentVersion();
    SObject* node = services->placeMeasuringField();
    RichEdit* field = node ? services->nodeTextField(node) : nullptr;
    if (!field) {
        return false;
    }
    uint32_t flags = services->fieldFlags(field);
    // Embedded fonts are asked for when the record has a font set and the services know that name
    // as embedded. Otherwise the field's own setting stands.
    const bool embedded = (record->flags & TextFormatRecord::kFont) && services->isEmbeddedFont(utf8Of(record->font));
    if (embedded) {
        flags |= kFieldEmbedFonts;
    }
    if (w > 0) {
        flags |= kFieldWordWrap;
    }
    services->setFieldFlags(field, flags);
    // In 64 bits: a large width clamps instead of wrapping.
    const int64_t widthTwips = static_cast<int64_t>(w > 1 ? w : 1) * 20;
    // A w of 0 or less gives a box 1 pixel wide, 20 twips. At the other end, 200000000 pixels
    // would need 4000000000 twips and are held at INT32_MAX.
    services->setFieldBounds(field, widthTwips > INT32_MAX ? INT32_MAX : static_cast<int32_t>(widthTwips),
                             kMeasureHeight);
    // The record goes in twice, as the field's defaults before the text and over the whole text
    // after it. applyRange has to follow setPlainText, since it clamps to the text's length and
    // does nothing for an empty range.
    record->applyToFieldDefaults(services, field);
    services->setPlainText(field, text);
    record->applyRange(services, field, 0, services->textLength(field));
    services->updateLayout(field);
    MATRIX m;
    // The flags are read from the field again, so an embedded font setting it already had counts
    // too. In that case, or without a stage matrix, the lengths are converted without any scaling.
    const bool useMatrix = !(services->fieldFlags(field) & kFieldEmbedFonts) && services->nodeStageMatrix(node, &m);
    const MATRIX* matrix = useMatrix ? &m : nullptr;
    out->width = twipsToPixelsAlongX(version, matrix, services->textWidth(field));
    out->height = twipsToPixelsAlongX(version, matrix, services->textHeight(field));
    out->ascent = twipsToPixelsAlongX(version, matrix, services->ascent(field));
    out->descent = twipsToPixelsAlongX(version, matrix, services->descent(field));
    services->removeNode(node);
    return true;
}

// Leaves the result alone when there are no text services or the measuring field fails. Empty or
// missing text still gives an object, with sizes of 0.
void getTextExtent(NativeCallInfo* call, TextFormatRecord* record) {
    ClassicPlayer* player = call->player;
    ClassicTextServices* services = player->textServices();
    if (!services) {
        return;
    }
    StringRep16* text = call->argc > 0 ? player->atomToStringRep16(call->argv[0]) : nullptr;
    const int32_t w = call->argc > 1 ? integerOf(player, call->argv[1]) : 0;
    const int version = player->currentVersion();
    Extent extent;
    if (text && !text->isEmpty()) {
        if (version < kFirstFieldMeasureVersion) {
            CharFormatFields format;
            record->toCharFormat(&format, version);
            int32_t width = 0;
            int32_t height = 0;
            services->measurePlainText(format, utf8Of(text), &width, &height);
            extent.width = width;
            extent.height = height;
        } else if (!measureInField(player, services, record, utf8Of(text), w, &extent)) {
            return;
        }
    }
    double& width = extent.width;
    double& height = extent.height;
    double& ascent = extent.ascent;
    double& descent = extent.descent;
    // Version 7 measures in a field but still reports whole pixels, so 50.9 becomes 50; later
    // versions keep the fraction. The references above make this change extent itself.
    if (version <= kFirstFieldMeasureVersion) {
        width = saturatingTruncateToInt32(width);
        height = saturatingTruncateToInt32(height);
        ascent = saturatingTruncateToInt32(ascent);
        descent = saturatingTruncateToInt32(descent);
    }
    call->result.setNewObject(player);
    if (!call->result.isObject()) {
        return;
    }
    ScriptObject* out = call->result.objectValue();
    out->setNumberByCString("width", width);
    out->setNumberByCString("height", height);
    if (version >= kFirstFieldMeasureVersion) {
        // A measured width of 50 gives a field width of 54, or w when the caller passed one. A
        // width of 0 stays 0 and does not turn into 4.
        const double fieldWidth = width == 0 ? 0 : (w != 0 ? w : width + 4);
        out->setNumberByCString("textFieldWidth", fieldWidth);
        out->setNumberByCString("textFieldHeight", height == 0 ? 0 : height + 4);
        out->setNumberByCString("ascent", ascent);
        out->setNumberByCString("descent", descent);
    }
}

}  // namespace

// Sets the kind before any record is attached: both callers here call setNativeGCObject
// afterwards. Without a prototype the accessors are still requested, but getTextExtent is not
// added.
void TextFormat::installPrototype(ScriptObject* object, ClassicPlayer* player) {
    if (!object || !player) {
        return;
    }
    object->setKind(ScriptObject::kKindTextFormat);
    object->addPrototypePropertyByCString(isVersion8(player) ? kProperties8 : kPropertiesOlder, classicNatives, 1);
    ScriptObject* prototype = object->protoLink();
    if (!prototype) {
        return;
    }
    RCScriptAtom extent;
    player->newNativeFunction(kTable, static_cast<int32_t>(kGetTextExtent), false, &extent);
    if (extent.atom().isObject()) {
        prototype->setVariableByCString("getTextExtent", extent.atom(), 0);
    }
}

// The kind is what justifies the cast, since a native can be called with some other object as
// this. The native data itself may be null, so callers test the result.
TextFormatRecord* TextFormat::recordOf(ScriptAtom value) {
    if (!value.isObject() || value.objectValue()->kind() != ScriptObject::kKindTextFormat) {
        return nullptr;
    }
    return reinterpret_cast<TextFormatRecord*>(value.objectValue()->info()->nativeData);
}

// The object refers to the record it is given and not to a copy, so later changes to that record
// show in what script reads.
ScriptObject* TextFormat::newObject(ClassicPlayer* player, TextFormatRecord* record) {
    ScriptObject* object = player->newScriptObject(0);
    if (!object) {
        return nullptr;
    }
    player->setObjectClassByCString(object, "TextFormat", false);
    installPrototype(object, player);
    object->setNativeGCObject(record);
    return object;
}

void TextFormat::classicNatives(NativeCallInfo* call) {
    ClassicPlayer* player = call->player;
    if (call->methodIndex == kConstructor) {
        ScriptObject* self = thisObject(call);
        // Called without new, the constructor does nothing, so it cannot replace the record of an
        // existing object.
        if (!call->isConstructor || !self) {
            return;
        }
        installPrototype(self, player);
        TextFormatRecord* record = TextFormatRecord::create(player);
        constructFrom(call, record);
        self->setNativeGCObject(record);
        return;
    }
    TextFormatRecord* record = recordOf(call->thisAtom);
    if (!record) {
        return;
    }
    // Taken out before the accessor arithmetic, where 43 would come out as the getter of property
    // 21 and be dropped by the range check.
    if (call->methodIndex == kGetTextExtent) {
        getTextExtent(call, record);
        return;
    }
    const uintptr_t index = call->methodIndex;
    // Getter 11 and setter 12 both give property 5, from 10 / 2 and 11 / 2. The check below must
    // come before the number is used as an index into kPropertyFlag.
    const int property = static_cast<int>((index - 1) / 2);
    if (index < 1 || property >= kPropertyCount) {
        return;
    }
    // The older name list does not install these two accessors, and this also stops a call that
    // reaches their index in some other way.
    if (!isVersion8(player) && property >= kKerning) {
        return;
    }
    if (index % 2 == 1) {
        getProperty(call, record, property);
    } else {
        setProperty(call, record, property);
    }
}
