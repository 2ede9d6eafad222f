@init(classes)
script {
package zinth.data {
    [API("661")]
    @api(661)
    public class SQLTriggerSchema extends SQLSchema {
        private var _table:String;

        public function SQLTriggerSchema(database:String, name:String, sql:String, table:String);
        public function get table():String;
    }
}
}
