// The compiled members of NativeApplication: the singleton for application
// content only, "invoke" kept for listeners that come later (replayed once,
// from a timer, after the call that added them), the idle threshold's
// bounds, the presence timer counted by "userIdle" registrations, one
// "networkChange" two seconds after the last of a burst of notices, and the
// default-application queries that this device answers with nothing.
#include "tests/library/api/DesktopClassesFixture.h"

#include "api/events/TimerObject.h"
#include "vm/values/arrays/ArrayObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane {
namespace native_application_class_test {

class NativeApplicationClassTest : public DesktopClassesFixture {
protected:
    void SetUp() override
    {
        DesktopClassesFixture::SetUp();
        if (HasFatalFailure())
            return;
        application = makeApplication();
        ASSERT_NE(application, nullptr);
        cls = apiClass("zinth.desktop.NativeApplication");
        ASSERT_NE(cls, nullptr);
    }
    // application.addEventListener(type, listener) as content calls it.
    void addListener(const char* type, TestListener* listener)
    {
        const Raised r = asApplication([&] {
            const Atom function = toplevel->getPublicProperty(application, "addEventListener");
            Atom argv[] = {application->toAtom(), str(type), listener->toAtom()};
            atomToObject(function)->call(2, argv);
        });
        EXPECT_FALSE(r.raised) << r.className << " " << r.id;
    }
    void removeListener(const char* type, TestListener* listener)
    {
        const Raised r = asApplication([&] {
            const Atom function = toplevel->getPublicProperty(application, "removeEventListener");
            Atom argv[] = {application->toAtom(), str(type), listener->toAtom()};
            atomToObject(function)->call(2, argv);
        });
        EXPECT_FALSE(r.raised) << r.className << " " << r.id;
    }
    void invoke(std::vector<const char*> arguments)
    {
        const Raised r = asApplication(
            [&] { application->dispatchInvokeEvent(static_cast<int32_t>(arguments.size()), arguments.data()); });
        EXPECT_FALSE(r.raised);
    }
    std::string argumentsOf(EventObject* e)
    {
        auto* list = static_cast<ArrayObject*>(atomToObject(toplevel->getPublicProperty(e, "arguments")));
        std::string joined;
        for (uint32_t i = 0; list && i < list->getLength(); ++i)
            joined += (i ? "," : "") + utf8(list->getUintProperty(i));
        return joined;
    }

