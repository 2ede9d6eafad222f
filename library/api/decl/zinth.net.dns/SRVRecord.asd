// A service record: a plain value class over its slots.
@init(classes)
script {
package zinth.net.dns {
    [Version("oxu2.0")]
    @cinit(constants)
    public class SRVRecord extends ResourceRecord {
        public function SRVRecord();
        private var _priority:int;
        private var _weight:int;
        private var _port:int;
        private var _target:String;
        public function get priority():int;
        public function set priority(value:int):void;
        public function get weight():int;
        public function set weight(value:int):void;
        public function get port():int;
        public function set port(value:int):void;
        public function get target():String;
        public function set target(value:String):void;
    }
}
}
