// The two address families of an interface address.
@init(classes)
script {
package zinth.net {
    [Version("oxu2.0")]
    @cinit(constants)
    public final class IPVersion {
        @storeSlots public function IPVersion();
        public static const IPV4:String = "IPv4";
        public static const IPV6:String = "IPv6";
    }
}
}
