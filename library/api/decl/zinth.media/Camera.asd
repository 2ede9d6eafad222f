@include("api/media/CameraObject.h");
// Video capture: instances come from getCamera; every member but isSupported
// is native. The script's index is chosen, not cited: the compiled body of
// the package function scanHardware is named by it in C++.
@index(217) @init(classes)
script {
package zinth.media {
    import zinth.events.EventDispatcher;

    [Event(name="status", type="zinth.events.StatusEvent")]
    [Event(name="activity", type="zinth.events.ActivityEvent")]
    [native(cls="CameraClass", instance="CameraObject", methods="auto")]
    @index(348)
    public final class Camera extends EventDispatcher {
        public function Camera();
        @api(667) public static function get isSupported():Boolean;
        public static native function get names():Array;
        public static native function getCamera(name:String = null):Camera;
        internal static native function _scanHardware():void;

        public native function get activityLevel():Number;
        public native function get bandwidth():int;
        public native function get currentFPS():Number;
        public native function get fps():Number;
        public native function get height():int;
        public native function get index():int;
        public native function get keyFrameInterval():int;
        public native function get loopback():Boolean;
        public native function get motionLevel():int;
        public native function get motionTimeout():int;
        public native function get muted():Boolean;
        public native function get name():String;
        public native function get quality():int;
        public native function get width():int;
        public native function setCursor(value:Boolean):void;
        public native function setKeyFrameInterval(keyFrameInterval:int):void;
        public native function setLoopback(compress:Boolean = false):void;
        public native function setMode(width:int, height:int, fps:Number, favorArea:Boolean = true):void;
        public native function setMotionLevel(motionLevel:int, timeout:int = 2000):void;
        public native function setQuality(bandwidth:int, quality:int):void;
    }

    // Asks the camera natives to look for attached cameras again.
    public function scanHardware():void;
}
}
