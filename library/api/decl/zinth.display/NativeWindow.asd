@include("api/desktop/WindowObject.h");
// The one window here is the platform's full-screen stage: apart from the
// constructor, every member answers a fixed result and changes nothing.
@init(classes)
script {
package zinth.display {
    import zinth.events.EventDispatcher;
    import zinth.geom.Point;
    import zinth.geom.Rectangle;

    [native(cls="WindowClass", instance="WindowObject", methods="auto")]
    @index(372) @cinit(constants)
    public class NativeWindow extends EventDispatcher {
        public function NativeWindow(initOptions:NativeWindowInitOptions);
        private native function _init(initOptions:NativeWindowInitOptions, isMainWindow:Boolean):void;
        @api(668) public static function get isSupported():Boolean;
        public static function get supportsMenu():Boolean;
        public static function get supportsNotification():Boolean;
        public static function get supportsTransparency():Boolean;
        public static function get systemMinSize():Point;
        public static function get systemMaxSize():Point;
        public function get stage():Stage;
        public function get title():String;
        public function set title(value:String):void;
        public function get bounds():Rectangle;
        public function set bounds(rect:Rectangle):void;
        public function get displayState():String;
        public function get systemChrome():String;
        public function get type():String;
        public function get minSize():Point;
        public function set minSize(size:Point):void;
        public function get maxSize():Point;
        public function set maxSize(size:Point):void;
        public function get menu():NativeMenu;
        public function set menu(value:NativeMenu):void;
        public function globalToScreen(globalPoint:Point):Point;
        public function get closed():Boolean;
        public function get visible():Boolean;
        public function set visible(value:Boolean):void;
        public function get transparent():Boolean;
        public function get minimizable():Boolean;
        public function get maximizable():Boolean;
        public function get resizable():Boolean;
        public function get alwaysInFront():Boolean;
        public function set alwaysInFront(value:Boolean):void;
        public function get active():Boolean;
        public function startMove():Boolean;
        public function startResize(edgeOrCorner:String = "BR"):Boolean;
        public function orderToFront():Boolean;
        public function orderToBack():Boolean;
        public function orderInFrontOf(window:NativeWindow):Boolean;
        public function orderInBackOf(window:NativeWindow):Boolean;
        public function get width():Number;
        public function set width(value:Number):void;
        public function get height():Number;
        public function set height(value:Number):void;
        public function get x():Number;
        public function set x(value:Number):void;
        public function get y():Number;
        public function set y(value:Number):void;
        public function minimize():void;
        public function maximize():void;
        public function restore():void;
        public function close():void;
        public function activate():void;
        public function notifyUser(type:String):void;
    }
}
}
