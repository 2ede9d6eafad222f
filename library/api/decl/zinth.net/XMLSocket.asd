// Zero-ended text messages over an internal Socket, compiled in full: the
// socket's events are forwarded, received bytes are cut into "data" events.
@include("api/net/XMLSocketObject.h");
@init(classes)
script {
package zinth.net {
    import zinth.events.Event;
    import zinth.events.EventDispatcher;
    import zinth.events.ProgressEvent;
    import zinth.utils.ByteArray;

    [Event(name="securityError", type="zinth.events.SecurityErrorEvent")]
    [Event(name="ioError", type="zinth.events.IOErrorEvent")]
    [Event(name="data", type="zinth.events.DataEvent")]
    [Event(name="connect", type="zinth.events.Event")]
    [Event(name="close", type="zinth.events.Event")]
    [native(cls="XMLSocketClass", instance="XMLSocketObject", methods="auto")]
    @index(373) @cinit(constants)
    public class XMLSocket extends EventDispatcher {
        private var _internalSocket:Socket;
        private var _rcvBuffer:ByteArray;
        private var _bytesInPacket:uint;

        public function XMLSocket(host:String = null, port:int = 0);
        public function connect(host:String, port:int):void;
        public function send(object:*):void;
        public function close():void;
        public function get connected():Boolean;
        [Version("10")] public function get timeout():int;
        [Version("10")] public function set timeout(value:int):void;
        private function reflectEvent(event:Event):void;
        private function scanAndSendEvent(event:ProgressEvent):void;
    }
}
}
