// A frame-1 script of an application movie that listens to the device: an
// Accelerometer polled every 50 ms and a Geolocation every second, each
// update and status printed as it arrives, and the multitouch answers of
// the player printed once.
script {
package {
    public var accelerometer:Object;
    public var geolocation:Object;

    // Prints "acceleration", the timestamp and the three axes.
    @multiname("timestamp") @multiname("accelerationX") @multiname("accelerationY") @multiname("accelerationZ")
    public function onAcceleration(event:Object):void;
    // Prints "location", the timestamp, latitude and longitude.
    @multiname("timestamp") @multiname("latitude") @multiname("longitude")
    public function onLocation(event:Object):void;
    // Prints "status", the code and whether the location is muted now.
    @multiname("code") @multiname("geolocation") @multiname("muted")
    public function onStatus(event:Object):void;

    @lazyName("zinth.sensors.Accelerometer") @lazyName("zinth.sensors.Geolocation") @lazyName("zinth.ui.Multitouch")
    @multiname("zinth.sensors.Accelerometer")
    @multiname("zinth.sensors.Geolocation") @multiname("zinth.ui.Multitouch") @multiname("isSupported")
    @multiname("setRequestedUpdateInterval") @multiname("addEventListener") @multiname("onAcceleration")
    @multiname("onLocation") @multiname("onStatus") @multiname("inputMode") @multiname("supportsTouchEvents")
    @multiname("supportsGestureEvents") @multiname("maxTouchPoints") @multiname("supportedGestures")
    @multiname("length") @multiname("muted")
    public function run():void;
}
}
