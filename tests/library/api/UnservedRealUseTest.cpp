// Content written for another platform, probing every class this device
// publishes without a service the way such content does: it reads each
// isSupported, constructs each class, finds the members each class declares
// by reflection, writes every setting and reads it back, calls every method
// with null, empty and ordinary arguments, listens everywhere, and looks up
// a host with an "error" listener, and sends the player a host command.
// Only the fixed refusals the classes
// promise may be raised, the listeners hear only the resolver's "error", and
// the probe runs to its end.
#include "tests/library/api/DesktopClassesFixture.h"

#include "player/core/loading/CorePlayerUrlQueue.h"
#include "player/foundation/platform/ASyncManager.h"
#include "vm/objects/TypeDescriber.h"
#include "vm/values/arrays/ArrayObject.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tolvane {
namespace unserved_real_use_test {

constexpr uint32_t kMemberFlags = TypeDescriber::INCLUDE_ACCESSORS | TypeDescriber::INCLUDE_METHODS |
                                  TypeDescriber::INCLUDE_VARIABLES | TypeDescriber::INCLUDE_TRAITS |
                                  TypeDescriber::HIDE_OBJECT;

// The classes probed, as content names them.
const char* const kProbed[] = {
    "zinth.net.LocalConnection",      "zinth.net.DatagramSocket",      "zinth.net.ServerSocket",
    "zinth.net.NetworkInfo",          "zinth.net.NetworkInterface",    "zinth.net.InterfaceAddress",
    "zinth.html.HTMLLoader",          "zinth.html.HTMLHost",           "zinth.html.HTMLHistoryItem",
    "zinth.html.HTMLWindowCreateOptions", "zinth.security.XMLSignatureValidator", "zinth.data.EncryptedLocalStore",
    "zinth.net.dns.DNSResolver",      "zinth.net.dns.ResourceRecord",  "zinth.net.dns.ARecord",
    "zinth.net.dns.AAAARecord",       "zinth.net.dns.MXRecord",        "zinth.net.dns.PTRRecord",
    "zinth.net.dns.SRVRecord",
};

// The event types content listens to on every dispatcher it makes.
const char* const kListenedTypes[] = {"activate", "deactivate", "status", "error", "ioError", "securityError",
                                      "asyncError", "data", "connect", "close", "complete", "change",
                                      "networkChange", "lookup", "htmlDOMInitialize", "locationChange"};

// A raise that a member promises: (class, member) → error class and id.
using Promise = std::pair<std::string, int32_t>;

// The arguments of one call kind for a parameter of the type.
enum class Kind { kNull, kEmpty, kOrdinary };

class UnservedRealUseTest : public DesktopClassesFixture {
protected:
    Atom argumentFor(const std::string& type, Kind kind)
    {
        // Null where the type has one; the values null becomes elsewhere.
        if (kind == Kind::kNull) {
            if (type == "Boolean")
                return kFalseAtom;
            if (type == "int" || type == "uint" || type == "Number")
                return integer(0);
            return kNullObjectAtom;
        }
        const bool ordinary = kind == Kind::kOrdinary;
        if (type == "String")
            return str(ordinary ? "127.0.0.1" : "");
        if (type == "int" || type == "uint")
            return integer(ordinary ? 8080 : 0);
        if (type == "Number")
            return num(ordinary ? 12.5 : 0);
        if (type == "Boolean")
            return boolean(ordinary);
        if (type == "zinth.utils::ByteArray") {
            ScriptObject* bytes = constructNamed("zinth.utils.ByteArray", {});
            if (ordinary && bytes)
                call(bytes, "writeUTFBytes", {str("probe")});
            return bytes ? bytes->toAtom() : kNullObjectAtom;
        }
        if (type == "Object" || type == "*")
            return ordinary ? constructNamed("zinth.events.EventDispatcher", {})->toAtom() : kNullObjectAtom;
        return kNullObjectAtom;
    }

