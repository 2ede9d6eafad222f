// The service classes this device publishes without a service: the XML
// signature validator keeps its settings and knows nothing, the encrypted
// local store refuses to store and finds nothing, and the DNS resolver ends
// every lookup at once in an "error" event. The record classes of both stay
// plain values content can fill.
#include "tests/library/api/DesktopClassesFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane {
namespace unserved_service_test {

class UnservedServiceClassesTest : public DesktopClassesFixture {
protected:
    std::string shown(Atom value) { return atomIsNull(value) ? std::string("null") : printed(value); }
    // object.name(args...) late-bound, letting what it raises through.
    Atom invoke(ScriptObject* object, const char* name, const std::vector<Atom>& args = {})
    {
        std::vector<Atom> argv{object->toAtom()};
        argv.insert(argv.end(), args.begin(), args.end());
        const Atom function = toplevel->getPublicProperty(object, name);
        if (!isNonNullObject(function))
            toplevel->throwTypeError(1006);
        return atomToObject(function)->call(static_cast<int32_t>(args.size()), argv.data());
    }
    EventDispatcherObject* newValidator()
    {
        auto* made = dynamic_cast<EventDispatcherObject*>(constructNamed("zinth.security.XMLSignatureValidator", {}));
        EXPECT_NE(made, nullptr) << lastError.className << " " << lastError.id;
        return made;
    }
    int dispatched = 0;
};

TEST_F(UnservedServiceClassesTest, ANewValidatorKnowsNothingAndHasNoSettings)
{
    ScriptObject* cls = apiClass("zinth.security.XMLSignatureValidator");
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(read(cls, "isSupported"), kFalseAtom);
    EventDispatcherObject* validator = newValidator();
    ASSERT_NE(validator, nullptr);
    ScriptObject* status = apiClass("zinth.security.SignatureStatus");
    ASSERT_NE(status, nullptr);
    const Atom unknown = read(status, "UNKNOWN");
    EXPECT_EQ(printed(unknown), "unknown");
    for (const char* name : {"referencesStatus", "digestStatus", "identityStatus", "validityStatus"})
        EXPECT_EQ(read(validator, name), unknown) << name;
    for (const char* name : {"signerTrustSettings", "signerExtendedKeyUsages", "signerCN", "signerDN",
                             "uriDereferencer", "revocationCheckSetting", "referencesValidationSetting"})
        EXPECT_TRUE(atomIsNull(read(validator, name))) << name;
    EXPECT_EQ(read(validator, "useSystemTrustStore"), kFalseAtom);
}

TEST_F(UnservedServiceClassesTest, ValidatorSettingsReadBackWhatWasStoredUnchecked)
{
    ScriptObject* revocation = apiClass("zinth.security.RevocationCheckSettings");
    ScriptObject* references = apiClass("zinth.security.ReferencesValidationSetting");
    ASSERT_NE(revocation, nullptr);
    ASSERT_NE(references, nullptr);
    const struct Row {
        const char* property;
        Atom stored;
        std::string readBack;
    } rows[] = {
        {"revocationCheckSetting", str("x"), "x"},
        {"revocationCheckSetting", read(revocation, "REQUIRED_IF_AVAILABLE"), "requiredIfInfoAvailable"},
        {"revocationCheckSetting", str(""), ""},
        {"revocationCheckSetting", kNullStringAtom, "null"},
        {"referencesValidationSetting", read(references, "VALID_OR_UNKNOWN_IDENTITY"), "validOrUnknownIdentity"},
        {"referencesValidationSetting", str("neverEver"), "neverEver"},
        {"referencesValidationSetting", kNullStringAtom, "null"},
        {"useSystemTrustStore", kTrueAtom, "true"},
        {"useSystemTrustStore", kFalseAtom, "false"},
        {"uriDereferencer", kNullObjectAtom, "null"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.property) + " = " + shown(row.stored));
        EventDispatcherObject* validator = newValidator();
        ASSERT_NE(validator, nullptr);
        // One value stored first, so that a setter that keeps nothing shows.
        const std::string property = row.property;
        if ((row.readBack == "null" || row.readBack == "false") && property != "uriDereferencer")
            toplevel->setPublicProperty(validator, row.property, property == "useSystemTrustStore" ? kTrueAtom : str("first"));
        lastError = raised([&] { toplevel->setPublicProperty(validator, row.property, row.stored); });
        EXPECT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
        const Atom back = read(validator, row.property);
        EXPECT_EQ(shown(back), row.readBack);
        if (row.readBack == "null")
            EXPECT_TRUE(atomIsNull(back));
    }
    // The dereferencer's type is checked on the way in, as for any typed
    // setter: a plain object is no IURIDereferencer.
    EventDispatcherObject* validator = newValidator();
    ScriptObject* plain = toplevel->objectClass->newScriptObjectInstance();
    const Raised wrongType = raised([&] { toplevel->setPublicProperty(validator, "uriDereferencer", plain->toAtom()); });
    EXPECT_EQ(wrongType.className, "TypeError");
    EXPECT_EQ(wrongType.id, 1034);
    EXPECT_TRUE(atomIsNull(read(validator, "uriDereferencer")));
}

