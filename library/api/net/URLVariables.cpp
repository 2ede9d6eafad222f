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
#include "vm/values/strings/StringUtf8Buffer.h"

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

// Appends escapeMultiByte of the text (ASCII only) to out.
void appendEscaped(ScriptObject* self, String* text, std::string& out)
{
    StringUtf8Buffer bytes(text);
    out += ::tolvane::escapeMultiByteText(self, bytes.c_str());
}

// Whether unescapeMultiByte gives the text back unchanged: 7-bit text
// without a percent sign.
bool unescapesToItself(String* text)
{
    return text->isSevenBit() && text->indexOfCharCode('%', 0, text->length()) < 0;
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
    int32_t start = 0;
    for (;;) {
        int32_t end = source->indexOfCharCode('&', start, length);
        if (end < 0)
            end = length;
        const int32_t equals = source->indexOfCharCode('=', start, end);
        if (equals < 0)
            ::tolvane::ErrorClass::throwError(env->toplevel()->errorClass(), kDecodeNotAQuery);
        String* name = _unescape(self, source->substringByIndex(start, equals), unescapeEnv);
        String* value = _unescape(self, source->substringByIndex(equals + 1, end), unescapeEnv);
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
        appendEscaped(self, core->atomToString(value), out);
        first = false;
    };
    Atom current = self->toAtom();
    int32_t index = 0;
    while (aotHasNext2(env, current, index, &index, &current)) {
        String* name = stringOf(env, env->nextName(current, index));
        std::string encodedName;
        appendEscaped(self, name, encodedName);
        const Atom value = getProperty(env, self->toAtom(), name);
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
