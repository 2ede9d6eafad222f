@init(classes)
script {
package zinth.net {
    [Version("10.1")]
    @cinit(constants)
    public final class NetGroupSendResult {
        @storeSlots public function NetGroupSendResult();
        public static const ERROR:String = "error";
        public static const NO_ROUTE:String = "no route";
        public static const SENT:String = "sent";
    }
}
}
