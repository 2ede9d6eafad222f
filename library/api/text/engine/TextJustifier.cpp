// The compiled side of the justifiers: TextJustifier's constructor refuses a
// direct instance and sets the locale and the mode; getJustifierForLocale
// picks an East Asian justifier for "zh", "ja" and "ko"; the subclasses'
// constructors add their own property, and their clones copy themselves
// (the space justifier's spacings through cloneSpacing).
#include "library/api/text/engine/EngineBodies.h"

#include "api/text/engine/TextJustifierObject.h"
#include "vm/values/errors/ErrorClass.h"
#include "vm/values/strings/String.h"

namespace tolvane::aot::api {

namespace {

// Raised by getJustifierForLocale for a null locale or one shorter than two characters.
constexpr int32_t kInvalidArgument = 2004;

}  // namespace

// Both subclass constructors call this as their base step, so self may be an instance of a
// subclass. They pass it the method environment of this constructor, not their own.
Atom TextJustifier::iinit(::tolvane::TextJustifierObject* self, ::tolvane::String* locale,
                          ::tolvane::String* lineJustification, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    // Subclass instances pass through here too, so the check needs the class id to tell a direct
    // instance from theirs. It comes before the locale and the mode are stored.
    refuseBaseInstance(env, self, ::tolvane::TextJustifierObject::kClassId, "TextJustifier");
    self->setLocale(locale);
    initProperty(env, self, "lineJustification", referenceAtom(lineJustification));
    return kUndefinedAtom;
}

::tolvane::TextJustifierObject* TextJustifier::clone(::tolvane::TextJustifierObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Only the subclasses' clones build a copy; this body yields null once the receiver check has
    // passed.
    return nullptr;
}

::tolvane::TextJustifierObject* TextJustifier::getJustifierForLocale(::tolvane::TextJustifierClass*,
                                                                     ::tolvane::String* locale, MethodEnv* env)
{
    CompiledFrame frame(env);
    // Everything below relies on this test: locale is dereferenced, and both characters of the
    // prefix are read by index. "z" is refused, while "zh" is just long enough.
    if (!locale || locale->length() < 2)
        ErrorClass::throwError(env->toplevel()->argumentErrorClass(), kInvalidArgument);
    ::tolvane::String* prefix = locale->substringByIndex(0, 2);
    bool eastAsian = false;
    // Only the first two characters count, and case matters: "ja-JP" is cut to "ja" and matches,
    // "kok" is cut to "ko" and matches too, but "JA" matches nothing and gets the space justifier.
    for (const char* language : {"zh", "ja", "ko"}) {
        const auto* chars = reinterpret_cast<const uint8_t*>(language);
        // A string holds its characters in either 8-bit or 16-bit units, so the test has to read
        // the buffer that matches the prefix's width.
        if (prefix->is8Bit() ? prefix->chars8()[0] == chars[0] && prefix->chars8()[1] == chars[1]
                             : prefix->chars16()[0] == chars[0] && prefix->chars16()[1] == chars[1])
            eastAsian = true;
    }
    const int32_t id = eastAsian ? ::tolvane::EastAsianJustifierObject::kClassId
                                 : ::tolvane::SpaceJustifierObject::kClassId;
    // The signature has one letter for each argument: "S" for the String pointer here, "aaa" for
    // the three atoms the clones pass. Only the locale is given, so the line justification is not
    // chosen here.
    return constructById<::tolvane::TextJustifierObject>(env, id, "S", locale);
}

Atom SpaceJustifier::iinit(::tolvane::SpaceJustifierObject* self, ::tolvane::String* locale,
                           ::tolvane::String* lineJustification, bool letterSpacing, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The base step comes first, so a refusal there leaves letterSpacing unset.
    TextJustifier::iinit(self, locale, lineJustification, apiDirectEnv(TextJustifier::kIinit));
    initProperty(env, self, "letterSpacing", letterSpacing ? kTrueAtom : kFalseAtom);
    return kUndefinedAtom;
}

::tolvane::TextJustifierObject* SpaceJustifier::clone(::tolvane::SpaceJustifierObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    const Atom locale = propertyOf(env, self, "locale");
    const Atom lineJustification = propertyOf(env, self, "lineJustification");
    const Atom letterSpacing = propertyOf(env, self, "letterSpacing");
    // The atoms follow the order of iinit's parameters after self: locale, lineJustification,
    // letterSpacing. The copy thus goes through the same constructor as any other instance.
    auto* copy = constructById<::tolvane::SpaceJustifierObject>(env, ::tolvane::SpaceJustifierObject::kClassId, "aaa",
                                                                 locale, lineJustification, letterSpacing);
    // The spacings are not constructor arguments, so without this call the copy would not receive
    // those of self.
    copy->cloneSpacing(self);
    return copy;
}

Atom EastAsianJustifier::iinit(::tolvane::EastAsianJustifierObject* self, ::tolvane::String* locale,
                               ::tolvane::String* lineJustification, ::tolvane::String* justificationStyle,
                               MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    TextJustifier::iinit(self, locale, lineJustification, apiDirectEnv(TextJustifier::kIinit));
    initProperty(env, self, "justificationStyle", referenceAtom(justificationStyle));
    return kUndefinedAtom;
}

::tolvane::TextJustifierObject* EastAsianJustifier::clone(::tolvane::EastAsianJustifierObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    const Atom locale = propertyOf(env, self, "locale");
    const Atom lineJustification = propertyOf(env, self, "lineJustification");
    const Atom style = propertyOf(env, self, "justificationStyle");
    // These three properties are all that the constructor takes, in its parameter order, and no
    // step follows the construction as it does in the space justifier's clone.
    return constructById<::tolvane::TextJustifierObject>(env, ::tolvane::EastAsianJustifierObject::kClassId, "aaa",
                                                         locale, lineJustification, style);
}

}  // namespace tolvane::aot::api
