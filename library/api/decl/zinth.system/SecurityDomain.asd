// Declared with its constructor and the current-domain getter; the native
// object's constructor guards construction.
@init(classes)
script {
package zinth.system {
    [native(cls="SecurityDomainClass", instance="SecurityDomainObject", methods="auto")]
    @index(67) @cinit(constants) @placeholder(bodies)
    public class SecurityDomain {
        public function SecurityDomain();
        public static native function get currentDomain():SecurityDomain;
    }
}
}
