// The HTML classes without an engine behind them: an HTMLLoader is an
// ordinary Sprite whose own getters answer their fixed values after any
// assignment and whose operations load and dispatch nothing; HTMLHost is
// inert; the two records keep what they are given.
#include "tests/library/api/EventClassesFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tolvane {
namespace unserved_html_test {

// Adds two helpers to the event fixture. shown gives null its own text, so a table of expected
// strings can hold null beside numbers and booleans. store goes through the script-visible setter
// and reports an error as a test failure without ending the test.
class UnservedHtmlClassesTest : public EventClassesFixture {
protected:
    // A value as a row names it: "null" for null, else its string form.
    std::string shown(Atom value) { return atomIsNull(value) ? std::string("null") : printed(value); }
    void store(ScriptObject* object, const char* name, Atom value)
    {
        // Replaces whatever lastError held, so read an earlier error before storing.
        lastError = raised([&] { toplevel->setPublicProperty(object, name, value); });
        EXPECT_FALSE(lastError.raised) << name << ": " << lastError.className << " " << lastError.id;
    }
};

// Reads each property, assigns it and reads it again, so a getter that is right only until its
// setter runs fails at the second read. One loader serves the whole table, so later rows also run
// after all the earlier assignments.
TEST_F(UnservedHtmlClassesTest, LoaderGettersAnswerTheirFixedValuesAfterEverySetter)
{
    ScriptObject* loader = constructNamed("zinth.html.HTMLLoader", {});
    ASSERT_NE(loader, nullptr) << lastError.className << " " << lastError.id;
    ScriptObject* host = constructNamed("zinth.html.HTMLHost", {});
    ASSERT_NE(host, nullptr);
    // Not asserted like the others: if no domain can be made, its row below assigns null instead
    // of dereferencing a null pointer.
    ScriptObject* domain = constructNamed("zinth.system.ApplicationDomain", {});
    // The assigned values differ from the fixed ones, so a setter that stored its argument would
    // show: width is given 300 and must still read 0. The domain row loses this when it falls back
    // to null.
    const struct Row {
        const char* property;
        Atom assigned;
        std::string fixed;
    } rows[] = {
        {"width", num(300), "0"},
        {"height", num(200), "0"},
        {"scrollH", num(15), "0"},
        {"scrollV", num(-4), "0"},
        {"runtimeApplicationDomain", domain ? domain->toAtom() : kNullObjectAtom, "null"},
        {"userAgent", str("Agent/1.0"), "null"},
        {"manageCookies", kTrueAtom, "false"},
        {"useCache", kTrueAtom, "false"},
        {"cacheResponse", kTrueAtom, "false"},
        {"idleTimeout", num(1000), "0"},
        {"authenticate", kTrueAtom, "false"},
        {"placeLoadStringContentInApplicationSandbox", kTrueAtom, "false"},
        {"paintsDefaultBackground", kTrueAtom, "false"},
        {"textEncodingOverride", str("UTF-8"), "null"},
        {"textEncodingFallback", str("ISO-8859-1"), "null"},
        {"htmlHost", host->toAtom(), "null"},
        {"navigateInSystemBrowser", kTrueAtom, "false"},
        {"historyPosition", integer(3), "0"},
    };
    // Must be read before the loop, since assigning width or height to an ordinary display object
    // changes its scale. These are the baseline for the comparison after the loop.
    const Atom scaleX = read(loader, "scaleX");
    const Atom scaleY = read(loader, "scaleY");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.property);
        EXPECT_EQ(shown(read(loader, row.property)), row.fixed) << "before";
        store(loader, row.property, row.assigned);
        const Atom after = read(loader, row.property);
        EXPECT_EQ(shown(after), row.fixed) << "after";
        // The text "null" could also come from a string with those letters, so the value itself is
        // checked as well.
        if (row.fixed == "null") {
            EXPECT_TRUE(atomIsNull(after));
        }
    }
    // An ignored size does not scale the sprite either.
    EXPECT_EQ(printed(read(loader, "scaleX")), printed(scaleX));
    EXPECT_EQ(printed(read(loader, "scaleY")), printed(scaleY));
    // The read-only ones.
    const struct Fixed {
        const char* property;
        std::string value;
    } fixed[] = {{"loaded", "false"},      {"location", "null"},           {"contentWidth", "0"},
                 {"contentHeight", "0"},   {"window", "null"},             {"hasFocusableContent", "false"},
                 {"historyLength", "0"}};
    // Runs after the setter loop, so historyLength must be 0 even though historyPosition was given
    // 3.
    for (const Fixed& row : fixed)
        EXPECT_EQ(shown(read(loader, row.property)), row.value) << row.property;
    // The loop assigned this host to the loader's htmlHost; the host must not have gained a link
    // back.
    EXPECT_TRUE(atomIsNull(read(host, "htmlLoader")));
}

