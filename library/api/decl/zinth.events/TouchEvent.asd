@include("library/api/events/TouchEventClass.h");
@init(classes)
script {
package zinth.events {
    import zinth.display.InteractiveObject;

    [Version("10.1")]
    [native(cls="TouchEventClass", instance="TouchEventObject", methods="auto")]
    @index(286) @cinit(constants)
    public class TouchEvent extends Event {
        public function TouchEvent(type:String, bubbles:Boolean = true, cancelable:Boolean = false,
                                   touchPointID:int = 0, isPrimaryTouchPoint:Boolean = false,
                                   localX:Number = NaN, localY:Number = NaN, sizeX:Number = NaN,
                                   sizeY:Number = NaN, pressure:Number = NaN,
                                   relatedObject:InteractiveObject = null, ctrlKey:Boolean = false,
                                   altKey:Boolean = false, shiftKey:Boolean = false, commandKey:Boolean = false,
                                   controlKey:Boolean = false);
        private var m_touchPointID:int;
        private var m_isPrimaryTouchPoint:Boolean;
        private var m_sizeY:Number;
        private var m_sizeX:Number;
        private var m_pressure:Number;
        private var m_relatedObject:InteractiveObject;
        private var m_isRelatedObjectInaccessible:Boolean;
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
        public function get touchPointID():int;
        public function set touchPointID(value:int):void;
        public function get isPrimaryTouchPoint():Boolean;
        public function set isPrimaryTouchPoint(value:Boolean):void;
        public function get sizeX():Number;
        public function set sizeX(value:Number):void;
        public function get sizeY():Number;
        public function set sizeY(value:Number):void;
        public function get pressure():Number;
        public function set pressure(value:Number):void;
        public function get relatedObject():InteractiveObject;
        public function set relatedObject(value:InteractiveObject):void;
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
        public function get isRelatedObjectInaccessible():Boolean;
        public function set isRelatedObjectInaccessible(value:Boolean):void;
        public function get commandKey():Boolean;
        public function set commandKey(value:Boolean):void;
        public function get controlKey():Boolean;
        public function set controlKey(value:Boolean):void;

        public static const TOUCH_BEGIN:String = "touchBegin";
        public static const TOUCH_END:String = "touchEnd";
        public static const TOUCH_MOVE:String = "touchMove";
        public static const TOUCH_OVER:String = "touchOver";
        public static const TOUCH_OUT:String = "touchOut";
        public static const TOUCH_ROLL_OVER:String = "touchRollOver";
        public static const TOUCH_ROLL_OUT:String = "touchRollOut";
        public static const TOUCH_TAP:String = "touchTap";
    }
}
}
