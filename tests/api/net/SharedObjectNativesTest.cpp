// The script SharedObject's natives over the player's shared-object store:
// getLocal binding one script object to one record (and answering it again),
// its argument, permission and name checks, the instance natives (client,
// setDirty, objectEncoding) with their errors, and the data written to the
// object's file in AMF3 and AMF0 (byte for byte against hand-derived
// images), read back by a new record, sized, cleared and refused when
// damaged. The instances are made over the event dispatcher's class (the
// compiled SharedObject class is not built yet); the store runs on the
// headless player with its documents in a temporary folder.
#include "tests/api/net/BridgeFixture.h"

#include "api/net/AS3SharedObject.h"
#include "api/net/SharedObjectObject.h"
#include "player/security/SecurityContextTable.h"
#include "storage/sharedobjects/SharedObjectNative.h"
#include "storage/sharedobjects/SharedObjectRegistry.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "vm/values/arrays/ArrayObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace tolvane {
namespace shared_object_natives_test {

// Resolved in newInstance(), whose objects are of the C++ type SharedObjectObject but carry this
// class's instance vtable and prototype.
constexpr int32_t kEventDispatcherClassId = 259;

// Each test runs on its own temporary folder and its own player, with one movie's security context
// as the running code. Script-side calls go through run(), which hands back what was raised as a
// Thrown, so a test can check a refusal by class and id. Records live in the player's store, so a
// test that wants data read from disk must first close them (closeAll) or replace the player
// (restartPlayer).
class SharedObjectNativesTest : public BridgeFixture {
protected:
    // The folder is made before the base fixture's set-up runs, because startPlayer() needs its
    // path first.
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/zinth-asso-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        temp = pattern;
        startPlayer();
    }
    // Separate from SetUp so that restartPlayer() can bring up a second player over the same
    // folder. A failed ASSERT here returns from this function only, so a caller that goes on to
    // use the player has to check HasFatalFailure().
    void startPlayer()
    {
        // Set ahead of the base set-up, so that the player finds its documents folder from the
        // start.
        globals.setResourceFolder(temp.c_str());
        BridgeFixture::SetUp();
        // A fatal failure in the base set-up does not unwind to here by itself; without this
        // return the next line would use a player that may not exist.
        if (HasFatalFailure())
            return;
        // The host and the movie's file name of this URL both show up in the record keys that
        // GetLocalBindsOneScriptObjectPerRecord expects.
        SecurityContext* own = player->securityContextTable().contextForUrl("http://one.test/game.swf", 10);
        ASSERT_NE(own, nullptr);
        own->setForcedDecision(SecurityContext::kForceAllow);
        ownContext = own;
        runningContext = codeContextFor(own);
    }
    void TearDown() override
    {
        // The player goes first: closing records can still write files, so removing the folder
        // earlier could leave some behind. The error_code overload keeps a failed removal from
        // throwing out of the tear-down.
        BridgeFixture::TearDown();
        std::error_code ignored;
        std::filesystem::remove_all(temp, ignored);
    }

    // The player shuts down (its shared objects flushed) and a new one
    // starts with the same documents folder.
    void restartPlayer()
    {
        // Calls the base TearDown and not this class's own, which would delete the folder the next
        // player is to read. Script objects obtained before this call belong to the old player and
        // must not be used afterwards.
        player->shutdown();
        BridgeFixture::TearDown();
        startPlayer();
    }

