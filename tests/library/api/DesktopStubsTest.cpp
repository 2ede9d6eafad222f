// The desktop classes whose platform side does nothing on this device: an
// Icon keeps the Array it is given and its platform reference stays empty;
// the file-promise wrapper keeps its promise and its six natives change
// nothing.
#include "tests/library/api/EventClassesFixture.h"

#include "api/desktop/FilePromiseWrapperObject.h"
#include "api/desktop/IconObject.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace desktop_stubs_test {

constexpr int32_t kIconClassIndex = 377;
constexpr int32_t kFilePromiseWrapperClassIndex = 252;

class DesktopStubsTest : public EventClassesFixture {};

TEST_F(DesktopStubsTest, AnIconKeepsTheArrayItIsGiven)
{
    auto* icon = dynamic_cast<IconObject*>(constructNamed("zinth.desktop.Icon", {}));
    ASSERT_NE(icon, nullptr) << lastError.className << " " << lastError.id;
    EXPECT_NE(dynamic_cast<IconObject*>(construct(kIconClassIndex, {})), nullptr) << "by class index too";
    EXPECT_EQ(read(icon, "bitmaps"), kNullObjectAtom);
    EXPECT_EQ(icon->platformReference(), nullptr);
    Atom arrayArgs[] = {toplevel->arrayClass->toAtom()};
    ScriptObject* images = keep(atomToObject(toplevel->arrayClass->construct(0, arrayArgs)));
    toplevel->setPublicProperty(icon, "bitmaps", images->toAtom());
    EXPECT_FALSE(lastError.raised);
    EXPECT_EQ(read(icon, "bitmaps"), images->toAtom()) << "the same Array, no copy";
    toplevel->setPublicProperty(icon, "bitmaps", kNullObjectAtom);
    EXPECT_EQ(read(icon, "bitmaps"), kNullObjectAtom);
    EXPECT_EQ(icon->platformReference(), nullptr);
    collect();
}

TEST_F(DesktopStubsTest, TheFilePromiseWrapperKeepsItsPromiseAndItsNativesDoNothing)
{
    // A media promise is the one file promise content can make.
    ScriptObject* promise = constructNamed("zinth.media.MediaPromise", {});
    ASSERT_NE(promise, nullptr);
    auto* wrapper = dynamic_cast<FilePromiseWrapperObject*>(construct(kFilePromiseWrapperClassIndex, {promise->toAtom()}));
    ASSERT_NE(wrapper, nullptr) << lastError.className << " " << lastError.id;
    EXPECT_EQ(read(wrapper, "filePromise"), promise->toAtom());
    const Raised calls = raised([&] {
        wrapper->nativeInitMethodClosures(nullptr, nullptr, nullptr, nullptr, nullptr);
        wrapper->nativeOnDataSourceEvent(nullptr);
        wrapper->nativeOnDataSourceProgress(-1, 0x7FFFFFFF);
        wrapper->nativeOnDataSourceIOError(core->internConstantCString("text"), 2038, nullptr);
        wrapper->nativeOnDataSourceSecurityError(nullptr, 0, nullptr);
        wrapper->nativeOnHTTPStatus(404, nullptr);
    });
    EXPECT_FALSE(calls.raised);
    EXPECT_EQ(read(wrapper, "filePromise"), promise->toAtom()) << "nothing changed";
    EXPECT_EQ(wrapper->openClosure(), nullptr);
    EXPECT_EQ(wrapper->closeClosure(), nullptr);
}

}  // namespace desktop_stubs_test
}  // namespace tolvane
