// The base of the DNS record classes: a plain value class whose accessors
// read and write its slots.
@init(classes)
script {
package zinth.net.dns {
    [Version("oxu2.0")]
    @cinit(constants)
    public class ResourceRecord {
        public function ResourceRecord();
        private var _name:String;
        private var _ttl:int;
        public function get name():String;
        public function set name(value:String):void;
        public function get ttl():int;
        public function set ttl(value:int):void;
    }
}
}