    // Serves as the factory passed to getLocal, and directly as the source of an instance that is
    // bound to no record.
    SharedObjectObject* newInstance()
    {
        ClassClosure* cls = toplevel->resolveClassById(kEventDispatcherClassId);
        return keep(ClassClosure::createSized<SharedObjectObject>(cls->ivtable(), cls->prototypePtr()));
    }
    // getLocal under running code; what it raises in *thrown when given.
    SharedObjectObject* getLocal(const char* name, const char* path = nullptr, Thrown* thrown = nullptr)
    {
        // Stays null when the call raises, so a refused getLocal answers null. A null name or path
        // is passed on as a null string and not as an empty one, which is how the null check is
        // reached.
        SharedObjectObject* made = nullptr;
        const Thrown raised = run([&] {
            made = SharedObjectObject::getLocal(toplevel, name ? str(name) : nullptr, path ? str(path) : nullptr,
                                                false, [&] { return newInstance(); });
        });
        // A caller that passes thrown judges the error itself; for the others a raised error is a
        // test failure. The target is overwritten on each call, so one Thrown can serve several
        // calls in a row.
        if (thrown)
            *thrown = raised;
        else
            EXPECT_FALSE(raised.raised) << raised.className << " " << raised.message;
        return made ? keep(made) : nullptr;
    }
    // One of the record's numbered operations through the bridge.
    Atom operation(SharedObjectObject* object, uint32_t selector, std::vector<Atom> args = {})
    {
        // Remains undefined if the operation raises, which is reported without ending the test.
        Atom out = kUndefinedAtom;
        const Thrown thrown = run([&] { out = object->invoke(selector, args.data(), static_cast<uint32_t>(args.size())); });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        return out;
    }
    void set(ScriptObject* object, const char* name, Atom value)
    {
        const Thrown thrown = run([&] { toplevel->setPublicProperty(object, name, value); });
        EXPECT_FALSE(thrown.raised) << thrown.message;
    }
    std::vector<uint8_t> fileBytes(const std::string& path)
    {
        // Binary mode keeps the bytes exact. A file that cannot be opened gives an empty vector,
        // so a comparison with an expected image fails instead of throwing.
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Closes every record (each flushes), so that the next getLocal reads
    // its file.
    void closeAll() { player->sharedObjects()->destroyAll(); }
    // The names of the data's dynamic properties in enumeration order.
    std::vector<std::string> names(ScriptObject* data)
    {
        // Index 0 both starts the enumeration and marks its end, so an object without dynamic
        // properties gives an empty list.
        std::vector<std::string> out;
        for (int32_t i = data->nextNameIndex(0); i > 0; i = data->nextNameIndex(i))
            out.push_back(text(core->atomToString(data->nextName(i))));
        return out;
    }

    // Outlives a single player: restartPlayer() reuses it and only TearDown removes it.
    std::string temp;
};

TEST_F(SharedObjectNativesTest, GetLocalBindsOneScriptObjectPerRecord)
{
    SharedObjectObject* so = getLocal("game");
    ASSERT_NE(so, nullptr);
    EXPECT_NE(classicCoreObject(so), nullptr);
    EXPECT_EQ(so->nativeClassId(), SharedObjectObject::kSharedObjectNatives);
    // The binding is checked in both directions: the script object leads to its record, and the
    // record back to the same script object.
    auto* record = dynamic_cast<AS3SharedObject*>(so->record());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->scriptObject(), so);
    // With no path given, the key still contains the movie's own file, so it is a different record
    // from the one for the path "/" below.
    EXPECT_EQ(record->m_key, "/one.test/game/game.swf");
    EXPECT_EQ(getLocal("game"), so) << "the open object is answered again";
    EXPECT_EQ(getLocal("game", "/"), getLocal("game", "/")) << "a path names its own object";
    EXPECT_NE(getLocal("game", "/"), so);
    EXPECT_NE(getLocal("other"), so);
    // The three are "game" on the default path, "game" on "/" and "other"; the repeated calls
    // added none.
    EXPECT_EQ(player->sharedObjects()->size(), 3u);
}

