// The compiled members of URLVariables: query text decoded into dynamic
// properties (a name seen again collects its values in an Array) and the
// properties written back as query text. The percent escapes are those of
// unescapeMultiByte and escapeMultiByte; "+" reads as a space.
#include "library/api/events/EventPattern.h"

#include "api/net/PackageFunctions.h"
#include "vm/compiled/CompiledCreation.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/errors/ErrorClass.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tolvane::aot::api {

namespace {

constexpr int32_t kDecodeNotAQuery = 2101;

// The text's "+" replaced by spaces; the text itself when it holds none.
String* plusAsSpace(MethodEnv* env, String* text)
{
    const int32_t length = text->length();
    const int32_t first = text->indexOfCharCode('+', 0, length);
    if (first < 0)
        return text;
    std::vector<uint16_t> units(static_cast<size_t>(length));
    for (int32_t i = 0; i < length; ++i) {
        const uint16_t c = static_cast<uint16_t>(text->charCodeAt(i));
        units[static_cast<size_t>(i)] = c == '+' ? uint16_t{' '} : c;
    }
    return coreOf(env)->newStringFromUtf16(units.data(), length);
}

// Whether unescapeMultiByte gives the text back unchanged: 7-bit text
// without a percent sign and without a zero character (its bytes end there).
bool unescapesToItself(String* text)
{
    const int32_t length = text->length();
    return text->isSevenBit() && text->indexOfCharCode('%', 0, length) < 0 && text->indexOfCharCode(0, 0, length) < 0;
}

// The bytes a part is decoded through, kept between the parts.
struct PartBuffers {
    std::string spaced;
    std::string decoded;
};

// What a part of the source holds, for the in-place decoding.
struct PartScan {
    // 8-bit ASCII characters other than zero.
    bool ascii = false;
    bool plus = false;
    bool percent = false;
};

PartScan scanPart(const char* chars, size_t length)
{
    PartScan scan;
    scan.ascii = true;
    for (size_t i = 0; i < length && scan.ascii; ++i) {
        const auto c = static_cast<uint8_t>(chars[i]);
        scan.ascii = c != 0 && c < 0x80;
        scan.plus = scan.plus || c == '+';
        scan.percent = scan.percent || c == '%';
    }
    return scan;
}

// The source's characters from start to end through _unescape, interned
// for a name. A part of 8-bit ASCII text other than zero is read in place:
// its characters are its UTF-8 bytes, so "+" as a space and the percent
// escapes are decoded from a copy of them (the same rules, without the
// substring and the strings in between), and a name with neither is looked
// up in the intern table by its characters. Any other part goes through
// _unescape itself.
String* unescapedPart(ScriptObject* self, String* source, int32_t start, int32_t end, bool asName,
                      PartBuffers& buffers, MethodEnv* unescapeEnv)
{
    AvmCore* core = coreOf(unescapeEnv);
    const auto length = static_cast<size_t>(end - start);
    const char* chars = source->is8Bit() ? reinterpret_cast<const char*>(source->chars8()) + start : nullptr;
    const PartScan scan = chars ? scanPart(chars, length) : PartScan{};
    if (!scan.ascii) {
        String* part = URLVariables::_unescape(self, source->substringByIndex(start, end), unescapeEnv);
        return asName ? core->internString(part) : part;
    }
    const bool unchanged = !scan.plus && !scan.percent;
    if (unchanged && !asName)
        return source->substringByIndex(start, end);
    // Copied before any string is made: making one may move a static
    // source's characters.
    std::string& spaced = buffers.spaced;
    spaced.assign(chars, length);
    if (unchanged)
        return core->internLatin1(spaced.data(), static_cast<int32_t>(length));
    std::replace(spaced.begin(), spaced.end(), '+', ' ');
    String* part = nullptr;
    if (!scan.percent) {
        // Seven-bit text without a percent sign unescapes to itself.
        part = core->newStringFromLatin1(spaced.data(), static_cast<int32_t>(length), String::kAutoWidth, false);
    } else {
        buffers.decoded.clear();
        ::tolvane::appendUnescapedMultiByte(spaced.data(), spaced.size(), buffers.decoded);
        part = ::tolvane::unescapedMultiByteString(self, buffers.decoded);
    }
    return asName ? core->internString(part) : part;
}

}  // namespace

