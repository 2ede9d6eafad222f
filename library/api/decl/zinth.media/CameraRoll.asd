@include("api/media/CameraRollObject.h");
@init(classes)
script {
package zinth.media {
    import zinth.display.BitmapData;
    import zinth.events.EventDispatcher;

    [Event(name="cancel", type="zinth.events.Event")]
    [Event(name="select", type="zinth.events.MediaEvent")]
    [Event(name="error", type="zinth.events.ErrorEvent")]
    [Event(name="complete", type="zinth.events.Event")]
    [native(cls="CameraRollClass", instance="CameraRollObject", methods="auto")]
    [API("668")]
    @index(395) @api(668)
    public class CameraRoll extends EventDispatcher {
        public function CameraRoll();
        public static native function get supportsAddBitmapData():Boolean;
        @api(669) public static native function get supportsBrowseForImage():Boolean;
        public native function addBitmapData(bitmapData:BitmapData):void;
        @api(669) public native function browseForImage():void;
    }
}
}
