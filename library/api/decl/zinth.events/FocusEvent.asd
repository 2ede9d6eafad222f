@init(classes)
script {
package zinth.events {
    import zinth.display.InteractiveObject;

    @index(271) @cinit(constants)
    public class FocusEvent extends Event {
        public function FocusEvent(type:String, bubbles:Boolean = true, cancelable:Boolean = false,
                                   relatedObject:InteractiveObject = null, shiftKey:Boolean = false,
                                   keyCode:uint = 0, direction:String = "none");
        private var m_relatedObject:InteractiveObject;
        private var m_shiftKey:Boolean;
        private var m_keyCode:uint;
        private var m_isRelatedObjectInaccessible:Boolean;
        private var m_direction:String;

        override public function clone():Event;
        public function get relatedObject():InteractiveObject;
        public function set relatedObject(value:InteractiveObject):void;
        public function get shiftKey():Boolean;
        public function set shiftKey(value:Boolean):void;
        public function get keyCode():uint;
        public function set keyCode(value:uint):void;
        [Version("10")] public function get isRelatedObjectInaccessible():Boolean;
        [Version("10")] public function set isRelatedObjectInaccessible(value:Boolean):void;
        override public function toString():String;
        public function get direction():String;
        public function set direction(value:String):void;

        public static const FOCUS_IN:String = "focusIn";
        public static const FOCUS_OUT:String = "focusOut";
        public static const KEY_FOCUS_CHANGE:String = "keyFocusChange";
        public static const MOUSE_FOCUS_CHANGE:String = "mouseFocusChange";
    }
}
}
