/*
 * Turns the standalone view between interface orientations and reveals it once its stage has
 * loaded. A turn starts either in setOrientation(), which animates it with a
 * CTViewRotationContext, or in the platform's willRotate/didRotate callbacks; both raise
 * m_reorienting, which makes the view hold its bounds, and both end in
 * _didReorientFromOrientation(). Loading runs from the stage's notification through _stageLoaded()
 * to _unhideView(), and waits for a running turn to end. Steps that must follow the current run
 * loop turn go through later(), which drops them if the controller is gone.
 */
#include "shell/ios/view/CTStandaloneViewController.h"

#include "host/runloop/NotificationCenter.h"
#include "host/runloop/RunLoop.h"
#include "host/ui/Application.h"
#include "host/ui/Device.h"
#include "host/ui/Orientation.h"
#include "host/ui/Screen.h"
#include "player/display/context/DisplayContext.h"
#include "player/display/list/DisplayList.h"
#include "shell/ios/CTAppController.h"
#include "shell/ios/CTAppDescriptor.h"
#include "shell/ios/CTPlayer.h"
#include "shell/ios/CTVMEntry.h"
#include "shell/ios/view/CTStageView.h"
#include "shell/ios/view/CTViewClient.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr double kPiValue = 3.141592653589793;

// Shared by all controllers and kept after one is destroyed; 0 until the first device notification
// or after a reset.
int32_t s_deviceOrientation = 0;

std::function<void(const std::string&)>& traceHook()
{
    static std::function<void(const std::string&)> hook;
    return hook;
}

float radiansOf(int32_t degrees)
{
    return static_cast<float>(degrees * kPiValue / 180);
}

// Meant for frames already passed through the orientation's rotation. A bar lying along a side,
// 20x480, becomes 480x20 after a quarter turn, so its height is the bar's thickness in either
// case.
float statusBarHeight(const host::Rect& frame)
{
    return frame.size.height;
}

// Deltas are differences of two degree values, so a quarter turn can also show up as 270: from -90
// to 180, for example.
bool isQuarterTurn(int32_t delta)
{
    return delta == 90 || delta == -90 || delta == 270 || delta == -270;
}

}  // namespace

// ---- The rotation context

int32_t CTViewRotationContext::degreesForInterfaceOrientation(int32_t orientation)
{
    return host::interfaceRotationDegrees(orientation);
}

host::AffineTransform CTViewRotationContext::rotationTransformForOrientation(int32_t orientation)
{
    return host::affineTransformMakeRotation(radiansOf(degreesForInterfaceOrientation(orientation)));
}

CTViewRotationContext::CTViewRotationContext(host::View* view, int32_t beforeOrientation, int32_t afterOrientation,
                                             const host::Rect& beforeStatusBarFrame,
                                             const host::Rect& afterStatusBarFrame)
    : m_view(view), m_beforeOrientation(beforeOrientation), m_afterOrientation(afterOrientation),
      m_rotationDelta(degreesForInterfaceOrientation(afterOrientation) -
                      degreesForInterfaceOrientation(beforeOrientation))
{
    const double quarter = host::Application::shared()->statusBarOrientationAnimationDuration();
    if (isQuarterTurn(m_rotationDelta))
        m_rotationTime = quarter;
    else if (m_rotationDelta == 180 || m_rotationDelta == -180)
        m_rotationTime = 2 * quarter;
    // Both frames must be converted before the two calculations below, which read the bars'
    // thickness from these members.
    m_beforeStatusBarFrame =
        host::rectApplyAffineTransform(beforeStatusBarFrame, rotationTransformForOrientation(beforeOrientation));
    m_afterStatusBarFrame =
        host::rectApplyAffineTransform(afterStatusBarFrame, rotationTransformForOrientation(afterOrientation));
    _calcBoundsRects();
    _calcRotationTransforms();
}

void CTViewRotationContext::_calcBoundsRects()
{
    const host::Rect b = m_view ? m_view->bounds() : host::Rect();
    m_newBounds = b;
    if (isQuarterTurn(m_rotationDelta)) {
        // The sides swap, the old bar's space is given back and the new bar's is taken away.
        // Bounds of 320x460 with bars of 20 become 460 + 20 = 480 wide and 320 - 20 = 300 high. A
        // half turn keeps the bounds as they are.
        m_newBounds.size.width = b.size.height + statusBarHeight(m_beforeStatusBarFrame);
        m_newBounds.size.height = b.size.width - statusBarHeight(m_afterStatusBarFrame);
    }
}

