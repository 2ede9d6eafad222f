@init(classes)
script {
package zinth.data {
    [API("661")]
    @api(661)
    public class SQLSchema {
        private var _db:String;
        private var _name:String;
        private var _sql:String;

        public function SQLSchema(database:String, name:String, sql:String);
        public function get database():String;
        public function get name():String;
        public function get sql():String;
    }
}
}
