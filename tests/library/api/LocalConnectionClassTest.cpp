// The compiled LocalConnection on a device that offers no connections
// between players: content constructs it, keeps a client in it and calls
// every member with the arguments other platforms take or refuse; nothing
// raises, nothing is dispatched, and only the client reads back what was
// assigned. The compiled client lives in the instance's table of kept
// properties, apart from the native instance's own client (the instance).
#include "tests/library/api/DesktopClassesFixture.h"

#include "api/net/LocalConnectionObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane {
namespace local_connection_test {

// Runs each member through script-level access (construction by name, property reads and writes,
// invoked methods) and compares the result with the native object's own state. The helpers that
// construct or assign record the outcome in lastError and report a raise as a failed expectation,
// so a test continues past it. Instances come from newConnection, and the tests that look for
// isolation make a second one that is never assigned to. State shared within a test is the
// fixture's event count, which listenEverywhere must hook up before the calls it is to observe.
class LocalConnectionClassTest : public DesktopClassesFixture {
protected:
    // The checks here are EXPECT because ASSERT cannot be used in a function that returns a value.
    // A failed construction or a wrong native type therefore comes back as null, and each caller
    // asserts on the pointer before using it.
    LocalConnectionObject* newConnection()
    {
        ScriptObject* made = constructNamed("zinth.net.LocalConnection", {});
        EXPECT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
        auto* connection = dynamic_cast<LocalConnectionObject*>(made);
        EXPECT_NE(connection, nullptr) << "the native instance";
        return connection;
    }
    // Listeners for every type a connection dispatches elsewhere; each call
    // is counted.
    void listenEverywhere(EventDispatcherObject* target)
    {
        for (const char* type : {"status", "asyncError", "securityError", "error"})
            listen(target, type, [this](EventObject*) { ++dispatched; });
    }
    // The table of kept properties, as the slot holds it.
    ScriptObject* keptTable(LocalConnectionObject* connection)
    {
        // Reads the slot itself instead of a script property, so a test sees what is stored and
        // not what a getter makes of it. A slot holding null or no object gives nullptr.
        const Atom table = connection->slots.stubProperties;
        return isNonNullObject(table) ? atomToObject(table) : nullptr;
    }
    void setClient(LocalConnectionObject* connection, Atom client)
    {
        // Assigns through the public property, as content does, so the compiled setter runs. The
        // native client is not touched by this path.
        lastError = raised([&] { toplevel->setPublicProperty(connection, "client", client); });
        EXPECT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
    }
    // GoogleTest builds a new fixture object for each test, so the count starts at 0 every time.
    int dispatched = 0;
};

TEST_F(LocalConnectionClassTest, IsNotSupportedAndStartsWithANullClientInItsOwnTable)
{
    ScriptObject* cls = apiClass("zinth.net.LocalConnection");
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(read(cls, "isSupported"), kFalseAtom);

    LocalConnectionObject* first = newConnection();
    LocalConnectionObject* second = newConnection();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ScriptObject* table = keptTable(first);
    ASSERT_NE(table, nullptr) << "the constructor installs the table";
    EXPECT_NE(table, keptTable(second)) << "each instance has its own table";
    EXPECT_EQ(read(table, "client"), kNullObjectAtom) << "the client is kept as null, not left undefined";
    EXPECT_TRUE(atomIsNull(read(first, "client")));
    EXPECT_TRUE(atomIsNull(read(first, "domain")));
    EXPECT_EQ(read(first, "isPerUser"), kFalseAtom);
    EXPECT_EQ(first->client(), first) << "the native client stays the instance";
}

TEST_F(LocalConnectionClassTest, ClientReadsBackWhatWasAssignedUncheckedWithUndefinedAsNull)
{
    ScriptObject* plain = keep(toplevel->objectClass->newScriptObjectInstance());
    ScriptObject* dispatcher = newDispatcher();
    ASSERT_NE(dispatcher, nullptr);
    const struct Row {
        const char* what;
        Atom assigned;
        Atom expected;
    } rows[] = {
        {"a plain object", plain->toAtom(), plain->toAtom()},
        {"a dispatcher", dispatcher->toAtom(), dispatcher->toAtom()},
        {"undefined", kUndefinedAtom, kNullObjectAtom},
        {"null", kNullObjectAtom, kNullObjectAtom},
        {"a string", str("not an object"), str("not an object")},
        {"a number", integer(42), integer(42)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        LocalConnectionObject* connection = newConnection();
        LocalConnectionObject* bystander = newConnection();
        ASSERT_NE(connection, nullptr);
        ASSERT_NE(bystander, nullptr);
        // Puts a non-null client in place first. A new connection already reads null, so without
        // this step the undefined and null rows would pass even if their assignment were ignored.
        setClient(connection, plain->toAtom());
        setClient(connection, row.assigned);
        const Atom client = read(connection, "client");
        if (atomIsNull(row.expected)) {
            EXPECT_TRUE(atomIsNull(client)) << printed(client);
        } else {
            // Compares by printed text, so the string row does not depend on both atoms being
            // identical; 42 must print as "42". Text alone cannot tell two plain objects apart,
            // hence the identity check that follows for objects.
            EXPECT_EQ(printed(client), printed(row.expected));
        }
        if (isNonNullObject(row.expected)) {
            EXPECT_EQ(client, row.expected) << "the same object";
        }
        EXPECT_EQ(connection->client(), connection) << "the compiled client is not the native one";
        EXPECT_TRUE(atomIsNull(read(bystander, "client"))) << "another instance keeps its own client";
    }
}

TEST_F(LocalConnectionClassTest, KeptClientOutlivesACollection)
{
    LocalConnectionObject* connection = newConnection();
    ASSERT_NE(connection, nullptr);
    // Deliberately not passed to keep: another root would hold the object alive and the test would
    // pass whether or not the table is traced.
    ScriptObject* client = toplevel->objectClass->newScriptObjectInstance();
    toplevel->setPublicProperty(client, "mark", integer(7));
    setClient(connection, client->toAtom());
    // Only the table holds the client now: the stack is not scanned.
    client = nullptr;
    collectIgnoringStack();
    const Atom kept = read(connection, "client");
    ASSERT_TRUE(isNonNullObject(kept));
    // Reading the mark back shows that the object's contents survived, not just that the slot
    // still holds a non-null atom.
    EXPECT_EQ(printed(read(atomToObject(kept), "mark")), "7");
}

TEST_F(LocalConnectionClassTest, EveryOperationDoesNothingWhateverItsArguments)
{
    ScriptObject* payload = keep(toplevel->objectClass->newScriptObjectInstance());
    const struct Operation {
        const char* name;
        std::vector<Atom> args;
    } operations[] = {
        {"connect", {str("channel")}},
        // Names other platforms refuse: empty, null, with colons, superdomain-like.
        {"connect", {str("")}},
        {"connect", {kNullStringAtom}},
        {"connect", {str("a:b:c")}},
        {"connect", {str("_underscored")}},
        {"connect", {str("channel")}},
        {"send", {str("channel"), str("method")}},
        {"send", {kNullStringAtom, kNullStringAtom}},
        {"send", {str(""), str("close"), integer(1), payload->toAtom(), kUndefinedAtom}},
        {"allowDomain", {}},
        {"allowDomain", {str("*")}},
        {"allowDomain", {kNullObjectAtom, str("example.org"), integer(3)}},
        {"allowInsecureDomain", {}},
        {"allowInsecureDomain", {str("*"), kUndefinedAtom}},
        {"close", {}},
        {"close", {}},
    };
    // One connection takes all the operations in order, so effects would build up: "channel" is
    // connected again after four other names, and the second close follows a first.
    LocalConnectionObject* connection = newConnection();
    ASSERT_NE(connection, nullptr);
    listenEverywhere(connection);
    // A non-null client makes the unchanged check in the loop meaningful, since null would also be
    // the starting value.
    setClient(connection, payload->toAtom());
    for (const Operation& op : operations) {
        SCOPED_TRACE(std::string(op.name) + " with " + std::to_string(op.args.size()) + " arguments");
        const Raised r = raised([&] { invoke(connection, op.name, op.args); });
        EXPECT_FALSE(r.raised) << r.className << " " << r.id;
        EXPECT_EQ(read(connection, "client"), payload->toAtom()) << "the client is unchanged";
        EXPECT_TRUE(atomIsNull(read(connection, "domain")));
        EXPECT_EQ(read(connection, "isPerUser"), kFalseAtom);
    }
    // Checked once after the loop, which covers the three allowDomain and two allowInsecureDomain
    // calls together.
    EXPECT_EQ(connection->allowedDomains(), nullptr) << "no domain is recorded";
    EXPECT_EQ(dispatched, 0) << "nothing is ever dispatched";
}

TEST_F(LocalConnectionClassTest, IsPerUserStaysFalseAndDomainNullWhateverIsAssigned)
{
    LocalConnectionObject* connection = newConnection();
    ASSERT_NE(connection, nullptr);
    for (const Atom value : {kTrueAtom, kFalseAtom, integer(1), str("true")}) {
        lastError = raised([&] { toplevel->setPublicProperty(connection, "isPerUser", value); });
        EXPECT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
        // Compares with the exact false atom, so a stored 1 or "true" would fail as surely as
        // true. The setter accepts the value without raising and drops it.
        EXPECT_EQ(read(connection, "isPerUser"), kFalseAtom) << printed(value);
    }
    // domain has no setter: content's assignment is refused, the getter
    // still answers null.
    const Raised r = raised([&] { toplevel->setPublicProperty(connection, "domain", str("example.org")); });
    // Unlike isPerUser, whose assignment passes silently, this write must raise.
    EXPECT_EQ(r.className, "ReferenceError");
    EXPECT_TRUE(atomIsNull(read(connection, "domain")));
}

}  // namespace local_connection_test
}  // namespace tolvane