// The view turns about its centre, which has to move because the status bar changes sides. The
// translation is applied in the turned axes. Take a 320x460 view centred at (160, 250) below a bar
// of 20: for +90 the offset (-10, 10) moves the centre by (-10, -10) on screen to (150, 240),
// where the new 480x300 bounds cover x from 0 to 300 and the whole height, leaving 20 for the bar.
void CTViewRotationContext::_calcRotationTransforms()
{
    const float before = statusBarHeight(m_beforeStatusBarFrame);
    const float after = statusBarHeight(m_afterStatusBarFrame);
    int32_t angle = 0;
    float tx = 0;
    float ty = 0;
    switch (m_rotationDelta) {
    case 90:
    // A delta of -270 ends in the same position as 90, so the shorter turn is used; the same goes
    // for 270 and -90.
    case -270:
        angle = 90;
        tx = -0.5f * before;
        ty = 0.5f * after;
        break;
    case -90:
    case 270:
        angle = -90;
        tx = 0.5f * before;
        ty = 0.5f * after;
        break;
    case 180:
    case -180:
        angle = m_rotationDelta;
        // A half turn reverses the axis, so a positive offset moves the view up by the bar's
        // thickness: a centre at y = 250 goes to 230, which frees the bottom 20.
        ty = after;
        break;
    default:
        break;
    }
    const host::AffineTransform current = m_view ? m_view->transform() : host::kAffineTransformIdentity;
    m_newTransform = host::affineTransformTranslate(host::affineTransformRotate(current, radiansOf(angle)), tx, ty);
}

// ---- The controller

CTStandaloneViewController::CTStandaloneViewController() = default;

CTStandaloneViewController::~CTStandaloneViewController()
{
    // The rotation observer is registered under the address of m_listeningForRotation and the
    // stage observer under this, so both removals are needed.
    stopListeningForRotation();
    host::NotificationCenter::defaultCenter().removeObserversOf(this);
    if (m_defaultImageView) {
        m_defaultImageView->removeFromSuperview();
        m_defaultImageView.reset();
    }
    m_context.reset();
}

int32_t CTStandaloneViewController::deviceOrientation()
{
    return s_deviceOrientation;
}

void CTStandaloneViewController::resetDeviceOrientation()
{
    s_deviceOrientation = 0;
}

void CTStandaloneViewController::setTraceHook(std::function<void(const std::string&)> hook)
{
    traceHook() = std::move(hook);
}

void CTStandaloneViewController::trace(const std::string& step)
{
    if (traceHook())
        traceHook()(step);
}

// Holds the controller weakly, so a queued step neither keeps it alive nor runs on a destroyed
// one. The controller must be owned by a shared_ptr by then; otherwise the weak pointer is empty
// and the step is silently dropped.
void CTStandaloneViewController::later(std::function<void(CTStandaloneViewController&)> step)
{
    std::weak_ptr<host::Responder> alive = weak_from_this();
    host::RunLoop::main().performLater([alive, step = std::move(step)] {
        if (std::shared_ptr<host::Responder> self = alive.lock())
            step(static_cast<CTStandaloneViewController&>(*self));
    });
}

CTStandaloneView* CTStandaloneViewController::standaloneView()
{
    return static_cast<CTStandaloneView*>(view().get());
}

CTPlayer* CTStandaloneViewController::contentPlayer() const
{
    // Without this check, asking for the player before there is a view would dereference a view
    // that is not there, or start loading one.
    if (!isViewLoaded())
        return nullptr;
    return static_cast<CTStandaloneView*>(const_cast<CTStandaloneViewController*>(this)->view().get())
        ->contentPlayer();
}

coreplayer::View* CTStandaloneViewController::playerDefaultView() const
{
    CTPlayer* player = contentPlayer();
    DisplayList* list = player ? player->mainDisplayList() : nullptr;
    return list ? list->asView() : nullptr;
}

// The status bar's visibility is the only record of full screen; no separate flag has to be kept
// in step with it.
bool CTStandaloneViewController::isFullScreen() const
{
    return host::Application::shared()->isStatusBarHidden();
}

