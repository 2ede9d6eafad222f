@init(classes)
script {
package zinth.net {
    [Version("10.1")]
    @cinit(constants)
    public final class NetGroupReplicationStrategy {
        @storeSlots public function NetGroupReplicationStrategy();
        public static const RAREST_FIRST:String = "rarestFirst";
        public static const LOWEST_FIRST:String = "lowestFirst";
    }
}
}
