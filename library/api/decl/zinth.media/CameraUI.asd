@include("api/media/CameraUIObject.h");
// The platform's own camera screen: launch checks the media type and hands it
// to the native, which reports one photo or video later as a media promise.
@init(classes)
script {
package zinth.media {
    import zinth.events.EventDispatcher;

    [Event(name="cancel", type="zinth.events.Event")]
    [Event(name="error", type="zinth.events.ErrorEvent")]
    [Event(name="complete", type="zinth.events.MediaEvent")]
    [native(cls="CameraUIClass", instance="CameraUIObject", methods="auto")]
    @index(349) @api(669) @cinit(constants)
    public class CameraUI extends EventDispatcher {
        private static const kInvalidParamError:uint = 2004;

        public function CameraUI();
        public static native function get isSupported():Boolean;
        public function launch(requestedMediaType:String):void;
        private native function internalLaunch(requestedMediaType:String):void;
    }
}
}
