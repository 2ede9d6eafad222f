// The compiled members of XMLSignatureValidator. Signatures are not validated
// on this device: the class says so, keeps its four settings in a private
// table so that they read back what was assigned (unchecked against the
// enumerations), answers every status with SignatureStatus.UNKNOWN and every
// signer detail with null, and verify and addCertificate do nothing.
#include "library/api/net/FixedAnswers.h"

#include "vm/compiled/CompiledConversions.h"

namespace tolvane::aot::api {

namespace {

using SignatureValidatorSelf = ::tolvane::EventDispatcherObject;

// Reads one entry of the private table. Together with keepSetting this is the path for the
// settings accessors: public getter or setter, helper, getStubProperty or setStubProperty, then
// the object in slot::stubProperties. The compiled methods are called directly, each under its own
// direct environment; the caller's env serves only to make the name.
Atom keptSetting(SignatureValidatorSelf* self, const char* name, MethodEnv* env)
{
    return XMLSignatureValidator::getStubProperty(self, nameOf(env, name),
                                                  apiDirectEnv(XMLSignatureValidator::method::getStubProperty));
}

// The name literal is the table key, so a setter, its getter and the line in iinit must spell it
// alike. A misspelt key would add a separate entry and leave the getter reading the old one.
void keepSetting(SignatureValidatorSelf* self, const char* name, Atom value, MethodEnv* env)
{
    XMLSignatureValidator::setStubProperty(self, nameOf(env, name), value,
                                           apiDirectEnv(XMLSignatureValidator::method::setStubProperty));
}

// A kept String setting: null and undefined read as null, anything else as
// its string form.
::tolvane::String* keptSettingText(SignatureValidatorSelf* self, const char* name, MethodEnv* env)
{
    // The table holds untyped atoms, so the text is made again on each read. A setting holding
    // null has to be sorted out before stringOf, so that the getter answers a null String and not
    // text made from null.
    const Atom value = keptSetting(self, name, env);
    return atomIsNullOrUndefined(value) ? nullptr : stringOf(env, value);
}

// SignatureStatus.UNKNOWN, which every status getter answers.
::tolvane::String* unknownStatus(SignatureValidatorSelf* self, MethodEnv* env)
{
    // Frame and receiver check are done here once for the four status getters, which forward
    // without any of their own.
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return nameOf(env, "unknown");
}

}  // namespace

Atom XMLSignatureValidator::iinit(SignatureValidatorSelf* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The base constructor runs first, with a null dispatch target passed on.
    EventDispatcher::iinit(self, nullptr, apiDirectEnv(EventDispatcher::kIinit));
    // The table must exist before the first keepSetting: setStubProperty reads the slot and writes
    // into whatever object it finds there.
    initStubProperties(self, apiDirectEnv(method::initStubProperties));
    // The four defaults go through the same helper as later assignments, so a getter called right
    // after construction finds an entry under its name: null for the dereferencer and both check
    // settings, false for the trust store.
    keepSetting(self, "uriDereferencer", kNullObjectAtom, env);
    keepSetting(self, "useSystemTrustStore", kFalseAtom, env);
    keepSetting(self, "revocationCheckSetting", kNullObjectAtom, env);
    keepSetting(self, "referencesValidationSetting", kNullObjectAtom, env);
    return kUndefinedAtom;
}

// A static getter: the receiver is the class object, not a validator, so script can ask before
// constructing one.
bool XMLSignatureValidator::get_isSupported(::tolvane::ClassClosure* self, MethodEnv* env)
{
    return answerFixed(self, env, false);
}

// ---- The private settings table
void XMLSignatureValidator::initStubProperties(SignatureValidatorSelf* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // A fresh plain Object of this environment's toplevel. Running this again would replace the
    // table and drop the settings kept so far, so iinit calls it once, ahead of the defaults.
    storeSlot(self, slot::stubProperties, env->toplevel()->objectClass->newScriptObjectInstance()->toAtom());
}

void XMLSignatureValidator::setStubProperty(SignatureValidatorSelf* self, ::tolvane::String* name, Atom value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Settings are dynamic properties of the table object, not slots of the validator. A repeated
    // name overwrites the earlier value.
    setProperty(env, slotValue(self, slot::stubProperties), name, value);
}

Atom XMLSignatureValidator::getStubProperty(SignatureValidatorSelf* self, ::tolvane::String* name, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return getProperty(env, slotValue(self, slot::stubProperties), name);
}

// ---- Settings
::tolvane::ScriptObject* XMLSignatureValidator::get_uriDereferencer(SignatureValidatorSelf* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The interface's traits are looked up in the caller's toplevel on each read, and the kept
    // atom is coerced to them. The static_cast relies on that coercion, since the table itself
    // records no type.
    Traits* dereferencer = PlayerToplevel::of(env->toplevel())->apiTraits(IURIDereferencer::kClassIndex);
    return static_cast<::tolvane::ScriptObject*>(
        aotCoerceToTraits(env, dereferencer, keptSetting(self, "uriDereferencer", env)));
}

void XMLSignatureValidator::set_uriDereferencer(SignatureValidatorSelf* self, ::tolvane::ScriptObject* uriDereferencer,
                                                MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    keepSetting(self, "uriDereferencer", referenceAtom(uriDereferencer), env);
}

bool XMLSignatureValidator::get_useSystemTrustStore(SignatureValidatorSelf* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The flag is kept as an atom like the other settings, so it is turned back into a native bool
    // here; the setter does the reverse.
    return booleanOf(env, keptSetting(self, "useSystemTrustStore", env));
}

void XMLSignatureValidator::set_useSystemTrustStore(SignatureValidatorSelf* self, bool trusted, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    keepSetting(self, "useSystemTrustStore", atomOf(env, trusted), env);
}

::tolvane::String* XMLSignatureValidator::get_revocationCheckSetting(SignatureValidatorSelf* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return keptSettingText(self, "revocationCheckSetting", env);
}

void XMLSignatureValidator::set_revocationCheckSetting(SignatureValidatorSelf* self, ::tolvane::String* setting, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Whatever text is given is kept. Assigning "abc" stores that string under
    // "revocationCheckSetting", and the getter then answers "abc"; no other member reads the
    // entry.
    keepSetting(self, "revocationCheckSetting", referenceAtom(setting), env);
}

::tolvane::String* XMLSignatureValidator::get_referencesValidationSetting(SignatureValidatorSelf* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return keptSettingText(self, "referencesValidationSetting", env);
}

void XMLSignatureValidator::set_referencesValidationSetting(SignatureValidatorSelf* self, ::tolvane::String* setting,
                                                            MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    keepSetting(self, "referencesValidationSetting", referenceAtom(setting), env);
}

// ---- Operations: nothing is validated
Atom XMLSignatureValidator::addCertificate(SignatureValidatorSelf* self, ::tolvane::ByteArrayObject*, bool, MethodEnv* env)
{
    // Both parameters are unnamed because neither is looked at, so a null certificate raises no
    // error of its own here.
    doNothing(self, env);
    return kUndefinedAtom;
}

void XMLSignatureValidator::verify(SignatureValidatorSelf* self, ::tolvane::XMLObject*, MethodEnv* env)
{
    // The signature is ignored, so the status and signer getters answer the same before and after
    // this call.
    doNothing(self, env);
}

// ---- Results: nothing is known
::tolvane::String* XMLSignatureValidator::get_referencesStatus(SignatureValidatorSelf* self, MethodEnv* env)
{
    return unknownStatus(self, env);
}

::tolvane::String* XMLSignatureValidator::get_digestStatus(SignatureValidatorSelf* self, MethodEnv* env)
{
    return unknownStatus(self, env);
}

::tolvane::String* XMLSignatureValidator::get_identityStatus(SignatureValidatorSelf* self, MethodEnv* env)
{
    return unknownStatus(self, env);
}

::tolvane::String* XMLSignatureValidator::get_validityStatus(SignatureValidatorSelf* self, MethodEnv* env)
{
    return unknownStatus(self, env);
}

::tolvane::ArrayObject* XMLSignatureValidator::get_signerTrustSettings(SignatureValidatorSelf* self, MethodEnv* env)
{
    // The template arguments are spelled out because a bare nullptr would be deduced as its own
    // type and not as ArrayObject*. The String getters below need it for the same reason.
    return answerFixed<SignatureValidatorSelf, ::tolvane::ArrayObject*>(self, env, nullptr);
}

::tolvane::ArrayObject* XMLSignatureValidator::get_signerExtendedKeyUsages(SignatureValidatorSelf* self, MethodEnv* env)
{
    return answerFixed<SignatureValidatorSelf, ::tolvane::ArrayObject*>(self, env, nullptr);
}

::tolvane::String* XMLSignatureValidator::get_signerCN(SignatureValidatorSelf* self, MethodEnv* env)
{
    return answerFixed<SignatureValidatorSelf, ::tolvane::String*>(self, env, nullptr);
}

::tolvane::String* XMLSignatureValidator::get_signerDN(SignatureValidatorSelf* self, MethodEnv* env)
{
    return answerFixed<SignatureValidatorSelf, ::tolvane::String*>(self, env, nullptr);
}

}  // namespace tolvane::aot::api
