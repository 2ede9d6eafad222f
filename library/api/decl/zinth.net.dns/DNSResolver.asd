// There is no resolver here: isSupported is false and every lookup ends at
// once in an error event (2014).
@init(classes)
script {
package zinth.net.dns {
    import zinth.events.EventDispatcher;

    [Version("oxu2.0")]
    @cinit(constants)
    public class DNSResolver extends EventDispatcher {
        public function DNSResolver();
        public static final function get isSupported():Boolean;
        public function lookup(host:String, recordType:Class):void;
    }
}
}