TEST_F(SharedObjectNativesTest, RefusedCallsRaiseTheirErrors)
{
    struct Case {
        const char* what;
        // Each row gets both objects and ignores the one it does not need. The bound one has a
        // record; the unbound one is a bare instance, for which the natives answer error 2159.
        std::function<void(SharedObjectObject* bound, SharedObjectObject* unbound)> call;
        const char* className;
        int32_t id;
    };
    // Each row leaves a single reason for its error. For example, 3 is an encoding that a bound
    // object accepts, so on the unbound object only the missing record can raise 2159, while 1 is
    // tried on the bound object and so must fail for its value.
    const std::vector<Case> cases = {
            {"getLocal(null)", [&](auto*, auto*) { SharedObjectObject::getLocal(toplevel, nullptr, nullptr, false, [&] { return newInstance(); }); }, "TypeError", 2007},
            {"a refused character", [&](auto*, auto*) { SharedObjectObject::getLocal(toplevel, str("a~b"), nullptr, false, [&] { return newInstance(); }); }, "Error", 2134},
            {"a path above the movie", [&](auto*, auto*) { SharedObjectObject::getLocal(toplevel, str("x"), str("/elsewhere"), false, [&] { return newInstance(); }); }, "Error", 2134},
            {"setDirty(null)", [&](auto* bound, auto*) { bound->setDirty(nullptr); }, "TypeError", 2007},
            {"setDirty unbound", [&](auto*, auto* unbound) { unbound->setDirty(str("x")); }, "Error", 2159},
            {"objectEncoding unbound", [&](auto*, auto* unbound) { unbound->get_objectEncoding(); }, "Error", 2159},
            {"objectEncoding = 1", [&](auto* bound, auto*) { bound->set_objectEncoding(1); }, "ArgumentError", 2008},
            {"objectEncoding = 3 unbound", [&](auto*, auto* unbound) { unbound->set_objectEncoding(3); }, "Error", 2159},
            {"client = 5", [&](auto* bound, auto*) { bound->set_client(core->intToAtom(5)); }, "TypeError", 2004},
            {"client = null", [&](auto* bound, auto*) { bound->set_client(kNullObjectAtom); }, "TypeError", 2004},
    };
    SharedObjectObject* bound = getLocal("game");
    ASSERT_NE(bound, nullptr);
    SharedObjectObject* unbound = nullptr;
    ASSERT_FALSE(run([&] { unbound = keep(newInstance()); }).raised);
    // All rows share the same two objects, so a refused call must also leave them fit for the rows
    // after it.
    for (const Case& c : cases) {
        const Thrown thrown = run([&] { c.call(bound, unbound); });
        EXPECT_TRUE(thrown.raised) << c.what;
        EXPECT_EQ(thrown.className, c.className) << c.what;
        EXPECT_EQ(thrown.id, c.id) << c.what;
    }
    // The one record is that of the bound object; the three refused getLocal rows added nothing to
    // the store.
    EXPECT_EQ(player->sharedObjects()->size(), 1u) << "refused creates leave no record";
}

// The order of the checks is what counts: with networking off, a null name still gives 2007, and
// only a proper name gets as far as the 2146 refusal.
TEST_F(SharedObjectNativesTest, NetworkingNoneRefusesGetLocalAfterTheNullCheck)
{
    player->m_allowNetworking = CorePlayer::kNetworkingNone;
    Thrown thrown;
    EXPECT_EQ(getLocal(nullptr, nullptr, &thrown), nullptr);
    EXPECT_EQ(thrown.id, 2007);
    EXPECT_EQ(getLocal("game", nullptr, &thrown), nullptr);
    EXPECT_EQ(thrown.className, "SecurityError");
    EXPECT_EQ(thrown.id, 2146);
    EXPECT_NE(thrown.message.find("SharedObject.getLocal"), std::string::npos) << thrown.message;
    EXPECT_EQ(player->sharedObjects()->size(), 0u);
}

TEST_F(SharedObjectNativesTest, ClientDirtyStatesAndEncoding)
{
    SharedObjectObject* so = getLocal("game");
    ASSERT_NE(so, nullptr);
    // Until a client is set, the object is its own client, and it can be set back to itself later.
    EXPECT_EQ(so->get_client(), so->toAtom());
    ScriptObject* client = plainObject();
    ASSERT_FALSE(run([&] { so->set_client(client->toAtom()); }).raised);
    EXPECT_EQ(so->get_client(), client->toAtom());
    ASSERT_FALSE(run([&] { so->set_client(so->toAtom()); }).raised);
    EXPECT_EQ(so->get_client(), so->toAtom());

    EXPECT_EQ(so->propertyState("level"), 0);
    EXPECT_FALSE(so->record()->m_dirty);
    ASSERT_FALSE(run([&] { so->setDirty(str("level")); }).raised);
    // Marking the same name a second time is allowed and leaves the same state as marking it once.
    ASSERT_FALSE(run([&] { so->setDirty(str("level")); }).raised);
    EXPECT_EQ(so->propertyState("level"), SharedObjectObject::kChangedLocally);
    EXPECT_TRUE(so->record()->m_dirty);

    // A new object starts with encoding 3; the change to 0 shows in the getter at once.
    EXPECT_EQ(so->get_objectEncoding(), 3u);
    ASSERT_FALSE(run([&] { so->set_objectEncoding(0); }).raised);
    EXPECT_EQ(so->get_objectEncoding(), 0u);
}

