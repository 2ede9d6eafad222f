// The text, data and error events: printed forms, the text shared by data,
// error ids taken from Error objects, the uncaught-error event's defaults,
// clones through the getters, and the native data block a TextEvent clone
// copies.
#include "tests/library/api/EventClassesFixture.h"

#include "library/api/events/TextEventClass.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/DomainEnv.h"
#include "vm/objects/MethodEnv.h"
#include "vm/values/errors/ErrorObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane {
namespace error_events_test {

// Constructs events by class id and compares their printed text, their properties and their
// clones, with real Error and SQLError objects as the source of error ids. The fixture's construct
// and the helpers here leave the outcome of the last guarded call in lastError, so a test must
// read it before the next such call. The native data test goes below script and works on
// TextEventObject directly, since that block is reached through C++ accessors.
constexpr int32_t kTextEventId = 267;
constexpr int32_t kUncaughtErrorEventsId = 351;
constexpr int32_t kDataEventId = 399;
constexpr int32_t kErrorEventId = 400;
constexpr int32_t kIOErrorEventId = 419;
constexpr int32_t kUncaughtErrorEventId = 420;
constexpr int32_t kSecurityErrorEventId = 421;
constexpr int32_t kAsyncErrorEventId = 422;
constexpr int32_t kSQLErrorEventId = 423;

class ErrorEventsTest : public EventClassesFixture {
protected:
    // A core Error whose id is errorID.
    ScriptObject* newError(const char* message, int32_t errorID)
    {
        // The class is the receiver in element 0; the message and the id are the two counted
        // arguments.
        ClassClosure* errors = toplevel->errorClass();
        Atom argv[] = {errors->toAtom(), str(message), integer(errorID)};
        Atom made = kNullObjectAtom;
        lastError = raised([&] { made = errors->construct(2, argv); });
        EXPECT_FALSE(lastError.raised);
        // The result was preset to null, so a constructor that raises gives the caller a null
        // pointer instead of a stray atom.
        return isNonNullObject(made) ? keep(atomToObject(made)) : nullptr;
    }
    // An SQLError (its constructor is not built yet: the instance is made
    // by its class and filled as the database natives fill it).
    ErrorObject* newSqlError(const char* message, int32_t errorID)
    {
        // Stays null if the lookup raises or finds something that is not a class, and the checks
        // below then end the helper with null.
        ClassClosure* cls = nullptr;
        lastError = raised([&] {
            // The name is looked up in the domain of the playerglobal block, as this class is
            // fetched by name and not by an id.
            const Atom found = toplevel->resolveDefinitionByName(toplevel->playerglobalEnv()->abcEnv()->domainEnv(),
                                                                 core->internConstantCString("zinth.errors.SQLError"));
            cls = isNonNullObject(found) ? dynamic_cast<ClassClosure*>(atomToObject(found)) : nullptr;
        });
        EXPECT_NE(cls, nullptr) << lastError.className << " " << lastError.id;
        if (!cls)
            return nullptr;
        // createInstance makes the native object without running the script constructor, so the id
        // and the message have to be set by hand below.
        auto* error = dynamic_cast<ErrorObject*>(cls->createInstance(cls->ivtable(), cls->prototypePtr()));
        EXPECT_NE(error, nullptr);
        if (!error)
            return nullptr;
        keep(error);
        error->setErrorID(errorID);
        // The message goes in through the public property, as a script would write it;
        // SQLErrorEvent later takes its text from it.
        toplevel->setPublicProperty(error, "message", str(message));
        return error;
    }
};

TEST_F(ErrorEventsTest, EachClassPrintsItsNames)
{
    // Shared by the rows that pass a text, where it must come out as text="a".
    const Atom a = str("a");
    const struct Row {
        const char* what;
        int32_t classId;
        std::vector<Atom> args;
        const char* expected;
    } rows[] = {
        {"ErrorEvent", kErrorEventId, {str("error"), kFalseAtom, kFalseAtom, a, integer(5)},
         "[ErrorEvent type=\"error\" bubbles=false cancelable=false eventPhase=2 text=\"a\" errorID=5]"},
        {"TextEvent", kTextEventId, {str("link"), kTrueAtom, kFalseAtom, a},
         "[TextEvent type=\"link\" bubbles=true cancelable=false eventPhase=2 text=\"a\"]"},
        {"DataEvent", kDataEventId, {str("data")},
         "[DataEvent type=\"data\" bubbles=false cancelable=false eventPhase=2 data=\"\"]"},
        {"IOErrorEvent", kIOErrorEventId, {str("ioError"), kFalseAtom, kFalseAtom, a, integer(2032)},
         "[IOErrorEvent type=\"ioError\" bubbles=false cancelable=false eventPhase=2 text=\"a\" errorID=2032]"},
        {"SecurityErrorEvent", kSecurityErrorEventId, {str("securityError")},
         "[SecurityErrorEvent type=\"securityError\" bubbles=false cancelable=false eventPhase=2 text=\"\" errorID=0]"},
        {"AsyncErrorEvent without an error", kAsyncErrorEventId, {str("asyncError")},
         "[AsyncErrorEvent type=\"asyncError\" bubbles=false cancelable=false eventPhase=2 text=\"\" error=null "
         "errorID=0]"},
        {"SQLErrorEvent without an error", kSQLErrorEventId, {str("error")},
         "[SQLErrorEvent type=\"error\" bubbles=false cancelable=false error=null]"},
        {"UncaughtErrorEvent with no arguments", kUncaughtErrorEventId, {},
         "[UncaughtErrorEvent type=\"uncaughtError\" bubbles=true cancelable=true eventPhase=2]"},
    };
    // The argument lists are written out for each length in use: 0, 1, 4 and 5. A row with any
    // other number of arguments reaches the default branch and fails the test, so such a row needs
    // a case of its own.
    for (const Row& row : rows) {
        ScriptObject* made = nullptr;
        switch (row.args.size()) {
        case 0: made = construct(row.classId, {}); break;
        case 1: made = construct(row.classId, {row.args[0]}); break;
        case 4: made = construct(row.classId, {row.args[0], row.args[1], row.args[2], row.args[3]}); break;
        case 5:
            made = construct(row.classId, {row.args[0], row.args[1], row.args[2], row.args[3], row.args[4]});
            break;
        default: FAIL() << row.what;
        }
        // A constructor that raised leaves its error in lastError, which the message prints to
        // tell a raise from a wrong text.
        ASSERT_NE(made, nullptr) << row.what << ": " << lastError.className << " " << lastError.id;
        EXPECT_EQ(printed(made), row.expected) << row.what;
    }
}

TEST_F(ErrorEventsTest, DataAndTextMirrorEachOther)
{
    // The value passed as data is read back as text, then each property is written in turn and
    // read through the other. Three different strings are used so that a stale value cannot pass.
    EventObject* e = newEvent(kDataEventId, {str("data"), kFalseAtom, kFalseAtom, str("first")});
    EXPECT_EQ(printed(read(e, "text")), "first");
    toplevel->setPublicProperty(e, "data", str("second"));
    EXPECT_EQ(printed(read(e, "text")), "second");
    toplevel->setPublicProperty(e, "text", str("third"));
    EXPECT_EQ(printed(read(e, "data")), "third");
}

TEST_F(ErrorEventsTest, ErrorIdsComeFromTheErrorObjects)
{
    // The id 1009 is given to the error and not to the event, so finding it on the event proves
    // where it came from.
    ScriptObject* error = newError("m", 1009);
    ASSERT_NE(error, nullptr);
    EventObject* async = newEvent(kAsyncErrorEventId, {str("asyncError"), kFalseAtom, kFalseAtom, str("t"),
                                                       error->toAtom()});
    EXPECT_EQ(printed(read(async, "errorID")), "1009");
    // The event must hand back the very same error object, not a copy.
    EXPECT_EQ(read(async, "error"), error->toAtom());
    // The clone derives the id from the error again.
    ScriptObject* asyncCopy = keep(atomToObject(call(async, "clone")));
    EXPECT_EQ(printed(read(asyncCopy, "errorID")), "1009");
    EXPECT_EQ(printed(read(asyncCopy, "text")), "t");

    // SQLErrorEvent takes an SQLError only.
    construct(kSQLErrorEventId, {str("error"), kFalseAtom, kFalseAtom, error->toAtom()});
    // A plain Error is not an SQLError, so the constructor argument fails its type check before
    // any event exists.
    EXPECT_EQ(lastError.id, 1034);
    ErrorObject* sqlError = newSqlError("m", 3115);
    ASSERT_NE(sqlError, nullptr);
    EventObject* sql = newEvent(kSQLErrorEventId, {str("error"), kFalseAtom, kFalseAtom, sqlError->toAtom()});
    ASSERT_NE(sql, nullptr);
    // No text was passed to the event: "m" is the message of the SQLError, and 3115 its id.
    EXPECT_EQ(printed(read(sql, "text")), "m");
    EXPECT_EQ(printed(read(sql, "errorID")), "3115");
    // The clone shares the error object with its source.
    EXPECT_EQ(read(keep(atomToObject(call(sql, "clone"))), "error"), sqlError->toAtom());
}

TEST_F(ErrorEventsTest, UncaughtErrorEventDefaultsAndClonesKeepTheirValues)
{
    // With no arguments both flags start out true, while an event built with a type alone, as in
    // the printed rows above, has both false.
    EventObject* uncaught = newEvent(kUncaughtErrorEventId, {});
    ASSERT_NE(uncaught, nullptr);
    EXPECT_TRUE(uncaught->get_bubbles());
    EXPECT_TRUE(uncaught->get_cancelable());
    // Without an error object the id falls back to 0 and the text to an empty string.
    EXPECT_EQ(printed(read(uncaught, "errorID")), "0");
    EXPECT_EQ(printed(read(uncaught, "text")), "");
    EXPECT_EQ(read(uncaught, "error"), kNullObjectAtom);

    ScriptObject* thrown = newError("x", 7);
    // The error is passed in the position after cancelable, with no text argument before it as
    // AsyncErrorEvent has.
    EventObject* carrying = newEvent(kUncaughtErrorEventId, {str("uncaughtError"), kTrueAtom, kTrueAtom,
                                                             thrown->toAtom()});
    EXPECT_EQ(read(keep(atomToObject(call(carrying, "clone"))), "error"), thrown->toAtom());

    // The arguments differ from the defaults, including a negative id, so a clone that lost one
    // would print differently from its source.
    for (const int32_t id : {kIOErrorEventId, kSecurityErrorEventId, kErrorEventId}) {
        EventObject* e = newEvent(id, {str("e"), kTrueAtom, kFalseAtom, str("why"), integer(-4)});
        ScriptObject* copy = keep(atomToObject(call(e, "clone")));
        ASSERT_NE(copy, nullptr) << id;
        EXPECT_NE(copy, e) << id;
        EXPECT_EQ(printed(copy), printed(e)) << id;
    }

    // This class is a dispatcher and not an event, and it prints in the default object form
    // without a property list.
    ScriptObject* errors = construct(kUncaughtErrorEventsId, {});
    EXPECT_NE(dynamic_cast<EventDispatcherObject*>(errors), nullptr);
    EXPECT_EQ(printed(errors), "[object UncaughtErrorEvents]");
}

TEST_F(ErrorEventsTest, ATextEventCloneCopiesTheNativeDataAndADataEventCloneDoesNot)
{
    auto* text = dynamic_cast<TextEventObject*>(newEvent(kTextEventId, {str("textInput")}));
    ASSERT_NE(text, nullptr);
    // Six distinct words make it visible which ones a clone carries over: 1 to 5 arrive and the
    // sixth becomes 0.
    text->setNativeData({1, 2, 3, 4, 5, 6});
    auto* copy = dynamic_cast<TextEventObject*>(keep(atomToObject(call(text, "clone"))));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->nativeData(), nullptr);
    // Separate blocks mean that a later change to one event's data does not reach the other.
    EXPECT_NE(copy->nativeData(), text->nativeData()) << "its own copy";
    const TextEventObject::NativeData expected{1, 2, 3, 4, 5, 0};
    EXPECT_EQ(*copy->nativeData(), expected) << "the last word is cleared";

    // A DataEvent is a TextEventObject underneath, so it can hold the block, yet its clone comes
    // back without one.
    auto* data = dynamic_cast<TextEventObject*>(newEvent(kDataEventId, {str("data")}));
    ASSERT_NE(data, nullptr);
    data->setNativeData({9, 9, 9, 9, 9, 9});
    auto* dataCopy = dynamic_cast<TextEventObject*>(keep(atomToObject(call(data, "clone"))));
    ASSERT_NE(dataCopy, nullptr);
    EXPECT_EQ(dataCopy->nativeData(), nullptr);

    // A source without data leaves the receiver's own.
    copy->copyNativeData(dataCopy);
    // The clone of the DataEvent holds no block, which makes it the empty source here. Copying
    // from it must neither clear nor replace what the receiver already has, so the five words and
    // the trailing 0 are still there.
    ASSERT_NE(copy->nativeData(), nullptr);
    EXPECT_EQ(*copy->nativeData(), expected);
}

}  // namespace error_events_test
}  // namespace tolvane
