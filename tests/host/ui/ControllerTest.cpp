// View controllers load their view once, on first use; image views take
// their image's size in points; transactions only record whether actions
// are off, every change being immediate; the device tells its model.
#include "host/ui/Device.h"
#include "host/ui/ImageView.h"
#include "host/ui/Orientation.h"
#include "host/ui/Screen.h"
#include "host/ui/Transaction.h"
#include "host/ui/ViewController.h"
#include "tests/host/ui/UiTestFixture.h"

#include <string>
#include <vector>

namespace host {
namespace {

// Checks the controller's lazy view loading, image view sizes, the transaction flag and the
// device's answers. The recording controller logs loadView and viewDidLoad in one list, which
// shows both their order and that they ran once. Its makesView switch turns loadView into one that
// sets no view, to reach the fallback.
class LoadingController : public ViewController {
public:
    void loadView() override {
        steps.push_back("load");
        if (makesView) {
            setView(std::make_shared<View>(Rect(0, 0, 30, 40)));
        }
    }
    void viewDidLoad() override { steps.push_back("did load"); }
    std::vector<std::string> steps;
    bool makesView = true;
};

using HostController = HostUiTest;

TEST_F(HostController, TheViewIsLoadedOnceOnFirstUse) {
    auto controller = std::make_shared<LoadingController>();
    EXPECT_FALSE(controller->isViewLoaded());
    EXPECT_TRUE(controller->steps.empty());
    // The first call triggers the load and the second returns the same view, so the list holds a
    // single pair of steps.
    const std::shared_ptr<View> view = controller->view();
    EXPECT_EQ(view, controller->view());
    EXPECT_EQ((std::vector<std::string>{"load", "did load"}), controller->steps);
    EXPECT_EQ((Rect(0, 0, 30, 40)), view->frame());
    EXPECT_EQ(controller.get(), view->viewController());
    EXPECT_EQ(controller.get(), view->nextResponder());
    EXPECT_EQ(kInterfaceOrientationPortrait, controller->interfaceOrientation());
    EXPECT_TRUE(controller->shouldAutorotateToInterfaceOrientation(kInterfaceOrientationPortrait));
    EXPECT_FALSE(controller->shouldAutorotateToInterfaceOrientation(kInterfaceOrientationLandscapeLeft));
    // A loadView that makes nothing leaves the plain view over the
    // application frame.
    auto lazy = std::make_shared<LoadingController>();
    lazy->makesView = false;
    ASSERT_NE(nullptr, lazy->view());
    EXPECT_EQ(Screen::main().applicationFrame(), lazy->view()->frame());
    // A view handed to another controller answers to that one.
    auto other = std::make_shared<ViewController>();
    // The new owner takes the view before the old one lets go. When the old controller then gets
    // another view, it must not clear the link that now belongs to the new owner.
    other->setView(view);
    controller->setView(std::make_shared<View>());
    EXPECT_EQ(other.get(), view->viewController());
    // The view outlives its controller here, held by the local pointer, and has to report null
    // instead of a dangling controller.
    other.reset();
    EXPECT_EQ(nullptr, view->viewController());
}

TEST_F(HostController, ImageViewsShowTheirImageInPoints) {
    // 80 × 40 pixels at scale 2 make 40 × 20 points.
    const auto image = Image::filled(80, 40, PixelLayout::Xrgb32Little, 0xFF0000FF, 2);
    auto view = std::make_shared<ImageView>(image);
    EXPECT_EQ((Rect(0, 0, 40, 20)), view->frame());
    EXPECT_EQ(image, view->layer()->contents());
    EXPECT_FALSE(view->isUserInteractionEnabled());
    // Removing the image clears the layer's contents but keeps the frame; only a view built
    // without an image starts with an empty one.
    view->setImage(nullptr);
    EXPECT_EQ(nullptr, view->layer()->contents());
    EXPECT_EQ((Rect(0, 0, 40, 20)), view->frame());
    EXPECT_EQ(Rect(), std::make_shared<ImageView>(nullptr)->frame());
}

TEST_F(HostController, TransactionsChangeNothingButTheirFlag) {
    auto layer = std::make_shared<Layer>();
    EXPECT_EQ(0, Transaction::depth());
    Transaction::begin();
    Transaction::setDisableActions(true);
    layer->setBounds(Rect(0, 0, 48, 32));
    // The position is the centre of the layer: 24 - 48 / 2 = 0 and 16 - 32 / 2 = 0, so the frame
    // starts at the origin. It is read before any commit.
    layer->setPosition({24, 16});
    EXPECT_EQ((Rect(0, 0, 48, 32)), layer->frame());
    EXPECT_TRUE(Transaction::disableActions());
    // An inner transaction starts with actions enabled instead of inheriting the flag; its commit
    // brings the outer value back.
    Transaction::begin();
    EXPECT_FALSE(Transaction::disableActions());
    EXPECT_EQ(2, Transaction::depth());
    Transaction::commit();
    EXPECT_TRUE(Transaction::disableActions());
    Transaction::commit();
    // One commit more than there were begins: the depth stays at 0 and does not go negative.
    Transaction::commit();
    EXPECT_EQ(0, Transaction::depth());
    EXPECT_FALSE(Transaction::disableActions());
}

TEST_F(HostController, TheDeviceTellsItsModelFromTheProfile) {
    DeviceProfile tablet = DeviceProfile::builtInPhone();
    tablet.model = "iPad";
    tablet.idiom = InterfaceIdiom::Pad;
    tablet.systemVersion = "5.1";
    DeviceProfile::setCurrent(tablet);
    EXPECT_EQ("iPad", Device::current().model());
    EXPECT_EQ("5.1", Device::current().systemVersion());
    EXPECT_EQ(InterfaceIdiom::Pad, Device::current().userInterfaceIdiom());
    // The system name does not follow the changed model.
    EXPECT_EQ("iPhone OS", Device::current().systemName());
}

}  // namespace
}  // namespace host
