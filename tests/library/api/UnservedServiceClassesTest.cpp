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

// Drives the published classes the way content would: objects are constructed by qualified name,
// and their members are read, stored and called by name. Calls that may raise go through raised()
// or catchRaise(), which turn a raise into a value the test can inspect, and lastError carries the
// details into the failure messages. Each test builds its own objects, so a stored setting cannot
// reach the next test. Events are checked by listeners that count or record, and the results are
// read as soon as the calls return.
class UnservedServiceClassesTest : public DesktopClassesFixture {
protected:
    // A null atom and the string "null" come out alike, so a test that expects null has to check
    // atomIsNull() as well.
    std::string shown(Atom value) { return atomIsNull(value) ? std::string("null") : printed(value); }
    // The cast gives nullptr both when construction fails and when the object is no event
    // dispatcher. A fatal gtest assertion cannot be used in a function that returns a value, so
    // the check here just records the failure and the caller has to stop on nullptr itself.
    EventDispatcherObject* newValidator()
    {
        auto* made = dynamic_cast<EventDispatcherObject*>(constructNamed("zinth.security.XMLSignatureValidator", {}));
        EXPECT_NE(made, nullptr) << lastError.className << " " << lastError.id;
        return made;
    }
    // Raised by the listeners of the verify test. gtest makes a new fixture object for each test,
    // so it starts at 0.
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
    // The statuses below are compared with this atom rather than with a literal, which ties the
    // validator's getters to the constant content would compare them with.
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
    // Covers known constants, arbitrary text such as "neverEver", empty text and null. Empty text
    // has to stay apart from null: "" reads back as "", while kNullStringAtom reads back as null.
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
    // A new validator for each row keeps the value of one row from passing for the result of the
    // next.
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.property) + " = " + shown(row.stored));
        EventDispatcherObject* validator = newValidator();
        ASSERT_NE(validator, nullptr);
        // One value stored first, so that a setter that keeps nothing shows.
        const std::string property = row.property;
        // Null and false are also what a new validator reports, so storing them proves nothing by
        // itself. For useSystemTrustStore = false the property is first set to true, and for a
        // null setting to "first". uriDereferencer is left out because its setter would reject
        // such a string.
        if ((row.readBack == "null" || row.readBack == "false") && property != "uriDereferencer")
            toplevel->setPublicProperty(validator, row.property, property == "useSystemTrustStore" ? kTrueAtom : str("first"));
        lastError = raised([&] { toplevel->setPublicProperty(validator, row.property, row.stored); });
        EXPECT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
        const Atom back = read(validator, row.property);
        EXPECT_EQ(shown(back), row.readBack);
        // The comparison above would also accept the text "null"; this makes sure the value is a
        // real null.
        if (row.readBack == "null") {
            EXPECT_TRUE(atomIsNull(back));
        }
    }
    // The dereferencer's type is checked on the way in, as for any typed
    // setter: a plain object is no IURIDereferencer.
    EventDispatcherObject* validator = newValidator();
    ScriptObject* plain = toplevel->objectClass->newScriptObjectInstance();
    const Raised wrongType = raised([&] { toplevel->setPublicProperty(validator, "uriDereferencer", plain->toAtom()); });
    EXPECT_EQ(wrongType.className, "TypeError");
    EXPECT_EQ(wrongType.id, 1034);
    // A rejected assignment must leave the property as it was, here the null of a new validator.
    EXPECT_TRUE(atomIsNull(read(validator, "uriDereferencer")));
}