    // The members the described value's own class declares, from its
    // reflection object: accessors (name, access, type) and methods (name,
    // parameter types).
    struct Members {
        std::vector<std::pair<std::string, std::pair<std::string, std::string>>> accessors;
        std::vector<std::pair<std::string, std::vector<std::string>>> methods;
    };
    Members membersOf(Atom described)
    {
        Members members;
        ScriptObject* type = nullptr;
        const Raised r = raised([&] { type = TypeDescriber(toplevel).describeType(described, kMemberFlags); });
        EXPECT_FALSE(r.raised) << r.className << " " << r.id;
        if (!type)
            return members;
        const std::string owner = printed(read(type, "name"));
        ScriptObject* traits = atomToObject(read(type, "traits"));
        auto* accessors = dynamic_cast<ArrayObject*>(atomToObject(read(traits, "accessors")));
        auto* methods = dynamic_cast<ArrayObject*>(atomToObject(read(traits, "methods")));
        // Variables (declared by the class itself: a described variable has
        // no declaring class) are settings like read-write accessors.
        auto* variables = dynamic_cast<ArrayObject*>(atomToObject(read(traits, "variables")));
        for (uint32_t i = 0; variables && i < variables->getLength(); ++i) {
            ScriptObject* v = atomToObject(variables->getUintProperty(i));
            members.accessors.push_back(
                {printed(read(v, "name")), {printed(read(v, "access")), printed(read(v, "type"))}});
        }
        for (uint32_t i = 0; accessors && i < accessors->getLength(); ++i) {
            ScriptObject* a = atomToObject(accessors->getUintProperty(i));
            if (printed(read(a, "declaredBy")) != owner)
                continue;
            members.accessors.push_back(
                {printed(read(a, "name")), {printed(read(a, "access")), printed(read(a, "type"))}});
        }
        for (uint32_t i = 0; methods && i < methods->getLength(); ++i) {
            ScriptObject* m = atomToObject(methods->getUintProperty(i));
            if (printed(read(m, "declaredBy")) != owner)
                continue;
            std::vector<std::string> parameters;
            auto* list = dynamic_cast<ArrayObject*>(atomToObject(read(m, "parameters")));
            for (uint32_t k = 0; list && k < list->getLength(); ++k)
                parameters.push_back(printed(read(atomToObject(list->getUintProperty(k)), "type")));
            members.methods.push_back({printed(read(m, "name")), parameters});
        }
        return members;
    }

    // Every raise the probe met that no promise covers, as "Class.member:
    // Error id".
    std::vector<std::string> unexpected;
    // The promises the probe saw kept.
    std::set<std::string> keptPromises;
    // The settings that, once written, read back something else.
    std::set<std::string> keptOwnAnswer;
    // How many read-write settings of each class took a value other than
    // null (a null written to a setting whose fixed answer is null reads
    // back as written).
    std::map<std::string, size_t> writableSettings;

    void check(const std::string& where, const Raised& r, const std::map<std::string, Promise>& promises)
    {
        if (!r.raised)
            return;
        const auto promise = promises.find(where);
        if (promise != promises.end() && promise->second == Promise(r.className, r.id)) {
            keptPromises.insert(where);
            return;
        }
        unexpected.push_back(where + ": " + r.className + " " + std::to_string(r.id));
    }

