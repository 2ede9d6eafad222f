@init(classes)
script {
package zinth.events {
    @index(278) @cinit(constants)
    public class NetStatusEvent extends Event {
        public function NetStatusEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                       info:Object = null);
        private var m_info:Object;

        override public function clone():Event;
        override public function toString():String;
        public function get info():Object;
        public function set info(value:Object):void;

        public static const NET_STATUS:String = "netStatus";
    }
}
}
