@init(classes)
script {
package zinth.filesystem {
    [API("661")]
    @index(14) @api(661) @cinit(constants)
    public class FileMode {
        @storeSlots public function FileMode();
        public static const READ:String = "read";
        public static const WRITE:String = "write";
        public static const UPDATE:String = "update";
        public static const APPEND:String = "append";
    }
}
}
