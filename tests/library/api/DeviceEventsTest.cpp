// The device and file events: the accelerometer's parameter order, the
// printed lists that leave out the phase, and FileListEvent, which keeps
// Event's own clone and toString.
#include "tests/library/api/EventClassesFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvane {
namespace device_events_test {

// Builds events by class id through the fixture's newEvent and checks them as script sees them: by
// the text they print, by what clone returns and by their properties. The class ids must match the
// class table, because newEvent picks the class by number alone. Arguments are passed in
// constructor order, so a swapped parameter shows up as a wrong value in the printed list.
constexpr int32_t kFileListEventId = 261;
constexpr int32_t kStorageVolumeChangeEventId = 262;
constexpr int32_t kActivityEventId = 263;
constexpr int32_t kAccelerometerEventId = 264;
constexpr int32_t kGeolocationEventId = 265;

using DeviceEventsTest = EventClassesFixture;

TEST_F(DeviceEventsTest, EventsAndTheirClonesPrintTheirOwnLists)
{
    // The arguments 1, 2, 3, 4 all differ so that their order shows: the first number after
    // cancelable lands in timestamp, the next three in accelerationX, Y and Z.
    const char* const accelerometer =
        "[AccelerometerEvent type=\"update\" bubbles=false cancelable=false timestamp=1 accelerationX=2 "
        "accelerationY=3 accelerationZ=4]";
    const struct Row {
        const char* what;
        EventObject* event;
        const char* expected;
    } rows[] = {
        {"accelerometer, timestamp first",
         newEvent(kAccelerometerEventId, {str("update"), kFalseAtom, kFalseAtom, num(1), num(2), num(3), num(4)}),
         accelerometer},
        {"geolocation with a type only", newEvent(kGeolocationEventId, {str("update")}),
         "[GeolocationEvent type=\"update\" bubbles=false cancelable=false latitude=0 longitude=0 altitude=0 "
         "horizontalAccuracy=0 verticalAccuracy=0 speed=0 heading=0 timestamp=0]"},
        {"activity prints its phase", newEvent(kActivityEventId, {str("activity"), kFalseAtom, kFalseAtom, kTrueAtom}),
         "[ActivityEvent type=\"activity\" bubbles=false cancelable=false eventPhase=2 activating=true]"},
        {"storage volume without directory and volume", newEvent(kStorageVolumeChangeEventId, {str("storageVolumeMount")}),
         "[StorageVolumeChangeEvent type=\"storageVolumeMount\" bubbles=false cancelable=false rootDirectory=null "
         "storageVolume=null]"},
        {"file list prints as Event", newEvent(kFileListEventId, {str("selectMultiple"), kTrueAtom}),
         "[Event type=\"selectMultiple\" bubbles=true cancelable=false eventPhase=2]"},
    };
    // The clone must print the same text as its source, so one expected string serves both checks;
    // a value dropped while cloning would print as its default.
    for (const Row& row : rows) {
        ASSERT_NE(row.event, nullptr) << row.what;
        EXPECT_EQ(printed(row.event), row.expected) << row.what;
        ScriptObject* copy = keep(atomToObject(call(row.event, "clone")));
        ASSERT_NE(copy, nullptr) << row.what;
        EXPECT_NE(copy, row.event) << row.what;
        EXPECT_EQ(printed(copy), row.expected) << row.what << " (clone)";
    }
    // The same values are read by name, which ties the getters to the parameter order apart from
    // toString.
    EventObject* accel = newEvent(kAccelerometerEventId, {str("update"), kFalseAtom, kFalseAtom, num(1), num(2), num(3), num(4)});
    EXPECT_EQ(core->atomToNumber(read(accel, "timestamp")), 1);
    EXPECT_EQ(core->atomToNumber(read(accel, "accelerationZ")), 4);
}

TEST_F(DeviceEventsTest, AFileListCloneIsAPlainEventWithoutTheFiles)
{
    // Element 0 is the receiver, here the class itself, and the count of 0 leaves it out.
    Atom argv[] = {toplevel->arrayClass->toAtom()};
    ScriptObject* list = keep(atomToObject(toplevel->arrayClass->construct(0, argv)));
    EventObject* e = newEvent(kFileListEventId, {str("directoryListing"), kFalseAtom, kTrueAtom, list->toAtom()});
    ASSERT_NE(e, nullptr);
    // Comparing atoms checks that the getter returns the same array object, not an equal one.
    EXPECT_EQ(read(e, "files"), list->toAtom());
    ScriptObject* copy = keep(atomToObject(call(e, "clone")));
    ASSERT_NE(copy, nullptr);
    // Being an Event while not being a FileListEvent is what shows that the inherited clone ran.
    EXPECT_TRUE(toplevel->isInstanceOfClassId(copy->toAtom(), kEventId));
    EXPECT_FALSE(toplevel->isInstanceOfClassId(copy->toAtom(), kFileListEventId));
    // The source was made with cancelable true, so the flag did travel with the clone.
    EXPECT_EQ(read(copy, "cancelable"), kTrueAtom);
    // The plain Event has no files to read.
    const Raised noFiles = raised([&] { toplevel->getPublicProperty(copy, "files"); });
    EXPECT_EQ(noFiles.className, "ReferenceError");
    EXPECT_EQ(noFiles.id, 1069);
}

}  // namespace device_events_test
}  // namespace tolvane
