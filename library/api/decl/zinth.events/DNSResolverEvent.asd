@init(classes)
script {
package zinth.events {
    @index(302) @cinit(constants)
    public class DNSResolverEvent extends Event {
        public function DNSResolverEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                         host:String = "", resourceRecords:Array = null);
        private var _host:String;
        private var _resourceRecords:Array;

        override public function clone():Event;
        override public function toString():String;
        public function get host():String;
        public function set host(value:String):void;
        public function get resourceRecords():Array;
        public function set resourceRecords(value:Array):void;

        public static const LOOKUP:String = "lookup";
    }
}
}
