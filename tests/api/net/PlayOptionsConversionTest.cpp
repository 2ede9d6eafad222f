// NetStreamPlayOptions as content makes it (the numbers' defaults, null
// names, a bridge with the converted-objects table) and the conversion that
// hands options, or any object, to the stream core: declared variables are
// always copied (null ones too), dynamic properties follow under their own
// names, a self-reference stays one, and values that are no object give the
// classic null or undefined.
#include "api/net/NetStreamPlayOptionsObject.h"
#include "tests/api/net/BridgeFixture.h"

#include "api.ids.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvane {
namespace play_options_conversion_test {

// Slot ids count from 1; the store takes the slot index.
namespace slot = aot::api::NetStreamPlayOptions::slot;

class PlayOptionsConversionTest : public BridgeFixture {
protected:
    NetStreamPlayOptionsObject* options()
    {
        return constructed<NetStreamPlayOptionsObject>(int32_t(aot::api::NetStreamPlayOptions::kClassIndex));
    }
    ::ScriptAtom convert(Atom value)
    {
        ::ScriptAtom out = ::ScriptAtom::undefined();
        const Thrown thrown = run([&] { out = playOptionsToScriptAtom(toplevel, value); });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        return out;
    }
    bool hasMember(::ScriptObject* object, const char* name) { return object->findVariableByCString(name) != nullptr; }
};

TEST_F(PlayOptionsConversionTest, NewOptionsCarryTheNumbersDefaultsAndNullNames)
{
    NetStreamPlayOptionsObject* made = options();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->slots.start, -2.0);
    EXPECT_EQ(made->slots.len, -1.0);
    EXPECT_EQ(made->slots.offset_, -1.0);
    EXPECT_EQ(made->slots.streamName, nullptr);
    EXPECT_EQ(made->slots.oldStreamName, nullptr);
    EXPECT_EQ(made->slots.transition, nullptr);
    EXPECT_TRUE(made->convertWithTable()) << "options convert with one table";
    EXPECT_EQ(classicCoreObject(made), nullptr);
    EXPECT_EQ(made->nativeClassId(), -1);

    // Every declared variable reaches the core, a null one as null.
    const ::ScriptAtom converted = convert(made->toAtom());
    ASSERT_TRUE(converted.isObject());
    ::ScriptObject* classic = converted.objectValue();
    for (const char* name : {"streamName", "oldStreamName", "transition"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(hasMember(classic, name));
        EXPECT_TRUE(classicMember(classic, name).isNull());
    }
    EXPECT_EQ(classicText(classicMember(classic, "start")), "-2");
    EXPECT_EQ(classicText(classicMember(classic, "len")), "-1");
    EXPECT_EQ(classicText(classicMember(classic, "offset")), "-1");
}

TEST_F(PlayOptionsConversionTest, DeclaredVariablesThenDynamicPropertiesAndCyclesSurvive)
{
    NetStreamPlayOptionsObject* made = options();
    ScriptObject* shared = plainObject();
    const Thrown thrown = run([&] {
        made->storeSlotFromAtom(slot::streamName - 1, s("clip-720"));
        made->storeSlotFromAtom(slot::transition - 1, s("switch"));
        made->storeSlotFromAtom(slot::start - 1, core->doubleToAtom(12.5));
        toplevel->setPublicProperty(made, "quality", s("hd"));
        toplevel->setPublicProperty(made, "self", made->toAtom());
        toplevel->setPublicProperty(made, "left", shared->toAtom());
        toplevel->setPublicProperty(made, "right", shared->toAtom());
    });
    ASSERT_FALSE(thrown.raised) << thrown.message;
    const ::ScriptAtom converted = convert(made->toAtom());
    ASSERT_TRUE(converted.isObject());
    ::ScriptObject* classic = converted.objectValue();
    EXPECT_EQ(classicText(classicMember(classic, "streamName")), "clip-720");
    EXPECT_EQ(classicText(classicMember(classic, "transition")), "switch");
    EXPECT_EQ(classicText(classicMember(classic, "start")), "12.5");
    EXPECT_EQ(classicText(classicMember(classic, "quality")), "hd") << "a dynamic property under its own name";
    EXPECT_EQ(classicMember(classic, "self").toScriptObject(), classic) << "a cycle stays a cycle";
    ::ScriptObject* left = classicMember(classic, "left").toScriptObject();
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(classicMember(classic, "right").toScriptObject(), left) << "one table for the whole conversion";

    // Any object converts the same way: here a plain one that holds itself.
    ScriptObject* plain = plainObject();
    run([&] {
        toplevel->setPublicProperty(plain, "streamName", s("other"));
        toplevel->setPublicProperty(plain, "loop", plain->toAtom());
    });
    const ::ScriptAtom fromPlain = convert(plain->toAtom());
    ASSERT_TRUE(fromPlain.isObject());
    EXPECT_EQ(classicText(classicMember(fromPlain.objectValue(), "streamName")), "other");
    EXPECT_EQ(classicMember(fromPlain.objectValue(), "loop").toScriptObject(), fromPlain.objectValue());
}

TEST_F(PlayOptionsConversionTest, ValuesThatAreNoObjectGiveNullOrUndefined)
{
    struct Case {
        const char* name;
        Atom value;
        bool null;
    };
    const Case cases[] = {
        {"null", kNullObjectAtom, true},
        {"undefined", kUndefinedAtom, true},
        {"a string", s("clip"), false},
        {"a number", core->intToAtom(3), false},
        {"a boolean", kTrueAtom, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ::ScriptAtom converted = convert(c.value);
        EXPECT_EQ(converted.isNull(), c.null);
        EXPECT_EQ(converted.isUndefined(), !c.null);
    }
}

}  // namespace play_options_conversion_test
}  // namespace tolvane