// The file image of one object named "game" with the body's bytes.
std::vector<uint8_t> handImage(const std::vector<uint8_t>& body)
{
    // Two fixed bytes, a four-byte length, a 16-byte head, then the body, which therefore starts
    // at offset 22. The length does not count the six bytes before the head: the encoding 3 body
    // of the three properties below is 4 + 9 + 12 + 6 = 31 bytes, so the length is 47 and the file
    // has 53 bytes.
    std::vector<uint8_t> out = {0x00, 0xBF};
    const std::vector<uint8_t> head = {'W', 'K', 'S', 'O', 0x00, 0x04, 0, 0, 0, 0, 0x00, 0x04, 'g', 'a', 'm', 'e'};
    const uint32_t length = static_cast<uint32_t>(head.size() + body.size());
    // Most significant byte first: a length of 47 becomes 00 00 00 2F.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(length >> shift));
    out.insert(out.end(), head.begin(), head.end());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

TEST_F(SharedObjectNativesTest, ThreePropertiesAreWrittenAsHandDerivedImagesInBothEncodings)
{
    struct Encoding {
        // Both the value given to set_objectEncoding and the last byte of the four that open the
        // body.
        uint32_t word;
        // The hand-derived bytes of each property (name, value), by name.
        std::map<std::string, std::vector<uint8_t>> property;
    };
    // In AMF3 an inline string's length is shifted left once with the low bit set, so "level"
    // starts with 5 * 2 + 1 = 0x0B and "hero" with 0x09. AMF0 writes two-byte lengths and stores 3
    // as a double, 40 08 and six zeros. True is a marker alone in AMF3, but a marker and a value
    // byte in AMF0.
    const std::vector<Encoding> encodings = {
            {3,
             {{"level", {0x0B, 'l', 'e', 'v', 'e', 'l', 0x04, 0x03}},
              {"name", {0x09, 'n', 'a', 'm', 'e', 0x06, 0x09, 'h', 'e', 'r', 'o'}},
              {"won", {0x07, 'w', 'o', 'n', 0x03}}}},
            {0,
             {{"level", {0x00, 0x05, 'l', 'e', 'v', 'e', 'l', 0x00, 0x40, 0x08, 0, 0, 0, 0, 0, 0}},
              {"name", {0x00, 0x04, 'n', 'a', 'm', 'e', 0x02, 0x00, 0x04, 'h', 'e', 'r', 'o'}},
              {"won", {0x00, 0x03, 'w', 'o', 'n', 0x01, 0x01}}}},
    };
    // The second round opens the same name again, so it relies on the first having cleared the
    // data and closed the record; leftovers would show up in its image.
    for (const Encoding& e : encodings) {
        SCOPED_TRACE(e.word);
        SharedObjectObject* so = getLocal("game");
        ASSERT_NE(so, nullptr);
        ASSERT_FALSE(run([&] { so->set_objectEncoding(e.word); }).raised);
        ScriptObject* data = so->get_data();
        set(data, "level", core->intToAtom(3));
        set(data, "name", s("hero"));
        set(data, "won", kTrueAtom);
        set(data, "skipped", function([](Atom, const std::vector<Atom>&) { return kUndefinedAtom; })->toAtom());
        EXPECT_EQ(operation(so, sharedobjectnative::kFlush), kTrueAtom);
        const std::string file = so->record()->m_file;
        // A prefix check that the file lies in the test's folder before anything is read from it.
        ASSERT_EQ(file.compare(0, temp.size(), temp), 0) << file;
        std::vector<uint8_t> body = {0, 0, 0, static_cast<uint8_t>(e.word)};
        // Properties are written in the data's enumeration order, so the expected body is put
        // together in that order and not in the order they were set.
        for (const std::string& name : names(data)) {
            // A function is a property of the live data but is left out of the file, which is why
            // it reads back as undefined below.
            if (name == "skipped")
                continue;
            const auto& bytes = e.property.at(name);
            body.insert(body.end(), bytes.begin(), bytes.end());
            // Each property is followed by one zero byte, the last one included.
            body.push_back(0);
        }
        EXPECT_EQ(fileBytes(file), handImage(body));
        // The size operation must agree with the file on disk, header included, and not just with
        // the body.
        EXPECT_EQ(core->atomToNumber(operation(so, sharedobjectnative::kGetSize)),
                  static_cast<double>(std::filesystem::file_size(file)));

        // A new record of the next getLocal reads it back.
        closeAll();
        // Closing unbinds the script object but does not destroy it, so the next getLocal must
        // make a new one.
        EXPECT_EQ(so->record(), nullptr);
        SharedObjectObject* again = getLocal("game");
        ASSERT_NE(again, nullptr);
        ASSERT_NE(again, so);
        EXPECT_EQ(property(again->get_data(), "level"), "3");
        EXPECT_EQ(property(again->get_data(), "name"), "hero");
        EXPECT_EQ(property(again->get_data(), "won"), "true");
        EXPECT_EQ(property(again->get_data(), "skipped"), "undefined");
        // Cleared: the data is a new empty object and the file goes.
        operation(again, sharedobjectnative::kClear);
        EXPECT_TRUE(names(again->get_data()).empty());
        EXPECT_FALSE(std::filesystem::exists(file));
        closeAll();
    }
}

TEST_F(SharedObjectNativesTest, AHundredKilobyteArrayOutlivesItsRecord)
{
    SharedObjectObject* so = getLocal("game");
    ASSERT_NE(so, nullptr);
    ArrayObject* items = array({});
    constexpr uint32_t kCount = 25600;
    // Every odd index gives a fraction, which AMF3 can only store as a marker and eight bytes.
    // Those 12,800 elements alone take 115,200 bytes, above the 102,400 checked below, however the
    // whole numbers are written.
    for (uint32_t i = 0; i < kCount; ++i) {
        const Atom value = core->doubleToAtom(i * 1.5);
        items->push(&value, 1);
    }
    set(so->get_data(), "level", core->intToAtom(3));
    set(so->get_data(), "items", items->toAtom());
    EXPECT_EQ(operation(so, sharedobjectnative::kFlush), kTrueAtom);
    const std::string file = so->record()->m_file;
    EXPECT_GT(std::filesystem::file_size(file), 100u * 1024u);
    closeAll();

    SharedObjectObject* again = getLocal("game");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(property(again->get_data(), "level"), "3");
    Atom read = kUndefinedAtom;
    ASSERT_FALSE(run([&] { read = toplevel->getPublicProperty(again->get_data(), "items"); }).raised);
    auto* back = dynamic_cast<ArrayObject*>(atomToObject(read));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->getLength(), kCount);
    // Samples 26 elements, from 0 to 24,925. The odd step alternates even and odd indexes, so both
    // whole and fractional values are compared; multiples of 1.5 this small are exact in a double,
    // so plain equality holds.
    for (uint32_t i = 0; i < kCount; i += 997)
        EXPECT_EQ(core->atomToNumber(back->getUintProperty(i)), i * 1.5) << i;
}

