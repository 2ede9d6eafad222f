/*
 * Keeps the player's stage laid out inside a view that can be turned and resized. New bounds reach
 * setBounds(), which either parks them in m_pendingBounds or hands them to reallySetBounds(); that
 * method changes the base bounds, adjusts the transform and the movie player's frame, and ends in
 * updateLayout(). From there the size goes to the content player inside runInVM(). The controller
 * sets the order: while isReorienting() is true, bounds collect in the single pending slot, and
 * popBounds() releases what was left there.
 */
#include "shell/ios/view/CTStandaloneView.h"

#include "host/runloop/NotificationCenter.h"
#include "host/ui/Application.h"
#include "host/ui/Screen.h"
#include "player/display/list/DisplayList.h"
#include "shell/ios/CTAppController.h"
#include "shell/ios/CTPlayer.h"
#include "shell/ios/CTShellRuntime.h"
#include "shell/ios/CTUtilities.h"
#include "shell/ios/CTVMEntry.h"
#include "shell/ios/view/CTStageViewController.h"
#include "shell/ios/view/CTStandaloneViewController.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <typeinfo>

namespace {

constexpr uint32_t kFlexibleSize = host::kAutoresizingFlexibleWidth | host::kAutoresizingFlexibleHeight;

}  // namespace

std::shared_ptr<CTStandaloneView> CTStandaloneView::initWithFrame(const host::Rect& frame,
                                                                  CTStandaloneViewOwner* controller)
{
    // The subview is added here and not in the constructor, because no shared_ptr to the view
    // exists until make_shared returns.
    auto view = std::make_shared<CTStandaloneView>(frame, controller);
    // The stage view is owned by its controller and the subview relation.
    view->addSubview(view->m_stageViewController->view());
    return view;
}

CTStandaloneView::CTStandaloneView(const host::Rect& frame, CTStandaloneViewOwner* controller)
    : host::View(frame), m_controller(controller), m_pendingBounds(host::rectNull())
{
    m_stageViewController = std::make_shared<CTStageViewController>();
    m_stageView = m_stageViewController->stageView();
    m_stageView->setDelegate(this);
    m_stageView->setAutoScalesContent(false);
    setMultipleTouchEnabled(true);
    setBackgroundColor(host::Color::rgba(0.2f, 0.2f, 0.2f, 1.0f));
    setContentScaleFactor(CTUtilities::scale());
    host::NotificationCenter::defaultCenter().addObserver(
        host::kApplicationWillTerminateNotification, nullptr,
        [this](const host::Notification&) { _applicationWillTerminate(); }, this);
    setAutoresizingMask(kFlexibleSize);
    m_stageView->setAutoresizingMask(kFlexibleSize);
}

// The notification closure holds a bare this, so it has to be removed before the view goes. The
// stage view can still be reached here because members outlive the destructor body; its delegate
// is cleared only if it is still this view, so one set by someone else stays.
CTStandaloneView::~CTStandaloneView()
{
    host::NotificationCenter::defaultCenter().removeObserversOf(this);
    if (m_stageView && m_stageView->delegate() == this)
        m_stageView->setDelegate(nullptr);
}

void CTStandaloneView::setFrame(const host::Rect& frame)
{
    const host::AffineTransform t = transform();
    // For a pure rotation a is the cosine and b the sine, so b outweighs a once the view is turned
    // nearer to a quarter than to upright.
    if (std::fabs(t.b) <= std::fabs(t.a)) {
        host::View::setFrame(frame);
        return;
    }
    const host::Rect r = host::rectStandardize(frame);
    // Calls the base class directly, so these bounds are neither held back during a rotation nor
    // followed by a layout. A frame at (0, 20) of 320x460 gives bounds of 460x320 and a centre of
    // (160, 250).
    host::View::setBounds(host::Rect{bounds().origin, {r.size.height, r.size.width}});
    setCenter(host::Point{r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2});
}

void CTStandaloneView::setBounds(const host::Rect& bounds)
{
    if (m_controller && m_controller->isReorienting()) {
        m_pendingBounds = bounds;
        return;
    }
    reallySetBounds(bounds);
}

// Shares the one pending slot with setBounds(): a value already waiting there is replaced by the
// current bounds, which popBounds() then restores.
void CTStandaloneView::pushBounds(const host::Rect& bounds)
{
    m_pendingBounds = this->bounds();
    reallySetBounds(bounds);
}

void CTStandaloneView::popBounds()
{
    if (host::rectIsNull(m_pendingBounds))
        return;
    const host::Rect held = m_pendingBounds;
    // Emptied before applying, so a nested popBounds() finds nothing to apply again.
    // reallySetBounds() does not check for a hold, which lets this work while the controller is
    // still reorienting.
    m_pendingBounds = host::rectNull();
    reallySetBounds(held);
}

