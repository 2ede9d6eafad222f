/*
 * Converts between script values and the fields of a TextFormatRecord, one getter and setter pair
 * per property. The rounded int and Boolean pairs hand a presence bit and a pointer to the
 * record's member to shared helpers, and font, url and target share stringOf and setString. Color,
 * letterSpacing, align, display and tabStops each carry their own conversion. Every access goes
 * through m_record, which is null when the object was made without a player, so each path tests it
 * before touching a field.
 */
#include "api/text/TextFormatObject.h"

#include "api/toplevel/PlayerToplevel.h"
#include "player/classic/natives/TextFormatRecord.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/foundation/numeric/SaturatingConversion.h"
#include "player/foundation/text/StringRep16.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringBuffer.h"
#include "vm/values/strings/StringUtf16Buffer.h"

#include <cstring>
#include <memory>
#include <new>

namespace tolvane {

namespace {

// Raised by set_align with the property's name when the String matches no entry of kAlignNames.
constexpr int32_t kInvalidEnumValue = 2008;

// The record's three strings, by the index stringOf and setString take.
enum RecordString : int { kFontString = 0, kUrlString = 1, kTargetString = 2 };

// Gives the address of the barrier slot inside the record, so stringOf can read through it and
// setString can hand it to the record for writing. The record must not be null. Any index other
// than the first two selects target.
Krgc::WriteBarrier<StringRep16*>* recordString(TextFormatRecord* record, int which)
{
    switch (which) {
    case kFontString: return &record->font;
    case kUrlString: return &record->url;
    default: return &record->target;
    }
}

// The alignment codes of the record and their names, in code order.
constexpr const char* kAlignNames[] = {"left", "right", "center", "justify"};
// The display codes with a name (3, any other String, reads null).
constexpr const char* kDisplayNames[] = {"block", "inline", "none"};
// Doubles as the number of entries in kDisplayNames: the setter's loop and the getter's range
// check both stop here. A new named code has to come before it, with its name at the same index.
constexpr int32_t kDisplayOther = 3;

// Lengths are compared first, so memcmp stays inside both texts and a prefix is no match: "left"
// (4 bytes) differs from "lefty" (5). Case counts as well.
bool utf8Equals(const StringBuffer& text, const char* name)
{
    const size_t length = std::strlen(name);
    return static_cast<size_t>(text.length()) == length && std::memcmp(text.c_str(), name, length) == 0;
}

// The bit and the member must belong to the same property; the compiler cannot tell one int32_t
// member from another, so a mismatched pair would still build. With size, 12.5 is stored as 12 and
// 13.5 as 14.
void setRoundedInt(AvmCore* core, TextFormatRecord* r, uint32_t bit, Atom value, int32_t TextFormatRecord::*member)
{
    if (!r)
        return;
    if (atomIsNullOrUndefined(value)) {
        r->flags &= ~bit;
        return;
    }
    // The conversion can run a script's valueOf. If that throws, control leaves before the member
    // or the bit is written, so the old value and its state stay.
    r->*member = saturatingRoundToInt32(core->atomToNumber(value));
    r->flags |= bit;
}

Atom booleanProperty(const TextFormatRecord* r, uint32_t bit, uint8_t TextFormatRecord::*member)
{
    // Unset is reported as null rather than false, so a script can tell "not specified" from
    // "switched off".
    if (!r || !(r->flags & bit))
        return kNullObjectAtom;
    return r->*member ? kTrueAtom : kFalseAtom;
}

void setBoolean(AvmCore* core, TextFormatRecord* r, uint32_t bit, Atom value, uint8_t TextFormatRecord::*member)
{
    if (!r)
        return;
    if (atomIsNullOrUndefined(value)) {
        r->flags &= ~bit;
        return;
    }
    // Follows the VM's truth rule: 0 and an empty String store 0 and still set the bit, so the
    // property then reads false, not null.
    r->*member = core->atomToBoolean(value) ? 1 : 0;
    r->flags |= bit;
}

Atom intProperty(AvmCore* core, const TextFormatRecord* r, uint32_t bit, int32_t TextFormatRecord::*member)
{
    return r && (r->flags & bit) ? core->intToAtom(r->*member) : kNullObjectAtom;
}

}  // namespace

// The record is made here, from the player's context, and the constructor does not fail without
// one. Such an object reads null for its properties except display, and its setters store nothing.
TextFormatObject::TextFormatObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate)
{
    CorePlayer* player = PlayerAvmCore::of(core())->corePlayer();
    m_record = player ? TextFormatRecord::create(player) : nullptr;
}

