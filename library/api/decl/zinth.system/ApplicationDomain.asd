// A script handle on one domain of definitions.
//
// MIN_DOMAIN_MEMORY_LENGTH and domainMemory belong to API versions 662 and
// 663. A name's visibility is the union of the compatibility sets of its
// versions, and 662's set already holds every version 663's does (the block
// tests check this against the player's table), so one mark of 662 gives the
// name exactly the reach of both.
@include("api/system/ApplicationDomainObject.h");
@init(classes)
script {
package zinth.system {
    import zinth.utils.ByteArray;

    [native(cls="ApplicationDomainClass", instance="ApplicationDomainObject", methods="auto")]
    @index(32) @cinit(constants)
    public final class ApplicationDomain {
        public function ApplicationDomain(parentDomain:ApplicationDomain = null);
        private native function ctor(parentDomain:ApplicationDomain):void;
        public static native function get currentDomain():ApplicationDomain;
        @api(662) public static native function get MIN_DOMAIN_MEMORY_LENGTH():uint;
        public native function get parentDomain():ApplicationDomain;
        public native function getDefinition(name:String):Object;
        public native function hasDefinition(name:String):Boolean;
        @api(662) public native function get domainMemory():ByteArray;
        @api(662) public native function set domainMemory(mem:ByteArray):void;
    }
}
}
