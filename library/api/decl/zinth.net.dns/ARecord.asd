// An address record: a plain value class over its slot.
@init(classes)
script {
package zinth.net.dns {
    [Version("oxu2.0")]
    @cinit(constants)
    public class ARecord extends ResourceRecord {
        public function ARecord();
        private var _address:String;
        public function get address():String;
        public function set address(value:String):void;
    }
}
}