    ApplicationObject* application = nullptr;
    ScriptObject* cls = nullptr;
};

TEST_F(NativeApplicationClassTest, OnlyApplicationContentReachesTheSingleton)
{
    Atom first = kUndefinedAtom;
    Atom second = kUndefinedAtom;
    EXPECT_FALSE(asApplication([&] { first = toplevel->getPublicProperty(cls, "nativeApplication"); }).raised);
    EXPECT_FALSE(asApplication([&] { second = toplevel->getPublicProperty(cls, "nativeApplication"); }).raised);
    EXPECT_EQ(first, application->toAtom());
    EXPECT_EQ(second, first);
    const Raised remote = runAs(remoteCode, [&] { toplevel->getPublicProperty(cls, "nativeApplication"); });
    EXPECT_TRUE(remote.raised);
    EXPECT_EQ(remote.className, "Error");
    EXPECT_EQ(remote.id, 0);
    EXPECT_EQ(messageOf(remoteCode, [&] { toplevel->getPublicProperty(cls, "nativeApplication"); }),
              "Only Application content can access the NativeApplication object.");
    for (const char* name : {"supportsMenu", "supportsDockIcon", "supportsSystemTrayIcon",
                             "supportsDefaultApplication", "supportsStartAtLogin"})
        EXPECT_EQ(read(cls, name), kFalseAtom) << name;
}

TEST_F(NativeApplicationClassTest, AnInvokeBeforeTheListenerIsReplayedLaterAndOnce)
{
    std::vector<std::string> first;
    std::vector<std::string> second;
    invoke({"start", "--x"});
    TestListener* early = scriptListener([&](EventObject* e) { first.push_back(argumentsOf(e)); });
    addListener("invoke", early);
    EXPECT_TRUE(first.empty()) << "nothing is delivered inside addEventListener";
    runTimersAfter(1);
    EXPECT_EQ(first, (std::vector<std::string>{"start,--x"}));
    runTimersAfter(100);
    EXPECT_EQ(first.size(), 1u) << "the replay runs once";
    // A later invoke reaches the listener directly; a listener added after
    // it gets both, in the order they were dispatched.
    invoke({"again"});
    EXPECT_EQ(first, (std::vector<std::string>{"start,--x", "again"}));
    TestListener* late = scriptListener([&](EventObject* e) { second.push_back(argumentsOf(e)); });
    addListener("invoke", late);
    runTimersAfter(1);
    EXPECT_EQ(second, (std::vector<std::string>{"start,--x", "again"}));
    EXPECT_EQ(first.size(), 2u) << "the first listener hears no replay of the second";
    EXPECT_EQ(application->slots.queuedEvents->getLength(), 2u);
}

TEST_F(NativeApplicationClassTest, AnInvokeDispatchedDuringAReplayIsNotQueued)
{
    invoke({"start"});
    int heard = 0;
    TestListener* redispatching = scriptListener([&](EventObject*) {
        if (++heard == 1)
            invoke({"from the replay"});
    });
    addListener("invoke", redispatching);
    runTimersAfter(1);
    // The replayed event, then the one dispatched while replaying (the
    // listener is registered by then).
    EXPECT_EQ(heard, 2);
    EXPECT_EQ(application->slots.queuedEvents->getLength(), 1u) << "only the start-up event is kept";
    EXPECT_EQ(application->slots.inDispatchInvokeEvent, 0u);
}

TEST_F(NativeApplicationClassTest, TheIdleThresholdKeepsItsBounds)
{
    EXPECT_EQ(core->atomToNumber(read(application, "idleThreshold")), 300);
    const struct {
        int32_t value;
        int32_t error;
        int32_t readBack;
    } rows[] = {{4, 2004, 300}, {86401, 2004, 300}, {5, 0, 5}, {86400, 0, 86400}, {-1, 2004, 86400}};
    for (const auto& row : rows) {
        const Raised r = asApplication([&] { toplevel->setPublicProperty(application, "idleThreshold", integer(row.value)); });
        EXPECT_EQ(r.id, row.error) << row.value;
        if (row.error) {
            EXPECT_EQ(r.className, "ArgumentError");
        }
        EXPECT_EQ(core->atomToNumber(read(application, "idleThreshold")), row.readBack) << row.value;
    }
}

TEST_F(NativeApplicationClassTest, UserIdleRegistrationsCountThePresenceTimer)
{
    TestListener* a = scriptListener([](EventObject*) {});
    TestListener* b = scriptListener([](EventObject*) {});
    addListener("userIdle", a);
    TimerObject* timer = application->slots.presenceChangeTimer;
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->get_running());
    EXPECT_EQ(timer->slots.m_delay, 300000);
    addListener("userIdle", b);
    EXPECT_EQ(application->slots.presenceChangeTimer, timer) << "one timer for two listeners";
    EXPECT_EQ(application->slots.nPresenceListeners, 2);
    // The device never reports idle time: each poll re-arms for the
    // threshold plus one second and dispatches nothing.
    int presence = 0;
    listen(application, "userPresent", [&](EventObject*) { ++presence; });
    runTimersAfter(300000);
    EXPECT_EQ(timer->slots.m_delay, 301000);
    EXPECT_EQ(presence, 0);
    removeListener("userIdle", a);
    removeListener("userIdle", b);
    EXPECT_EQ(application->slots.presenceChangeTimer, nullptr);
    EXPECT_FALSE(timer->get_running());
    // A removal of a listener never added still counts down.
    removeListener("userIdle", a);
    EXPECT_EQ(application->slots.nPresenceListeners, -1);
    addListener("userIdle", a);
    EXPECT_EQ(application->slots.presenceChangeTimer, nullptr) << "the count is 0 again, not 1: no timer";
}

TEST_F(NativeApplicationClassTest, ABurstOfNetworkNoticesGivesOneEventTwoSecondsAfterTheLast)
{
    std::vector<double> heardAt;
    double elapsed = 0;
    listen(application, "networkChange", [&](EventObject*) { heardAt.push_back(elapsed); });
    for (int notice = 0; notice < 3; ++notice) {
        EXPECT_FALSE(asApplication([&] { application->notifyNetworkChange(); }).raised);
        for (int step = 0; step < 5; ++step) {
            runTimersAfter(100);
            elapsed += 100;
        }
    }
    // The third notice came at 1000 ms.
    while (elapsed < 4000) {
        runTimersAfter(100);
        elapsed += 100;
    }
    ASSERT_EQ(heardAt.size(), 1u);
    EXPECT_GE(heardAt[0], 2900);
    EXPECT_LE(heardAt[0], 3100);
    EXPECT_EQ(application->slots.networkChangeTimer, nullptr);
}

TEST_F(NativeApplicationClassTest, DesktopOnlyMembersAnswerNothing)
{
    const struct {
        const char* name;
        Atom expected;
    } rows[] = {{"getDefaultApplication", kNullStringAtom},
                {"isSetAsDefaultApplication", kFalseAtom},
                {"setAsDefaultApplication", kUndefinedAtom},
                {"removeAsDefaultApplication", kUndefinedAtom}};
    for (const auto& row : rows) {
        // Even the reserved extension passes: nothing is examined here.
        for (const char* extension : {"txt", "oxu"}) {
            Atom result = kNullObjectAtom;
            const Raised r = asApplication([&] {
                const Atom function = toplevel->getPublicProperty(application, row.name);
                Atom argv[] = {application->toAtom(), str(extension)};
                result = atomToObject(function)->call(1, argv);
            });
            EXPECT_FALSE(r.raised) << row.name << " " << r.className << " " << r.id;
            EXPECT_EQ(result, row.expected) << row.name << " " << extension;
        }
    }
    const Raised activated = asApplication([&] {
        const Atom function = toplevel->getPublicProperty(application, "activate");
        Atom argv[] = {application->toAtom()};
        atomToObject(function)->call(0, argv);
    });
    EXPECT_FALSE(activated.raised);
}

}  // namespace native_application_class_test
}  // namespace tolvane
