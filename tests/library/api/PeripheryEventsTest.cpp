// The application, window, HTML, network-service, SQL, output, shader and
// sample-data events: their printed lists (several print as Event), clones
// that share their data objects, read-only fields, and the uncaught-script
// exception's stack trace copied once on first read.
#include "tests/library/api/EventClassesFixture.h"

#include "vm/values/arrays/ArrayObject.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvane {
namespace periphery_events_test {

// Builds periphery events through their script classes and checks what a script would see of them:
// the printed list, the getters, the clone, and the error from a refused constructor or a
// read-only property. The class ids choose which constructor runs, and the first test also uses
// them to check the class of a clone. Repeated cases run from tables, while behaviour that depends
// on the order of steps, above all the lazily copied stack trace, has its own straight sequence.
// The last test sends an event through a dispatcher, so that printing is also checked from inside
// a listener.
constexpr int32_t kHTMLUncaughtScriptExceptionEventId = 272;
constexpr int32_t kBrowserInvokeEventId = 274;
constexpr int32_t kStageOrientationEventId = 281;
constexpr int32_t kLocationChangeEventId = 290;
constexpr int32_t kInvokeEventId = 291;
constexpr int32_t kNativeWindowBoundsEventId = 292;
constexpr int32_t kNativeWindowDisplayStateEventId = 293;
constexpr int32_t kSQLEventId = 294;
constexpr int32_t kSQLUpdateEventId = 295;
constexpr int32_t kOutputProgressEventId = 296;
constexpr int32_t kShaderEventId = 297;
constexpr int32_t kSampleDataEventId = 298;
constexpr int32_t kDatagramSocketDataEventId = 300;
constexpr int32_t kServerSocketConnectEventId = 301;
constexpr int32_t kDNSResolverEventId = 302;
constexpr int32_t kNativeProcessExitEventId = 304;
constexpr int32_t kMediaEventId = 305;

// Adds builders for the script values that events carry as data. Each goes through the toplevel's
// own class closures, so the objects are the same kind a script would pass to an event
// constructor.
class PeripheryEventsTest : public EventClassesFixture {
protected:
    // Constructs an empty array and pushes the values one by one. Passing them to the constructor
    // would not be equivalent, since an ActionScript Array reads a lone number as a length rather
    // than as an element.
    ArrayObject* newArray(std::initializer_list<Atom> values)
    {
        // Slot zero holds the receiver and is not part of the argument count, which is why
        // construct is told 0 although the vector has one entry.
        std::vector<Atom> argv{toplevel->arrayClass->toAtom()};
        ScriptObject* made = keep(atomToObject(toplevel->arrayClass->construct(0, argv.data())));
        auto* array = dynamic_cast<ArrayObject*>(made);
        for (const Atom value : values)
            array->push(&value, 1);
        return array;
    }
    ScriptObject* newPlainObject()
    {
        Atom argv[] = {toplevel->objectClass->toAtom()};
        return keep(atomToObject(toplevel->objectClass->construct(0, argv)));
    }
    ScriptObject* newByteArray()
    {
        ClassClosure* cls = toplevel->byteArrayClass();
        Atom argv[] = {cls->toAtom()};
        return keep(atomToObject(cls->construct(0, argv)));
    }
    // Gives null when the object is not an array, so the caller asserts on the result before it
    // asks for a length.
    ArrayObject* arrayOf(Atom value) { return dynamic_cast<ArrayObject*>(atomToObject(value)); }
};

TEST_F(PeripheryEventsTest, EventsAndTheirClonesPrintTheirOwnLists)
{
    // Each row constructs one event and holds the text expected from it. Arguments left off the
    // end of a list fall back to the constructor's defaults, which is how the rows with only a
    // type pin those defaults. The backing arrays of the argument lists live as long as rows does,
    // because they initialise members of a local aggregate.
    const struct Row {
        const char* what;
        int32_t classId;
        std::initializer_list<Atom> args;
        // Compared twice, with the event and with its clone, so a field that clone drops shows up
        // whenever its value differs from the default. For example, a datagram clone that lost its
        // source port would print srcPort=0 instead of 53.
        const char* expected;
    } rows[] = {
        {"invoke prints as Event", kInvokeEventId, {str("invoke")},
         "[Event type=\"invoke\" bubbles=false cancelable=false eventPhase=2]"},
        {"orientation without the phase", kStageOrientationEventId,
         {str("orientationChange"), kFalseAtom, kFalseAtom, str("default"), str("rotatedLeft")},
         "[StageOrientationEvent type=\"orientationChange\" bubbles=false cancelable=false "
         "beforeOrientation=\"default\" afterOrientation=\"rotatedLeft\"]"},
        {"display state bubbles by default, empty states", kNativeWindowDisplayStateEventId,
         {str("displayStateChange")},
         "[NativeWindowDisplayStateEvent type=\"displayStateChange\" bubbles=true cancelable=false "
         "beforeDisplayState=\"\" afterDisplayState=\"\"]"},
        {"window bounds without rectangles", kNativeWindowBoundsEventId, {str("move")},
         "[NativeWindowBoundsEvent type=\"move\" bubbles=false cancelable=false beforeBounds=null afterBounds=null]"},
        {"location change prints its phase", kLocationChangeEventId,
         {str("locationChange"), kFalseAtom, kTrueAtom, str("http://a/")},
         "[LocationChangeEvent type=\"locationChange\" bubbles=false cancelable=true eventPhase=2 "
         "location=\"http://a/\"]"},
        {"exit code NaN by default", kNativeProcessExitEventId, {str("exit")},
         "[NativeProcessExitEvent type=\"exit\" bubbles=false cancelable=false exitCode=NaN]"},
        {"exit code given", kNativeProcessExitEventId, {str("exit"), kTrueAtom, kFalseAtom, num(3)},
         "[NativeProcessExitEvent type=\"exit\" bubbles=true cancelable=false exitCode=3]"},
        {"datagram with its type only", kDatagramSocketDataEventId, {str("data")},
         "[DatagramSocketDataEvent type=\"data\" bubbles=false cancelable=false srcAddress=\"\" srcPort=0 "
         "dstAddress=\"\" dstPort=0 data=null]"},
        {"datagram with addresses and ports", kDatagramSocketDataEventId,
         {str("data"), kFalseAtom, kFalseAtom, str("10.0.0.1"), integer(53), str("10.0.0.2"), integer(5353)},
         "[DatagramSocketDataEvent type=\"data\" bubbles=false cancelable=false srcAddress=\"10.0.0.1\" "
         "srcPort=53 dstAddress=\"10.0.0.2\" dstPort=5353 data=null]"},
        {"server socket without a socket", kServerSocketConnectEventId, {str("connect")},
         "[ServerSocketConnectEvent type=\"connect\" bubbles=false cancelable=false socket=null]"},
        {"DNS lookup with an empty host", kDNSResolverEventId, {str("lookup")},
         "[DNSResolverEvent type=\"lookup\" bubbles=false cancelable=false host=\"\" resourceRecords=null]"},
        {"media without a promise", kMediaEventId, {str("complete")},
         "[MediaEvent type=\"complete\" bubbles=false cancelable=false data=null]"},
        {"SQL result prints as Event", kSQLEventId, {str("result")},
         "[Event type=\"result\" bubbles=false cancelable=false eventPhase=2]"},
        {"SQL update prints as Event", kSQLUpdateEventId,
         {str("insert"), kFalseAtom, kFalseAtom, str("t"), num(7)},
         "[Event type=\"insert\" bubbles=false cancelable=false eventPhase=2]"},
        {"output progress with zero counts", kOutputProgressEventId, {str("outputProgress")},
         "[OutputProgressEvent type=\"outputProgress\" bubbles=false cancelable=false eventPhase=2 "
         "bytesPending=0 bytesTotal=0]"},
        {"shader without data", kShaderEventId, {str("complete")},
         "[ShaderEvent type=\"complete\" bubbles=false cancelable=false eventPhase=2 bitmapData=null "
         "byteArray=null vector=null]"},
        {"sample data ends with data=null", kSampleDataEventId, {str("sampleData")},
         "[SampleDataEvent type=\"sampleData\" bubbles=false cancelable=false eventPhase=2 position=0 data=null]"},
    };
    for (const Row& row : rows) {
        EventObject* event = newEvent(row.classId, row.args);
        ASSERT_NE(event, nullptr) << row.what;
        EXPECT_EQ(printed(event), row.expected) << row.what;
        ScriptObject* copy = keep(atomToObject(call(event, "clone")));
        ASSERT_NE(copy, nullptr) << row.what;
        // A clone method that returned the event itself would pass the other checks of this loop,
        // so identity is ruled out here.
        EXPECT_NE(copy, event) << row.what;
        // The text alone cannot prove the clone's class: the invoke and both SQL events print as
        // plain Event, so a clone of the base class would give the same list.
        EXPECT_TRUE(toplevel->isInstanceOfClassId(copy->toAtom(), row.classId)) << row.what << " (clone's class)";
        EXPECT_EQ(printed(copy), row.expected) << row.what << " (clone)";
    }
}

// Covers the values that the printed lists leave out. Invoke and SQL update events print as Event,
// so their own fields can be observed only through the getters.
TEST_F(PeripheryEventsTest, ConstructorsStoreTheirValuesAndTheGettersReadThem)
{
    EventObject* invoke = newEvent(kInvokeEventId, {str("invoke")});
    ASSERT_NE(invoke, nullptr);
    // With only the type given, the reason still has a text, while the arguments and the directory
    // stay null.
    EXPECT_EQ(printed(read(invoke, "reason")), "standard");
    EXPECT_EQ(read(invoke, "arguments"), kNullObjectAtom);
    EXPECT_EQ(read(invoke, "currentDirectory"), kNullObjectAtom);

    ArrayObject* argv = newArray({str("-x")});
    // This constructor has no defaults for the values after the type; the table of refused
    // constructions shows that a type alone raises an ArgumentError. So the full list is passed
    // here.
    EventObject* browser = newEvent(kBrowserInvokeEventId, {str("browserInvoke"), kFalseAtom, kFalseAtom,
                                                            argv->toAtom(), str("remote"), str("a.example"),
                                                            kTrueAtom, kFalseAtom});
    ASSERT_NE(browser, nullptr);
    // Atoms are compared, not contents, so this holds only if the event returns the very array it
    // was given. A copy with an equal element would fail.
    EXPECT_EQ(read(browser, "arguments"), argv->toAtom());
    EXPECT_EQ(printed(read(browser, "sandboxType")), "remote");
    EXPECT_EQ(printed(read(browser, "securityDomain")), "a.example");
    // The two flags are given opposite values, so getters that read each other's field would be
    // noticed.
    EXPECT_EQ(read(browser, "isHTTPS"), kTrueAtom);
    EXPECT_EQ(read(browser, "isUserEvent"), kFalseAtom);
    ScriptObject* browserCopy = keep(atomToObject(call(browser, "clone")));
    ASSERT_NE(browserCopy, nullptr);
    // The clone refers to the same array as the event, so a change to its elements would be seen
    // through both.
    EXPECT_EQ(read(browserCopy, "arguments"), argv->toAtom());
    EXPECT_EQ(read(browserCopy, "isHTTPS"), kTrueAtom);

    EventObject* update = newEvent(kSQLUpdateEventId, {str("insert"), kFalseAtom, kFalseAtom, str("t"), num(7)});
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(printed(read(update, "table")), "t");
    EXPECT_EQ(core->atomToNumber(read(update, "rowID")), 7);
    // The printed text of an update event shows neither the table nor the row, so the clone's
    // fields are read one by one.
    ScriptObject* updateCopy = keep(atomToObject(call(update, "clone")));
    ASSERT_NE(updateCopy, nullptr);
    EXPECT_EQ(printed(read(updateCopy, "table")), "t");
    EXPECT_EQ(core->atomToNumber(read(updateCopy, "rowID")), 7);
    EventObject* bare = newEvent(kSQLUpdateEventId, {str("delete")});
    ASSERT_NE(bare, nullptr);
    // An omitted table is the null string, which is a different atom from both the null object and
    // an empty string. The row number falls back to 0.
    EXPECT_EQ(read(bare, "table"), kNullStringAtom);
    EXPECT_EQ(core->atomToNumber(read(bare, "rowID")), 0);

    EventObject* sample = newEvent(kSampleDataEventId, {str("sampleData")});
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(core->atomToNumber(read(sample, "position")), 0);
    EXPECT_EQ(read(sample, "data"), kNullObjectAtom);
}

// Clones are shallow: the byte arrays and the record array are passed on by reference. The second
// half sets properties after construction, to show that clone works from the current values and
// not from the original arguments.
TEST_F(PeripheryEventsTest, ClonesShareTheirDataObjectsAndCarrySetValues)
{
    ScriptObject* bytes = newByteArray();
    ASSERT_NE(bytes, nullptr);
    // The null fills the bitmapData position, so the bytes land in byteArray, the second of the
    // three data values. One byte array then serves the shader, sample and datagram events.
    EventObject* shader = newEvent(kShaderEventId, {str("complete"), kFalseAtom, kFalseAtom, kNullObjectAtom,
                                                    bytes->toAtom()});
    ASSERT_NE(shader, nullptr);
    ScriptObject* shaderCopy = keep(atomToObject(call(shader, "clone")));
    ASSERT_NE(shaderCopy, nullptr);
    EXPECT_EQ(read(shaderCopy, "byteArray"), bytes->toAtom());

    EventObject* sample = newEvent(kSampleDataEventId, {str("sampleData"), kFalseAtom, kFalseAtom, num(4096),
                                                        bytes->toAtom()});
    ASSERT_NE(sample, nullptr);
    ScriptObject* sampleCopy = keep(atomToObject(call(sample, "clone")));
    ASSERT_NE(sampleCopy, nullptr);
    EXPECT_EQ(read(sampleCopy, "data"), bytes->toAtom());
    // 4096 differs from the default position of 0, so a clone that forgot to pass the position on
    // would be caught.
    EXPECT_EQ(core->atomToNumber(read(sampleCopy, "position")), 4096);

    // After the three common arguments come source address, source port, destination address,
    // destination port and data. The addresses and ports are fillers needed to reach the data
    // position.
    EventObject* datagram = newEvent(kDatagramSocketDataEventId, {str("data"), kFalseAtom, kFalseAtom, str("h"),
                                                                  integer(1), str("k"), integer(2), bytes->toAtom()});
    ASSERT_NE(datagram, nullptr);
    ScriptObject* datagramCopy = keep(atomToObject(call(datagram, "clone")));
    ASSERT_NE(datagramCopy, nullptr);
    EXPECT_EQ(read(datagramCopy, "data"), bytes->toAtom());

    ArrayObject* records = newArray({str("r")});
    EventObject* dns = newEvent(kDNSResolverEventId, {str("lookup"), kFalseAtom, kFalseAtom, str("example"),
                                                      records->toAtom()});
    ASSERT_NE(dns, nullptr);
    ScriptObject* dnsCopy = keep(atomToObject(call(dns, "clone")));
    ASSERT_NE(dnsCopy, nullptr);
    // The record array itself must come back. The host is a string, so its text is compared
    // instead of its identity.
    EXPECT_EQ(read(dnsCopy, "resourceRecords"), records->toAtom());
    EXPECT_EQ(printed(read(dnsCopy, "host")), "example");

    // Values set after construction travel with the clone.
    const struct SetRow {
        // The numeric properties that are written after construction. Output progress has two rows
        // because its counts are separate fields, and a clone could carry one and lose the other.
        const char* what;
        int32_t classId;
        const char* type;
        const char* property;
    } setRows[] = {
        {"output progress, bytesPending", kOutputProgressEventId, "outputProgress", "bytesPending"},
        {"output progress, bytesTotal", kOutputProgressEventId, "outputProgress", "bytesTotal"},
        {"exit code", kNativeProcessExitEventId, "exit", "exitCode"},
        {"datagram source port", kDatagramSocketDataEventId, "data", "srcPort"},
        {"sample position", kSampleDataEventId, "sampleData", "position"},
    };
    for (const SetRow& row : setRows) {
        // Only the type is passed, so the property starts at its default, 0 or NaN for the exit
        // code. A 5 read from the clone can then have come only from the write below.
        EventObject* event = newEvent(row.classId, {str(row.type)});
        ASSERT_NE(event, nullptr) << row.what;
        toplevel->setPublicProperty(event, row.property, integer(5));
        ScriptObject* copy = keep(atomToObject(call(event, "clone")));
        ASSERT_NE(copy, nullptr) << row.what;
        EXPECT_EQ(core->atomToNumber(read(copy, row.property)), 5) << row.what;
    }

    // Location stays out of the table because its value is a string, while the loop compares
    // numbers.
    EventObject* location = newEvent(kLocationChangeEventId, {str("locationChanging")});
    ASSERT_NE(location, nullptr);
    toplevel->setPublicProperty(location, "location", str("http://b/"));
    ScriptObject* locationCopy = keep(atomToObject(call(location, "clone")));
    ASSERT_NE(locationCopy, nullptr);
    EXPECT_EQ(printed(read(locationCopy, "location")), "http://b/");
}

// Two kinds of refusal: constructors that raise and so produce no object, and setters that raise
// on properties a script may only read.
TEST_F(PeripheryEventsTest, RefusedConstructionsAndReadOnlyFields)
{
    // Null and undefined are kept as separate rows for the uncaught exception, because they raise
    // different errors, 1009 and 1010. A null type gives 2007 for each of the three events tried.
    const struct Row {
        const char* what;
        int32_t classId;
        std::initializer_list<Atom> args;
        const char* errorClass;
        int32_t id;
    } rows[] = {
        {"null type", kInvokeEventId, {kNullStringAtom}, "TypeError", 2007},
        {"null type of an SQL event", kSQLEventId, {kNullStringAtom}, "TypeError", 2007},
        {"null type of a progress event", kOutputProgressEventId, {kNullStringAtom}, "TypeError", 2007},
        {"browser invoke without its required values", kBrowserInvokeEventId, {str("browserInvoke")},
         "ArgumentError", 1063},
        {"uncaught exception from null", kHTMLUncaughtScriptExceptionEventId, {kNullObjectAtom}, "TypeError", 1009},
        {"uncaught exception from undefined", kHTMLUncaughtScriptExceptionEventId, {kUndefinedAtom}, "TypeError",
         1010},
    };
    for (const Row& row : rows) {
        // A refused construction gives null and leaves its error in lastError, so this call must
        // come before the two checks that read the class and the id.
        EXPECT_EQ(construct(row.classId, row.args), nullptr) << row.what;
        EXPECT_EQ(lastError.className, row.errorClass) << row.what;
        EXPECT_EQ(lastError.id, row.id) << row.what;
    }

    // The event is valid in each row and only the write is refused. The property name doubles as
    // the failure label, since these rows have no description.
    const struct ReadOnly {
        int32_t classId;
        const char* type;
        const char* property;
    } readOnly[] = {
        {kMediaEventId, "select", "data"},
        {kSQLUpdateEventId, "update", "table"},
        {kSQLUpdateEventId, "update", "rowID"},
        {kInvokeEventId, "invoke", "reason"},
        {kStageOrientationEventId, "orientationChange", "afterOrientation"},
    };
    for (const ReadOnly& row : readOnly) {
        EventObject* event = newEvent(row.classId, {str(row.type)});
        ASSERT_NE(event, nullptr) << row.property;
        // The write raises directly instead of going through construct, so raised catches the
        // error and hands it back as a value. The same string is used for rowID as well, where the
        // expected result is a refusal and not a conversion to a number.
        const Raised r = raised([&] { toplevel->setPublicProperty(event, row.property, str("x")); });
        EXPECT_EQ(r.className, "ReferenceError") << row.property;
        EXPECT_EQ(r.id, 1074) << row.property;
    }
}

// Follows the trace through its states in order: untouched before the first read, copied by it,
// replaced through the setter, then taken afresh by a clone. The pushes between the reads make
// each state visible, so the order of these steps matters.
TEST_F(PeripheryEventsTest, TheUncaughtExceptionCopiesItsStackTraceOnceOnFirstRead)
{
    ArrayObject* source = newArray({str("a"), str("b"), str("c")});
    ScriptObject* thrown = newPlainObject();
    // The thrown value is a plain object with a stackTrace property; it does not have to be an
    // Error for its trace to be picked up.
    toplevel->setPublicProperty(thrown, "stackTrace", source->toAtom());
    // The thrown value is the only argument. The type, the bubbles flag and the cancelable flag
    // are set by the class itself, as the next reads confirm.
    EventObject* event = newEvent(kHTMLUncaughtScriptExceptionEventId, {thrown->toAtom()});
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(printed(read(event, "type")), "uncaughtScriptException");
    EXPECT_EQ(read(event, "bubbles"), kFalseAtom);
    EXPECT_EQ(read(event, "cancelable"), kTrueAtom);
    EXPECT_EQ(read(event, "exceptionValue"), thrown->toAtom());
    EXPECT_EQ(printed(event), "[Event type=\"uncaughtScriptException\" bubbles=false cancelable=true eventPhase=2]");

    // An element added before the first read is copied; one added after is not.
    const Atom early = str("d");
    // The array grows from three to four elements after the event was built but before its trace
    // is read. A copy made in the constructor would have length 3.
    source->push(&early, 1);
    const Atom first = read(event, "stackTrace");
    ArrayObject* copy = arrayOf(first);
    ASSERT_NE(copy, nullptr);
    // The event hands out an array of its own, so later changes to the thrown value's trace cannot
    // reach a reader.
    EXPECT_NE(copy, source);
    EXPECT_EQ(copy->getLength(), 4u);
    EXPECT_EQ(printed(first), "a,b,c,d");
    const Atom late = str("e");
    source->push(&late, 1);
    // The second read returns the same atom as the first, so the copy is kept and not rebuilt. The
    // source now has five elements while the copy still has four.
    EXPECT_EQ(read(event, "stackTrace"), first);
    EXPECT_EQ(copy->getLength(), 4u);
    EXPECT_EQ(source->getLength(), 5u);

    // A trace set through the setter is returned itself.
    ArrayObject* given = newArray({str("x")});
    // The setter replaces the kept copy, and the given array comes back by identity; only a trace
    // taken from the thrown value is copied.
    toplevel->setPublicProperty(event, "stackTrace", given->toAtom());
    EXPECT_EQ(read(event, "stackTrace"), given->toAtom());

    // The clone takes the trace from the thrown value again.
    ScriptObject* clone = keep(atomToObject(call(event, "clone")));
    ASSERT_NE(clone, nullptr);
    // The clone neither inherits the array set on the event nor its earlier four-element copy. It
    // reads the thrown value again, which by now holds five elements, a to e.
    const Atom cloned = read(clone, "stackTrace");
    EXPECT_NE(cloned, given->toAtom());
    EXPECT_EQ(printed(cloned), "a,b,c,d,e");

    // A value without a trace, or with one that is not an Array.
    EventObject* fromString = newEvent(kHTMLUncaughtScriptExceptionEventId, {str("boom")});
    ASSERT_NE(fromString, nullptr);
    // A thrown string has no trace, which is accepted: the event is built and the getter gives
    // null.
    EXPECT_EQ(read(fromString, "stackTrace"), kNullObjectAtom);
    ScriptObject* odd = newPlainObject();
    toplevel->setPublicProperty(odd, "stackTrace", str("not an array"));
    // The kind of the trace is checked when the event is constructed, although copying waits for
    // the first read. A string in its place therefore raises at once and no event results.
    EXPECT_EQ(construct(kHTMLUncaughtScriptExceptionEventId, {odd->toAtom()}), nullptr);
    EXPECT_EQ(lastError.className, "TypeError");
    EXPECT_EQ(lastError.id, 1034);
    ScriptObject* nullTrace = newPlainObject();
    // An explicit null counts as no trace, unlike the string above, so construction succeeds.
    toplevel->setPublicProperty(nullTrace, "stackTrace", kNullObjectAtom);
    EventObject* fromNullTrace = newEvent(kHTMLUncaughtScriptExceptionEventId, {nullTrace->toAtom()});
    ASSERT_NE(fromNullTrace, nullptr);
    EXPECT_EQ(read(fromNullTrace, "stackTrace"), kNullObjectAtom);
}

TEST_F(PeripheryEventsTest, AnOrientationEventReachesAListener)
{
    EventDispatcherObject* dispatcher = newDispatcher();
    ASSERT_NE(dispatcher, nullptr);
    std::string seen;
    // The event is printed while the dispatch is running, not afterwards. The string is captured
    // by reference and must outlive the dispatch, which it does as a local declared before the
    // listener.
    listen(dispatcher, "orientationChange", [&](EventObject* e) { seen = printed(e); });
    EventObject* event = newEvent(kStageOrientationEventId, {str("orientationChange"), kFalseAtom, kFalseAtom,
                                                             str("default"), str("rotatedLeft")});
    ASSERT_NE(event, nullptr);
    call(dispatcher, "dispatchEvent", {event->toAtom()});
    // Checked before the text, so that an error raised during the dispatch is reported by class
    // and id and not just as an unexpected string.
    EXPECT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
    // The string starts empty, so a match also proves that the listener ran.
    EXPECT_EQ(seen, "[StageOrientationEvent type=\"orientationChange\" bubbles=false cancelable=false "
                    "beforeOrientation=\"default\" afterOrientation=\"rotatedLeft\"]");
}

}  // namespace periphery_events_test
}  // namespace tolvane
