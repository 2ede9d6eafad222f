// A Proxy that forwards every read to its target, for the benchmark of
// intercepted reads.
@init(classes)
script {
package {
    import zinth.utils.*;

    @cinit(constants)
    public class ForwardingProxy extends Proxy {
        public var target:Object;
        public function ForwardingProxy(target:Object);
        override zinth_proxy function getProperty(name:*):*;
    }
}
}