TEST_F(UnservedHtmlClassesTest, LoaderOperationsLoadAndDispatchNothing)
{
    // dynamic_cast passes a null pointer through, so the one assertion below covers both a failed
    // construction and an object of the wrong type.
    auto* loader = dynamic_cast<EventDispatcherObject*>(constructNamed("zinth.html.HTMLLoader", {}));
    ASSERT_NE(loader, nullptr);
    int dispatched = 0;
    // Listeners go on before the first operation, so that an event dispatched during a call is
    // counted. All types share one counter: a failure tells that something fired, not which event.
    for (const char* type : {"complete", "locationChange", "locationChanging", "htmlDOMInitialize", "htmlRender",
                             "htmlBoundsChange", "uncaughtScriptException", "scroll", "error"})
        listen(loader, type, [&](EventObject*) { ++dispatched; });
    ScriptObject* request = constructNamed("zinth.net.URLRequest", {str("http://127.0.0.1:9/page.html")});
    ASSERT_NE(request, nullptr);
    // args leaves out the receiver. The rows run in order on the same loader, so each starts from
    // the state the previous ones left. The history steps go both back and far forward, 0x7FFFFFF
    // being 134217727.
    const struct Operation {
        const char* name;
        std::vector<Atom> args;
    } operations[] = {
        {"loadString", {kNullStringAtom}},
        {"loadString", {str("")}},
        {"loadString", {str("<html><body>hello</body></html>")}},
        {"load", {kNullObjectAtom}},
        {"load", {request->toAtom()}},
        {"reload", {}},
        {"cancelLoad", {}},
        {"historyBack", {}},
        {"historyForward", {}},
        {"historyGo", {integer(-2)}},
        {"historyGo", {integer(0x7FFFFFF)}},
    };
    for (const Operation& op : operations) {
        SCOPED_TRACE(op.name);
        std::vector<Atom> args = op.args;
        const Raised r = raised([&] {
            // Slot 0 of argv is the receiver and is not counted: historyGo passes two atoms with a
            // count of 1, reload one atom with a count of 0.
            std::vector<Atom> argv{loader->toAtom()};
            argv.insert(argv.end(), args.begin(), args.end());
            // The property lookup sits inside the guarded lambda too, so an error from finding the
            // method is reported like one from calling it.
            atomToObject(toplevel->getPublicProperty(loader, op.name))->call(static_cast<int32_t>(args.size()), argv.data());
        });
        EXPECT_FALSE(r.raised) << r.className << " " << r.id;
        EXPECT_EQ(read(loader, "loaded"), kFalseAtom);
        EXPECT_TRUE(atomIsNull(read(loader, "location")));
    }
    // Asked after the history operations above, with a negative index among the positions.
    for (int32_t position : {0, 1, -1})
        EXPECT_TRUE(atomIsNull(call(loader, "getHistoryAt", {integer(position)}))) << position;
    EXPECT_EQ(dispatched, 0);
    // Everything of a Sprite works on it as on a plain one.
    ScriptObject* plain = constructNamed("zinth.display.Sprite", {});
    ASSERT_NE(plain, nullptr);
    // The cast gives both list elements one type; without it the braced list could not be deduced.
    // Each parent gets a child of its own, because adding one child to both would move it from the
    // first to the second.
    for (ScriptObject* parent : {static_cast<ScriptObject*>(loader), plain}) {
        ScriptObject* child = constructNamed("zinth.display.Sprite", {});
        ASSERT_NE(child, nullptr);
        call(parent, "addChild", {child->toAtom()});
        EXPECT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
    }
    EXPECT_EQ(printed(read(loader, "numChildren")), printed(read(plain, "numChildren")));
    EXPECT_EQ(printed(read(loader, "visible")), printed(read(plain, "visible")));
}

