// The options of NetStream's play2 and preloadEmbeddedData: a dynamic record
// whose declared variables live in its native instance, a bridge object that
// converts itself to the stream core with one table of converted objects.
@include("api/net/NetStreamPlayOptionsObject.h");
@init(classes)
script {
package zinth.net {
    import zinth.events.EventDispatcher;

    [API("662")]
    [native(cls="NetStreamPlayOptionsClass", instance="NetStreamPlayOptionsObject", methods="auto")]
    @index(382) @api(662) @cinit(constants)
    public dynamic class NetStreamPlayOptions extends EventDispatcher {
        public function NetStreamPlayOptions();
        public var streamName:String;
        public var oldStreamName:String;
        public var start:Number;
        public var len:Number;
        [API("667")] @api(667) public var offset:Number;
        public var transition:String;
    }
}
}
