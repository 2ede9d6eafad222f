// A platform web view laid over the stage. The web view is native; its
// companion sprite, which only the runtime constructs, stands for it in the
// stage's keyboard focus and hands the device keys Back, Menu and Search to
// the stage first.
@include("library/api/media/StageWebViewClasses.h");
@init(classes)
script {
package zinth.media {
    import zinth.display.BitmapData;
    import zinth.display.Sprite;
    import zinth.display.Stage;
    import zinth.events.EventDispatcher;
    import zinth.events.FocusEvent;
    import zinth.events.KeyboardEvent;
    import zinth.geom.Rectangle;

    [native(cls="StageWebViewImplClass", instance="StageWebViewImplObject", methods="auto", customconstruct="true")]
    [API("669")]
    @index(438) @api(669) @cinit(constants)
    internal class StageWebViewImpl extends Sprite {
        public function StageWebViewImpl();
        private function onKeyFocusChange(event:FocusEvent):void;
        private function onFocusOut(event:FocusEvent):void;
        private function onKeyUp(event:KeyboardEvent):void;
        private function onKeyDown(event:KeyboardEvent):void;
        private native function onNativeFocusOut():void;
    }

    [Event(name="focusOut", type="zinth.events.FocusEvent")]
    [Event(name="focusIn", type="zinth.events.FocusEvent")]
    [Event(name="error", type="zinth.events.ErrorEvent")]
    [Event(name="complete", type="zinth.events.Event")]
    [Event(name="locationChanging", type="zinth.events.LocationChangeEvent")]
    [Event(name="locationChange", type="zinth.events.LocationChangeEvent")]
    [native(cls="StageWebViewClass", instance="StageWebViewObject", methods="auto")]
    [API("669")]
    @index(439) @api(669) @cinit(constants)
    public final class StageWebView extends EventDispatcher {
        public function StageWebView();
        public static native function get isSupported():Boolean;
        private native function init():void;
        public native function loadURL(url:String):void;
        public native function loadString(text:String, mimeType:String = "text/html"):void;
        public native function stop():void;
        public native function reload():void;
        public native function get isHistoryBackEnabled():Boolean;
        public native function historyBack():void;
        public native function get isHistoryForwardEnabled():Boolean;
        public native function historyForward():void;
        public native function get location():String;
        public native function get title():String;
        public native function get viewPort():Rectangle;
        public native function set viewPort(rect:Rectangle):void;
        public native function get stage():Stage;
        public native function set stage(stage:Stage):void;
        public native function dispose():void;
        public native function assignFocus(direction:String = "none"):void;
        @api(671) public native function drawViewPortToBitmapData(bitmap:BitmapData):void;
    }
}
}
