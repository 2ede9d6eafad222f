@init(classes)
script {
package zinth.data {
    [API("661")]
    @api(661)
    public class SQLResult {
        private var _data:Array;
        private var _rowsAffected:uint;
        private var _complete:Boolean;
        private var _rowID:Number;

        public function SQLResult(data:Array = null, rowsAffected:Number = 0, complete:Boolean = true, rowID:Number = 0);
        public function get data():Array;
        public function get rowsAffected():Number;
        public function get complete():Boolean;
        public function get lastInsertRowID():Number;
    }
}
}
