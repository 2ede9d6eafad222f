// A loader context with the deblocking strength of a JPEG load. The name
// belongs to API versions 662 and 663; it is declared under 662, whose
// compatibility set holds every version 663's does.
@init(classes)
script {
package zinth.system {
    [API("662", "663")]
    @index(316) @api(662) @cinit(constants)
    public class JPEGLoaderContext extends LoaderContext {
        @storeSlots public function JPEGLoaderContext(deblockingFilter:Number = 0.0, checkPolicyFile:Boolean = false,
                                                      applicationDomain:ApplicationDomain = null,
                                                      securityDomain:SecurityDomain = null);
        public var deblockingFilter:Number = 0.0;
    }
}
}
