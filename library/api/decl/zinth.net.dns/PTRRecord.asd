// A pointer record: a plain value class over its slot.
@init(classes)
script {
package zinth.net.dns {
    [Version("oxu2.0")]
    @cinit(constants)
    public class PTRRecord extends ResourceRecord {
        public function PTRRecord();
        private var _ptrdName:String;
        public function get ptrdName():String;
        public function set ptrdName(value:String):void;
    }
}
}
