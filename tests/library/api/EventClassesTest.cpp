// The compiled event classes as content uses them: the printed forms, the
// formatting helper, the pattern's clone and flags, re-dispatch through
// dispatchEvent, the status and progress events' fields and clones, and the
// response-status event with its parsed headers.
#include "tests/library/api/EventClassesFixture.h"

#include "vm/values/arrays/ArrayObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tolvane {
namespace event_classes_test {

// Builds events and dispatchers by class id on the fixture's headless script core, drives them
// through late-bound calls, and compares the printed text, values or raised errors with fixed
// expectations. The fixture's construct, call and read helpers overwrite lastError, so an error
// has to be checked before the next of them runs. Objects that must outlive later script calls go
// through keep, which holds them until TearDown. The dispatch tests register C++ listeners that
// write into locals of the test by reference, so a dispatch must happen while those locals are in
// scope. The response header tests enter through the dispatcher's native method instead of
// script's dispatchEvent.
constexpr int32_t kHTTPStatusEventId = 273;
constexpr int32_t kNetStatusEventId = 278;
constexpr int32_t kNetFilterEventId = 279;
constexpr int32_t kProgressEventId = 280;
constexpr int32_t kStatusEventId = 282;
constexpr int32_t kSyncEventId = 283;

class EventClassesTest : public EventClassesFixture {
protected:
    // A plain object, as content's object literal.
    ScriptObject* plainObject()
    {
        // Slot 0 holds the receiver, here the class itself, and is not part of the argument count,
        // so a call without arguments passes 0 with a one-element array.
        Atom argv[] = {toplevel->objectClass->toAtom()};
        return keep(atomToObject(toplevel->objectClass->construct(0, argv)));
    }
    ArrayObject* newArray()
    {
        Atom argv[] = {toplevel->arrayClass->toAtom()};
        // The cast gives the tests access to ArrayObject's own members such as getLength and
        // setUintProperty; keep passes a null through, so a failed cast comes back as null.
        return keep(dynamic_cast<ArrayObject*>(atomToObject(toplevel->arrayClass->construct(0, argv))));
    }
};

// ---- Printing

TEST_F(EventClassesTest, EachClassPrintsItsNamesInItsOrder)
{
    // The rows with only a type pin down the defaults that the constructors fill in, for example
    // bytesLoaded=0 for ProgressEvent and an empty quoted code for StatusEvent, where
    // NetStatusEvent shows an unquoted null.
    const struct Row {
        const char* what;
        int32_t classId;
        std::vector<const char*> args;  // type first; "#n" an int, "!t"/"!f" a Boolean
        const char* expected;
    } rows[] = {
        {"Event with a type only", kEventId, {"x"}, "[Event type=\"x\" bubbles=false cancelable=false eventPhase=2]"},
        {"Event bubbling and cancelable", kEventId, {"y", "!t", "!t"},
         "[Event type=\"y\" bubbles=true cancelable=true eventPhase=2]"},
        {"ProgressEvent", kProgressEventId, {"progress"},
         "[ProgressEvent type=\"progress\" bubbles=false cancelable=false eventPhase=2 bytesLoaded=0 bytesTotal=0]"},
        {"ProgressEvent with counts", kProgressEventId, {"progress", "!f", "!f", "#5", "#7"},
         "[ProgressEvent type=\"progress\" bubbles=false cancelable=false eventPhase=2 bytesLoaded=5 bytesTotal=7]"},
        {"HTTPStatusEvent", kHTTPStatusEventId, {"httpStatus", "!f", "!f", "#404"},
         "[HTTPStatusEvent type=\"httpStatus\" bubbles=false cancelable=false eventPhase=2 status=404 responseURL=null]"},
        {"NetFilterEvent under its printed name", kNetFilterEventId, {"x"},
         "[NetTransformEvent type=\"x\" bubbles=false cancelable=false eventPhase=2 header=null data=null]"},
        {"StatusEvent", kStatusEventId, {"status"},
         "[StatusEvent type=\"status\" bubbles=false cancelable=false eventPhase=2 code=\"\" level=\"\"]"},
        {"NetStatusEvent with no info", kNetStatusEventId, {"netStatus"},
         "[NetStatusEvent type=\"netStatus\" bubbles=false cancelable=false eventPhase=2 info=null]"},
        {"SyncEvent", kSyncEventId, {"sync"},
         "[SyncEvent type=\"sync\" bubbles=false cancelable=false eventPhase=2 changeList=null]"},
    };
    for (const Row& row : rows) {
        std::vector<Atom> argv;
        for (const char* a : row.args) {
            // The prefix picks the kind of atom: "#404" becomes the int 404, "!t" becomes true,
            // and any other letter after "!" gives false. A plain string that starts with one of
            // these two marks can't be expressed in a row.
            if (a[0] == '#')
                argv.push_back(integer(std::stoi(a + 1)));
            else if (a[0] == '!')
                argv.push_back(boolean(a[1] == 't'));
            else
                argv.push_back(str(a));
        }
        ScriptObject* made = nullptr;
        // construct takes an initializer_list, which can't be built from a vector of runtime
        // length, so the argument counts in use are spelled out. A new row with another count,
        // such as two, ends the test in the default branch until a case is added.
        switch (argv.size()) {
        case 1: made = construct(row.classId, {argv[0]}); break;
        case 3: made = construct(row.classId, {argv[0], argv[1], argv[2]}); break;
        case 4: made = construct(row.classId, {argv[0], argv[1], argv[2], argv[3]}); break;
        case 5: made = construct(row.classId, {argv[0], argv[1], argv[2], argv[3], argv[4]}); break;
        default: FAIL() << row.what;
        }
        // Stopping here reports the constructor's error; going on with a null object would only
        // compare the text "(no object)".
        ASSERT_NE(made, nullptr) << row.what << ": " << lastError.className << " " << lastError.id;
        EXPECT_EQ(printed(made), row.expected) << row.what;
    }
}

TEST_F(EventClassesTest, NetStatusInfoPrintsThroughItsOwnConversion)
{
    // The info object is converted by its own toString and appears without quotes as [object
    // Object], while the String passed below appears in quotes.
    EventObject* plain = newEvent(kNetStatusEventId, {str("netStatus"), kFalseAtom, kFalseAtom, plainObject()->toAtom()});
    EXPECT_EQ(printed(plain),
              "[NetStatusEvent type=\"netStatus\" bubbles=false cancelable=false eventPhase=2 info=[object Object]]");
    EventObject* quoted = newEvent(kNetStatusEventId, {str("netStatus"), kFalseAtom, kFalseAtom, str("i")});
    EXPECT_EQ(printed(quoted), "[NetStatusEvent type=\"netStatus\" bubbles=false cancelable=false eventPhase=2 info=\"i\"]");
}

TEST_F(EventClassesTest, FormatToStringQuotesOnlyStringValues)
{
    // The event holds one real string and one null string, so code must print in quotes as "a"
    // while level prints as a bare null, although both are String properties.
    EventObject* e = newEvent(kStatusEventId, {str("status"), kFalseAtom, kFalseAtom, str("a"), kNullStringAtom});
    // The first argument is the printed class name and need not match the event's class; the ones
    // after it are property names looked up on the event, printed in the order given.
    const struct Row {
        std::vector<const char*> args;
        const char* expected;
    } rows[] = {
        {{"A"}, "[A]"},
        {{"A", "level"}, "[A level=null]"},
        {{"A", "code"}, "[A code=\"a\"]"},
        {{"B", "bubbles", "eventPhase", "code"}, "[B bubbles=false eventPhase=2 code=\"a\"]"},
    };
    for (const Row& row : rows) {
        std::vector<Atom> argv;
        for (const char* a : row.args)
            argv.push_back(str(a));
        Atom result = kUndefinedAtom;
        switch (argv.size()) {
        case 1: result = call(e, "formatToString", {argv[0]}); break;
        case 2: result = call(e, "formatToString", {argv[0], argv[1]}); break;
        case 4: result = call(e, "formatToString", {argv[0], argv[1], argv[2], argv[3]}); break;
        default: FAIL();
        }
        // A failed call leaves result undefined, so the error is checked first to show the cause
        // and not just a text mismatch.
        ASSERT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
        EXPECT_EQ(printed(result), row.expected);
    }
    // A name the sealed class does not have is a failed read.
    call(e, "formatToString", {str("A"), str("nothing")});
    EXPECT_EQ(lastError.className, "ReferenceError");
    EXPECT_EQ(lastError.id, 1069);
}

// ---- The pattern

TEST_F(EventClassesTest, FlagsAndTheNullTypeFollowThePattern)
{
    // With only a type given, cancelable keeps its default of false, so preventDefault has no
    // effect and raises nothing that the test waits for.
    EventObject* plain = newEvent(kEventId, {str("x")});
    call(plain, "preventDefault");
    EXPECT_EQ(call(plain, "isDefaultPrevented"), kFalseAtom) << "not cancelable";
    EventObject* cancelable = newEvent(kEventId, {str("x"), kFalseAtom, kTrueAtom});
    call(cancelable, "preventDefault");
    EXPECT_EQ(call(cancelable, "isDefaultPrevented"), kTrueAtom) << "before any dispatch";

    call(plain, "stopPropagation");
    call(plain, "stopImmediatePropagation");
    EXPECT_FALSE(lastError.raised);
    // The flags are read from the native object, which shows that the script calls reached the C++
    // state that the event carries.
    EXPECT_TRUE(plain->propagationStopped);
    EXPECT_TRUE(plain->immediatePropagationStopped);

    for (const int32_t id : {kEventId, kProgressEventId, kHTTPStatusEventId, kStatusEventId, kNetFilterEventId}) {
        // Uses construct and not newEvent, because newEvent itself expects that no error was
        // raised. The null type must be refused by the base class and by the subclasses listed
        // here alike.
        construct(id, {kNullStringAtom});
        EXPECT_EQ(lastError.className, "TypeError") << id;
        EXPECT_EQ(lastError.id, 2007) << id;
    }
    // A class closure is itself a script object, so the static constant can be read from it by
    // name like an instance property.
    ClassClosure* eventClass = toplevel->resolveClassById(kEventId);
    EXPECT_EQ(printed(read(eventClass, "FULLSCREEN")), "fullScreen");
}

TEST_F(EventClassesTest, ClonesCarryTheirClassesValues)
{
    EventObject* base = newEvent(kEventId, {str("x"), kTrueAtom, kTrueAtom});
    EXPECT_EQ(printed(call(base, "clone")), "[Event type=\"x\" bubbles=true cancelable=true eventPhase=2]");

    // A fraction and a negative number show that the counts are carried as Numbers: 1.5 and -2
    // come out of the clone unrounded and unclamped.
    EventObject* progress = newEvent(kProgressEventId, {str("progress"), kTrueAtom, kFalseAtom, num(1.5), num(-2)});
    ScriptObject* progressCopy = keep(atomToObject(call(progress, "clone")));
    // A clone method that returned its receiver would print exactly the same text, so identity has
    // to be checked separately.
    ASSERT_NE(progressCopy, progress);
    EXPECT_EQ(printed(progressCopy),
              "[ProgressEvent type=\"progress\" bubbles=true cancelable=false eventPhase=2 bytesLoaded=1.5 bytesTotal=-2]");

    EventObject* status = newEvent(kStatusEventId, {str("status"), kFalseAtom, kFalseAtom, str("c"), str("l")});
    EXPECT_EQ(printed(call(status, "clone")),
              "[StatusEvent type=\"status\" bubbles=false cancelable=false eventPhase=2 code=\"c\" level=\"l\"]");

    // The clone shares the receiver's Array: a change after cloning is seen
    // through both.
    ArrayObject* changes = newArray();
    EventObject* sync = newEvent(kSyncEventId, {str("sync"), kFalseAtom, kFalseAtom, changes->toAtom()});
    ScriptObject* syncCopy = keep(atomToObject(call(sync, "clone")));
    changes->setUintProperty(0, str("changed"));
    // Equal atoms mean the same object here, so a copied Array with equal contents would fail this
    // check.
    EXPECT_EQ(read(syncCopy, "changeList"), changes->toAtom());

    ScriptObject* info = plainObject();
    EventObject* net = newEvent(kNetStatusEventId, {str("netStatus"), kFalseAtom, kFalseAtom, info->toAtom()});
    EXPECT_EQ(read(keep(atomToObject(call(net, "clone"))), "info"), info->toAtom());
}

TEST_F(EventClassesTest, HttpStatusCloneSharesItsHeadersAndUrl)
{
    EventObject* e = newEvent(kHTTPStatusEventId, {str("httpStatus"), kFalseAtom, kFalseAtom, integer(404)});
    // A new event already owns an empty headers Array, while its URL starts as a null string and
    // not as an empty one.
    const Atom fresh = read(e, "responseHeaders");
    ASSERT_TRUE(isNonNullObject(fresh));
    EXPECT_EQ(dynamic_cast<ArrayObject*>(atomToObject(fresh))->getLength(), 0u);
    EXPECT_EQ(read(e, "responseURL"), kNullStringAtom);

    // Replacing the constructor's Array makes the two cases distinguishable: a clone that merely
    // ran the constructor would hold a different, empty Array.
    ArrayObject* headers = newArray();
    // The fixture has no helper for writing properties, so the writes are wrapped by hand and
    // their error is stored in lastError as the helpers do.
    lastError = raised([&] {
        toplevel->setPublicProperty(e, "responseHeaders", headers->toAtom());
        toplevel->setPublicProperty(e, "responseURL", str("http://localhost/a"));
    });
    ASSERT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
    ScriptObject* copy = keep(atomToObject(call(e, "clone")));
    EXPECT_EQ(read(copy, "responseHeaders"), headers->toAtom()) << "the same Array, not the constructor's own";
    EXPECT_EQ(printed(read(copy, "responseURL")), "http://localhost/a");
    EXPECT_EQ(printed(read(copy, "status")), "404");
}

// ---- Dispatch

TEST_F(EventClassesTest, ADispatchedEventGoesAgainAsAClone)
{
    EventDispatcherObject* first = newDispatcher();
    EventDispatcherObject* second = newDispatcher();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The listeners store the bare event pointers so that the test can compare identities after
    // the dispatch has returned.
    EventObject* kept = nullptr;
    EventObject* received = nullptr;
    listen(first, "ping", [&](EventObject* e) { kept = e; });
    listen(second, "ping", [&](EventObject* e) { received = e; });

    EventObject* e = newEvent(kProgressEventId, {str("ping"), kFalseAtom, kFalseAtom, num(3), num(4)});
    EXPECT_EQ(call(first, "dispatchEvent", {e->toAtom()}), kTrueAtom);
    // The first dispatch delivers the very object that was passed in. This must hold for the later
    // check on kept to say anything about e.
    ASSERT_EQ(kept, e);
    // The event already has a target from the first dispatch, so sending it again must deliver a
    // clone; otherwise the target seen by whoever kept the event would change from first to
    // second.
    EXPECT_EQ(call(second, "dispatchEvent", {e->toAtom()}), kTrueAtom);
    ASSERT_NE(received, nullptr);
    EXPECT_NE(received, e) << "a clone goes the second time";
    EXPECT_EQ(received->get_target(), second->toAtom());
    EXPECT_EQ(kept->get_target(), first->toAtom()) << "the kept event keeps its old target";
    // The clone is made by the event's own class: it is still a ProgressEvent and carries the
    // counts 3 and 4, not a base Event with the type alone.
    EXPECT_EQ(printed(received),
              "[ProgressEvent type=\"ping\" bubbles=false cancelable=false eventPhase=2 bytesLoaded=3 bytesTotal=4]");

    call(first, "dispatchEvent", {kNullObjectAtom});
    EXPECT_EQ(lastError.className, "TypeError");
    EXPECT_EQ(lastError.id, 1009);
    EXPECT_EQ(printed(first), "[object EventDispatcher]");
}

TEST_F(EventClassesTest, ResponseHeadersAreParsedFromTheRawText)
{
    // Lines end at CR LF and split at the first colon, so "X-A:b:c" gives the name X-A and the
    // value b:c. Spaces and tabs around a value are dropped, but a name is left as it stands. The
    // line "status" has no colon and adds no header, while " Name : v" shows that a first line is
    // not skipped for its position and needs no closing CR LF.
    const struct Row {
        const char* what;
        const char* text;
        std::vector<std::pair<std::string, std::string>> headers;
    } rows[] = {
        {"status line, padded value, colon in value",
         "status\r\nContent-Type:  text/html \t\r\nX-A:b:c\r\n",
         {{"Content-Type", "text/html"}, {"X-A", "b:c"}}},
        {"a name keeps its spaces", " Name : v", {{" Name ", "v"}}},
        {"a value of tabs only", "T:\t\t\r\n", {{"T", ""}}},
        {"a lone line feed is not a line end", "A:1\nB:2", {{"A", "1\nB:2"}}},
        {"no header at all", "", {}},
    };
    for (const Row& row : rows) {
        // A new dispatcher for the row keeps earlier listeners out of the dispatch; they hold
        // references to locals of an iteration that has ended.
        EventDispatcherObject* d = newDispatcher();
        ASSERT_NE(d, nullptr);
        std::vector<std::pair<std::string, std::string>> seen;
        std::string url;
        int calls = 0;
        listen(d, "httpResponseStatus", [&](EventObject* e) {
            ++calls;
            url = printed(read(e, "responseURL"));
            auto* headers = dynamic_cast<ArrayObject*>(atomToObject(read(e, "responseHeaders")));
            // The null test covers a failed cast, in which case seen stays empty and the
            // comparison below fails for rows that expect headers.
            for (uint32_t i = 0; headers && i < headers->getLength(); ++i) {
                ScriptObject* header = atomToObject(headers->getUintProperty(i));
                seen.emplace_back(printed(read(header, "name")), printed(read(header, "value")));
            }
            EXPECT_EQ(printed(read(e, "status")), "200");
        });
        // Calls the native method directly, as the runtime side would. The listener runs before it
        // returns, so the captured values can be checked straight afterwards.
        d->dispatchHttpStatusEventThroughScript(200, core->internConstantCString("http://localhost/r"),
                                                core->newStringFromUtf8CString(row.text));
        // For the row with empty text, seen would match the expected list even if no listener had
        // run; the count proves that the event is still dispatched.
        EXPECT_EQ(calls, 1) << row.what;
        EXPECT_EQ(url, "http://localhost/r") << row.what;
        EXPECT_EQ(seen, row.headers) << row.what;
    }
}

TEST_F(EventClassesTest, AThrowingResponseStatusListenerIsNotSeenByTheNativeCaller)
{
    EventDispatcherObject* d = newDispatcher();
    ASSERT_NE(d, nullptr);
    int after = 0;
    // The throwing listener is added first at the same priority, so the second one is reached only
    // if the dispatch survives the error.
    listen(d, "httpResponseStatus", [&](EventObject*) { toplevel->throwTypeError(1009); });
    listen(d, "httpResponseStatus", [&](EventObject*) { ++after; });
    const Raised r = raised([&] {
        // The null URL is allowed and does not keep the event from reaching the listeners, in
        // contrast to a null header text below.
        d->dispatchHttpStatusEventThroughScript(500, nullptr, core->newStringFromUtf8CString("A:b\r\n"));
    });
    EXPECT_FALSE(r.raised) << r.className << " " << r.id;
    EXPECT_EQ(after, 1) << "the walk goes on past the throwing listener";
    // A null header text ends the method before the dispatch; the caller
    // still sees nothing.
    int nullTextCalls = 0;
    EventDispatcherObject* other = newDispatcher();
    listen(other, "httpResponseStatus", [&](EventObject*) { ++nullTextCalls; });
    EXPECT_FALSE(raised([&] { other->dispatchHttpStatusEventThroughScript(200, nullptr, nullptr); }).raised);
    // A null text differs from an empty one: the empty text in the parsing test still produces one
    // event, while null produces none.
    EXPECT_EQ(nullTextCalls, 0);
}

}  // namespace event_classes_test
}  // namespace tolvane
