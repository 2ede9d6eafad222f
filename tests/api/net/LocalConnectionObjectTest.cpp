// The ActionScript LocalConnection's native pair on a headless core player
// with the API block: the class object is the native class, a new instance
// is its own client and holds no allowed domain and no shared buffer, an
// instance left unreferenced is collected and lets its state go, and the
// class answers isSupported false.
#include "tests/api/net/NetFixture.h"

#include "api/net/LocalConnectionObject.h"

#include <gtest/gtest.h>

namespace local_connection_object_test {

using namespace tolvane;

class LocalConnectionObjectTest : public NetFixture {
protected:
    LocalConnectionClass* lcClass()
    {
        ClassClosure* cls = nullptr;
        const Thrown thrown = run([&] { cls = toplevel->getClassByNameInToplevel(str("zinth.net.LocalConnection")); });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        return dynamic_cast<LocalConnectionClass*>(cls);
    }
    LocalConnectionObject* newInstance(LocalConnectionClass* cls)
    {
        LocalConnectionObject* made = nullptr;
        const Thrown thrown = run([&] {
            made = dynamic_cast<LocalConnectionObject*>(cls->createInstance(cls->ivtable(), cls->prototypePtr()));
        });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        return made;
    }
};

TEST_F(LocalConnectionObjectTest, ANewInstanceIsItsOwnClientWithNothingShared)
{
    LocalConnectionClass* cls = lcClass();
    ASSERT_NE(cls, nullptr);
    LocalConnectionObject* made = newInstance(cls);
    ASSERT_NE(made, nullptr);
    keep(made);
    EXPECT_EQ(made->client(), made);
    EXPECT_EQ(made->allowedDomains(), nullptr);
    EXPECT_EQ(made->sharedBuffer(), nullptr);
    EXPECT_EQ(made->stateAtom(), Atom{1});
    EXPECT_EQ(made->slots.stubProperties, Atom{0});
    // Another client is held, and the instance again after it.
    LocalConnectionObject* other = newInstance(cls);
    keep(other);
    made->setClient(other);
    EXPECT_EQ(made->client(), other);
    made->setClient(made);
    EXPECT_EQ(made->client(), made);
    // The class answers isSupported through its compiled getter, read
    // late-bound as content reads it.
    Atom supported = kUndefinedAtom;
    const Thrown thrown = run([&] { supported = toplevel->getPublicProperty(cls, "isSupported"); });
    EXPECT_FALSE(thrown.raised) << thrown.className << " " << thrown.id << " " << thrown.message;
    EXPECT_EQ(supported, kFalseAtom);
}

TEST_F(LocalConnectionObjectTest, AnUnreferencedInstanceIsCollectedAndLetsItsStateGo)
{
    LocalConnectionClass* cls = lcClass();
    ASSERT_NE(cls, nullptr);
    // The buffer's other holder is the test: the instance's release lowers
    // the count to 1 and clears the first word.
    auto* buffer = new LocalConnectionSharedBuffer;
    buffer->words[0] = 0xABCD;
    buffer->words[LocalConnectionSharedBuffer::kCountWord] = 1;
    Krgc::GCWeakRef* weak = nullptr;
    auto makeAndDrop = [&] {
        LocalConnectionObject* made = newInstance(cls);
        ASSERT_NE(made, nullptr);
        made->shareBuffer(buffer);
        UrlResolution url;
        url.set("http://www.a.test/", nullptr, false);
        made->appendAllowedDomain(url);
        made->appendAllowedDomain(url);
        // The instance is its own client, as it is from construction.
        made->setClient(made);
        EXPECT_EQ(made->client(), made);
        EXPECT_EQ(buffer->words[LocalConnectionSharedBuffer::kCountWord], 2u);
        weak = gc->weakRefFor(made);
    };
    makeAndDrop();
    ASSERT_NE(weak, nullptr);
    for (int round = 0; round < 4 && weak->get(); ++round)
        collectIgnoringStack();
    EXPECT_EQ(weak->get(), nullptr);
    EXPECT_EQ(buffer->words[LocalConnectionSharedBuffer::kCountWord], 1u);
    EXPECT_EQ(buffer->words[0], 0u);
    delete buffer;
}

}  // namespace local_connection_object_test