void CTStandaloneViewController::setFullScreen(bool fullScreen)
{
    if (fullScreen == isFullScreen())
        return;
    if (m_reorienting) {
        // Only the fact of a change is stored, not the value. The request differs from the current
        // state at this point, so didRotateFromInterfaceOrientation() can carry it out by flipping
        // that state.
        m_fullScreenChangePending = true;
        return;
    }
    host::Application::shared()->setStatusBarHidden(fullScreen, true);
    trace(fullScreen ? "fullScreen 1" : "fullScreen 0");
    if (CTStageView* stage = standaloneView()->stageView())
        stage->updateFullScreenRect();
    if (coreplayer::View* defaultView = playerDefaultView()) {
        CTPlayer* player = contentPlayer();
        runInVM(player, [&] { player->notifyFullScreen(defaultView, isFullScreen()); });
    }
}

// Animates a turn only once the stage is revealed, no other turn is running, and the orientation
// is new and not 0. m_orientation keeps the old value until rotationDidStop(), and the requested
// one is stored in m_pendingOrientation in every case.
void CTStandaloneViewController::setOrientation(int32_t orientation)
{
    if (m_stageLoaded && !m_reorienting && orientation != m_orientation && orientation != 0) {
        CTStandaloneView* rotated = standaloneView();
        host::Application& application = *host::Application::shared();
        trace(kWillRotateNotification);
        host::NotificationCenter::defaultCenter().post(kWillRotateNotification, this);
        m_reorienting = true;
        // The bar's frame has to be read before its orientation changes, since the context needs
        // the old and the new one. The view's frame is saved as well and set again afterwards, so
        // the turn starts from the same place whatever the bar change does to it.
        const host::Rect statusBarBefore = application.statusBarFrame();
        const host::Rect frame = rotated->frame();
        application.setStatusBarOrientation(orientation, true);
        rotated->setFrame(frame);
        auto context = std::make_shared<CTViewRotationContext>(rotated, m_orientation, orientation, statusBarBefore,
                                                               application.statusBarFrame());
        setContext(context);
        rotated->willReorient();
        std::weak_ptr<host::Responder> alive = weak_from_this();
        host::View::beginAnimations(kRotateAnimationName, context.get());
        // The closure's copy of context keeps the object behind the raw pointer alive until the
        // animation ends. The weak pointer turns the callback into nothing if the controller has
        // gone by then.
        host::View::setAnimationDidStop([alive, this, context](const std::string& name, bool finished, void*) {
            if (alive.lock())
                rotationDidStop(name, finished, context.get());
        });
        host::View::setAnimationDuration(context->rotationTime());
        host::View::setAnimationCurve(host::kAnimationCurveEaseIn);
        rotated->setTransform(context->newTransform());
        host::View::commitAnimations();
        // Run on a later turn of the loop, so the new bounds are not set inside the animation
        // block committed above.
        later([context](CTStandaloneViewController& self) { self.finalizeAnimation(context); });
    }
    // Before the stage is revealed this is all that happens: setOrientation(3) just leaves 3 here,
    // and _unhideView() makes the turn.
    m_pendingOrientation = orientation;
}

void CTStandaloneViewController::finalizeAnimation(const std::shared_ptr<CTViewRotationContext>& context)
{
    CTStandaloneView* rotated = standaloneView();
    // While the turn is running this only fills the pending slot, replacing bounds held earlier,
    // and didReorient() applies it at once. If the turn has already ended, the bounds apply
    // directly and didReorient() finds the slot empty.
    rotated->setBounds(context->newBounds());
    rotated->didReorient();
}

void CTStandaloneViewController::rotationDidStop(const std::string&, bool, CTViewRotationContext* context)
{
    // Makes a second call for the same turn harmless: m_orientation already has the target value
    // by then.
    if (!context || context->afterOrientation() == m_orientation)
        return;
    m_orientation = context->afterOrientation();
    _didReorientFromOrientation(context->beforeOrientation());
}

// Until the stage is revealed the descriptor decides; afterwards the content is asked and may
// refuse. For a phone app that has a default orientation, wants landscape and does not
// auto-orient, only 3 is accepted: 4 is refused by the phone rule, 1 and 2 by the landscape one.
bool CTStandaloneViewController::shouldAutorotateToInterfaceOrientation(int32_t orientation)
{
    if (!m_stageLoaded) {
        CTAppDescriptor* descriptor = CTAppDescriptor::activeDescriptor();
        if (!descriptor->hasDefaultOrientation())
            return true;
        if (!descriptor->isPadDevice() && !m_autoOrients && (orientation == 2 || orientation == 4))
            return false;
        if (orientation == 3 || orientation == 4)
            return descriptor->wantsLandscape() != 0;
        if (orientation == 1 || orientation == 2)
            return descriptor->wantsLandscape() == 0;
        return false;
    }
    if (!m_autoOrients || m_reorienting || orientation == m_orientation)
        return false;
    coreplayer::View* defaultView = playerDefaultView();
    if (!defaultView)
        return true;
    CTPlayer* player = contentPlayer();
    bool prevented = false;
    const std::string before = CTViewClient::interfaceOrientationName(m_orientation);
    const std::string after = CTViewClient::interfaceOrientationName(orientation);
    // A refused entry, or an abort inside it, dispatches nothing: allowed.
    runInVM(player, [&] { prevented = player->dispatchOrientationChanging(defaultView, before.c_str(), after.c_str()); });
    trace(prevented ? "orientationChanging prevented" : "orientationChanging allowed");
    return !prevented;
}

