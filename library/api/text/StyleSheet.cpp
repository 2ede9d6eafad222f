// The compiled members of StyleSheet: the style table _css (lower-case name
// to a plain style object, always a copy), the format table behind the
// native _styles (name to the TextFormat derived from the style), and the
// conversion of a style object into a TextFormat. Every style enters and
// leaves the sheet through _copy, so content never holds an object the
// sheet keeps.
#include "library/api/events/EventPattern.h"

#include "api/text/StyleSheetObject.h"
#include "api/text/TextFormatObject.h"
#include "vm/core/AtomConversions.h"
#include "vm/core/BuiltinType.h"
#include "vm/core/Toplevel.h"
#include "vm/values/arrays/ArrayObject.h"

namespace tolvane::aot::api {

namespace {

bool isOfBuiltin(MethodEnv* env, Atom value, BuiltinType type)
{
    const TraitsBase* traits = coreOf(env)->builtinTraits[type - 1];
    return traits && atomIsOfType(value, traits);
}

// typeof value is "object": null, or an object that is neither a function
// ("function") nor XML or an XMLList ("xml"). Undefined, Booleans, numbers
// and Strings answer other types.
bool typeofIsObject(MethodEnv* env, Atom value)
{
    if (!isObjectAtom(value))
        return false;
    if (atomIsNull(value))
        return true;
    return !isOfBuiltin(env, value, kBuiltinFunction) && !isOfBuiltin(env, value, kBuiltinXML) &&
           !isOfBuiltin(env, value, kBuiltinXMLList);
}

// A value passed on as an argument of type Object: undefined becomes null.
Atom asObjectArgument(Atom value)
{
    return value == kUndefinedAtom ? kNullObjectAtom : value;
}

// name.toLowerCase(): a null name is a null receiver (TypeError 1009).
String* lowerCaseName(MethodEnv* env, String* name)
{
    if (!name)
        throwNullReceiverError(env->toplevel());
    return name->toLowerCase();
}

Atom newPlainObject(MethodEnv* env)
{
    return env->newObject(nullptr, 0)->toAtom();
}

Atom copyOf(StyleSheetObject* self, Atom value)
{
    return StyleSheet::_copy(self, asObjectArgument(value), apiDirectEnv(StyleSheet::method::_copy));
}

void transformEntry(StyleSheetObject* self, String* name)
{
    StyleSheet::doTransform(self, name, apiDirectEnv(StyleSheet::method::doTransform));
}

// The loose comparison value == text.
bool looselyEquals(MethodEnv* env, Atom value, const char* text)
{
    return coreOf(env)->looseEquals(value, nameOf(env, text)->toAtom()) == kTrueAtom;
}

}  // namespace

// In ActionScript:
//
//     private var _css:Object = {};
//     public function StyleSheet() { super(); _styles = {}; }
Atom StyleSheet::iinit(StyleSheetObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeSlot(self, slot::_css, newPlainObject(env));
    EventDispatcher::iinit(self, nullptr, apiDirectEnv(EventDispatcher::kIinit));
    self->set__styles(newPlainObject(env));
    return kUndefinedAtom;
}

// In ActionScript:
//
//     if (typeof o != "object") return null;
//     var r:Object = {};
//     for (var p:* in o) r[p] = o[p];
//     return r;
Atom StyleSheet::_copy(StyleSheetObject* self, Atom o, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    if (!typeofIsObject(env, o))
        return kNullObjectAtom;
    const Atom copy = newPlainObject(env);
    Atom current = o;
    int32_t index = 0;
    while (aotHasNext2(env, current, index, &index, &current)) {
        String* name = stringOf(env, env->nextName(current, index));
        setProperty(env, copy, name, getProperty(env, o, name));
        pollInterrupt(env);
    }
    return copy;
}

// return _copy(_css[styleName.toLowerCase()]);
Atom StyleSheet::getStyle(StyleSheetObject* self, String* styleName, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    String* name = lowerCaseName(env, styleName);
    return copyOf(self, getProperty(env, slotValue(self, slot::_css), name));
}

// var name:String = styleName.toLowerCase();
// _css[name] = _copy(styleObject);
// doTransform(name);
// _update();
void StyleSheet::setStyle(StyleSheetObject* self, String* styleName, Atom styleObject, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    String* name = lowerCaseName(env, styleName);
    setProperty(env, slotValue(self, slot::_css), name, copyOf(self, styleObject));
    transformEntry(self, name);
    self->_update();
}

// _css = {}; _styles = {}; _update();
void StyleSheet::clear(StyleSheetObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeSlot(self, slot::_css, newPlainObject(env));
    self->set__styles(newPlainObject(env));
    self->_update();
}

// var a:Array = []; for (var n:String in _css) a.push(n); return a;
ArrayObject* StyleSheet::get_styleNames(StyleSheetObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ArrayObject* names = static_cast<ArrayClass*>(env->toplevel()->arrayClass.value())->newArray();
    const Atom css = slotValue(self, slot::_css);
    Atom current = css;
    int32_t index = 0;
    while (aotHasNext2(env, current, index, &index, &current)) {
        const Atom name = stringOf(env, env->nextName(current, index))->toAtom();
        names->push(&name, 1);
        pollInterrupt(env);
    }
    return names;
}

// The style's TextFormat: each property of the style read by name in this
// order, converted and assigned through the TextFormat's setters.
TextFormatObject* StyleSheet::transform(StyleSheetObject* self, Atom formatObject, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    if (atomIsNullOrUndefined(formatObject))
        return nullptr;
    TextFormatObject* tf = TextFormatObject::create(env->toplevel());
    if (!tf)
        return nullptr;
    const auto read = [&](const char* name) { return getProperty(env, formatObject, nameOf(env, name)); };
    const auto assign = [&](const char* name, Atom value) { setProperty(env, tf->toAtom(), nameOf(env, name), value); };
    const auto stringForm = [&](Atom value) { return stringOf(env, value); };
    // parseInt and parseFloat of the string form, without a radix.
    const auto integerOf = [&](Atom value) { return Toplevel::parseInt(self, stringForm(value), 0); };
    const auto numberOfText = [&](Atom value) { return Toplevel::parseFloat(self, stringForm(value)); };
    const auto truthy = [&](Atom value) { return booleanOf(env, value); };
    // A Boolean property set by one of two words, compared in this order
    // (case matters): the first gives firstValue, the second its opposite;
    // any other value leaves it unset.
    const auto byWord = [&](Atom value, const char* property, const char* firstWord, bool firstValue,
                            const char* secondWord) {
        if (looselyEquals(env, value, firstWord))
            assign(property, firstValue ? kTrueAtom : kFalseAtom);
        else if (looselyEquals(env, value, secondWord))
            assign(property, firstValue ? kFalseAtom : kTrueAtom);
    };

    if (const Atom v = read("textAlign"); truthy(v))
        assign("align", stringForm(v)->toAtom());
    if (const Atom v = read("fontSize"); truthy(v)) {
        // Not greater than 0 (NaN included) leaves size unset.
        if (const double size = integerOf(v); size > 0)
            assign("size", atomOf(env, size));
    }
    byWord(read("textDecoration"), "underline", "none", false, "underline");
    if (const Atom v = read("marginLeft"); truthy(v))
        assign("leftMargin", atomOf(env, integerOf(v)));
    if (const Atom v = read("marginRight"); truthy(v))
        assign("rightMargin", atomOf(env, integerOf(v)));
    if (const Atom v = read("leading"); truthy(v))
        assign("leading", atomOf(env, integerOf(v)));
    {
        // Always assigned: NaN when the style has no kerning.
        const Atom v = read("kerning");
        const double kerning = looselyEquals(env, v, "true") ? 1 : looselyEquals(env, v, "false") ? 0 : integerOf(v);
        assign("kerning", atomOf(env, kerning));
    }
    if (const Atom v = read("letterSpacing"); truthy(v))
        assign("letterSpacing", atomOf(env, numberOfText(v)));
    if (const Atom v = read("fontFamily"); truthy(v)) {
        String* font = self->_parseCSSFontFamily(stringForm(v));
        assign("font", referenceAtom(font));
    }
    if (const Atom v = read("display"); truthy(v))
        assign("display", stringForm(v)->toAtom());
    byWord(read("fontWeight"), "bold", "bold", true, "normal");
    byWord(read("fontStyle"), "italic", "italic", true, "normal");
    if (const Atom v = read("textIndent"); truthy(v))
        assign("indent", atomOf(env, integerOf(v)));
    if (const Atom v = read("color"); truthy(v))
        assign("color", atomOfUint(env, self->_parseColor(stringForm(v))));
    return tf;
}

// var parsed:Object = _parseCSSInternal(CSSText);
// if (parsed == null) return;
// for (var n:String in parsed) { _css[n] = _copy(parsed[n]); doTransform(n); }
// _update();
void StyleSheet::parseCSS(StyleSheetObject* self, String* CSSText, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    const Atom parsed = self->_parseCSSInternal(CSSText);
    if (atomIsNull(parsed))
        return;
    const Atom css = slotValue(self, slot::_css);
    Atom current = parsed;
    int32_t index = 0;
    while (aotHasNext2(env, current, index, &index, &current)) {
        String* name = stringOf(env, env->nextName(current, index));
        setProperty(env, css, name, copyOf(self, getProperty(env, parsed, name)));
        transformEntry(self, name);
        pollInterrupt(env);
    }
    self->_update();
}

// var tf:TextFormat = transform(_css[name]);
// _styles[name] = tf;
void StyleSheet::doTransform(StyleSheetObject* self, String* name, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // transform is public: a subclass's own is the one called.
    const Multiname transformName(coreOf(env)->publicNamespaceForPool(env->method()->pool()),
                                  nameOf(env, "transform"));
    const Atom style = asObjectArgument(getProperty(env, slotValue(self, slot::_css), name));
    const Atom tf = callProperty(env, &transformName, static_cast<ScriptObject*>(self), style);
    setProperty(env, self->get__styles(), name, tf);
}

}  // namespace tolvane::aot::api
