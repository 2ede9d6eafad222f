// The compiled methods of RegExp: its constructor, the AS3 method test and
// the functions of RegExp.prototype (the class initialiser is generated).
// Matching, the flags and lastIndex are native.
#include "library/core/CoreBodies.h"

#include "vm/values/regexp/RegExpObject.h"

namespace tolvane::aot::builtin {

namespace {

// this as a RegExp: TypeError 1034 for a value of another type, 1009 for
// null and undefined.
RegExpObject* thisRegExp(MethodEnv* env, Atom self)
{
    auto* r = coerceToBuiltin<RegExpObject>(env, kBuiltinRegExp, self);
    if (!r)
        throwNullReceiverError(env->toplevel());
    return r;
}

// r.AS3::exec(s), late-bound so that a subclass's exec answers.
Atom callExec(MethodEnv* env, RegExpObject* r, ::tolvane::String* s)
{
    const Multiname exec(as3Namespace(env), nameOf(env, "exec"));
    return callProperty(env, &exec, static_cast<ScriptObject*>(r), s);
}

// The first steps of the prototype functions exec and test: this coerced to
// RegExp (TypeError 1034), s converted to a String (an explicit undefined
// reads "undefined"), then a null RegExp raises 1009.
RegExpObject* regExpAndSubject(MethodEnv* env, Atom self, Atom s, ::tolvane::String*& subject)
{
    RegExpObject* r = coerceToBuiltin<RegExpObject>(env, kBuiltinRegExp, self);
    subject = stringOf(env, s);
    if (!r)
        throwNullReceiverError(env->toplevel());
    return r;
}

bool matched(Atom result)
{
    return !atomIsNull(result) && !isUndefinedAtom(result);
}

}  // namespace

Atom RegExp::iinit(RegExpObject* self, Atom, Atom, MethodEnv* env)
{
    CompiledFrame frame(env);
    // The class's construction reads the pattern and the flags.
    runObjectConstructor(atomOf(env, static_cast<ScriptObject*>(self)));
    return kUndefinedAtom;
}

bool RegExp::test(RegExpObject* self, ::tolvane::String* s, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    return matched(callExec(env, self, s));
}

// "/source/" and the flags, always in the order g, i, m, s, x.
::tolvane::String* RegExp::prototype::toString(Atom self, MethodEnv* env)
{
    CompiledFrame frame(env);
    RegExpObject* r = thisRegExp(env, self);
    ::tolvane::String* slash = nameOf(env, "/");
    ::tolvane::String* out = ::tolvane::String::concat(::tolvane::String::concat(slash, r->get_source()), slash);
    const struct {
        bool on;
        const char* letter;
    } flags[] = {{r->get_global(), "g"},
                 {r->get_ignoreCase(), "i"},
                 {r->get_multiline(), "m"},
                 {r->get_dotall(), "s"},
                 {r->get_extended(), "x"}};
    for (const auto& flag : flags) {
        if (flag.on)
            out = ::tolvane::String::concat(out, nameOf(env, flag.letter));
    }
    return out;
}

Atom RegExp::prototype::exec(Atom self, Atom s, MethodEnv* env)
{
    CompiledFrame frame(env);
    ::tolvane::String* subject = nullptr;
    RegExpObject* r = regExpAndSubject(env, self, s, subject);
    return callExec(env, r, subject);
}

bool RegExp::prototype::test(Atom self, Atom s, MethodEnv* env)
{
    CompiledFrame frame(env);
    ::tolvane::String* subject = nullptr;
    RegExpObject* r = regExpAndSubject(env, self, s, subject);
    return RegExp::test(r, subject, directCallEnv(RegExp::method::test));
}

}  // namespace tolvane::aot::builtin
