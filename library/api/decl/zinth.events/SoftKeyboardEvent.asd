@include("library/api/events/SoftKeyboardEventClass.h");
@init(classes)
script {
package zinth.events {
    import zinth.display.InteractiveObject;

    [native(cls="SoftKeyboardEventClass", instance="SoftKeyboardEventObject", methods="auto")]
    [API("670")]
    @index(275) @api(670) @cinit(constants)
    public class SoftKeyboardEvent extends Event {
        public function SoftKeyboardEvent(type:String, bubbles:Boolean, cancelable:Boolean,
                                          relatedObject:InteractiveObject, triggerType:String);
        private var m_relatedObject:InteractiveObject;
        private var m_triggerType:String;

        override public function clone():Event;
        override public function toString():String;
        public function get triggerType():String;
        public function get relatedObject():InteractiveObject;
        public function set relatedObject(value:InteractiveObject):void;

        public static const SOFT_KEYBOARD_ACTIVATE:String = "softKeyboardActivate";
        public static const SOFT_KEYBOARD_DEACTIVATE:String = "softKeyboardDeactivate";
        public static const SOFT_KEYBOARD_ACTIVATING:String = "softKeyboardActivating";
    }
}
}
