@init(classes)
script {
package zinth.events {
    [API("661")]
    @index(398) @api(661) @cinit(constants)
    public class ScreenMouseEvent extends MouseEvent {
        public function ScreenMouseEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                         screenX:Number = NaN, screenY:Number = NaN, ctrlKey:Boolean = false,
                                         altKey:Boolean = false, shiftKey:Boolean = false,
                                         buttonDown:Boolean = false, commandKey:Boolean = false,
                                         controlKey:Boolean = false);
        private var m_screenX:Number;
        private var m_screenY:Number;

        override public function clone():Event;
        override public function toString():String;
        public function get screenX():Number;
        public function get screenY():Number;

        public static const CLICK:String = "click";
        public static const MOUSE_DOWN:String = "mouseDown";
        public static const MOUSE_UP:String = "mouseUp";
        public static const RIGHT_CLICK:String = "rightClick";
        public static const RIGHT_MOUSE_DOWN:String = "rightMouseDown";
        public static const RIGHT_MOUSE_UP:String = "rightMouseUp";
    }
}
}
