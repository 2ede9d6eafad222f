@include("api/sensors/SensorObjects.h");
@init(classes)
script {
package zinth.sensors {
    import zinth.events.EventDispatcher;

    [API("668")]
    [Event(name="status", type="zinth.events.StatusEvent")]
    [Event(name="update", type="zinth.events.GeolocationEvent")]
    [native(cls="GeolocationClass", instance="GeolocationObject", methods="auto")]
    @index(347) @api(668) @cinit(constants)
    public class Geolocation extends EventDispatcher {
        @storeSlots public function Geolocation();
        public static native function get isSupported():Boolean;
        public native function setRequestedUpdateInterval(interval:Number):void;
        public native function get muted():Boolean;
    }
}
}
