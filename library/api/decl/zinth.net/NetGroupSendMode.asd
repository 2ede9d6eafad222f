@init(classes)
script {
package zinth.net {
    [Version("10.1")]
    @cinit(constants)
    public final class NetGroupSendMode {
        @storeSlots public function NetGroupSendMode();
        public static const NEXT_INCREASING:String = "nextIncreasing";
        public static const NEXT_DECREASING:String = "nextDecreasing";
    }
}
}
