@init(classes)
script {
package zinth.events {
    @index(282) @cinit(constants)
    public class StatusEvent extends Event {
        public function StatusEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                    code:String = "", level:String = "");
        private var m_code:String;
        private var m_level:String;

        override public function clone():Event;
        override public function toString():String;
        public function get code():String;
        public function set code(value:String):void;
        public function get level():String;
        public function set level(value:String):void;

        public static const STATUS:String = "status";
    }
}
}