// Compares the viewport's destination rectangle with the screen, and returns {1, 1} where no
// usable scale exists. A destination of 640x480 on a 320x480 screen gives {2, 1}; with
// orientationPortrait false the screen sides swap, giving {1.33, 1.5}. With toSource false the
// result is inverted, so {2, 1} becomes {0.5, 1}.
host::Point CTStandaloneViewController::scaleTransformToFullScreenSourceRect(bool toSource, bool orientationPortrait)
{
    const host::Point none{1, 1};
    CTPlayer* player = contentPlayer();
    DisplayList* list = player ? player->mainDisplayList() : nullptr;
    if (!list)
        return none;
    const SRECT& source = player->fullScreenSourceRect();
    // An empty source, and one without width or height, scales nothing: its
    // scale would be infinite.
    if (source.xmin == kRectEmptyCoordinate || int64_t{source.xmax} - source.xmin <= 0 ||
        int64_t{source.ymax} - source.ymin <= 0)
        return none;
    DisplayContext* context = list->displayContext;
    if (!context)
        return none;
    SRECT target{};
    SRECT destination{};
    DisplayContext::Size screen{0, 0};
    context->computeViewport(&target, &destination, nullptr, &screen);
    // Subtracted in 64 bits, so coordinates far apart cannot overflow before the conversion to
    // float.
    const float dw = static_cast<float>(int64_t{destination.xmax} - destination.xmin);
    const float dh = static_cast<float>(int64_t{destination.ymax} - destination.ymin);
    const float W = static_cast<float>(screen.width);
    const float H = static_cast<float>(screen.height);
    host::Point s = orientationPortrait ? host::Point{dw / W, dh / H} : host::Point{dw / H, dh / W};
    if (!toSource)
        s = host::Point{1 / s.x, 1 / s.y};
    // A screen side of 0 gives infinity or NaN, and an empty destination gives 0 or, inverted,
    // infinity. The test is written as a negation so that NaN, which fails every comparison, is
    // rejected too.
    if (!(std::isfinite(s.x) && std::isfinite(s.y) && s.x > 0 && s.y > 0))
        return none;
    return s;
}

void CTStandaloneViewController::loadView()
{
    m_defaultImageView.reset();
    auto created = CTStandaloneView::initWithFrame(host::Screen::main().applicationFrame(), this);
    // Passing the stage view as the sender limits this observer to the load of the stage just
    // created.
    host::NotificationCenter::defaultCenter().addObserver(
        CTStageView::kDidLoadNotification, created->stageView(),
        [this](const host::Notification&) { _stageLoaded(); }, this);
    setView(created);
    m_stageLoadCodeReady = false;
}

void CTStandaloneViewController::viewDidLoad()
{
    int32_t launch = m_orientation;
    if (CTAppController* delegate = CTAppController::current()) {
        delegate->stopListeningForLaunchRotation();
        launch = delegate->orientationAtLaunchEnd();
    }
    // Set before setOrientation(), which then sees no change and starts no animation; it only
    // records the launch orientation as pending.
    m_orientation = launch;
    setOrientation(launch);
    host::ViewController::viewDidLoad();
}

// From here on the view holds back the bounds it is given, so the platform's resizing does not
// cause a layout at each step.
void CTStandaloneViewController::willRotateToInterfaceOrientation(int32_t orientation, double)
{
    trace("willRotate");
    m_platformRotationTarget = orientation;
    setPendingOrientation(orientation);
    setReorienting(true);
}

void CTStandaloneViewController::willAnimateRotationToInterfaceOrientation(int32_t, double)
{
    standaloneView()->willReorient();
    // Queued so that bounds set during the current loop turn are collected first and then laid out
    // once. They apply even though the rotation is still marked as running.
    later([](CTStandaloneViewController& self) { self.standaloneView()->popBounds(); });
}

