@init(classes)
script {
package zinth.net {
    import zinth.events.EventDispatcher;

    [API("662")]
    [native(cls="NetStreamPlayOptionsClass", instance="NetStreamPlayOptionsObject", methods="auto")]
    @index(382) @api(662) @cinit(constants) @placeholder(bodies)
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