TextFormatObject* TextFormatObject::create(Toplevel* toplevel)
{
    ClassClosure* cls = PlayerToplevel::of(toplevel)->resolveClassById(kTextFormatClassId);
    if (!cls)
        return nullptr;
    // The cast relies on the class with this id building TextFormatObject instances, as
    // TextFormatClass::createInstance does.
    return static_cast<TextFormatObject*>(cls->createInstance(cls->ivtable(), cls->prototypePtr()));
}

// True also implies that the record exists. Getters that copy m_record first may therefore
// dereference their copy after this test without a null check of their own.
bool TextFormatObject::isSet(uint32_t bit) const
{
    const TextFormatRecord* r = m_record;
    return r && (r->flags & bit) != 0;
}

Atom TextFormatObject::get_size()
{
    return intProperty(core(), m_record, TextFormatRecord::kSize, &TextFormatRecord::size);
}

void TextFormatObject::set_size(Atom value)
{
    setRoundedInt(core(), m_record, TextFormatRecord::kSize, value, &TextFormatRecord::size);
}

Atom TextFormatObject::get_leftMargin()
{
    return intProperty(core(), m_record, TextFormatRecord::kLeftMargin, &TextFormatRecord::leftMargin);
}

void TextFormatObject::set_leftMargin(Atom value)
{
    setRoundedInt(core(), m_record, TextFormatRecord::kLeftMargin, value, &TextFormatRecord::leftMargin);
}

Atom TextFormatObject::get_rightMargin()
{
    return intProperty(core(), m_record, TextFormatRecord::kRightMargin, &TextFormatRecord::rightMargin);
}

void TextFormatObject::set_rightMargin(Atom value)
{
    setRoundedInt(core(), m_record, TextFormatRecord::kRightMargin, value, &TextFormatRecord::rightMargin);
}

Atom TextFormatObject::get_indent()
{
    return intProperty(core(), m_record, TextFormatRecord::kIndent, &TextFormatRecord::indent);
}

void TextFormatObject::set_indent(Atom value)
{
    setRoundedInt(core(), m_record, TextFormatRecord::kIndent, value, &TextFormatRecord::indent);
}

Atom TextFormatObject::get_blockIndent()
{
    return intProperty(core(), m_record, TextFormatRecord::kBlockIndent, &TextFormatRecord::blockIndent);
}

void TextFormatObject::set_blockIndent(Atom value)
{
    setRoundedInt(core(), m_record, TextFormatRecord::kBlockIndent, value, &TextFormatRecord::blockIndent);
}

Atom TextFormatObject::get_leading()
{
    return intProperty(core(), m_record, TextFormatRecord::kLeading, &TextFormatRecord::leading);
}

void TextFormatObject::set_leading(Atom value)
{
    setRoundedInt(core(), m_record, TextFormatRecord::kLeading, value, &TextFormatRecord::leading);
}

Atom TextFormatObject::get_bold()
{
    return booleanProperty(m_record, TextFormatRecord::kBold, &TextFormatRecord::bold);
}

void TextFormatObject::set_bold(Atom value)
{
    setBoolean(core(), m_record, TextFormatRecord::kBold, value, &TextFormatRecord::bold);
}

Atom TextFormatObject::get_italic()
{
    return booleanProperty(m_record, TextFormatRecord::kItalic, &TextFormatRecord::italic);
}

void TextFormatObject::set_italic(Atom value)
{
    setBoolean(core(), m_record, TextFormatRecord::kItalic, value, &TextFormatRecord::italic);
}

Atom TextFormatObject::get_underline()
{
    return booleanProperty(m_record, TextFormatRecord::kUnderline, &TextFormatRecord::underline);
}

void TextFormatObject::set_underline(Atom value)
{
    setBoolean(core(), m_record, TextFormatRecord::kUnderline, value, &TextFormatRecord::underline);
}

Atom TextFormatObject::get_bullet()
{
    return booleanProperty(m_record, TextFormatRecord::kBullet, &TextFormatRecord::bullet);
}

void TextFormatObject::set_bullet(Atom value)
{
    setBoolean(core(), m_record, TextFormatRecord::kBullet, value, &TextFormatRecord::bullet);
}