// Two separate routes: a status becomes an event on the script object itself, while a handler is
// looked up on the client.
TEST_F(SharedObjectNativesTest, StatusReachesTheScriptObjectAndHandlersItsClient)
{
    SharedObjectObject* so = getLocal("game");
    ASSERT_NE(so, nullptr);
    std::vector<std::string> heard;
    listen(so, "netStatus", listener([&](EventObject* event) {
               ScriptObject* info = atomToObject(toplevel->getPublicProperty(event, "info"));
               heard.push_back(valueText(toplevel->getPublicProperty(info, "code")) + "/" +
                               valueText(toplevel->getPublicProperty(info, "level")) + "/" +
                               valueText(toplevel->getPublicProperty(info, "description")));
           }));
    ASSERT_FALSE(run([&] { so->record()->raiseStatus("SharedObject.Flush.Failed", "error", "full", nullptr); }).raised);
    EXPECT_EQ(heard, std::vector<std::string>{"SharedObject.Flush.Failed/error/full"});
    // The flag must be down again once the status has been delivered.
    EXPECT_FALSE(so->record()->m_inCallback);

    std::vector<std::string> called;
    ScriptObject* client = plainObject();
    set(client, "onSync", function([&](Atom receiver, const std::vector<Atom>& args) {
            // Records the receiver as well as the argument count, since the handler must run with
            // the client as its "this".
            called.push_back((receiver == client->toAtom() ? "client:" : "other:") + std::to_string(args.size()));
            return kUndefinedAtom;
        })->toAtom());
    ASSERT_FALSE(run([&] { so->set_client(client->toAtom()); }).raised);
    ::ScriptAtom one;
    one.setDouble(1, player.get());
    bool answered = false;
    ASSERT_FALSE(run([&] { answered = so->record()->invokeHandler("onSync", &one, 1); }).raised);
    EXPECT_TRUE(answered);
    EXPECT_EQ(called, std::vector<std::string>{"client:1"});
    // An absent method is answered with false and is not an error.
    EXPECT_FALSE(so->record()->invokeHandler("missing", nullptr, 0)) << "a client without the method";
}

