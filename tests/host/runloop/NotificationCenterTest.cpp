/*
 * Checks how NotificationCenter picks observers by name and sender and calls them on the posting
 * thread before post() returns. The observers append to a list or a counter, and the tests compare
 * that record after each post. Several cases change the set of observers, from inside a callback
 * or by owner, and check who still gets called. The last test uses the shared default center, so
 * it removes its observer again.
 */
#include "host/runloop/NotificationCenter.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using host::Notification;
using host::NotificationCenter;
using Received = std::vector<std::string>;

// Each expected entry is the posted name, a slash and the sender, in the order of posting.
struct ObserverCase {
    const char* name;
    const char* observedName;  // "" for every name
    bool fromSender;           // observe only the first sender
    Received expected;
};

TEST(HostNotificationCenter, ObserversReceiveByNameAndObject) {
    // Both senders hold the value 0, so only their addresses tell them apart: the center has to
    // match by identity.
    const int senderA = 0;
    const int senderB = 0;
    const ObserverCase cases[] = {
        {"by name, any object", "CTViewDidRotateNotification", false,
         {"CTViewDidRotateNotification/A", "CTViewDidRotateNotification/B", "CTViewDidRotateNotification/none"}},
        {"by name and object", "CTViewDidRotateNotification", true, {"CTViewDidRotateNotification/A"}},
        {"any name from one object", "", true, {"CTViewWillRotateNotification/A", "CTViewDidRotateNotification/A"}},
        {"a name never posted", "CTStageViewDidLoadNotification", false, {}},
    };
    for (const ObserverCase& c : cases) {
        NotificationCenter center;
        Received received;
        center.addObserver(c.observedName, c.fromSender ? &senderA : nullptr, [&](const Notification& n) {
            const char* who = n.object == &senderA ? "A" : n.object == &senderB ? "B" : "none";
            received.push_back(n.name + "/" + who);
        });
        center.post("CTViewWillRotateNotification", &senderA);
        center.post("CTViewDidRotateNotification", &senderA);
        center.post("CTViewDidRotateNotification", &senderB);
        // A post without a sender reaches observers of any object but not the one bound to
        // senderA.
        center.post("CTViewDidRotateNotification");
        EXPECT_EQ(received, c.expected) << c.name;
    }
}

TEST(HostNotificationCenter, ObserversRunInTheOrderAddedWithTheUserInfo) {
    NotificationCenter center;
    Received received;
    for (const char* who : {"first", "second", "third"}) {
        // who is captured by value because the loop variable is gone by the time of the post.
        center.addObserver("CTUtilitiesInterfaceWillRotateNotification", nullptr, [&, who](const Notification& n) {
            // any_cast<int> throws unless the user info holds exactly an int, as the 3 posted
            // below does.
            received.push_back(std::string(who) + ":" + std::to_string(std::any_cast<int>(n.userInfo)));
        });
    }
    center.post("CTUtilitiesInterfaceWillRotateNotification", nullptr, 3);
    EXPECT_EQ(received, (Received{"first:3", "second:3", "third:3"}));
}

TEST(HostNotificationCenter, AnObserverRemovedDuringAPostIsNotCalledAfterwards) {
    NotificationCenter center;
    Received received;
    // Declared ahead of its observer so that the first callback can refer to it; it is filled in
    // before the post.
    NotificationCenter::Token second = 0;
    const NotificationCenter::Token first = center.addObserver("n", nullptr, [&](const Notification&) {
        received.push_back("first");
        center.removeObserver(second);
        // The callback goes on using its captures after this removal, so the center must keep a
        // running callback alive until it returns.
        center.removeObserver(first);  // its own removal while it runs
        center.addObserver("n", nullptr, [&](const Notification&) { received.push_back("added during post"); });
    });
    second = center.addObserver("n", nullptr, [&](const Notification&) { received.push_back("second"); });
    center.post("n");
    // The observer added during the post has to wait for the next one.
    EXPECT_EQ(received, (Received{"first"}));
    center.post("n");
    EXPECT_EQ(received, (Received{"first", "added during post"}));
    EXPECT_FALSE(center.removeObserver(first));
    EXPECT_EQ(center.observerCount(), 1u);
}

TEST(HostNotificationCenter, AnOwnerRemovesAllItsObservationsAtOnce) {
    NotificationCenter center;
    const int view = 0;
    const int controller = 0;
    int calls = 0;
    center.addObserver("UIApplicationWillTerminateNotification", nullptr, [&](const Notification&) { ++calls; }, &view);
    center.addObserver("UIKeyboardDidShowNotification", nullptr, [&](const Notification&) { ++calls; }, &view);
    // Adding 10 shows who ran: a total of 10 means the controller's observer alone, while a
    // leftover observer of the view would make it 11 or 12.
    center.addObserver("UIKeyboardDidShowNotification", nullptr, [&](const Notification&) { calls += 10; }, &controller);
    EXPECT_EQ(center.removeObserversOf(&view), 2u);
    EXPECT_EQ(center.removeObserversOf(nullptr), 0u);
    center.post("UIApplicationWillTerminateNotification");
    center.post("UIKeyboardDidShowNotification");
    EXPECT_EQ(calls, 10);
}

TEST(HostNotificationCenter, PostsFromOtherThreadsReachObserversOnThoseThreads) {
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // The callback runs on whichever thread posts, so the list it shares needs a lock.
    std::mutex lock;
    std::vector<std::thread::id> threads;
    const auto token = center.addObserver("host-test-cross-thread", nullptr, [&](const Notification&) {
        std::lock_guard<std::mutex> hold(lock);
        threads.push_back(std::this_thread::get_id());
    });
    std::thread::id posterId;
    std::thread poster([&] {
        posterId = std::this_thread::get_id();
        center.post("host-test-cross-thread");
    });
    // The join puts the worker's entry first and makes posterId readable here.
    poster.join();
    center.post("host-test-cross-thread");
    EXPECT_TRUE(center.removeObserver(token));
    ASSERT_EQ(threads.size(), 2u);
    EXPECT_EQ(threads[0], posterId);
    EXPECT_EQ(threads[1], std::this_thread::get_id());
}

}  // namespace
