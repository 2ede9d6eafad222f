// A mail-exchange record: a plain value class over its slots.
@init(classes)
script {
package zinth.net.dns {
    [Version("oxu2.0")]
    @cinit(constants)
    public class MXRecord extends ResourceRecord {
        public function MXRecord();
        private var _exchange:String;
        private var _preference:int;
        public function get exchange():String;
        public function set exchange(value:String):void;
        public function get preference():int;
        public function set preference(value:int):void;
    }
}
}