Atom URLVariables::iinit(ScriptObject* self, String* source, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    if (source)
        decode(self, source, apiDirectEnv(method::decode));
    return kUndefinedAtom;
}

// The parts between "&"s in order; a part without "=" raises 2101 with the
// earlier parts' pairs kept.
void URLVariables::decode(ScriptObject* self, String* source, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    if (!source)
        source = coreOf(env)->knull;
    auto* arrays = static_cast<ArrayClass*>(env->toplevel()->arrayClass.value());
    MethodEnv* unescapeEnv = apiDirectEnv(method::_unescape);
    const int32_t length = source->length();
    PartBuffers buffers;
    int32_t start = 0;
    for (;;) {
        int32_t end = source->indexOfCharCode('&', start, length);
        if (end < 0)
            end = length;
        const int32_t equals = source->indexOfCharCode('=', start, end);
        if (equals < 0)
            ::tolvane::ErrorClass::throwError(env->toplevel()->errorClass(), kDecodeNotAQuery);
        String* name = unescapedPart(self, source, start, equals, true, buffers, unescapeEnv);
        String* value = unescapedPart(self, source, equals + 1, end, false, buffers, unescapeEnv);
        const Atom held = getProperty(env, self->toAtom(), name);
        if (atomIsNullOrUndefined(held)) {
            setProperty(env, self->toAtom(), name, value->toAtom());
        } else {
            ArrayObject* values = isNonNullObject(held) ? dynamic_cast<ArrayObject*>(atomToObject(held)) : nullptr;
            if (!values) {
                values = arrays->newArray();
                values->push(&held, 1);
                setProperty(env, self->toAtom(), name, values->toAtom());
            }
            const Atom pushed = value->toAtom();
            values->push(&pushed, 1);
        }
        pollInterrupt(env);
        if (end == length)
            return;
        start = end + 1;
    }
}

// The dynamic properties in for-in order as name=value pairs joined by "&";
// an Array gives one pair per element under its name.
String* URLVariables::toString(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    AvmCore* core = coreOf(env);
    std::string out;
    bool first = true;
    auto appendPair = [&](const std::string& encodedName, Atom value) {
        if (!first)
            out.push_back('&');
        out += encodedName;
        out.push_back('=');
        ::tolvane::appendEscapedMultiByte(self, core->atomToString(value), out);
        first = false;
    };
    Atom current = self->toAtom();
    int32_t index = 0;
    while (aotHasNext2(env, current, index, &index, &current)) {
        String* name = stringOf(env, env->nextName(current, index));
        // The names and values come in table order, not in the order they
        // were made: their texts are fetched early, while the value is
        // looked up.
        __builtin_prefetch(name);
        // The object's own pair is the value at the walk's index; a name
        // from further up the chain is looked up.
        const Atom value = current == self->toAtom() ? env->nextValue(current, index)
                                                      : getProperty(env, self->toAtom(), name);
        if (isStringAtom(value))
            __builtin_prefetch(atomPointer(value));
        std::string encodedName;
        ::tolvane::appendEscapedMultiByte(self, name, encodedName);
        auto* values = isNonNullObject(value) ? dynamic_cast<ArrayObject*>(atomToObject(value)) : nullptr;
        if (!values) {
            appendPair(encodedName, value);
        } else {
            const uint32_t count = values->getLength();
            for (uint32_t i = 0; i < count; ++i)
                appendPair(encodedName, values->getUintProperty(i));
        }
        pollInterrupt(env);
    }
    return core->newStringFromUtf8(reinterpret_cast<const uint8_t*>(out.data()), static_cast<int32_t>(out.size()),
                                   false);
}

String* URLVariables::_unescape(ScriptObject* self, String* value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    if (!value)
        value = coreOf(env)->knull;
    String* spaced = plusAsSpace(env, value);
    return unescapesToItself(spaced) ? spaced : ::tolvane::ZinthUtilScript::unescapeMultiByte(self, spaced);
}

}  // namespace tolvane::aot::api
