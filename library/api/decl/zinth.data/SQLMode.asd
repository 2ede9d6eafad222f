@init(classes)
script {
package zinth.data {
    [API("661")]
    @api(661) @cinit(constants)
    public class SQLMode {
        @storeSlots public function SQLMode();
        public static const CREATE:String = "create";
        public static const READ:String = "read";
        public static const UPDATE:String = "update";
    }
}
}
