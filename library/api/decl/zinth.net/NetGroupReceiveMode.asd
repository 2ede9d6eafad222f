@init(classes)
script {
package zinth.net {
    [Version("10.1")]
    @cinit(constants)
    public final class NetGroupReceiveMode {
        @storeSlots public function NetGroupReceiveMode();
        public static const EXACT:String = "exact";
        public static const NEAREST:String = "nearest";
    }
}
}
