@init(classes)
script {
package zinth.data {
    [API("661")]
    @api(661)
    public class SQLViewSchema extends SQLTableSchema {
        public function SQLViewSchema(database:String, name:String, sql:String, columns:Array);
    }
}
}
