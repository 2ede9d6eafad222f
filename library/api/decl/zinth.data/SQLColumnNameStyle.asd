@init(classes)
script {
package zinth.data {
    [API("661")]
    @api(661) @cinit(constants)
    public class SQLColumnNameStyle {
        @storeSlots public function SQLColumnNameStyle();
        public static const DEFAULT:String = "default";
        public static const LONG:String = "long";
        public static const SHORT:String = "short";
    }
}
}
