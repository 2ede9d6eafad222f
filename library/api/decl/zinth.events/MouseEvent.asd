@include("library/api/events/MouseEventClass.h");
@init(classes)
script {
package zinth.events {
    import zinth.display.InteractiveObject;

    [native(cls="MouseEventClass", instance="MouseEventObject", methods="auto")]
    @index(266) @cinit(constants)
    public class MouseEvent extends Event {
        public function MouseEvent(type:String, bubbles:Boolean = true, cancelable:Boolean = false,
                                   localX:Number = undefined, localY:Number = undefined,
                                   relatedObject:InteractiveObject = null, ctrlKey:Boolean = false,
                                   altKey:Boolean = false, shiftKey:Boolean = false, buttonDown:Boolean = false,
                                   delta:int = 0, commandKey:Boolean = false, controlKey:Boolean = false,
                                   clickCount:int = 0);

        private var m_relatedObject:InteractiveObject;
        private var m_ctrlKey:Boolean;
        private var m_altKey:Boolean;
        private var m_shiftKey:Boolean;
        private var m_buttonDown:Boolean;
        private var m_delta:int;
        private var m_isRelatedObjectInaccessible:Boolean;
        private var m_commandKey:Boolean;
        private var m_controlKey:Boolean;
        private var m_clickCount:int;

        override public function clone():Event;
        override public function toString():String;
        public native function get localX():Number;
        public native function set localX(value:Number):void;
        public native function get localY():Number;
        public native function set localY(value:Number):void;
        public function get relatedObject():InteractiveObject;
        public function set relatedObject(value:InteractiveObject):void;
        public function get ctrlKey():Boolean;
        public function set ctrlKey(value:Boolean):void;
        public function get altKey():Boolean;
        public function set altKey(value:Boolean):void;
        public function get shiftKey():Boolean;
        public function set shiftKey(value:Boolean):void;
        public function get buttonDown():Boolean;
        public function set buttonDown(value:Boolean):void;
        public function get delta():int;
        public function set delta(value:int):void;
        public function get stageX():Number;
        public function get stageY():Number;
        public native function updateAfterEvent():void;
        private native function getStageX():Number;
        private native function getStageY():Number;
        [Version("10")] public function get isRelatedObjectInaccessible():Boolean;
        [Version("10")] public function set isRelatedObjectInaccessible(value:Boolean):void;
        public function get commandKey():Boolean;
        public function set commandKey(value:Boolean):void;
        public function get controlKey():Boolean;
        public function set controlKey(value:Boolean):void;
        public function get clickCount():int;

        public static const CLICK:String = "click";
        public static const DOUBLE_CLICK:String = "doubleClick";
        public static const MOUSE_DOWN:String = "mouseDown";
        public static const MOUSE_MOVE:String = "mouseMove";
        public static const MOUSE_OUT:String = "mouseOut";
        public static const MOUSE_OVER:String = "mouseOver";
        public static const MOUSE_UP:String = "mouseUp";
        public static const MOUSE_WHEEL:String = "mouseWheel";
        public static const ROLL_OUT:String = "rollOut";
        public static const ROLL_OVER:String = "rollOver";
        public static const MIDDLE_CLICK:String = "middleClick";
        public static const MIDDLE_MOUSE_DOWN:String = "middleMouseDown";
        public static const MIDDLE_MOUSE_UP:String = "middleMouseUp";
        public static const RIGHT_CLICK:String = "rightClick";
        public static const RIGHT_MOUSE_DOWN:String = "rightMouseDown";
        public static const RIGHT_MOUSE_UP:String = "rightMouseUp";
        public static const CONTEXT_MENU:String = "contextMenu";
    }
}
}
