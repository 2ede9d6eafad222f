// The device's network interfaces are not reported here: NetworkInfo cannot
// be constructed and finds nothing.
@init(classes)
script {
package zinth.net {
    import zinth.events.EventDispatcher;

    [Version("oxu2.0")]
    @cinit(constants)
    public class NetworkInfo extends EventDispatcher {
        public function NetworkInfo();
        public static function get isSupported():Boolean;
        public static function get networkInfo():NetworkInfo;
        public function findInterfaces():Vector.<NetworkInterface>;
    }
}
}