void CTStandaloneViewController::didRotateFromInterfaceOrientation(int32_t fromOrientation)
{
    // A target of 0 means willRotate did not name one, and the pending orientation is used
    // instead.
    m_orientation = m_platformRotationTarget ? m_platformRotationTarget : m_pendingOrientation;
    m_platformRotationTarget = 0;
    _didReorientFromOrientation(fromOrientation);
    // Comes after _didReorientFromOrientation(), which clears m_reorienting; earlier,
    // setFullScreen() would just postpone the change again.
    if (m_fullScreenChangePending) {
        m_fullScreenChangePending = false;
        setFullScreen(!isFullScreen());
    }
}

void CTStandaloneViewController::_didReorientFromOrientation(int32_t fromOrientation)
{
    setReorienting(false);
    if (m_stageLoaded) {
        coreplayer::View* defaultView = playerDefaultView();
        if (!defaultView)
            return;
        // Laid out before the dispatch, so the content's handlers run against the new size.
        standaloneView()->updateLayout(true);
        CTPlayer* player = contentPlayer();
        const std::string before = CTViewClient::interfaceOrientationName(fromOrientation);
        const std::string after = CTViewClient::interfaceOrientationName(m_orientation);
        runInVM(player, [&] { player->dispatchOrientationChange(defaultView, before.c_str(), after.c_str()); });
        trace("orientationChange");
        trace(kDidRotateNotification);
        host::NotificationCenter::defaultCenter().post(kDidRotateNotification, this);
        return;
    }
    // A load that arrived during the turn was cut short in _stageLoaded(); it is taken up again
    // here.
    if (m_stageLoadCodeReady)
        later([](CTStandaloneViewController& self) { self._stageLoaded(); });
}

void CTStandaloneViewController::_stageLoaded()
{
    // Set before the check below, because this flag is how the end of a rotation learns that a
    // reveal is still due. It also makes the view redraw at once until the stage is revealed.
    m_stageLoadCodeReady = true;
    if (m_reorienting)
        return;
    CTStandaloneView* standalone = standaloneView();
    standalone->updateLayout(true);
    standalone->syncBackgroundColor();
    later([](CTStandaloneViewController& self) { self._unhideView(); });
}

void CTStandaloneViewController::_unhideView()
{
    // Must come first: setOrientation() starts no turn while this is false, and
    // shouldAutorotateToInterfaceOrientation() would still go by the descriptor.
    m_stageLoaded = true;
    if (m_pendingOrientation != 0 && m_pendingOrientation != m_orientation)
        setOrientation(m_pendingOrientation);
    startListeningForRotation();
    if (m_autoOrients && CTAppDescriptor::activeDescriptor()->isPadDevice()) {
        const int32_t device = host::Device::current().orientation();
        // Only values 1 to 4 are upright or sideways positions; unknown or flat ones are skipped.
        // If the pending turn above has just started, the autorotate check returns false, so a
        // second one does not begin.
        if (device >= 1 && device <= 4 && device != m_orientation && shouldAutorotateToInterfaceOrientation(device))
            setOrientation(device);
    }
    standaloneView()->setHidden(false);
    // The launch image goes only after the view is visible, so there is no moment with neither in
    // place.
    if (m_defaultImageView) {
        m_defaultImageView->removeFromSuperview();
        m_defaultImageView.reset();
    }
    if (CTAppController* delegate = CTAppController::current())
        delegate->stageLoaded();
}

// The flag keeps the begin and end calls paired however often start and stop are called. Its
// address serves as the observer key, so stopping leaves the stage observer registered under this
// in place.
void CTStandaloneViewController::startListeningForRotation()
{
    if (m_listeningForRotation)
        return;
    host::Device::current().beginGeneratingDeviceOrientationNotifications();
    host::NotificationCenter::defaultCenter().addObserver(
        host::kDeviceOrientationDidChangeNotification, nullptr, [this](const host::Notification&) { deviceDidRotate(); },
        &m_listeningForRotation);
    m_listeningForRotation = true;
}

void CTStandaloneViewController::stopListeningForRotation()
{
    if (!m_listeningForRotation)
        return;
    host::Device::current().endGeneratingDeviceOrientationNotifications();
    host::NotificationCenter::defaultCenter().removeObserversOf(&m_listeningForRotation);
    m_listeningForRotation = false;
}

// Only records the position for deviceOrientation(); it does not turn the view.
void CTStandaloneViewController::deviceDidRotate()
{
    s_deviceOrientation = host::Device::current().orientation();
}
