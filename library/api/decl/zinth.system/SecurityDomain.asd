// Declared with its constructor and the current-domain getter; the native
// object's constructor guards construction.
@include("library/api/system/SecurityClasses.h");
@init(classes)
script {
package zinth.system {
    [native(cls="SecurityDomainClass", instance="SecurityDomainObject", methods="auto")]
    @index(67) @cinit(constants)
    public class SecurityDomain {
        public function SecurityDomain();
        public static native function get currentDomain():SecurityDomain;
    }
}
}
