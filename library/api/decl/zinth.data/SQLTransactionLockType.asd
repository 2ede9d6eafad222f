@init(classes)
script {
package zinth.data {
    [API("661")]
    @api(661) @cinit(constants)
    public class SQLTransactionLockType {
        @storeSlots public function SQLTransactionLockType();
        public static const DEFERRED:String = "deferred";
        public static const EXCLUSIVE:String = "exclusive";
        public static const IMMEDIATE:String = "immediate";
    }
}
}
