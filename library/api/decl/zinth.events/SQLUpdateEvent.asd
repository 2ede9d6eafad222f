@init(classes)
script {
package zinth.events {
    [API("661")]
    @index(295) @api(661) @cinit(constants)
    public class SQLUpdateEvent extends Event {
        public function SQLUpdateEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                       table:String = null, rowID:Number = 0);
        private var _kind:String;
        private var _rowID:Number;
        private var _table:String;

        override public function clone():Event;
        public function get table():String;
        public function get rowID():Number;

        public static const UPDATE:String = "update";
        public static const INSERT:String = "insert";
        public static const DELETE:String = "delete";
    }
}
}
