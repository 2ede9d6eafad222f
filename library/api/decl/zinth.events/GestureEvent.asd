@include("library/api/events/GestureEventClass.h");
@init(classes)
script {
package zinth.events {
    [Version("10.1")]
    [native(cls="GestureEventClass", instance="GestureEventObject", methods="auto")]
    @index(287) @cinit(constants)
    public class GestureEvent extends Event {
        public function GestureEvent(type:String, bubbles:Boolean = true, cancelable:Boolean = false,
                                     phase:String = null, localX:Number = 0, localY:Number = 0,
                                     ctrlKey:Boolean = false, altKey:Boolean = false, shiftKey:Boolean = false,
                                     commandKey:Boolean = false, controlKey:Boolean = false);
        private var m_phase:String;
        private var m_ctrlKey:Boolean;
        private var m_altKey:Boolean;
        private var m_shiftKey:Boolean;
        private var m_commandKey:Boolean;
        private var m_controlKey:Boolean;

        override public function clone():Event;
        override public function toString():String;
        public native function get localX():Number;
        public native function set localX(value:Number):void;
        public native function get localY():Number;
        public native function set localY(value:Number):void;
        public function get phase():String;
        public function set phase(value:String):void;
        public function get ctrlKey():Boolean;
        public function set ctrlKey(value:Boolean):void;
        public function get altKey():Boolean;
        public function set altKey(value:Boolean):void;
        public function get shiftKey():Boolean;
        public function set shiftKey(value:Boolean):void;
        public function get stageX():Number;
        public function get stageY():Number;
        public native function updateAfterEvent():void;
        private native function getStageX():Number;
        private native function getStageY():Number;
        public function get commandKey():Boolean;
        public function set commandKey(value:Boolean):void;
        public function get controlKey():Boolean;
        public function set controlKey(value:Boolean):void;

        public static const GESTURE_TWO_FINGER_TAP:String = "gestureTwoFingerTap";
    }
}
}
