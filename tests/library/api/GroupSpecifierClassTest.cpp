// GroupSpecifier as content uses it: the specifier strings of a name, its
// flags, its password hashes (checked against the published SHA-256 value of
// "abc"), its multicast addresses and bootstrap peers; the address readers'
// rows, the numbers that must be refused rather than wrap into another
// address, and a seeded flood of hostile addresses (a megabyte of colons,
// 100,000 "::", 1,000-digit ports, lone surrogates) that each end quickly
// with a record or the one of two errors, leaving the specifier unchanged
// when they fail. The class's two natives over OpenSSL; and compiled
// content (netapp/) that builds a specifier.
#include "tests/library/api/EventClassesFixture.h"
#include "tests/library/api/PlayerApplicationBlock.h"

#include "netapp.ids.h"

#include "api/net/GroupspecClass.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "vm/compiled/ApplicationDescriptors.h"
#include "vm/values/bytes/ByteArrayClass.h"
#include "vm/values/bytes/ByteArrayObject.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace tolvane {
namespace groupspecifier_class_test {

// The tests build a specifier through the script-visible class, change it, and compare the whole
// string it prints. That string is "G:" and then records, each a count byte, an option byte and
// the payload, where the count covers the option and the payload. A lone "00" closes the part with
// flags, password digests and names; multicast addresses, bootstrap peers and password
// authorizations follow it in that order. Calls whose errors matter in detail run through thrown()
// with invokeLetting(), while plain call() leaves its error in the fixture's lastError.
constexpr char kSpecifier[] = "zinth.net.GroupSpecifier";
// SHA-256 of the three bytes "abc" (the standard's first example).
constexpr char kDigestOfAbc[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// Adds to the fixture what these tests need: errors with their message text, calls that let a
// raise through, and short ways to make and print a specifier.
class GroupSpecifierClassTest : public EventClassesFixture {
protected:
    // The outcome of a body that may raise. The message is kept because two ArgumentErrors of this
    // class can differ in nothing else: both carry id 0. All fields keep their defaults when
    // nothing was raised.
    struct Thrown {
        bool raised = false;
        std::string className;
        int32_t id = 0;
        std::string message;
    };
    // Runs the body under catchRaise and unpacks what it caught. A raised value that is not an
    // object still sets raised, with className left empty, so a test that checks the class name
    // fails instead of passing by accident.
    Thrown thrown(const std::function<void()>& body)
    {
        Thrown out;
        const std::optional<Atom> value = catchRaise(core, body);
        if (!value)
            return out;
        out.raised = true;
        if (isNonNullObject(*value)) {
            ScriptObject* error = atomToObject(*value);
            out.className = text(error->traits()->name());
            // The number exists on ErrorObject alone; for another object the id stays 0.
            if (auto* e = dynamic_cast<ErrorObject*>(error))
                out.id = e->errorID();
            out.message = printed(toplevel->getPublicProperty(error, "message"));
        }
        return out;
    }
    // Looks the method up by name and calls it without catching, so it belongs inside thrown().
    // The object may be an instance or the class itself, which is how the static encoders are
    // reached.
    Atom invokeLetting(ScriptObject* object, const char* name, const std::vector<Atom>& args)
    {
        // The receiver takes slot 0 of argv and the arguments follow it; the count handed to
        // call() leaves the receiver out.
        std::vector<Atom> argv{object->toAtom()};
        argv.insert(argv.end(), args.begin(), args.end());
        const Atom function = toplevel->getPublicProperty(object, name);
        // A misspelled method name ends here as TypeError 1006, which a test expecting
        // ArgumentError or RangeError will report.
        if (!isNonNullObject(function))
            toplevel->throwTypeError(1006);
        return atomToObject(function)->call(static_cast<int32_t>(args.size()), argv.data());
    }
    ScriptObject* specifier(const char* name)
    {
        ScriptObject* made = constructNamed(kSpecifier, {str(name)});
        EXPECT_NE(made, nullptr) << name << ": " << lastError.className;
        return made;
    }
    // toString includes the authorizations, so this is the complete string and not the shareable
    // part without passwords.
    std::string spec(ScriptObject* s) { return printed(call(s, "toString")); }
    ScriptObject* specClass() { return apiClass(kSpecifier); }
    // An interned string of the code units (the intern table keeps it).
    Atom utf16(const std::vector<uint16_t>& units)
    {
        return core->internString(core->newStringFromUtf16(units.data(), static_cast<int32_t>(units.size())))
            ->toAtom();
    }
};

// The name's record, then the flags in their fixed places.
TEST_F(GroupSpecifierClassTest, TheSpecifierOfANameAndItsFlags)
{
    ScriptObject* s = specifier("abc");
    ASSERT_NE(s, nullptr);
    // Reads as 04 (four bytes follow), 0e (the name option), 61 62 63 ("abc"), and the closing 00.
    EXPECT_EQ(spec(s), "G:040e61626300");
    EXPECT_EQ(printed(call(s, "groupspecWithoutAuthorizations")), "G:040e61626300");
    EXPECT_EQ(printed(call(s, "authorizations")), "");
    toplevel->setPublicProperty(s, "multicastEnabled", kTrueAtom);
    toplevel->setPublicProperty(s, "postingEnabled", kTrueAtom);
    // The flags add 0101 and 0103, records with a count of 1 and no payload, and they stand before
    // the name.
    EXPECT_EQ(spec(s), "G:01010103040e61626300");

    // Every flag in its place of the fixed order, each readable back.
    const struct Flag {
        const char* name;
        const char* record;
    } flags[] = {
        {"routingEnabled", "0100"},        {"multicastEnabled", "0101"},      {"objectReplicationEnabled", "0102"},
        {"postingEnabled", "0103"},        {"serverChannelEnabled", "010c"},  {"peerToPeerDisabled", "010d"},
        {"ipMulticastMemberUpdatesEnabled", "011b"},
    };
    // One specifier collects every flag of the table, while the second loop sets each alone on a
    // new one. The first shows the order, the second that a setter touches no other flag.
    ScriptObject* all = specifier("abc");
    for (const Flag& f : flags) {
        EXPECT_EQ(read(all, f.name), kFalseAtom) << f.name;
        toplevel->setPublicProperty(all, f.name, kTrueAtom);
        EXPECT_EQ(read(all, f.name), kTrueAtom) << f.name;
    }
    // The records are 0100, 0101, 0102, 0103, 010c, 010d, then the name, then 011b, then 00. The
    // last flag is the one that stands after the name; the two adjacent literals join into one
    // string.
    EXPECT_EQ(spec(all), "G:01000101010201030" "10c010d040e616263011b00");
    for (const Flag& f : flags) {
        ScriptObject* one = specifier("abc");
        toplevel->setPublicProperty(one, f.name, kTrueAtom);
        const std::string text = spec(one);
        EXPECT_NE(text.find(f.record), std::string::npos) << f.name << ": " << text;
        // A flag costs two bytes, which is four hex digits, so a longer string would mean that a
        // second record had been written.
        EXPECT_EQ(text.size(), std::string("G:040e61626300").size() + 4) << f.name;
        toplevel->setPublicProperty(one, f.name, kFalseAtom);
        EXPECT_EQ(spec(one), "G:040e61626300") << f.name << " switched off";
    }

    // A non-ASCII name is written as its UTF-8 bytes.
    ScriptObject* accented = constructNamed(kSpecifier, {utf16({0xe9, 0x4e2d})});
    ASSERT_NE(accented, nullptr);
    EXPECT_EQ(spec(accented), "G:060ec3a9e4b8ad00");

    // A null name and an empty one are refused alike, in the constructor, so no specifier without
    // a name comes into being this way.
    for (Atom bad : {kNullStringAtom, str("")}) {
        ClassClosure* cls = apiClassNamed(kSpecifier);
        const Thrown t = thrown([&] {
            Atom argv[] = {cls->toAtom(), bad};
            cls->construct(1, argv);
        });
        EXPECT_EQ(t.className, "ArgumentError");
        EXPECT_EQ(t.id, 0);
        EXPECT_EQ(t.message, "Name can not be empty");
    }
}

// The tag is written as another record of the name's option 0e, directly after the real name, so
// two groups of the same name get different strings.
TEST_F(GroupSpecifierClassTest, MakeUniqueAddsASecondNameOptionOfRandomBytes)
{
    ScriptObject* a = specifier("room");
    ScriptObject* b = specifier("room");
    EXPECT_EQ(spec(a), spec(b)) << "the same name and defaults name the same group";
    const std::string plain = spec(a);
    std::set<std::string> tags;
    // The first specifier comes up twice on purpose. Its second makeUnique must replace the tag:
    // the length check would fail if the string grew by another 68 digits.
    for (ScriptObject* s : {a, b, a}) {
        call(s, "makeUnique");
        const std::string text = spec(s);
        // "G:" + the name's option, then option 14 of 32 bytes, then "00".
        const std::string nameRecord = plain.substr(2, plain.size() - 4);
        // The tag adds four digits of count and option and 64 digits for its 32 bytes; for "room"
        // that makes 16 + 68 = 84.
        ASSERT_EQ(text.size(), plain.size() + 4 + 64) << text;
        EXPECT_EQ(text.substr(0, 2 + nameRecord.size()), "G:" + nameRecord);
        const std::string unique = text.substr(2 + nameRecord.size(), 68);
        // 0x21 is 33: one option byte and 32 random bytes.
        EXPECT_EQ(unique.substr(0, 4), "210e");
        EXPECT_EQ(unique.find_first_not_of("0123456789abcdef"), std::string::npos) << unique;
        EXPECT_EQ(text.substr(text.size() - 2), "00");
        tags.insert(unique);
    }
    EXPECT_EQ(tags.size(), 3u) << "each call draws new bytes and replaces the previous tag";
    EXPECT_NE(spec(a), spec(b));
}

// A password leaves two records: its digest before the "00" and the password itself at the very
// end. The string without authorizations can thus be given out without the password, which the
// last record alone carries. Publishing uses options 05 and 15, posting 07 and 17.
TEST_F(GroupSpecifierClassTest, PasswordsStoreTheirDigestsAndAuthorizations)
{
    const std::string digest = kDigestOfAbc;
    // Null and empty salts must give the same unsalted record. With the salt "a" the count rises
    // from 0x21 to 0x22 for the one salt byte, and the authorization holds just "bc", without the
    // salt.
    const struct Row {
        const char* method;
        Atom password;
        Atom salt;
        std::string hashRecord;  // in the part before "00"
        std::string authRecord;  // after everything else
    } rows[] = {
        // Option 5: 33 bytes, the bare digest of "abc".
        {"setPublishPassword", str("abc"), kNullStringAtom, "2105" + digest, "0415616263"},
        {"setPublishPassword", str("abc"), str(""), "2105" + digest, "0415616263"},
        // Salted: the salt's bytes, then the digest of salt and password
        // together, "a" + "bc" being "abc" again.
        {"setPublishPassword", str("bc"), str("a"), "220561" + digest, "03156263"},
        {"setPostingPassword", str("abc"), kNullStringAtom, "2107" + digest, "0417616263"},
        {"setPostingPassword", str("bc"), str("a"), "220761" + digest, "03176263"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.method);
        ScriptObject* s = specifier("abc");
        call(s, row.method, {row.password, row.salt});
        ASSERT_FALSE(lastError.raised) << lastError.className;
        EXPECT_EQ(spec(s), "G:" + row.hashRecord + "040e61626300" + row.authRecord);
        EXPECT_EQ(printed(call(s, "groupspecWithoutAuthorizations")), "G:" + row.hashRecord + "040e61626300");
        EXPECT_EQ(printed(call(s, "authorizations")), row.authRecord);
        // An empty or absent password clears both of its records.
        call(s, row.method, {str("")});
        EXPECT_EQ(spec(s), "G:040e61626300");
        // The password is set again so that the next call, with no argument at all, has something
        // to clear.
        call(s, row.method, {row.password, row.salt});
        call(s, row.method, {});
        EXPECT_EQ(spec(s), "G:040e61626300");
    }

    // Both passwords: publish before posting in both places.
    ScriptObject* both = specifier("abc");
    call(both, "setPostingPassword", {str("abc")});
    call(both, "setPublishPassword", {str("abc")});
    EXPECT_EQ(spec(both), "G:2105" + digest + "2107" + digest + "040e61626300" + "0415616263" + "0417616263");

    ScriptObject* cls = specClass();
    EXPECT_EQ(printed(call(cls, "encodePublishAuthorization", {str("abc")})), "0415616263");
    EXPECT_EQ(printed(call(cls, "encodePostingAuthorization", {str("abc")})), "0417616263");
    // The static encoders refuse null with TypeError 2007, unlike the setters, where an absent
    // password means clearing it.
    for (const char* method : {"encodePublishAuthorization", "encodePostingAuthorization"}) {
        const Thrown t = thrown([&] { invokeLetting(cls, method, {kNullStringAtom}); });
        EXPECT_EQ(t.className, "TypeError") << method;
        EXPECT_EQ(t.id, 2007) << method;
    }
}

TEST_F(GroupSpecifierClassTest, MulticastAddressesAndTheirErrors)
{
    // Sixteen bytes in hex: ff0e, twelve zero bytes written as 24 digits, then 0001, the long form
    // of ff0e::1.
    const std::string ff0e1 = "ff0e" + std::string(24, '0') + "0001";
    const struct Row {
        const char* what;
        Atom address;
        Atom port;  // undefined: not given
        Atom source;
        std::string record;  // empty: an error
        const char* errorClass;
        const char* message;
    } rows[] = {
        {"IPv4 with its port", str("224.0.0.254:30000"), kUndefinedAtom, kUndefinedAtom,
         "070ae00000fe7530", nullptr, nullptr},
        {"IPv4, port argument", str("224.0.0.254"), integer(30000), kUndefinedAtom,
         "070ae00000fe7530", nullptr, nullptr},
        {"IPv4 bracketed", str("[224.0.0.254]:30000"), kUndefinedAtom, kUndefinedAtom,
         "070ae00000fe7530", nullptr, nullptr},
        {"port argument as text", str("224.0.0.254"), str("30000"), kUndefinedAtom,
         "070ae00000fe7530", nullptr, nullptr},
        {"a written port beside the argument is ignored", str("224.0.0.254:99"), integer(30000), kUndefinedAtom,
         "070ae00000fe7530", nullptr, nullptr},
        {"IPv6 with its port", str("[ff0e::1]:5000"), kUndefinedAtom, kUndefinedAtom,
         "130a" + ff0e1 + "1388", nullptr, nullptr},
        {"IPv6, port argument", str("ff0e::1"), integer(5000), kUndefinedAtom,
         "130a" + ff0e1 + "1388", nullptr, nullptr},
        {"six groups and a dotted quad", str("[1:2:3:4:5:6:1.2.3.4]:80"), kUndefinedAtom, kUndefinedAtom,
         "130a000100020003000400050006010203040050", nullptr, nullptr},
        {"IPv4 source, address bytes only", str("224.0.0.254:30000"), kUndefinedAtom, str("10.0.0.1:77"),
         "0b0ae00000fe75300a000001", nullptr, nullptr},
        {"IPv6 source, address bytes only", str("[ff0e::1]:5000"), kUndefinedAtom, str("[2001:db8::5]:9"),
         "230a" + ff0e1 + "1388" + "20010db8" + std::string(20, '0') + "0005", nullptr, nullptr},
        {"IPv4 without a port", str("224.0.0.1"), kUndefinedAtom, kUndefinedAtom, "", "ArgumentError",
         "Invalid address"},
        {"IPv6 without a port", str("[ff0e::1]"), kUndefinedAtom, kUndefinedAtom, "", "ArgumentError",
         "Invalid address"},
        {"null address", kNullStringAtom, integer(5), kUndefinedAtom, "", "ArgumentError", "Invalid address"},
        {"an octet of 256", str("256.0.0.1:5"), kUndefinedAtom, kUndefinedAtom, "", "RangeError", ""},
        {"a port of 65536", str("224.0.0.1:65536"), kUndefinedAtom, kUndefinedAtom, "", "RangeError", ""},
        {"an IPv6 port of 65536 falls back", str("[ff0e::1]:65536"), kUndefinedAtom, kUndefinedAtom, "",
         "ArgumentError", "Invalid address"},
        {"two double colons", str("[ff0e::1::2]:5"), kUndefinedAtom, kUndefinedAtom, "", "ArgumentError",
         "Invalid address"},
        {"a bad IPv6 source", str("[ff0e::1]:5000"), kUndefinedAtom, str("[1::2::3]"), "", "RangeError", ""},
        {"an IPv6 source without colon", str("[ff0e::1]:5000"), kUndefinedAtom, str("abc"), "", "ArgumentError", ""},
        // Numbers past 32 bits are refused, not wrapped into another group
        // ("4294967297" is not the octet 1, 4294997296 not the port 30000,
        // "100000001" not the group 0001).
        {"an octet past 32 bits", str("4294967297.0.0.1:5"), kUndefinedAtom, kUndefinedAtom, "", "RangeError", ""},
        {"a port argument past 32 bits", str("224.0.0.1"), num(4294997296.0), kUndefinedAtom, "", "RangeError", ""},
        {"a written port past 32 bits", str("224.0.0.1:4294997296"), kUndefinedAtom, kUndefinedAtom, "",
         "RangeError", ""},
        {"an IPv6 group past 32 bits", str("[ff0e::100000001]:5000"), kUndefinedAtom, kUndefinedAtom, "",
         "ArgumentError", "Invalid address"},
        {"an IPv6 port argument past 32 bits", str("ff0e::1"), num(4294967297.0), kUndefinedAtom, "",
         "ArgumentError", "Invalid address"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Arguments that a row leaves undefined are not passed, so the signature's defaults are
        // tested too. A row with a source but no port needs null in the port's place, because the
        // source comes third.
        std::vector<Atom> args{row.address};
        if (row.port != kUndefinedAtom || row.source != kUndefinedAtom)
            args.push_back(row.port == kUndefinedAtom ? kNullObjectAtom : row.port);
        if (row.source != kUndefinedAtom)
            args.push_back(row.source);

        ScriptObject* s = specifier("abc");
        // The peer goes in before the address, so a correct result has to insert the address in
        // front of a record that already exists.
        call(s, "addBootstrapPeer", {str("p1")});
        const std::string before = spec(s);
        Atom encoded = kUndefinedAtom;
        // The static encoder and the instance method run on the same arguments and must agree,
        // both in the record and in the error.
        const Thrown byClass = thrown([&] { encoded = invokeLetting(specClass(), "encodeIPMulticastAddressSpec", args); });
        const Thrown added = thrown([&] { invokeLetting(s, "addIPMulticastAddress", args); });
        if (row.errorClass) {
            for (const Thrown* t : {&byClass, &added}) {
                EXPECT_TRUE(t->raised);
                EXPECT_EQ(t->className, row.errorClass);
                EXPECT_EQ(t->id, 0);
                EXPECT_EQ(t->message, row.message);
            }
            // The address must be encoded in full before anything is stored; a half-written record
            // would show up here.
            EXPECT_EQ(spec(s), before) << "a failing address leaves the specifier unchanged";
            continue;
        }
        ASSERT_FALSE(byClass.raised) << byClass.className << " " << byClass.message;
        ASSERT_FALSE(added.raised) << added.className << " " << added.message;
        EXPECT_EQ(printed(encoded), row.record);
        // The addresses stand after "00" and before the bootstrap peers.
        EXPECT_EQ(spec(s), "G:040e61626300" + row.record + "020bp1");
    }
}

// Peers are added and addresses mixed in between, to show that records are grouped by kind and
// keep the order of their calls within a kind.
TEST_F(GroupSpecifierClassTest, BootstrapPeersAndTheFullOrder)
{
    ScriptObject* cls = specClass();
    // The text is not checked; an odd length counts whole bytes only.
    EXPECT_EQ(printed(call(cls, "encodeBootstrapPeerIDSpec", {str("abc")})), "020babc");
    EXPECT_EQ(printed(call(cls, "encodeBootstrapPeerIDSpec", {str("")})), "010b");
    EXPECT_EQ(printed(call(cls, "encodeBootstrapPeerIDSpec", {str("ab")})), "020bab");

    ScriptObject* s = specifier("abc");
    call(s, "addBootstrapPeer", {str("0a0b")});
    call(s, "addIPMulticastAddress", {str("224.0.0.254:30000")});
    call(s, "addBootstrapPeer", {str("ff")});
    call(s, "addIPMulticastAddress", {str("224.0.0.1"), integer(5)});
    call(s, "setPublishPassword", {str("abc")});
    toplevel->setPublicProperty(s, "routingEnabled", kTrueAtom);
    ASSERT_FALSE(lastError.raised);
    const std::string without = "G:0100" "2105" + std::string(kDigestOfAbc) + "040e616263" "00" +
                                "070ae00000fe7530" "070ae00000010005" + "030b0a0b" "020bff";
    EXPECT_EQ(printed(call(s, "groupspecWithoutAuthorizations")), without);
    EXPECT_EQ(printed(call(s, "groupspecWithAuthorizations")), without + "0415616263");
    EXPECT_EQ(spec(s), without + "0415616263");
}

// Calls the natives directly in C++, past the script methods that use them, to pin down their
// limits.
TEST_F(GroupSpecifierClassTest, TheDigestAndRandomNatives)
{
    auto* cls = dynamic_cast<GroupspecClass*>(apiClassNamed(kSpecifier));
    ASSERT_NE(cls, nullptr);
    // keep() holds the byte array for the test, since no script object refers to it.
    auto* bytes = keep(static_cast<ByteArrayClass*>(toplevel->byteArrayClass())->newByteArray());
    EXPECT_EQ(text(cls->calcSHA256Digest(bytes)), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855")
        << "the digest of no bytes";
    bytes->writeUTFBytes(core->internConstantCString("abc"));
    bytes->set_position(1);
    EXPECT_EQ(text(cls->calcSHA256Digest(bytes)), kDigestOfAbc) << "from index 0 whatever the position";
    EXPECT_EQ(bytes->get_position(), 1u) << "the position is not moved";
    const Raised none = raised([&] { cls->calcSHA256Digest(nullptr); });
    EXPECT_EQ(none.id, 2007);

    // 32 bytes is the largest request served. One more gives null and no error, so a caller has to
    // check the result.
    EXPECT_EQ(cls->GetCryptoRandomString(33), nullptr);
    EXPECT_EQ(text(cls->GetCryptoRandomString(0)), "");
    std::set<std::string> drawn;
    // Strings of different lengths cannot be equal, so a set of four means that the two 32-byte
    // draws differ.
    for (uint32_t count : {1u, 16u, 32u, 32u}) {
        const std::string hex = text(cls->GetCryptoRandomString(count));
        EXPECT_EQ(hex.size(), 2 * count);
        EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos) << hex;
        drawn.insert(hex);
    }
    EXPECT_EQ(drawn.size(), 4u);
}

// Hostile addresses, generated from a seed: each call ends within its time
// bound with a record, an ArgumentError or a RangeError, and a failing call
// leaves the specifier as it was.
TEST_F(GroupSpecifierClassTest, HostileAddressesEndQuicklyWithARecordOrAnError)
{
    // The texts as code units; each becomes a string only for its calls,
    // held counted and rooted meanwhile.
    std::vector<std::u16string> addresses;
    // Widens each character to one code unit, which is right for the ASCII texts here; the lone
    // surrogates below are pushed directly because a narrow string cannot hold them.
    auto add = [&](const std::string& text) { addresses.emplace_back(text.begin(), text.end()); };
    add(std::string(1 << 20, ':'));
    std::string doubles;
    for (int i = 0; i < 100000; ++i)
        doubles += "::";
    add(doubles);
    add("[ff0e::1]:" + std::string(1000, '7'));
    add("224.0.0.1:" + std::string(1000, '9'));
    add("[" + std::string(1000, '1') + ".0.0.1]:" + std::string(1000, '2'));
    std::string dotted;
    for (int i = 0; i < 200000; ++i)
        dotted += "1.2.3";
    add(dotted);
    std::string groups;
    for (int i = 0; i < 200000; ++i)
        groups += "ab:";
    add(groups + ":1]:5");
    add("[" + std::string(1 << 20, '[') + "1.2.3.4]:5");
    // Surrogates without their partner, placed before, inside and after an otherwise valid
    // address.
    addresses.push_back({0xd800, '2', '2', '4', '.', '0', '.', '0', '.', '1', 0xdc00, ':', '5', 0xdfff});
    addresses.push_back({'[', 'f', 'f', 0xdbff, '0', 'e', ':', ':', '1', ']', ':', '5', 0xd800});

    // Mutations of the valid rows: characters replaced, repeated, dropped.
    const std::string seeds[] = {"224.0.0.254:30000", "[ff0e::1]:5000", "[1:2:3:4:5:6:1.2.3.4]:80",
                                 "[224.0.0.1]:7", "ff0e::1:2:3"};
    const std::string alphabet = "0123456789abcdefABCDEF:.[]x- ";
    // The fixed seed gives the same addresses on every run, so the index in a failure message
    // finds the same text again.
    std::mt19937 random(185);
    for (int i = 0; i < 2000; ++i) {
        // The 5 must match the number of seeds above.
        std::string text = seeds[random() % 5];
        const int edits = 1 + static_cast<int>(random() % 6);
        // Erasing can use up the text; the check for empty keeps the modulo below from dividing by
        // zero.
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const size_t at = random() % text.size();
            switch (random() % 3) {
            case 0: text[at] = alphabet[random() % alphabet.size()]; break;
            // Inserts 1 to 40 more copies of the character, which makes long digit runs and
            // repeated colons or brackets.
            case 1: text.insert(at, std::string(1 + random() % 40, text[at])); break;
            default: text.erase(at, 1); break;
            }
        }
        add(text);
    }
    const std::u16string longPort(1000, u'5');

    // The two strings in use, side by side in one struct so that a single root can cover both
    // pointers.
    struct Held {
        String* address;
        String* port;
    } held = {};
    Krgc::GCRoot root(gc, &held, sizeof held);
    // Counts the new string before letting go of the old one, so storing the same string again
    // cannot drop its last reference. Null empties the slot.
    auto hold = [](String*& slot, String* value) {
        if (value)
            value->incrementRef();
        if (slot)
            slot->decrementRef();
        slot = value;
    };
    auto newText = [&](const std::u16string& units) {
        return core->newStringFromUtf16(reinterpret_cast<const uint16_t*>(units.data()),
                                        static_cast<int32_t>(units.size()));
    };

    ScriptObject* s = specifier("abc");
    size_t records = 0;
    size_t failures = 0;
    for (size_t i = 0; i < addresses.size(); ++i) {
        hold(held.address, newText(addresses[i]));
        // Six of every seven addresses take their port from the table below; the seventh gets the
        // text of 1,000 fives. The table is therefore not indexed with 6, which would be past its
        // end.
        hold(held.port, i % 7 == 6 ? newText(longPort) : nullptr);
        // Null leaves the port to the address text. The others are a plain port, numbers outside
        // the port range, NaN, and a port given as text.
        const Atom ports[] = {kNullObjectAtom, integer(80), num(-1), num(1e300), num(std::nan("")), str("12")};
        const Atom port = held.port ? held.port->toAtom() : ports[i % 7];
        const Atom address = held.address->toAtom();
        // Read anew each round, because every accepted address stays in the specifier and
        // lengthens its string.
        const std::string before = spec(s);
        const auto started = std::chrono::steady_clock::now();
        const Thrown t = thrown([&] { invokeLetting(s, "addIPMulticastAddress", {address, port}); });
        const Thrown e = thrown([&] { invokeLetting(specClass(), "encodeIPMulticastAddressSpec", {address, port}); });
        const auto took = std::chrono::steady_clock::now() - started;
        // The bound covers both calls together.
        EXPECT_LT(took, std::chrono::seconds(2)) << "address " << i;
        EXPECT_EQ(t.raised, e.raised) << "address " << i;
        if (t.raised) {
            ++failures;
            EXPECT_TRUE(t.className == "ArgumentError" || t.className == "RangeError") << i << ": " << t.className;
            EXPECT_EQ(t.className, e.className) << "address " << i;
            EXPECT_EQ(spec(s), before) << "address " << i;
        } else {
            ++records;
            const std::string after = spec(s);
            ASSERT_GT(after.size(), before.size());
            // With no peers and no passwords set, a new address is the last thing in the string,
            // so what follows the old text is exactly its record.
            const std::string added = after.substr(before.size());
            // An option-10 record: its byte count, then "0a", then the bytes.
            EXPECT_EQ(added.substr(2, 2), "0a") << added;
            // The count byte does not include itself: 070ae00000fe7530 has 16 digits, and 7 * 2 =
            // 16 - 2.
            EXPECT_EQ(std::stoul(added.substr(0, 2), nullptr, 16) * 2, added.size() - 2) << added;
        }
        // Stops at the first bad address, so one fault does not repeat its message for thousands
        // of texts.
        if (HasFailure())
            break;
    }
    hold(held.address, nullptr);
    hold(held.port, nullptr);
    // Both outcomes must occur, or the checks in one of the two branches would have passed without
    // running.
    EXPECT_GT(records, 0u);
    EXPECT_GT(failures, 0u);
}

// The net application block's script builds a specifier as compiled content
// does: construction, two flag setters, an address, toString.
TEST_F(GroupSpecifierClassTest, CompiledContentBuildsASpecifier)
{
    SecurityContext* context = player->securityContextTable().contextForUrl("http://one.test/peers.swf", 10);
    ASSERT_NE(context, nullptr);
    const AotAbcInfo* const table[] = {&aot::netapp::kAbcInfo};
    // The descriptor table has to be in place before the block is loaded, since the block's script
    // runs against the compiled code it describes.
    ApplicationDescriptors::install(table, 1);
    std::vector<uint8_t> bytes = readApplicationStub(ZINTH_NETAPP_STUB);
    ScriptObject* global = nullptr;
    const Raised loaded = raised([&] {
        // Asking for the initialized global is part of the guarded body, so an error from the
        // script's own start is reported as well.
        ScriptEnv* entry = loadPlayerApplicationBlock(core, toplevel, bytes, context);
        global = entry->initializedGlobal();
    });
    ASSERT_FALSE(loaded.raised) << loaded.className << " " << loaded.id;
    ASSERT_NE(global, nullptr);
    keep(global);
    const Atom made = call(global, "groupspec", {str("abc"), str("224.0.0.254:30000")});
    EXPECT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
    // The two flags 0101 and 0103, the name, 00, then the address record: the same bytes as the
    // tests above get from C++.
    EXPECT_EQ(printed(made), "G:01010103040e61626300070ae00000fe7530");
    // A name content leaves empty fails in content as in C++.
    call(global, "groupspec", {str(""), str("224.0.0.254:30000")});
    EXPECT_EQ(lastError.className, "ArgumentError");
    call(global, "groupspec", {str("abc"), str("4294967297.0.0.1:5")});
    EXPECT_EQ(lastError.className, "RangeError");
    // Takes the table out again; install() is a static call, and the table is a local of this
    // test.
    ApplicationDescriptors::install(nullptr, 0);
}

}  // namespace groupspecifier_class_test
}  // namespace tolvane
