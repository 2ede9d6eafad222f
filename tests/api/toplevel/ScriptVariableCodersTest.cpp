// The classic value coder with both object encodings: ActionScript 3 values
// after the switch marker, typed objects and their reference tables shared
// across one message, a failing value reported and read past, the writer's
// switch marker and the holder's choice of coder.
#include "api/toplevel/amf/ScriptVariableCoders.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "tests/api/toplevel/PlayerToplevelFixture.h"
#include "tests/support/vmcore/CapturedStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace script_variable_coders_test {

using toplevel_fixture::Atom;
using toplevel_fixture::Bytes;
using toplevel_fixture::concat;
using toplevel_fixture::doubleBytes;
using toplevel_fixture::hex;
using toplevel_fixture::ScriptObject;

// Classic messages holding ActionScript 3 values are read and written here, and the results
// checked byte by byte or member by member. A ScriptVariableParserHolder built over bytes gives a
// reader, and one built without them a writer; serializeAtomAndReset then moves one whole value
// through either. ActionScript 3 values cross the classic side inside kind-39 carrier objects,
// which wrap() makes and carried() opens. Whether the 0x11 marker leads into the newer encoding
// depends on the owner given to the holder, as the last test shows by giving none.
class ScriptVariableCodersTest : public toplevel_fixture::PlayerToplevelFixture {
protected:
    ClassicPlayer* classic() { return player.get(); }
    // The value a classic kind-39 object carries, or the word 0.
    static Atom carried(const ScriptAtom& value)
    {
        // The kind is asked for only after isObject() has passed, so a number or an undefined
        // member gives 0 instead of being read as an object.
        if (!value.isObject() || value.objectValue()->kind() != ::ScriptObject::kKindVirtualMachineBridge)
            return 0;
        return static_cast<Atom>(value.objectValue()->info()->nativeData);
    }
    ScriptAtom member(const ScriptAtom& object, const char* name)
    {
        // A name that is not there gives word 0, which differs from a member stored as undefined.
        // The failing-value test depends on that difference.
        ScriptVariable* record = object.objectValue()->findVariable(classic()->internName(name));
        return record ? record->m_value.atom() : ScriptAtom::fromWord(0);
    }
    // A classic object of kind 39 carrying value.
    ::ScriptObject* wrap(Atom value)
    {
        ::ScriptObject* carrier = classic()->newScriptObject(0);
        // The Atom travels as a bare integer word, and carried() casts the same word back from
        // info()->nativeData.
        carrier->attachNativeObject(static_cast<uintptr_t>(value));
        m_carriers.push_back(carrier);
        return carrier;
    }
    std::vector<::ScriptObject*> m_carriers;
};