TEST_F(SharedObjectNativesTest, ARecordWhoseScriptObjectWentKeepsTheStoredFile)
{
    SharedObjectObject* so = getLocal("game");
    ASSERT_NE(so, nullptr);
    set(so->get_data(), "level", core->intToAtom(3));
    EXPECT_EQ(operation(so, sharedobjectnative::kFlush), kTrueAtom);
    const std::string file = so->record()->m_file;
    const std::vector<uint8_t> stored = fileBytes(file);
    // The script object's destruction tells its record so; the record then
    // closes with no data to write.
    auto* record = dynamic_cast<AS3SharedObject*>(so->record());
    ASSERT_NE(record, nullptr);
    // Called by hand, because the fixture keeps the script object alive and its destruction would
    // not happen during the test.
    record->ownerGone();
    EXPECT_EQ(record->scriptObject(), nullptr);
    // Closing normally flushes. With the owner gone there is no data left, and writing an empty
    // object here would wipe out what the earlier flush stored.
    closeAll();
    EXPECT_EQ(fileBytes(file), stored);
}

TEST_F(SharedObjectNativesTest, DataLeftUnflushedIsReadByTheNextPlayer)
{
    SharedObjectObject* so = getLocal("game");
    ASSERT_NE(so, nullptr);
    set(so->get_data(), "level", core->intToAtom(3));
    set(so->get_data(), "name", s("hero"));
    // No flush is asked for in this test, so the shutdown is what has to write the data. From here
    // on the first script object must not be touched.
    restartPlayer();
    // A failed ASSERT inside startPlayer() only returns from there, so the test has to stop itself
    // before using the player.
    ASSERT_FALSE(HasFatalFailure());
    SharedObjectObject* again = getLocal("game");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(property(again->get_data(), "level"), "3");
    EXPECT_EQ(property(again->get_data(), "name"), "hero");
}

TEST_F(SharedObjectNativesTest, DamagedAndDeepBodiesAreIgnoredWhole)
{
    SharedObjectObject* so = getLocal("game");
    ASSERT_NE(so, nullptr);
    set(so->get_data(), "level", core->intToAtom(3));
    set(so->get_data(), "name", s("hero"));
    EXPECT_EQ(operation(so, sharedobjectnative::kFlush), kTrueAtom);
    const std::string file = so->record()->m_file;
    const std::vector<uint8_t> whole = fileBytes(file);
    // Closed before the file is damaged: an open record would be answered again by getLocal
    // without reading the file.
    closeAll();

    // 100,000 nested arrays with no end: the body ends inside them.
    std::vector<uint8_t> deep = {0, 0, 0, 3, 0x03, 'd'};
    // Each three bytes open an AMF3 array of one dense element with no named members, whose
    // element is the next array. The innermost element never comes, so the reader meets 100,000
    // levels before it runs out of bytes.
    for (int i = 0; i < 100000; ++i) {
        deep.push_back(0x09);
        deep.push_back(0x03);
        deep.push_back(0x01);
    }
    // The length word of the tag covers every damaged body; the last property
    // loses its final bytes, or its value is a cut-off nest.
    std::vector<uint8_t> cut(whole.begin() + 22, whole.end() - 2);
    // A good property, then one whose value has no known marker.
    const std::vector<uint8_t> badMarker = {0, 0, 0, 3, 0x0B, 'l', 'e', 'v', 'e', 'l', 0x04, 0x03, 0x00,
                                            0x03, 'x', 0x7F, 0x00};
    // The cut body starts at offset 22, just after the head, and loses the final zero byte and the
    // last byte of the last value. In badMarker "level" is whole and only "x" is bad, so an empty
    // result shows that a good property is not kept from a bad body.
    for (const std::vector<uint8_t>& body : {cut, badMarker, deep}) {
        // The length is worked out anew for each body, so the header matches and the damage lies
        // only among the properties.
        std::vector<uint8_t> image = handImage(body);
        {
            // The enclosing block closes the stream, so the bytes are on disk before getLocal
            // reads them.
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        }
        // Measures the thread's CPU time and not the clock, so a busy machine does not fail the
        // one-second bound, which is scaled for sanitizer builds.
        const double start = testsupport::threadCpuSeconds();
        SharedObjectObject* again = getLocal("game");
        EXPECT_LT(testsupport::threadCpuSeconds() - start, 1.0 * testsupport::kSanitizerSlowdown);
        ASSERT_NE(again, nullptr);
        EXPECT_TRUE(names(again->get_data()).empty()) << "never half-loaded";
        // Nothing changed: closing leaves the damaged file as it was.
        closeAll();
        // Ignoring a damaged body must not turn into overwriting it: opening and closing leaves
        // every byte in place.
        EXPECT_EQ(fileBytes(file), image);
    }
}

}  // namespace shared_object_natives_test
}  // namespace tolvane
