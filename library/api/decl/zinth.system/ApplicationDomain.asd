// A script handle on one domain of definitions. MIN_DOMAIN_MEMORY_LENGTH and
// domainMemory wait: their names belong to two API versions at once.
@init(classes)
script {
package zinth.system {
    [native(cls="ApplicationDomainClass", instance="ApplicationDomainObject", methods="auto")]
    @index(32) @cinit(constants) @placeholder(bodies)
    public final class ApplicationDomain {
        public function ApplicationDomain(parentDomain:ApplicationDomain = null);
        private native function ctor(parentDomain:ApplicationDomain):void;
        public static native function get currentDomain():ApplicationDomain;
        public native function get parentDomain():ApplicationDomain;
        public native function getDefinition(name:String):Object;
        public native function hasDefinition(name:String):Boolean;
    }
}
}