    // Writes every setting and reads every value back, then calls every
    // method three times, all on one object or class.
    void probe(ScriptObject* target, const std::string& className, const Members& members,
               const std::map<std::string, Promise>& promises)
    {
        for (const auto& [name, shape] : members.accessors) {
            const std::string where = className + "." + name;
            if (shape.first != "readonly") {
                for (Kind kind : {Kind::kNull, Kind::kEmpty, Kind::kOrdinary}) {
                    const Atom value = argumentFor(shape.second, kind);
                    check(where + "=", raised([&] { toplevel->setPublicProperty(target, name.c_str(), value); }),
                          promises);
                    if (shape.first != "readwrite")
                        continue;
                    if (kind == Kind::kOrdinary && !atomIsNull(value))
                        ++writableSettings[className];
                    Atom back = kUndefinedAtom;
                    check(where, raised([&] { back = toplevel->getPublicProperty(target, name.c_str()); }), promises);
                    if (printed(back) != printed(value))
                        keptOwnAnswer.insert(where);
                }
            }
            if (shape.first != "writeonly")
                check(where, raised([&] { (void)toplevel->getPublicProperty(target, name.c_str()); }), promises);
        }
        for (const auto& [name, parameters] : members.methods) {
            const std::string where = className + "." + name + "()";
            for (Kind kind : {Kind::kNull, Kind::kEmpty, Kind::kOrdinary}) {
                std::vector<Atom> args;
                for (const std::string& type : parameters)
                    args.push_back(argumentFor(type, kind));
                check(where, raised([&] { invoke(target, name.c_str(), args); }), promises);
            }
        }
    }
};

TEST_F(UnservedRealUseTest, ContentProbesEveryUnservedClassAndRunsToItsEnd)
{
    // What the classes promise to raise; anything else is a fault.
    const std::map<std::string, Promise> promises = {
        {"zinth.net.NetworkInfo()", {"ArgumentError", 2012}},
        {"zinth.net.DatagramSocket.bind()", {"IOError", 2002}},
        {"zinth.net.DatagramSocket.connect()", {"IOError", 2002}},
        {"zinth.net.DatagramSocket.receive()", {"IOError", 2002}},
        {"zinth.net.DatagramSocket.close()", {"IOError", 2002}},
        {"zinth.net.DatagramSocket.send()", {"IOError", 2002}},
        {"zinth.net.ServerSocket.bind()", {"IOError", 2002}},
        {"zinth.net.ServerSocket.listen()", {"IOError", 2002}},
        {"zinth.net.ServerSocket.close()", {"IOError", 2002}},
        {"zinth.data.EncryptedLocalStore.setItem()", {"IOError", 0}},
    };
    // What the listeners heard, as "class:type".
    std::vector<std::string> heard;
    const auto listenEverywhere = [&](ScriptObject* object, const std::string& className) {
        auto* dispatcher = dynamic_cast<EventDispatcherObject*>(object);
        if (!dispatcher)
            return;
        for (const char* type : kListenedTypes)
            listen(dispatcher, type, [&heard, className, type](EventObject*) { heard.push_back(className + ":" + type); });
    };

    bool reachedTheEnd = false;
    const Raised whole = asApplication([&] {
        for (const char* className : kProbed) {
            SCOPED_TRACE(className);
            ScriptObject* cls = apiClass(className);
            ASSERT_NE(cls, nullptr);
            // Statics first: isSupported and whatever else the class offers.
            const Members statics = membersOf(cls->toAtom());
            for (const auto& accessor : statics.accessors) {
                if (accessor.first == "isSupported") {
                    EXPECT_EQ(read(cls, "isSupported"), kFalseAtom);
                }
            }
            probe(cls, className, statics, promises);

            ScriptObject* made = nullptr;
            const std::string ctorName = std::string(className) + "()";
            if (std::string(className) == "zinth.html.HTMLHistoryItem")
                made = constructNamed(className, {str("http://127.0.0.1/"), str("http://127.0.0.1/"), kFalseAtom,
                                                  str("probe")});
            else
                made = constructNamed(className, {});
            check(ctorName, lastError, promises);
            if (!made)
                continue;
            listenEverywhere(made, className);
            probe(made, className, membersOf(made->toAtom()), promises);
        }
        // A lookup with an "error" listener, as content checks for a name.
        ScriptObject* resolver = constructNamed("zinth.net.dns.DNSResolver", {});
        ASSERT_NE(resolver, nullptr);
        listenEverywhere(resolver, "lookup");
        ScriptObject* aRecord = apiClass("zinth.net.dns.ARecord");
        ASSERT_NE(aRecord, nullptr);
        check("lookup", raised([&] { invoke(resolver, "lookup", {str("localhost"), aRecord->toAtom()}); }), {});
        // A host command asks the player to go full screen: one request
        // "QXCommand:fullscreen" with the empty target is queued, and the
        // player's request processing drops it without a load.
        ASSERT_EQ(player->urlRequestHead(), nullptr);
        const Atom command = toplevel->resolveDefinitionByName(toplevel->playerglobalEnv()->abcEnv()->domainEnv(),
                                                               core->internConstantCString("zinth.system.qxcommand"));
        ASSERT_TRUE(isNonNullObject(command));
        check("qxcommand", raised([&] {
                  Atom argv[] = {kNullObjectAtom, str("fullscreen")};
                  atomToObject(command)->call(1, argv);
              }),
              {});
        coreplayer::URLRequest* request = player->urlRequestHead();
        ASSERT_NE(request, nullptr);
        EXPECT_STREQ(request->url, "QXCommand:fullscreen");
        EXPECT_STREQ(request->target, "");
        EXPECT_EQ(request->next, nullptr) << "one request";
        player->CoreLoadingPart::processLoadResults(false);
        EXPECT_EQ(player->urlRequestHead(), nullptr) << "the request was taken and dropped";
        EXPECT_EQ(player->asyncManager()->firstClient(), nullptr) << "no load was started";
        reachedTheEnd = true;
    });
    EXPECT_FALSE(whole.raised) << whole.className << " " << whole.id;
    EXPECT_TRUE(reachedTheEnd);
    EXPECT_TRUE(unexpected.empty()) << [&] {
        std::string all;
        for (const std::string& line : unexpected)
            all += line + "\n";
        return all;
    }();
    // Every promised refusal was met (the probe reached each member).
    for (const auto& [where, promise] : promises)
        EXPECT_EQ(keptPromises.count(where), 1u) << where << " should raise " << promise.first << " " << promise.second;
    // Every setting reads back what was written, except those whose class
    // fixes the answer: LocalConnection's isPerUser, and every setting of
    // HTMLLoader (its getters answer their fixed values after any write).
    std::set<std::string> fixedElsewhere;
    size_t loaderFixed = 0;
    for (const std::string& where : keptOwnAnswer) {
        if (where.rfind("zinth.html.HTMLLoader.", 0) == 0)
            ++loaderFixed;
        else
            fixedElsewhere.insert(where);
    }
    EXPECT_EQ(fixedElsewhere, std::set<std::string>{"zinth.net.LocalConnection.isPerUser"});
    EXPECT_EQ(loaderFixed, writableSettings["zinth.html.HTMLLoader"]);
    EXPECT_GE(loaderFixed, 10u);
    // Only the resolver ever spoke: an "error" for each of the probe's three
    // lookups, and one for the final lookup.
    EXPECT_EQ(heard, (std::vector<std::string>{"zinth.net.dns.DNSResolver:error", "zinth.net.dns.DNSResolver:error",
                                               "zinth.net.dns.DNSResolver:error", "lookup:error"}));
}

}  // namespace unserved_real_use_test
}  // namespace tolvane