Atom TextFormatObject::get_kerning()
{
    return booleanProperty(m_record, TextFormatRecord::kKerning, &TextFormatRecord::kerning);
}

void TextFormatObject::set_kerning(Atom value)
{
    setBoolean(core(), m_record, TextFormatRecord::kKerning, value, &TextFormatRecord::kerning);
}

Atom TextFormatObject::get_color()
{
    const TextFormatRecord* r = m_record;
    // The stored 32 bits are read back as signed, so a color with the top bit set comes out
    // negative: 0xFF000000 reads as -16777216.
    return isSet(TextFormatRecord::kColor) ? core()->intToAtom(static_cast<int32_t>(r->color)) : kNullObjectAtom;
}

void TextFormatObject::set_color(Atom value)
{
    TextFormatRecord* r = m_record;
    if (!r)
        return;
    if (atomIsNullOrUndefined(value)) {
        r->flags &= ~TextFormatRecord::kColor;
        return;
    }
    // No rounding or clamping here, unlike the int properties: 4294967297 wraps to 1, and -1 is
    // stored as 0xFFFFFFFF.
    r->color = static_cast<uint32_t>(core()->atomToInt32(value));
    r->flags |= TextFormatRecord::kColor;
}

Atom TextFormatObject::get_letterSpacing()
{
    const TextFormatRecord* r = m_record;
    return isSet(TextFormatRecord::kLetterSpacing) ? core()->doubleToAtom(r->letterSpacing) : kNullObjectAtom;
}

void TextFormatObject::set_letterSpacing(Atom value)
{
    TextFormatRecord* r = m_record;
    if (!r)
        return;
    if (atomIsNullOrUndefined(value)) {
        r->flags &= ~TextFormatRecord::kLetterSpacing;
        return;
    }
    // Kept as a double, so a fraction such as 0.5 survives the round trip; the shared int helper
    // would round it away.
    r->letterSpacing = core()->atomToNumber(value);
    r->flags |= TextFormatRecord::kLetterSpacing;
}

// Separates two kinds of absence: an unset property gives null, while a set one whose slot holds
// no string gives the empty String.
String* TextFormatObject::stringOf(uint32_t bit, int which)
{
    TextFormatRecord* r = m_record;
    if (!isSet(bit))
        return nullptr;
    StringRep16* s = recordString(r, which)->value();
    return s ? PlayerAvmCore::of(core())->newStringFromStringRep16(s) : core()->kEmptyString;
}

void TextFormatObject::setString(uint32_t bit, String* value, int which)
{
    TextFormatRecord* r = m_record;
    if (!r)
        return;
    // Only the bit is cleared. The old string stays in its slot, hidden from stringOf until a
    // later setter raises the bit again.
    if (!value) {
        r->flags &= ~bit;
        return;
    }
    // The font name goes to the record as UTF-16 units with a count, through its own setter
    // instead of the generic slot write. This branch returns before the lines below, so it does
    // not raise the bit itself.
    if (which == kFontString) {
        const StringUtf16Buffer units(value);
        r->setFontName(units.units(), units.length());
        return;
    }
    StringRep16* s = StringRep16::createFromString(r->player(), value);
    // When no string could be made, the previous value and its presence bit both stay as they
    // were.
    if (!s)
        return;
    r->setString(recordString(r, which), s);
    r->flags |= bit;
}

String* TextFormatObject::get_font()
{
    return stringOf(TextFormatRecord::kFont, kFontString);
}

void TextFormatObject::set_font(String* value)
{
    setString(TextFormatRecord::kFont, value, kFontString);
}

String* TextFormatObject::get_url()
{
    return stringOf(TextFormatRecord::kUrl, kUrlString);
}

void TextFormatObject::set_url(String* value)
{
    setString(TextFormatRecord::kUrl, value, kUrlString);
}

String* TextFormatObject::get_target()
{
    return stringOf(TextFormatRecord::kTarget, kTargetString);
}

void TextFormatObject::set_target(String* value)
{
    setString(TextFormatRecord::kTarget, value, kTargetString);
}

String* TextFormatObject::get_align()
{
    const TextFormatRecord* r = m_record;
    // The code is an index into kAlignNames, so it is range checked even when the bit is set; a
    // code outside 0 to 3 reads null.
    if (!isSet(TextFormatRecord::kAlign) || r->align < 0 || r->align > 3)
        return nullptr;
    return core()->internConstantCString(kAlignNames[r->align]);
}