TEST_F(UnservedHtmlClassesTest, TheCapabilitiesNameNoReaderAndNoPlayerAndNoRootWindowIsMade)
{
    ScriptObject* loaderClass = apiClass("zinth.html.HTMLLoader");
    ScriptObject* pdf = apiClass("zinth.html.HTMLPDFCapability");
    ScriptObject* swf = apiClass("zinth.html.HTMLSWFCapability");
    ASSERT_NE(loaderClass, nullptr);
    ASSERT_NE(pdf, nullptr);
    ASSERT_NE(swf, nullptr);
    // The second round catches a getter whose answer changes once it has been read.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(read(loaderClass, "pdfCapability"), read(pdf, "ERROR_INSTALLED_READER_NOT_FOUND"));
        EXPECT_EQ(read(loaderClass, "swfCapability"), read(swf, "ERROR_INSTALLED_PLAYER_NOT_FOUND"));
    }
    // The loop only shows that getter and constant agree; these two lines pin the numbers, so
    // changing both together still fails.
    EXPECT_EQ(printed(read(loaderClass, "pdfCapability")), "3201");
    EXPECT_EQ(printed(read(loaderClass, "swfCapability")), "3221");
    ScriptObject* options = constructNamed("zinth.display.NativeWindowInitOptions", {});
    ScriptObject* bounds = constructNamed("zinth.geom.Rectangle", {num(0), num(0), num(640), num(480)});
    ASSERT_NE(bounds, nullptr);
    // Ranges from no arguments to all four, with null for options and bounds in the last row.
    // bounds is asserted above because it is used here without a fallback, unlike options.
    const std::vector<std::vector<Atom>> calls = {
        {},
        {kFalseAtom},
        {kTrueAtom, options ? options->toAtom() : kNullObjectAtom, kFalseAtom, bounds->toAtom()},
        {kTrueAtom, kNullObjectAtom, kTrueAtom, kNullObjectAtom},
    };
    for (const std::vector<Atom>& args : calls) {
        // Starts as undefined, not null, so a call that raised does not leave behind the very
        // value the check below expects.
        Atom made = kUndefinedAtom;
        const Raised r = raised([&] {
            std::vector<Atom> argv{loaderClass->toAtom()};
            argv.insert(argv.end(), args.begin(), args.end());
            // createRootWindow is looked up on the class object, which is also the receiver in
            // argv[0].
            made = atomToObject(toplevel->getPublicProperty(loaderClass, "createRootWindow"))
                       ->call(static_cast<int32_t>(args.size()), argv.data());
        });
        EXPECT_FALSE(r.raised) << args.size() << ": " << r.className << " " << r.id;
        EXPECT_TRUE(atomIsNull(made)) << args.size();
    }
}

