@init(classes)
script {
package zinth.net {
    @cinit(constants)
    public class SharedObjectFlushStatus {
        @storeSlots public function SharedObjectFlushStatus();
        public static const FLUSHED:String = "flushed";
        public static const PENDING:String = "pending";
    }
}
}