TEST_F(UnservedServiceClassesTest, VerifyAndAddCertificateDoNothingAndDispatchNothing)
{
    EventDispatcherObject* validator = newValidator();
    ASSERT_NE(validator, nullptr);
    for (const char* type : {"complete", "error", "ioError"})
        listen(validator, type, [this](EventObject*) { ++dispatched; });
    ScriptObject* signature = constructNamed("XML", {str("<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"/>")});
    ASSERT_NE(signature, nullptr) << lastError.className << " " << lastError.id;
    ScriptObject* bytes = constructNamed("zinth.utils.ByteArray", {});
    ASSERT_NE(bytes, nullptr);
    const struct Operation {
        const char* name;
        std::vector<Atom> args;
    } operations[] = {
        {"verify", {kNullObjectAtom}},
        {"verify", {signature->toAtom()}},
        {"addCertificate", {kNullObjectAtom, kFalseAtom}},
        {"addCertificate", {bytes->toAtom(), kTrueAtom}},
    };
    ScriptObject* status = apiClass("zinth.security.SignatureStatus");
    for (const Operation& op : operations) {
        Atom result = kNullObjectAtom;
        const Raised r = raised([&] { result = invoke(validator, op.name, op.args); });
        EXPECT_FALSE(r.raised) << op.name << ": " << r.className << " " << r.id;
        EXPECT_EQ(result, kUndefinedAtom) << op.name;
        EXPECT_EQ(read(validator, "validityStatus"), read(status, "UNKNOWN")) << op.name;
    }
    EXPECT_EQ(dispatched, 0);
}

TEST_F(UnservedServiceClassesTest, TheEncryptedStoreRefusesToStoreAndFindsNothing)
{
    ScriptObject* store = apiClass("zinth.data.EncryptedLocalStore");
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(read(store, "isSupported"), kFalseAtom);
    ScriptObject* bytes = constructNamed("zinth.utils.ByteArray", {});
    ASSERT_NE(bytes, nullptr);
    call(bytes, "writeUTFBytes", {str("secret")});
    const std::vector<std::vector<Atom>> stores = {
        {str("key"), bytes->toAtom()},
        {str("key"), bytes->toAtom(), kTrueAtom},
        {kNullStringAtom, kNullObjectAtom},
        {str(""), kNullObjectAtom, kFalseAtom},
    };
    for (const std::vector<Atom>& args : stores) {
        SCOPED_TRACE(args.size());
        std::optional<Atom> thrown;
        {
            MethodFrameGuard running(core, toplevel->codeContext());
            thrown = catchRaise(core, [&] { invoke(store, "setItem", args); });
        }
        ASSERT_TRUE(thrown.has_value());
        ASSERT_TRUE(isNonNullObject(*thrown));
        ScriptObject* error = atomToObject(*thrown);
        EXPECT_EQ(EventClassesFixture::text(error->traits()->name()), "IOError");
        // Made from its message alone: no "Error #" prefix, debugger or not.
        EXPECT_EQ(printed(read(error, "message")), "EncryptedLocalStore is not supported on the current platform");
        EXPECT_EQ(printed(read(error, "errorID")), "0");
        // Nothing was kept, even though content caught the error.
        EXPECT_TRUE(atomIsNull(call(store, "getItem", {args[0]})));
    }
    EXPECT_EQ(messageOf(toplevel->codeContext(), [&] { invoke(store, "setItem", {str("k"), bytes->toAtom()}); }),
              "EncryptedLocalStore is not supported on the current platform");
    for (Atom name : {kNullStringAtom, str(""), str("key")}) {
        EXPECT_TRUE(atomIsNull(call(store, "getItem", {name})));
        call(store, "removeItem", {name});
        EXPECT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
    }
    call(store, "reset");
    EXPECT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
    // Instances can be made; they have no members of their own.
    EXPECT_NE(constructNamed("zinth.data.EncryptedLocalStore", {}), nullptr)
        << lastError.className << " " << lastError.id;
}

}  // namespace unserved_service_test
}  // namespace tolvane