TEST_F(UnservedHtmlClassesTest, TheHostIsInert)
{
    // Builds one host with the constructor argument left out and one with false, and puts both
    // through the same calls.
    for (const std::vector<Atom>& args : {std::vector<Atom>{}, std::vector<Atom>{kFalseAtom}}) {
        ClassClosure* cls = apiClassNamed("zinth.html.HTMLHost");
        ASSERT_NE(cls, nullptr);
        std::vector<Atom> argv{cls->toAtom()};
        argv.insert(argv.end(), args.begin(), args.end());
        Atom made = kNullObjectAtom;
        const Raised r = raised([&] { made = cls->construct(static_cast<int32_t>(args.size()), argv.data()); });
        ASSERT_FALSE(r.raised) << r.className << " " << r.id;
        // The host is built straight through the class, so it is handed to the fixture's keep
        // here. It stays in use while more objects are made below. The assertion comes first
        // because made is still null if construction raised.
        ScriptObject* host = keep(atomToObject(made));
        ScriptObject* rect = constructNamed("zinth.geom.Rectangle", {num(1), num(2), num(3), num(4)});
        ScriptObject* options = constructNamed("zinth.html.HTMLWindowCreateOptions", {});
        // A real rectangle is assigned, so a host that stored it would read back non-null.
        toplevel->setPublicProperty(host, "windowRect", rect->toAtom());
        EXPECT_TRUE(atomIsNull(read(host, "windowRect")));
        for (const char* name : {"windowFocus", "windowBlur", "windowClose"}) {
            call(host, name);
            EXPECT_FALSE(lastError.raised) << name;
        }
        for (const char* name : {"updateLocation", "updateStatus", "updateTitle"}) {
            // Null, empty and ordinary text for each of the three methods makes nine calls per
            // host.
            for (Atom text : {kNullStringAtom, str(""), str("http://127.0.0.1/")}) {
                call(host, name, {text});
                EXPECT_FALSE(lastError.raised) << name;
            }
        }
        for (Atom given : {kNullObjectAtom, options->toAtom()}) {
            EXPECT_TRUE(atomIsNull(call(host, "createWindow", {given})));
            EXPECT_FALSE(lastError.raised);
        }
        // Read last, after every call above has had its chance to set it.
        EXPECT_TRUE(atomIsNull(read(host, "htmlLoader")));
    }
}

TEST_F(UnservedHtmlClassesTest, TheRecordsKeepWhatTheyAreGiven)
{
    ScriptObject* options = constructNamed("zinth.html.HTMLWindowCreateOptions", {});
    ASSERT_NE(options, nullptr) << lastError.className << " " << lastError.id;
    // NaN compares unequal to everything, itself included, so these defaults need isnan rather
    // than EXPECT_EQ.
    for (const char* geometry : {"x", "y", "width", "height"})
        EXPECT_TRUE(std::isnan(core->atomToNumber(read(options, geometry)))) << geometry;
    // The one flag that starts true; the six below start false.
    EXPECT_EQ(read(options, "scrollBarsVisible"), kTrueAtom);
    for (const char* flag : {"menuBarVisible", "statusBarVisible", "toolBarVisible", "locationBarVisible",
                             "resizable", "fullscreen"})
        EXPECT_EQ(read(options, flag), kFalseAtom) << flag;

    // The second row puts a null url and title beside an empty originalUrl, so a record that
    // turned null into "" or the reverse would be noticed.
    const struct Item {
        Atom url;
        Atom originalUrl;
        Atom isPost;
        Atom title;
    } items[] = {
        {str("http://127.0.0.1/a"), str("http://127.0.0.1/"), kTrueAtom, str("A page")},
        {kNullStringAtom, str(""), kFalseAtom, kNullStringAtom},
    };
    for (const Item& item : items) {
        ScriptObject* history = constructNamed("zinth.html.HTMLHistoryItem", {item.url, item.originalUrl, item.isPost, item.title});
        ASSERT_NE(history, nullptr) << lastError.className << " " << lastError.id;
        // These compare the atoms themselves, not their printed texts.
        EXPECT_EQ(read(history, "url"), item.url);
        EXPECT_EQ(read(history, "originalUrl"), item.originalUrl);
        EXPECT_EQ(read(history, "isPost"), item.isPost);
        EXPECT_EQ(read(history, "title"), item.title);
    }
    // Four arguments are required.
    EXPECT_EQ(constructNamed("zinth.html.HTMLHistoryItem", {str("u")}), nullptr);
    // One argument of the four was given; constructNamed returned null and left the error's class
    // here.
    EXPECT_EQ(lastError.className, "ArgumentError");
}

}  // namespace unserved_html_test
}  // namespace tolvane
