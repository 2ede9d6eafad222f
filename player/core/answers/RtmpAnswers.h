// The lines of the RTMP client's services whose owners are built later
// (CorePlayerIdle.cpp defines them, as an idle player answers); the core
// player answers the others itself (tick/CorePlayerConnections.cpp).
#pragma once

#include "net/rtmp/RtmpPlayerServices.h"

class CoreRtmpAnswers : public RtmpPlayerServices {
public:
    // The pins of the per-tick service pass: none outside a pass.
    RtmpPinList* rtmpPinList() override { return m_rtmpPins; }
    void setRtmpPinList(RtmpPinList* pins) override { m_rtmpPins = pins; }
    // The remote shared objects' notice of a connection that is gone
    // (tick/CoreSharedObjects.cpp): the objects connected to it disconnect.
    void forgetSharedObjectConnection(NetConnection* connection) override;
    // A received shared-object message goes to the player's registry with
    // the connection's shared-object side (tick/CoreSharedObjects.cpp).
    void rtmpSharedObjectMessage(NetConnection* connection, WKMessage* message) override;

protected:
    ~CoreRtmpAnswers() = default;

private:
    RtmpPinList* m_rtmpPins = nullptr;
};