TEST_F(UnservedServiceClassesTest, VerifyAndAddCertificateDoNothingAndDispatchNothing)
{
    EventDispatcherObject* validator = newValidator();
    ASSERT_NE(validator, nullptr);
    // Events of other types would not be counted, so a new outcome event has to be added to this
    // list.
    for (const char* type : {"complete", "error", "ioError"})
        listen(validator, type, [this](EventObject*) { ++dispatched; });
    ScriptObject* signature = constructNamed("XML", {str("<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"/>")});
    ASSERT_NE(signature, nullptr) << lastError.className << " " << lastError.id;
    ScriptObject* bytes = constructNamed("zinth.utils.ByteArray", {});
    ASSERT_NE(bytes, nullptr);
    // Each method is called with null and with a real object, so doing nothing is shown not to
    // depend on the argument. All rows run on the same validator, one after the other.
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
        // Starts as null so that the undefined expected below can come from nothing but the call
        // itself.
        Atom result = kNullObjectAtom;
        const Raised r = raised([&] { result = invoke(validator, op.name, op.args); });
        EXPECT_FALSE(r.raised) << op.name << ": " << r.className << " " << r.id;
        EXPECT_EQ(result, kUndefinedAtom) << op.name;
        // Checked after each call, since a verify that did some work would show first as a status
        // other than UNKNOWN.
        EXPECT_EQ(read(validator, "validityStatus"), read(status, "UNKNOWN")) << op.name;
    }
    // Read right after the last call, so this covers events dispatched while the four calls ran.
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
    // The sets vary the key, the data and the optional third argument. Null and empty keys must
    // meet the same IOError as a proper key, not an argument error.
    const std::vector<std::vector<Atom>> stores = {
        {str("key"), bytes->toAtom()},
        {str("key"), bytes->toAtom(), kTrueAtom},
        {kNullStringAtom, kNullObjectAtom},
        {str(""), kNullObjectAtom, kFalseAtom},
    };
    for (const std::vector<Atom>& args : stores) {
        SCOPED_TRACE(args.size());
        // Holds the thrown value itself, because the message and errorID are read from it below;
        // raised() would give the class name and id. It stays empty when setItem returns normally.
        std::optional<Atom> thrown;
        {
            // The guard lives in this inner block, so it covers the setItem call and has ended
            // before the checks read the error.
            MethodFrameGuard running(core, toplevel->codeContext());
            thrown = catchRaise(core, [&] { invoke(store, "setItem", args); });
        }
        // Both checks are fatal because the lines after them dereference the optional and treat
        // the atom as an object.
        ASSERT_TRUE(thrown.has_value());
        ASSERT_TRUE(isNonNullObject(*thrown));
        ScriptObject* error = atomToObject(*thrown);
        // Takes the name from the object's own traits, so a base class or a subclass of IOError
        // would not pass.
        EXPECT_EQ(EventClassesFixture::text(error->traits()->name()), "IOError");
        // Made from its message alone: no "Error #" prefix, debugger or not.
        EXPECT_EQ(printed(read(error, "message")), "EncryptedLocalStore is not supported on the current platform");
        EXPECT_EQ(printed(read(error, "errorID")), "0");
        // Nothing was kept, even though content caught the error.
        EXPECT_TRUE(atomIsNull(call(store, "getItem", {args[0]})));
    }
    EXPECT_EQ(messageOf(toplevel->codeContext(), [&] { invoke(store, "setItem", {str("k"), bytes->toAtom()}); }),
              "EncryptedLocalStore is not supported on the current platform");
    // None of these keys holds anything, "key" included, as its setItem calls above were refused.
    // Removing a missing entry must be silent, as must the reset of an empty store below.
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

TEST_F(UnservedServiceClassesTest, EveryLookupEndsAtOnceInOneErrorEvent)
{
    ScriptObject* resolverClass = apiClass("zinth.net.dns.DNSResolver");
    ASSERT_NE(resolverClass, nullptr);
    EXPECT_EQ(read(resolverClass, "isSupported"), kFalseAtom);
    auto* resolver = dynamic_cast<EventDispatcherObject*>(constructNamed("zinth.net.dns.DNSResolver", {}));
    ASSERT_NE(resolver, nullptr) << lastError.className << " " << lastError.id;
    ScriptObject* errorClass = apiClass("Error");
    ASSERT_NE(errorClass, nullptr);
    // Asked from the runtime because the text depends on whether a debugger is attached. The full
    // English text is pinned separately at the end of the test.
    const std::string expectedText = printed(call(errorClass, "getErrorMessage", {integer(2014)}));
    // What the listener saw, read while the event was being dispatched. The event pointer is there
    // to tell one event object from the next.
    struct Seen {
        std::string className;
        std::string type;
        std::string text;
        std::string errorID;
        Atom bubbles;
        Atom cancelable;
        bool duringLookup;
        EventObject* event;
    };
    std::vector<Seen> seen;
    // True just while invoke() runs. The listener copies it into duringLookup, which is how an
    // event dispatched after the return would be noticed.
    bool inLookup = false;
    listen(resolver, "error", [&](EventObject* event) {
        seen.push_back({EventClassesFixture::text(event->traits()->name()), printed(read(event, "type")),
                        printed(read(event, "text")), printed(read(event, "errorID")), read(event, "bubbles"),
                        read(event, "cancelable"), inLookup, keep(event)});
    });
    // Counts successful answers, which must not arrive even for localhost.
    int lookupEvents = 0;
    listen(resolver, "lookup", [&](EventObject*) { ++lookupEvents; });
    // Mixes plausible queries with a null name and class, an empty name, and a record class that
    // hardly suits the name. Each must end in the same event, with no argument error.
    const std::vector<std::vector<Atom>> lookups = {
        {str("localhost"), apiClass("zinth.net.dns.ARecord")->toAtom()},
        {str("127.0.0.1"), apiClass("zinth.net.dns.PTRRecord")->toAtom()},
        {kNullStringAtom, kNullObjectAtom},
        {str(""), apiClass("zinth.net.dns.SRVRecord")->toAtom()},
        {str("localhost"), apiClass("zinth.net.dns.MXRecord")->toAtom()},
    };
    for (const std::vector<Atom>& args : lookups) {
        const size_t before = seen.size();
        inLookup = true;
        const Raised r = raised([&] { invoke(resolver, "lookup", args); });
        inLookup = false;
        EXPECT_FALSE(r.raised) << r.className << " " << r.id;
        // Fails on a missing event as well as on a second one. It is fatal because back() on an
        // empty vector is undefined.
        ASSERT_EQ(seen.size(), before + 1) << "one event per lookup";
        const Seen& event = seen.back();
        EXPECT_EQ(event.className, "ErrorEvent");
        EXPECT_EQ(event.type, "error");
        EXPECT_EQ(event.text, expectedText);
        EXPECT_EQ(event.errorID, "2014");
        EXPECT_EQ(event.bubbles, kFalseAtom);
        EXPECT_EQ(event.cancelable, kFalseAtom);
        EXPECT_TRUE(event.duringLookup) << "dispatched before lookup returns";
        // The new event sits at index before, so its predecessor is at before - 1: in the third
        // lookup seen[2] is compared with seen[1]. The first lookup has no predecessor, and 0 - 1
        // would wrap around in size_t.
        if (before > 0) {
            EXPECT_NE(event.event, seen[before - 1].event) << "a new event each time";
        }
    }
    EXPECT_EQ(lookupEvents, 0) << "no DNSResolverEvent";
    // With a debugger attached the text is the full English one.
    DesktopTextsDebugger debugger;
    core->debugger = &debugger;
    seen.clear();
    invoke(resolver, "lookup", {str("localhost"), kNullObjectAtom});
    // Detached before the fatal check below, which may leave the function early, because the
    // debugger is a local object and core must not keep a pointer to it.
    core->debugger = nullptr;
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, "Error #2014: Feature is not available at this time.");
}

TEST_F(UnservedServiceClassesTest, RecordsStartEmptyAndKeepAnyValue)
{
    // Several stored values are outside what DNS allows, such as a ttl of -1 or port 70000, above
    // the 16-bit limit of 65535. They must come back unclamped; 0x7FFFFFF reads back as 134217727,
    // which is 2^27 - 1.
    const struct Row {
        const char* className;
        const char* property;
        std::string initial;
        Atom stored;
        std::string readBack;
    } rows[] = {
        {"zinth.net.dns.ResourceRecord", "name", "", str("example.test"), "example.test"},
        {"zinth.net.dns.ResourceRecord", "ttl", "0", integer(-1), "-1"},
        {"zinth.net.dns.ARecord", "name", "", str("a.test"), "a.test"},
        {"zinth.net.dns.ARecord", "ttl", "0", integer(3600), "3600"},
        {"zinth.net.dns.ARecord", "address", "", str("127.0.0.1"), "127.0.0.1"},
        {"zinth.net.dns.AAAARecord", "address", "", str("::1"), "::1"},
        {"zinth.net.dns.MXRecord", "exchange", "", str("mail.test"), "mail.test"},
        {"zinth.net.dns.MXRecord", "preference", "0", integer(10), "10"},
        {"zinth.net.dns.PTRRecord", "ptrdName", "", kNullStringAtom, "null"},
        {"zinth.net.dns.SRVRecord", "name", "", str("_sip._tcp.test"), "_sip._tcp.test"},
        {"zinth.net.dns.SRVRecord", "ttl", "0", integer(1), "1"},
        {"zinth.net.dns.SRVRecord", "priority", "0", integer(-5), "-5"},
        {"zinth.net.dns.SRVRecord", "weight", "0", integer(0x7FFFFFF), "134217727"},
        {"zinth.net.dns.SRVRecord", "port", "0", integer(70000), "70000"},
        {"zinth.net.dns.SRVRecord", "target", "", str("sip.test"), "sip.test"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.className) + "." + row.property);
        // Made anew for each row, so the initial value is read before anything has been stored in
        // the record.
        ScriptObject* record = constructNamed(row.className, {});
        ASSERT_NE(record, nullptr) << lastError.className << " " << lastError.id;
        const Atom initial = read(record, row.property);
        EXPECT_FALSE(atomIsNull(initial)) << "texts start empty, not null";
        EXPECT_EQ(printed(initial), row.initial);
        lastError = raised([&] { toplevel->setPublicProperty(record, row.property, row.stored); });
        EXPECT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
        // Goes through shown() for the ptrdName row, whose stored null is expected as "null".
        EXPECT_EQ(shown(read(record, row.property)), row.readBack);
    }
}

}  // namespace unserved_service_test
}  // namespace tolvane
