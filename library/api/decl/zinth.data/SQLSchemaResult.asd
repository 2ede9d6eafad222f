@init(classes)
script {
package zinth.data {
    [API("661")]
    @api(661)
    public class SQLSchemaResult {
        private var _indices:Array;
        private var _tables:Array;
        private var _triggers:Array;
        private var _views:Array;

        public function SQLSchemaResult(tables:Array, views:Array, indices:Array, triggers:Array);
        public function get indices():Array;
        public function get tables():Array;
        public function get triggers():Array;
        public function get views():Array;
    }
}
}
