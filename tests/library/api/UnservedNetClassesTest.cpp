// The network classes this device publishes without a service behind them:
// the datagram and server sockets refuse every operation with IOError 2002
// before they look at an argument, read as unbound and unconnected, and never
// dispatch; content constructs them, listens to them and probes them as it
// would elsewhere.
#include "tests/library/api/DesktopClassesFixture.h"

#include "vm/values/vectors/VectorClass.h"
#include "vm/values/vectors/VectorObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane {
namespace unserved_net_test {

// Exercises network classes that exist for content but have no working service, through
// script-level construction, property access and method calls. The tests are table driven: a row
// names a class and a member, the loop builds an object with constructNamed, acts on it and
// compares the result as text or as an exact atom. Errors reach the checks in two ways: raised
// hands back what its callable raised, while constructNamed and call leave their outcome in
// lastError, which must be read before the next such call. The listeners share one counter, so
// dispatches from any socket in a test add up.
class UnservedNetClassesTest : public DesktopClassesFixture {
protected:
    // Listeners for the types a socket would dispatch elsewhere; each call is
    // counted.
    void listenEverywhere(EventDispatcherObject* target)
    {
        // One counter serves all seven types, so a non-zero count shows that something was
        // dispatched but not which type it was.
        for (const char* type : {"data", "connect", "close", "ioError", "error", "securityError", "deactivate"})
            listen(target, type, [this](EventObject*) { ++dispatched; });
    }
    // Whether the class answers isSupported false through its static getter.
    void expectUnsupported(const char* qualifiedName)
    {
        ScriptObject* cls = apiClass(qualifiedName);
        // A fatal assertion leaves only this helper, not the test that called it, so a caller that
        // goes on to use the class has to check its own pointer.
        ASSERT_NE(cls, nullptr) << qualifiedName;
        EXPECT_EQ(read(cls, "isSupported"), kFalseAtom) << qualifiedName;
    }
    // Counts up for the whole test and is not reset between sockets.
    int dispatched = 0;
};

// One call to make: the method name and its arguments in order, where an empty list means calling
// with none.
struct Operation {
    const char* name;
    std::vector<Atom> args;
};

TEST_F(UnservedNetClassesTest, SocketOperationsRefuseWithTheInvalidSocketErrorWhateverTheirArguments)
{
    // Nothing is written to this array, so the send row with offset 5 and length 100 asks for
    // bytes it does not hold; the expected error is still 2002, not a range error.
    const Atom bytes = constructNamed("zinth.utils.ByteArray", {})->toAtom();
    // The operations of a family run in order on one socket. For DatagramSocket, close comes
    // before the send rows, so these also show that the refusal is the same after a refused close.
    const struct Family {
        const char* className;
        std::vector<Operation> operations;
    } families[] = {
        {"zinth.net.DatagramSocket",
         {{"bind", {}},
          {"bind", {integer(0), str("0.0.0.0")}},
          {"bind", {integer(-1), kNullStringAtom}},
          {"connect", {str("127.0.0.1"), integer(7)}},
          {"connect", {kNullStringAtom, integer(70000)}},
          {"receive", {}},
          {"close", {}},
          // A null byte array is not looked at: no null-argument error.
          {"send", {kNullObjectAtom}},
          {"send", {bytes, integer(0), integer(0), str("127.0.0.1"), integer(9)}},
          {"send", {bytes, integer(5), integer(100), kNullStringAtom, integer(-3)}}}},
        {"zinth.net.ServerSocket",
         {{"bind", {}},
          {"bind", {integer(8080), str("127.0.0.1")}},
          {"bind", {integer(-5), kNullStringAtom}},
          {"listen", {}},
          {"listen", {integer(-1)}},
          {"close", {}}}},
    };
    for (const Family& family : families) {
        ScriptObject* socket = constructNamed(family.className, {});
        ASSERT_NE(socket, nullptr) << family.className << ": " << lastError.className << " " << lastError.id;
        // The cast doubles as a check that the socket is an event dispatcher, which listening to
        // it requires.
        auto* dispatcher = dynamic_cast<EventDispatcherObject*>(socket);
        ASSERT_NE(dispatcher, nullptr) << family.className;
        listenEverywhere(dispatcher);
        for (const Operation& op : family.operations) {
            // The argument count separates calls of the same name in a failure message, but not
            // rows of equal length: both two-argument bind rows trace as
            // "zinth.net.DatagramSocket.bind with 2".
            SCOPED_TRACE(std::string(family.className) + "." + op.name + " with " + std::to_string(op.args.size()));
            const Raised r = raised([&] { invoke(socket, op.name, op.args); });
            EXPECT_EQ(r.className, "IOError");
            EXPECT_EQ(r.id, 2002);
        }
        // Looked at after the family's last operation. Since the count carries over, a dispatch
        // from the first family would fail this check for the second one too.
        EXPECT_EQ(dispatched, 0) << "nothing is ever dispatched";
    }
    // The text of the error, as a debugger sees it.
    ScriptObject* server = constructNamed("zinth.net.ServerSocket", {});
    EXPECT_EQ(messageOf(toplevel->codeContext(), [&] { invoke(server, "close"); }),
              "Error #2002: Operation attempted on invalid socket.");
}

TEST_F(UnservedNetClassesTest, SocketPropertiesReadAsUnboundAndUnconnected)
{
    expectUnsupported("zinth.net.DatagramSocket");
    expectUnsupported("zinth.net.ServerSocket");
    const struct Row {
        const char* className;
        const char* property;
        // The value in printed form, so that booleans, numbers and null fit one column.
        std::string expected;
    } rows[] = {
        {"zinth.net.DatagramSocket", "connected", "false"},
        {"zinth.net.DatagramSocket", "bound", "false"},
        {"zinth.net.DatagramSocket", "localAddress", "null"},
        {"zinth.net.DatagramSocket", "localPort", "0"},
        {"zinth.net.DatagramSocket", "remoteAddress", "null"},
        {"zinth.net.DatagramSocket", "remotePort", "0"},
        {"zinth.net.ServerSocket", "localAddress", "null"},
        {"zinth.net.ServerSocket", "localPort", "0"},
        {"zinth.net.ServerSocket", "listening", "false"},
        {"zinth.net.ServerSocket", "bound", "false"},
    };
    for (const Row& row : rows) {
        // A new socket for each row keeps one property's check independent of the others.
        ScriptObject* socket = constructNamed(row.className, {});
        ASSERT_NE(socket, nullptr) << row.className;
        // A refused bind changes nothing of what the socket reports.
        call(socket, "bind", {integer(1234), str("127.0.0.1")});
        // Shows that the bind was really refused before the property is read; localPort must then
        // still print "0", not 1234.
        EXPECT_EQ(lastError.id, 2002);
        const Atom value = read(socket, row.property);
        EXPECT_EQ(atomIsNull(value) ? std::string("null") : printed(value), row.expected)
            << row.className << "." << row.property;
        // The comparison above maps a null to the text "null", so a getter returning the string
        // "null" would pass it. Only this check tells the two apart.
        if (row.expected == "null") {
            EXPECT_TRUE(atomIsNull(value)) << "null, not the text";
        }
    }
}

TEST_F(UnservedNetClassesTest, NetworkInfoReportsNothingAndCannotBeConstructed)
{
    expectUnsupported("zinth.net.NetworkInfo");
    ScriptObject* cls = apiClass("zinth.net.NetworkInfo");
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(read(cls, "networkInfo"), kNullObjectAtom);
    EXPECT_EQ(constructNamed("zinth.net.NetworkInfo", {}), nullptr);
    EXPECT_EQ(lastError.className, "ArgumentError");
    EXPECT_EQ(lastError.id, 2012);
    EXPECT_EQ(messageOf(toplevel->codeContext(),
                        [&] {
                            // The first slot holds the receiver, here the class itself, and is not
                            // counted, hence the argument count of 0.
                            Atom argv[] = {cls->toAtom()};
                            static_cast<ClassClosure*>(cls)->construct(0, argv);
                        }),
              "Error #2012: NetworkInfo class cannot be instantiated.");
    // An instance the runtime would make answers no interfaces.
    auto* infoClass = static_cast<ClassClosure*>(cls);
    // Makes the instance directly from the class's instance vtable and prototype, because going
    // through construct raises error 2012.
    ScriptObject* info = keep(infoClass->createInstance(infoClass->ivtable(), infoClass->prototypePtr()));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(call(info, "findInterfaces"), kNullObjectAtom);
    EXPECT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
}

TEST_F(UnservedNetClassesTest, InterfaceRecordsStartEmptyAndKeepWhateverIsStored)
{
    ScriptObject* other = constructNamed("zinth.net.NetworkInterface", {});
    ASSERT_NE(other, nullptr);
    ClassClosure* addressClass = apiClassNamed("zinth.net.InterfaceAddress");
    ClassClosure* interfaceClass = apiClassNamed("zinth.net.NetworkInterface");
    ASSERT_NE(addressClass, nullptr);
    ASSERT_NE(interfaceClass, nullptr);
    // A typed vector of length 2 whose elements are left unset; the one below has length 0. An
    // empty vector is still a non-null object, so both take the identity check.
    const Atom addresses = keep(VectorClass::of(toplevel)->newVector(addressClass, 2))->toAtom();
    const Atom children = keep(VectorClass::of(toplevel)->newVector(interfaceClass, 0))->toAtom();
    const struct Row {
        const char* className;
        const char* property;
        std::string initial;
        // Several values are deliberately implausible, such as prefix length 200, mtu -70000 and
        // version "IPv5": they must come back unchanged, which shows that the setters neither
        // validate nor clamp. A null broadcast must read back as null, not as the initial empty
        // string.
        Atom stored;
        std::string readBack;
    } rows[] = {
        {"zinth.net.InterfaceAddress", "address", "", str("127.0.0.1"), "127.0.0.1"},
        {"zinth.net.InterfaceAddress", "broadcast", "", kNullStringAtom, "null"},
        {"zinth.net.InterfaceAddress", "prefixLength", "-1", integer(200), "200"},
        {"zinth.net.InterfaceAddress", "ipVersion", "IPv4", str("IPv5"), "IPv5"},
        {"zinth.net.InterfaceAddress", "ipVersion", "IPv4", str("IPv6"), "IPv6"},
        {"zinth.net.NetworkInterface", "name", "", str("lo"), "lo"},
        {"zinth.net.NetworkInterface", "displayName", "", str("Loopback"), "Loopback"},
        {"zinth.net.NetworkInterface", "addresses", "null", addresses, printed(addresses)},
        {"zinth.net.NetworkInterface", "mtu", "-1", integer(-70000), "-70000"},
        {"zinth.net.NetworkInterface", "hardwareAddress", "", str("not a MAC"), "not a MAC"},
        {"zinth.net.NetworkInterface", "parent", "null", other->toAtom(), printed(other->toAtom())},
        {"zinth.net.NetworkInterface", "subInterfaces", "null", children, printed(children)},
        {"zinth.net.NetworkInterface", "active", "false", kTrueAtom, "true"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.className) + "." + row.property);
        ScriptObject* record = constructNamed(row.className, {});
        ASSERT_NE(record, nullptr) << lastError.className << " " << lastError.id;
        const Atom initial = read(record, row.property);
        EXPECT_EQ(atomIsNull(initial) ? std::string("null") : printed(initial), row.initial);
        if (row.initial == "null") {
            EXPECT_TRUE(atomIsNull(initial));
        }
        lastError = raised([&] { toplevel->setPublicProperty(record, row.property, row.stored); });
        EXPECT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
        const Atom back = read(record, row.property);
        EXPECT_EQ(atomIsNull(back) ? std::string("null") : printed(back), row.readBack);
        // Strings, numbers and booleans are compared by text only. For the vectors and the parent,
        // equal text could come from a different object, so the atom itself must match.
        if (isNonNullObject(row.stored)) {
            EXPECT_EQ(back, row.stored) << "the same object";
        }
        // The vectors and the parent can be taken away again.
        if (isNonNullObject(row.stored)) {
            toplevel->setPublicProperty(record, row.property, kNullObjectAtom);
            EXPECT_TRUE(atomIsNull(read(record, row.property)));
        }
    }
}

}  // namespace unserved_net_test
}  // namespace tolvane
