// The consumer lists a camera keeps: display consumers held through the
// handle each consumer keeps in a field of its own (so that an entry may
// outlive its consumer), and the back-reference slot that every kind of
// list nulls when an entry goes.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "media/sound/live/ConsumerList.h"

namespace consumer_handle_test {

struct Source {
    int id;
};

// A display consumer: its handle field and its pointer to the source.
struct Display {
    ~Display() { ConsumerHandle::detach(&handle); }
    ConsumerHandle*& consumerHandleField() { return handle; }
    ConsumerHandle* handle = nullptr;
    Source* source = nullptr;
};

struct Stream {
    Source* source = nullptr;
};

TEST(ConsumerHandleTest, ADisplayListedTwiceSharesOneHandle)
{
    Source camera {1}, other {2};
    HandleConsumerList<Display> cameraList, otherList;
    Display display;
    display.source = &camera;
    ASSERT_TRUE(cameraList.add(&display, 0, &display.source));
    ASSERT_NE(display.handle, nullptr);
    // The consumer's own count and the entry's.
    EXPECT_EQ(display.handle->useCount, 2);
    EXPECT_EQ(display.handle->target, &display);
    ConsumerHandle* handle = display.handle;
    // Listed again: the entry is kept, the slot and count unchanged.
    Source* again = &other;
    EXPECT_FALSE(cameraList.add(&display, 0, &again));
    EXPECT_EQ(handle->useCount, 2);
    // A second source's list takes the same handle.
    ASSERT_TRUE(otherList.add(&display, 0));
    EXPECT_EQ(display.handle, handle);
    EXPECT_EQ(handle->useCount, 3);
    EXPECT_EQ(HandleConsumerList<Display>::consumerOf(cameraList.head()), &display);
    EXPECT_TRUE(cameraList.remove(&display));
    EXPECT_EQ(display.source, nullptr);
    EXPECT_EQ(again, &other);
    EXPECT_EQ(handle->useCount, 2);
    otherList.clear();
    EXPECT_EQ(handle->useCount, 1);
}

TEST(ConsumerHandleTest, AnEntryOutlivesItsDisplayUntilDeadEntriesAreDropped)
{
    Source camera {1};
    HandleConsumerList<Display> list;
    auto gone = std::make_unique<Display>();
    Display stays;
    ASSERT_TRUE(list.add(gone.get(), 1, &gone->source));
    ASSERT_TRUE(list.add(&stays, 2, &stays.source));
    stays.source = &camera;
    ConsumerHandle* goneHandle = gone->handle;
    // The display goes first: its entry names nobody, its handle lives on
    // with the entry's count alone.
    gone.reset();
    EXPECT_EQ(goneHandle->target, nullptr);
    EXPECT_EQ(goneHandle->useCount, 1);
    std::vector<Display*> named;
    for (auto* entry = list.head(); entry; entry = entry->next)
        named.push_back(HandleConsumerList<Display>::consumerOf(entry));
    EXPECT_EQ(named, (std::vector<Display*> {&stays, nullptr}));
    // Dropping the dead entry must not write into the freed display.
    EXPECT_EQ(list.removeDead(), 1);
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(stays.source, &camera);
    list.clear();
    EXPECT_EQ(stays.source, nullptr);
}

TEST(ConsumerHandleTest, StreamListsNullTheirBackReferences)
{
    Source camera {1};
    StreamConsumerList<Stream> list;
    std::vector<Stream> streams(5);
    for (Stream& stream : streams) {
        stream.source = &camera;
        ASSERT_TRUE(list.add(&stream, 0, &stream.source));
    }
    Stream plain;
    plain.source = &camera;
    ASSERT_TRUE(list.add(&plain, 0));
    EXPECT_TRUE(list.remove(&streams[2]));
    EXPECT_EQ(streams[2].source, nullptr);
    EXPECT_EQ(streams[1].source, &camera);
    list.clear();
    for (const Stream& stream : streams)
        EXPECT_EQ(stream.source, nullptr);
    // An entry added without a slot leaves the consumer's pointer alone.
    EXPECT_EQ(plain.source, &camera);
    // Destroying a list nulls its slots too.
    {
        StreamConsumerList<Stream> scoped;
        streams[0].source = &camera;
        ASSERT_TRUE(scoped.add(&streams[0], 0, &streams[0].source));
    }
    EXPECT_EQ(streams[0].source, nullptr);
}

TEST(ConsumerHandleTest, ManyDisplaysComeAndGoInAnyOrder)
{
    // 10,000 displays, every third gone before the list drops its dead;
    // the rest removed one by one: every handle is freed (asan checks).
    HandleConsumerList<Display> list;
    std::vector<std::unique_ptr<Display>> displays;
    Source camera {1};
    for (int i = 0; i < 10000; ++i) {
        displays.push_back(std::make_unique<Display>());
        displays.back()->source = &camera;
        ASSERT_TRUE(list.add(displays.back().get(), i, &displays.back()->source));
    }
    for (size_t i = 0; i < displays.size(); i += 3)
        displays[i].reset();
    EXPECT_EQ(list.removeDead(), 3334);
    EXPECT_EQ(list.count(), 6666);
    for (auto& display : displays) {
        if (display) {
            EXPECT_TRUE(list.remove(display.get()));
            EXPECT_EQ(display->source, nullptr);
            EXPECT_EQ(display->handle->useCount, 1);
        }
    }
    EXPECT_TRUE(list.empty());
}

}  // namespace consumer_handle_test
