@include("api/sensors/SensorObjects.h");
@init(classes)
script {
package zinth.sensors {
    import zinth.events.EventDispatcher;

    [Version("10.1")]
    [Event(name="status", type="zinth.events.StatusEvent")]
    [Event(name="update", type="zinth.events.AccelerometerEvent")]
    [native(cls="AccelerometerClass", instance="AccelerometerObject", methods="auto")]
    @index(346) @cinit(constants)
    public class Accelerometer extends EventDispatcher {
        @storeSlots public function Accelerometer();
        public static native function get isSupported():Boolean;
        public native function setRequestedUpdateInterval(interval:Number):void;
        public native function get muted():Boolean;
    }
}
}