void TextFormatObject::set_align(String* value)
{
    TextFormatRecord* r = m_record;
    if (!r)
        return;
    if (!value) {
        r->flags &= ~TextFormatRecord::kAlign;
        return;
    }
    StringBuffer text(core());
    text.writeString(value);
    // The matching index is the stored code: "center" is found at 2 and stored as 2. The record is
    // written only on a match, so a String that ends in the error leaves the former alignment in
    // place.
    for (int32_t code = 0; code < 4; ++code) {
        if (utf8Equals(text, kAlignNames[code])) {
            r->align = code;
            r->flags |= TextFormatRecord::kAlign;
            return;
        }
    }
    toplevel()->throwArgumentErrorWithName(kInvalidEnumValue, "align");
}

String* TextFormatObject::get_display()
{
    const TextFormatRecord* r = m_record;
    // There is no presence bit to ask, so a missing record falls back to the block code here, and
    // the getter answers "block" rather than null.
    const int32_t code = r ? r->display : TextFormatRecord::kDisplayBlock;
    if (code < 0 || code >= kDisplayOther)
        return nullptr;
    return core()->internConstantCString(kDisplayNames[code]);
}

void TextFormatObject::set_display(String* value)
{
    // This has to come before writeString, which is given the value without another null test. It
    // also precedes the record test, so null is rejected even when there is no record.
    PlayerToplevel::of(toplevel())->checkNullArgument(value ? value->toAtom() : kNullObjectAtom, "display");
    TextFormatRecord* r = m_record;
    if (!r)
        return;
    StringBuffer text(core());
    text.writeString(value);
    // Starts at the catch-all code, so an unknown name is stored instead of raising an error as
    // align does. "inline" stores 1; "table" stores 3, which then reads null.
    int32_t code = kDisplayOther;
    for (int32_t i = 0; i < kDisplayOther; ++i) {
        if (utf8Equals(text, kDisplayNames[i]))
            code = i;
    }
    r->display = code;
}

// Builds a new array on each call. Changing the returned array does not alter the format; the
// script has to assign it back. A set but empty list gives an empty array, an unset one null.
ArrayObject* TextFormatObject::get_tabStops()
{
    const TextFormatRecord* r = m_record;
    if (!isSet(TextFormatRecord::kTabStops))
        return nullptr;
    ArrayObject* out = static_cast<ArrayClass*>(PlayerToplevel::of(toplevel())->arrayClass.value())->newArray(0);
    for (int32_t i = 0; i < r->tabStopCount(); ++i) {
        const Atom stop = core()->intToAtom(r->tabStops()[i]);
        out->push(&stop, 1);
    }
    return out;
}

void TextFormatObject::set_tabStops(ArrayObject* value)
{
    TextFormatRecord* r = m_record;
    if (!r)
        return;
    if (!value) {
        r->flags &= ~TextFormatRecord::kTabStops;
        return;
    }
    // Read once and used for both the allocation and the loop. Converting an element can run
    // script that resizes the array, and the fixed count keeps the writes inside the buffer.
    const uint32_t length = value->getLength();
    if (length == 0) {
        // The list empties; whether it counts as set does not change.
        const uint32_t wasSet = r->flags & TextFormatRecord::kTabStops;
        r->setTabStops(nullptr, 0);
        // Puts back the bit saved above, whatever the call did to it: an unset property stays null
        // to the getter, and a set one now reads as an empty array.
        r->flags = (r->flags & ~TextFormatRecord::kTabStops) | wasSet;
        return;
    }
    // The stops are converted into a temporary buffer, and the record takes them in one call after
    // the last conversion. A failed allocation returns with the old list intact.
    std::unique_ptr<int32_t[]> stops(new (std::nothrow) int32_t[length]);
    if (!stops)
        return;
    for (uint32_t i = 0; i < length; ++i)
        stops[i] = saturatingRoundToInt32(core()->atomToNumber(value->getUintProperty(i)));
    r->setTabStops(stops.get(), length);
}

TextFormatClass::TextFormatClass(VTable* cvtable) : ClassClosure(cvtable)
{
    installPlainPrototype();
}

}  // namespace tolvane
