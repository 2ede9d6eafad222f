// What a load asks of its content: the domains, code import and the decoding
// policy. Its constructor reads the sandbox type of the running code.
@init(classes)
script {
package zinth.system {
    import zinth.display.DisplayObjectContainer;

    @index(299) @cinit(constants)
    public class LoaderContext {
        public function LoaderContext(checkPolicyFile:Boolean = false, applicationDomain:ApplicationDomain = null,
                                      securityDomain:SecurityDomain = null);
        public var checkPolicyFile:Boolean;
        public var applicationDomain:ApplicationDomain;
        public var securityDomain:SecurityDomain;
        public var allowCodeImport:Boolean;
        @api(670) public var requestedContentParent:DisplayObjectContainer;
        @api(670) public var parameters:Object;
        @api(671) public var imageDecodingPolicy:String;
        @api(661) public function get allowLoadBytesCodeExecution():Boolean;
        @api(661) public function set allowLoadBytesCodeExecution(value:Boolean):void;
    }
}
}