static Bytes name(const std::string& text)
{
    // The length goes out as two bytes, high byte first, with no terminator after the text: "hi"
    // becomes 00 02 68 69. Only lengths up to 65535 fit.
    Bytes out{static_cast<uint8_t>(text.size() >> 8), static_cast<uint8_t>(text.size())};
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

TEST_F(ScriptVariableCodersTest, AMessageCarriesValuesOfBothEncodings)
{
    ScriptObject* owner = newObject();
    EXPECT_EQ(tolvane::objectEncodingOf(toplevel, owner), 3u);
    // In the AMF3 parts the low bit of a length tells inline data from a reference: 0x05 is 2 * 2
    // + 1, two bytes of text following, while 0x00 is a reference to entry 0. Member names are in
    // the classic encoding and take no place in the AMF3 string table, so entry 0 is "hi". An
    // empty name followed by 0x09 closes an object.
    const Bytes message = concat({
            {0x03},
            name("i"), {0x11, 0x04, 0x05},
            name("s"), {0x11, 0x06, 0x05, 'h', 'i'},
            // A string reference into the earlier AMF3 value's table.
            name("r"), {0x11, 0x06, 0x00},
            // An AMF3 object, then a reference to it from a later value.
            name("o"), {0x11, 0x0A, 0x0B, 0x01, 0x03, 'x', 0x04, 0x07, 0x01},
            name("p"), {0x11, 0x0A, 0x00},
            // A typed object of an alias nobody registered: a plain object.
            name("t"), {0x10}, name("Foo"), name("y"), {0x00}, doubleBytes(2), {0x00, 0x00, 0x09},
            name("plain"), {0x01, 0x01},
            {0x00, 0x00, 0x09},
    });
    tolvane::ScriptVariableParserHolder holder(owner, message.data(), static_cast<uint32_t>(message.size()),
                                               classic(), false);
    ASSERT_NE(dynamic_cast<tolvane::ScriptVariableInput*>(holder.parser()), nullptr);
    RCScriptAtom value;
    // The result is the marker byte that opened the value, here 0x03 for the object. The bare
    // coder's test gets 17, which is 0x11, in the same way.
    EXPECT_EQ(holder.parser()->serializeAtomAndReset(&value, false), 3);
    EXPECT_FALSE(holder.parser()->error());
    // Ending exactly at the message's size shows that each switched value consumed its own bytes
    // and no more, and that the end mark was read too.
    EXPECT_EQ(holder.parser()->position(), message.size());
    const ScriptAtom top = value.atom();
    ASSERT_TRUE(top.isObject());
    EXPECT_EQ(text(carried(member(top, "i"))), "5");
    EXPECT_EQ(text(carried(member(top, "s"))), "hi");
    EXPECT_EQ(text(carried(member(top, "r"))), "hi");
    const Atom o = carried(member(top, "o"));
    ASSERT_TRUE(tolvane::isObjectAtom(o));
    EXPECT_EQ(text(get(tolvane::atomToObject(o), "x")), "7");
    EXPECT_EQ(carried(member(top, "p")), o) << "one reference table for the whole message";
    // The typed object is in the classic encoding, yet it also arrives in a carrier as an
    // ActionScript 3 object, so its member is read with get() and not with member().
    const Atom t = carried(member(top, "t"));
    ASSERT_TRUE(tolvane::isObjectAtom(t));
    EXPECT_EQ(text(get(tolvane::atomToObject(t), "y")), "2");
    EXPECT_TRUE(member(top, "plain").boolValue());
}

TEST_F(ScriptVariableCodersTest, AFailingValueIsUndefinedAndReadingGoesOn)
{
    ScriptObject* owner = newObject();
    // 0x12 has its low bit clear, so it is a reference to entry 18 / 2 = 9 of an object table that
    // is still empty. Its bytes are used up by the time it fails, which lets reading resume at
    // "next". In "cut", 0x09 promises four bytes of text and only one follows.
    const Bytes message = concat({
            {0x03},
            // An object reference beyond the table: RangeError 2006.
            name("bad"), {0x11, 0x0A, 0x12},
            name("next"), {0x00}, doubleBytes(4),
            // Cut inside an AMF3 string: EOFError, nothing more to read.
            name("cut"), {0x11, 0x06, 0x09, 'a'},
    });
    tolvane::CapturedStream console;
    core->setTraceOutput(&console);
    tolvane::ScriptVariableParserHolder holder(owner, message.data(), static_cast<uint32_t>(message.size()),
                                               classic(), false);
    RCScriptAtom value;
    holder.parser()->serializeAtomAndReset(&value, false);
    // The stream is detached before an ASSERT below can leave the test, because console is a local
    // and core would otherwise keep a pointer to it.
    core->setTraceOutput(nullptr);
    // Both failures were reported as uncaught errors, in order.
    const size_t range = console.text.find("Error #2006");
    const size_t eof = console.text.find("Error #2030");
    // Both positions are checked against npos first, since npos is the largest size_t and a
    // missing second error would still pass the order check.
    EXPECT_NE(range, std::string::npos) << console.text;
    EXPECT_NE(eof, std::string::npos) << console.text;
    EXPECT_LT(range, eof);
    const ScriptAtom top = value.atom();
    ASSERT_TRUE(top.isObject());
    EXPECT_TRUE(member(top, "bad").isUndefined());
    EXPECT_NE(member(top, "bad"), ScriptAtom::fromWord(0)) << "stored as undefined";
    EXPECT_EQ(member(top, "next").numberValue(), 4);
    EXPECT_TRUE(holder.parser()->error()) << "the message ends before its end mark";
}

TEST_F(ScriptVariableCodersTest, TheWriterSwitchesToTheNewerEncoding)
{
    ScriptObject* owner = newObject();
    ScriptObject* shared = newObject();
    set(shared, "x", number(7));
    ::ScriptObject* body = classic()->newScriptObject(0);
    m_carriers.push_back(body);
    body->setVariable(classic()->internName("s"), ScriptAtom::object(wrap(strAtom("hi"))), 0);
    // This second "hi" is in a carrier of its own, but the writer is expected to find the text in
    // its table and write 0x06 0x00, a reference to entry 0, instead of the letters again.
    body->setVariable(classic()->internName("r"), ScriptAtom::object(wrap(strAtom("hi"))), 0);
    body->setVariable(classic()->internName("o"), ScriptAtom::object(wrap(shared->toAtom())), 0);
    // The same object is carried twice, so the second time it must come out as 0x0A 0x00, a
    // reference to the first object written.
    body->setVariable(classic()->internName("p"), ScriptAtom::object(wrap(shared->toAtom())), 0);
    tolvane::ScriptVariableParserHolder holder(owner, classic(), false);
    ASSERT_NE(dynamic_cast<tolvane::ScriptVariableOutput*>(holder.parser()), nullptr);
    RCScriptAtom value;
    value = ScriptAtom::object(body);
    holder.parser()->serializeAtomAndReset(&value, true);
    const Bytes written(holder.parser()->buffer(), holder.parser()->buffer() + holder.parser()->length());
    // Members are expected in the order they were set on body. The one 0x11 before each value
    // shows that the switch is made anew per member, while the tables carry on from one to the
    // next.
    const Bytes expected = concat({
            {0x03},
            name("s"), {0x11, 0x06, 0x05, 'h', 'i'},
            name("r"), {0x11, 0x06, 0x00},
            name("o"), {0x11, 0x0A, 0x0B, 0x01, 0x03, 'x', 0x04, 0x07, 0x01},
            name("p"), {0x11, 0x0A, 0x00},
            {0x00, 0x00, 0x09},
    });
    EXPECT_EQ(hex(written), hex(expected));

    // And back through the reader.
    tolvane::ScriptVariableParserHolder reader(owner, written.data(), static_cast<uint32_t>(written.size()), classic(),
                                               false);
    RCScriptAtom back;
    reader.parser()->serializeAtomAndReset(&back, false);
    EXPECT_FALSE(reader.parser()->error());
    EXPECT_EQ(text(carried(member(back.atom(), "r"))), "hi");
    EXPECT_EQ(carried(member(back.atom(), "o")), carried(member(back.atom(), "p")));
}

// A message's coder lives in system memory under a root, not on the stack:
// its tables must be counted to survive the zero-count table's reaps. With
// a collection at every allocation, a message of shared and nested AMF3
// values is written and read back whole.
TEST_F(ScriptVariableCodersTest, MessageCodersKeepTheirTablesThroughCollections)
{
    ScriptObject* owner = newObject();
    ScriptObject* shared = newObject();
    set(shared, "x", number(7));
    tolvane::ArrayObject* list = newArray({});
    for (uint32_t i = 0; i < 24; ++i) {
        ScriptObject* item = newObject();
        set(item, "i", number(i));
        set(item, "s", shared->toAtom());
        // All 24 items point at the same shared object, so it is met once in full and 23 times
        // again within the list alone.
        list->setUintProperty(i, item->toAtom());
    }
    ::ScriptObject* body = classic()->newScriptObject(0);
    m_carriers.push_back(body);
    body->setVariable(classic()->internName("l"), ScriptAtom::object(wrap(list->toAtom())), 0);
    body->setVariable(classic()->internName("o"), ScriptAtom::object(wrap(shared->toAtom())), 0);
    // The values are built before this, so the collections at each allocation begin with the
    // writer's construction and last through the reader and the final checks.
    gc->becomeGreedy();
    tolvane::ScriptVariableParserHolder holder(owner, classic(), false);
    RCScriptAtom value;
    value = ScriptAtom::object(body);
    holder.parser()->serializeAtomAndReset(&value, true);
    ASSERT_FALSE(holder.parser()->error());
    const Bytes written(holder.parser()->buffer(), holder.parser()->buffer() + holder.parser()->length());

    tolvane::ScriptVariableParserHolder reader(owner, written.data(), static_cast<uint32_t>(written.size()), classic(),
                                               false);
    RCScriptAtom back;
    reader.parser()->serializeAtomAndReset(&back, false);
    ASSERT_FALSE(reader.parser()->error());
    const Atom readList = carried(member(back.atom(), "l"));
    ASSERT_TRUE(tolvane::isNonNullObject(readList));
    auto* array = dynamic_cast<tolvane::ArrayObject*>(tolvane::atomToObject(readList));
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(array->getLength(), 24u);
    // "o" was set after "l", so the writer has already met the shared object inside the first item
    // and the reader resolves this member through its table.
    const Atom readShared = carried(member(back.atom(), "o"));
    for (uint32_t i = 0; i < 24; ++i) {
        ScriptObject* item = tolvane::atomToObject(array->getUintProperty(i));
        EXPECT_EQ(core->atomToNumber(get(item, "i")), i);
        // Comparing atoms checks identity and not just equal contents: a table entry lost along
        // the way would give an item a different object.
        EXPECT_EQ(get(item, "s"), readShared) << "one shared object";
    }
    EXPECT_EQ(core->atomToNumber(get(tolvane::atomToObject(readShared), "x")), 7);
}

TEST_F(ScriptVariableCodersTest, WithoutAnOwnerTheBareCoderLeavesTheSwitchToItsEmptyHook)
{
    // After the marker comes the AMF3 integer 5. The bare reader takes only the marker, so the
    // position below is 1 and the other two bytes stay unread.
    const Bytes message{0x11, 0x04, 0x05};
    tolvane::ScriptVariableParserHolder holder(nullptr, message.data(), static_cast<uint32_t>(message.size()),
                                               classic(), false);
    EXPECT_EQ(dynamic_cast<tolvane::ScriptVariableInput*>(holder.parser()), nullptr);
    RCScriptAtom value;
    EXPECT_EQ(holder.parser()->serializeAtomAndReset(&value, false), 17);
    EXPECT_TRUE(value.atom().isUndefined());
    EXPECT_EQ(holder.parser()->position(), 1u);
    tolvane::ScriptVariableParserHolder writer(nullptr, classic(), false);
    EXPECT_EQ(dynamic_cast<tolvane::ScriptVariableOutput*>(writer.parser()), nullptr);
    // The bare writer writes nothing for a kind-39 object.
    value = ScriptAtom::object(wrap(strAtom("x")));
    // The marker value is still returned as the result, although the buffer stays empty.
    EXPECT_EQ(writer.parser()->serializeAtomAndReset(&value, true), 17);
    EXPECT_EQ(writer.parser()->length(), 0u);
    // parser() is null from here on, so anything needed from the buffer has to be taken before the
    // release.
    writer.releaseOwnedObject();
    EXPECT_EQ(writer.parser(), nullptr);
}

}  // namespace script_variable_coders_test
