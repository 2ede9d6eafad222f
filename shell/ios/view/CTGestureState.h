// The geometry of two fingers and the state of a two-finger transform
// gesture (zoom, rotate, pan) on the stage view.
//
// A CTTransform is a snapshot of a pair of fingers: each of its values is
// computed when first asked and then kept. The gesture state keeps the last
// two snapshots; what content hears on each update is the difference between
// them, so the first update after `begin` reports the change since the
// fingers went down.
//
// Two guards keep the reported values finite and continuous:
// - fingers that start at one point have no start distance to divide by: no
//   zoom is measured until they are apart, and from then on the distance at
//   that moment is the start;
// - the angle of the pair is read on (−180°, 180°], so turning across the
//   line would look like a jump of 360°: every rotation difference is folded
//   into (−180°, 180°].
#pragma once

#include "host/cg/Geometry.h"

#include <cstdint>
#include <memory>
#include <string>

class CTStageView;
class CTTouchInfo;

class CTTransform {
public:
    // The neutral transform: rotation 0, scale 1, no translation.
    CTTransform() = default;
    // The transform of the pair now. `zoomBase` stands in for the start
    // distance while the fingers started at one point (0: none yet).
    CTTransform(std::shared_ptr<CTTouchInfo> info0, std::shared_ptr<CTTouchInfo> info1, const CTStageView* view,
                double zoomBase = 0);

    float scale();
    float zoomDistance();
    // Degrees, on (−180°, 180°].
    float rotation();
    host::Point translation();
    float absoluteTranslation();

    // The angle in degrees of the line through two view points, y upward in
    // a view of the height.
    static float angleOfLine(host::Point p1, host::Point p2, float viewHeight);
    // A difference of angles folded into (−180°, 180°].
    static float foldDegrees(double degrees);

private:
    static constexpr float kNotComputed = -10000.0f;

    // The two fingers' current places, read at the first value asked for
    // and shared by the others (reading a place walks the view's ancestors).
    void readCurrentPoints();

    float m_rotation = 0;
    float m_scale = 1;
    host::Point m_translation{0, 0};
    float m_zoomDistance = 0;
    float m_absoluteTranslation = 0;
    std::shared_ptr<CTTouchInfo> m_info0;
    std::shared_ptr<CTTouchInfo> m_info1;
    const CTStageView* m_view = nullptr;
    double m_zoomBase = 0;
    bool m_haveCurrentPoints = false;
    host::Point m_current0{0, 0};
    host::Point m_current1{0, 0};
};

class CTGestureState {
public:
    // Gesture bits.
    static constexpr int kZoom = 1;
    static constexpr int kRotate = 2;
    static constexpr int kPan = 4;
    // Phase bits.
    static constexpr uint8_t kPhaseUpdate = 1;
    static constexpr uint8_t kPhaseBegin = 2;
    static constexpr uint8_t kPhaseEnd = 4;
    static constexpr uint8_t kPhaseAll = 8;

    // Detection thresholds (strict): degrees, points, points.
    static constexpr float kRotationThreshold = 6.0f;
    static constexpr float kZoomThreshold = 16.0f;
    static constexpr float kPanThreshold = 20.0f;

    CTGestureState();

    void begin();
    void end();
    // Takes the new snapshot; null is ignored.
    void addTransform(std::shared_ptr<CTTransform> transform);
    // The same for a snapshot made in place (the recogniser's own: one per
    // update, kept without a heap record of its own).
    void addTransform(CTTransform transform);

    // Whether an event is due, with the value and the phase.
    bool hasZoom(float* scale, uint8_t* stage);
    bool hasRotation(float* rotation, uint8_t* stage);
    bool hasPan(host::Point* translation, uint8_t* stage);

    int currentGesture() const { return m_currentGesture; }
    int previousGesture() const { return m_previousGesture; }
    bool isEnded() const { return m_ended; }
    // The distance that stands in for the start distance of fingers that
    // began at one point; 0 until they were apart.
    double zoomBase() const { return m_zoomBase; }
    void setZoomBase(double base) { m_zoomBase = base; }

    // A gesture bit set by name, for diagnostics.
    static std::string stringForTransformGesture(int gesture);

private:
    uint8_t stageFor(int bit) const;

    int m_currentGesture = 0;
    int m_previousGesture = 0;
    CTTransform m_currentTransform;
    CTTransform m_previousTransform;
    bool m_ended = false;
    double m_zoomBase = 0;
};