void CTStandaloneView::reallySetBounds(const host::Rect& bounds)
{
    const std::shared_ptr<host::View> moviePlayer = findNativeMoviePlayerTopLevelView();
    uint32_t savedMask = 0;
    if (moviePlayer) {
        savedMask = moviePlayer->autoresizingMask();
        // With its mask off, the movie player is not resized along with the bounds below; it gets
        // an explicit frame instead, and its mask back after that.
        moviePlayer->setAutoresizingMask(host::kAutoresizingNone);
    }
    host::View::setBounds(bounds);
    if (m_controller && m_controller->isReorienting())
        CTStandaloneViewController::trace("bounds " + std::to_string(static_cast<int32_t>(bounds.width())) + "x" +
                                          std::to_string(static_cast<int32_t>(bounds.height())));
    if (m_controller && m_controller->isReorienting() && m_controller->isFullScreen()) {
        const int32_t o = m_controller->orientation();
        const host::Point s = m_controller->scaleTransformToFullScreenSourceRect(true, o != 1 && o != 2);
        setTransform(host::affineTransformScale(transform(), s.x, s.y));
    }
    if (moviePlayer) {
        const host::Size screen = host::Screen::main().bounds().size;
        // The screen size is taken as upright, so its sides are swapped for wide bounds. With a
        // 320x480 screen and bounds of 480x300 the player is 480x320 at y = 300 - 320 = -20:
        // bottom edges meet and the excess reaches above the view.
        const bool wide = bounds.width() > bounds.height();
        const float w = wide ? screen.height : screen.width;
        const float h = wide ? screen.width : screen.height;
        moviePlayer->setFrame(host::Rect{{0, bounds.height() - h}, {w, h}});
        moviePlayer->setAutoresizingMask(savedMask);
    }
    updateLayout();
}

// True during a rotation, and from the moment the stage has loaded until it is revealed. Without a
// controller it is false, so layouts only invalidate.
bool CTStandaloneView::wantsImmediateRedraw() const
{
    return m_controller && (m_controller->isReorienting() ||
                            (m_controller->isStageLoadCodeReady() && !m_controller->isStageLoaded()));
}

void CTStandaloneView::updateLayout()
{
    updateLayout(wantsImmediateRedraw());
}

CTPlayer* CTStandaloneView::contentPlayer() const
{
    if (m_stageView && m_stageView->player())
        return m_stageView->player();
    CTAppController* delegate = CTAppController::current();
    CTShellRuntime* runtime = delegate ? delegate->runtime() : nullptr;
    return runtime ? runtime->player() : nullptr;
}

void CTStandaloneView::updateLayout(bool redrawNow)
{
    CTPlayer* player = contentPlayer();
    if (!player)
        return;
    const host::Rect b = bounds();
    runInVM(player, [&] {
        // The size must be set before layoutView(), which lays out against it. Fractions are cut
        // off: 320.7 becomes 320.
        player->setContentSize(static_cast<int32_t>(b.width()), static_cast<int32_t>(b.height()));
        if (DisplayList* list = player->mainDisplayList())
            player->layoutView(list, redrawNow ? 1 : 2);
    });
}

void CTStandaloneView::syncBackgroundColor()
{
    CTPlayer* player = contentPlayer();
    const DisplayList* list = player ? player->mainDisplayList() : nullptr;
    const std::shared_ptr<host::View> window = superview();
    if (!list || !window)
        return;
    // The word is laid out as alpha, red, green, blue from the top byte down: 0xFF336699 gives
    // 0.2, 0.4, 0.6 and alpha 1.
    const uint32_t v = list->backgroundColor;
    window->setBackgroundColor(host::Color::rgba(static_cast<float>((v >> 16) & 255) / 255,
                                                 static_cast<float>((v >> 8) & 255) / 255,
                                                 static_cast<float>(v & 255) / 255,
                                                 static_cast<float>(v >> 24) / 255));
}

std::shared_ptr<host::View> CTStandaloneView::findNativeMoviePlayerTopLevelView() const
{
    if (subviews().size() <= 1)
        return nullptr;
    for (const std::shared_ptr<host::View>& view : subviews()) {
        // The exact type is compared, so views of classes derived from host::View are passed over;
        // a dynamic_cast would accept them all.
        if (typeid(*view) == typeid(host::View))
            return view;
    }
    return nullptr;
}

host::Size CTStandaloneView::_bestStageSizeForStageViewFrame(const host::Rect&) const
{
    const host::Size content = m_stageView->contentSize();
    const host::Size screen = host::Screen::main().bounds().size;
    // The smaller ratio fits the content whole and keeps its proportions. On a 320x480 screen,
    // content of 640x480 gets k = 0.5 in orientation 1 (320x240); in other orientations the screen
    // sides swap and k = min(0.75, 0.667), about 427x320.
    const float k = CTUtilities::orientation() == 1
                        ? std::min(screen.width / content.width, screen.height / content.height)
                        : std::min(screen.height / content.width, screen.width / content.height);
    return host::Size{content.width * k, content.height * k};
}

void CTStandaloneView::_centerStageView()
{
    host::Rect frame = m_stageView->frame();
    float x = 0;
    // Only orientations other than 1 are centred, along the screen's long side: a stage 400 wide
    // on a 480 high screen gets x = 40. A wider stage stays at x = 0, and y is 0 in every case.
    if (CTUtilities::orientation() != 1) {
        const float screenHeight = host::Screen::main().bounds().height();
        if (frame.width() < screenHeight)
            x = (screenHeight - frame.width()) / 2;
    }
    m_stageView->setFrame(host::Rect{{x, 0}, frame.size});
    m_stageView->setNeedsDisplay();
}
