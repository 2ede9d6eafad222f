@init(classes)
script {
package zinth.data {
    [API("661")]
    @api(661) @cinit(constants)
    public class SQLCollationType {
        @storeSlots public function SQLCollationType();
        public static const BINARY:String = "binary";
        public static const NO_CASE:String = "noCase";
    }
}
}
