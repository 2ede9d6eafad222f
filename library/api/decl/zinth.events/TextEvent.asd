@include("library/api/events/TextEventClass.h");
@init(classes)
script {
package zinth.events {
    [native(cls="TextEventClass", instance="TextEventObject", methods="auto")]
    @index(267) @cinit(constants)
    public class TextEvent extends Event {
        public function TextEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                  text:String = "");
        private var m_text:String;
        override public function clone():Event;
        override public function toString():String;
        public function get text():String;
        public function set text(value:String):void;
        private native function copyNativeData(source:TextEvent):void;

        public static const LINK:String = "link";
        public static const TEXT_INPUT:String = "textInput";
    }
}
}
