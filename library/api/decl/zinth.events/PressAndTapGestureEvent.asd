@include("library/api/events/PressAndTapGestureEventClass.h");
@init(classes)
script {
package zinth.events {
    [native(cls="PressAndTapGestureEventClass", instance="PressAndTapGestureEventObject", methods="auto")]
    [API("667")]
    @index(402) @api(667) @cinit(constants)
    public class PressAndTapGestureEvent extends GestureEvent {
        public function PressAndTapGestureEvent(type:String, bubbles:Boolean = true, cancelable:Boolean = false,
                                                phase:String = null, localX:Number = 0, localY:Number = 0,
                                                tapLocalX:Number = 0, tapLocalY:Number = 0,
                                                ctrlKey:Boolean = false, altKey:Boolean = false,
                                                shiftKey:Boolean = false, commandKey:Boolean = false,
                                                controlKey:Boolean = false);
        override public function clone():Event;
        override public function toString():String;
        public native function get tapLocalX():Number;
        public native function set tapLocalX(value:Number):void;
        public native function get tapLocalY():Number;
        public native function set tapLocalY(value:Number):void;
        public function get tapStageX():Number;
        public function get tapStageY():Number;
        private native function getTapStageX():Number;
        private native function getTapStageY():Number;

        public static const GESTURE_PRESS_AND_TAP:String = "gesturePressAndTap";
    }
}
}
