// An address record: a plain value class over its slot.
@init(classes)
script {
package zinth.net.dns {
    [Version("oxu2.0")]
    @cinit(constants)
    public class AAAARecord extends ResourceRecord {
        public function AAAARecord();
        private var _address:String;
        public function get address():String;
        public function set address(value:String):void;
    }
}
}
