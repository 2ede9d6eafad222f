// A two-way connection to a media or remoting server or to the peer network:
// nearly everything is native; close, call and addHeader go through the
// numbered commands of the core connection.
@include("api/net/NetConnectionObject.h");
@init(classes)
script {
package zinth.net {
    import zinth.events.EventDispatcher;

    [Event(name="netStatus", type="zinth.events.NetStatusEvent")]
    [Event(name="securityError", type="zinth.events.SecurityErrorEvent")]
    [Event(name="ioError", type="zinth.events.IOErrorEvent")]
    [Event(name="asyncError", type="zinth.events.AsyncErrorEvent")]
    [native(cls="NetConnectionClass", instance="NetConnectionObject", methods="auto")]
    @index(355) @cinit(constants)
    public class NetConnection extends EventDispatcher {
        private static const kConnect:uint = 0;
        private static const kClose:uint = 1;
        private static const kCall:uint = 2;
        private static const kAddHeader:uint = 3;
        private static const kGetConnectedProxyType:uint = 4;
        private static const kGetUsingTLS:uint = 5;
        private static const kGetProtocol:uint = 6;
        private static const kGetNearID:uint = 7;
        private static const kGetFarID:uint = 8;
        private static const kGetNearNonce:uint = 9;
        private static const kGetFarNonce:uint = 10;

        public function NetConnection();
        public native function connect(command:String, ...rest):void;
        public function close():void;
        public function call(command:String, responder:Responder, ...rest):void;
        public function addHeader(operation:String, mustUnderstand:Boolean = false, param:Object = null):void;
        public native function get connected():Boolean;
        public native function get uri():String;
        public native function get client():Object;
        public native function set client(object:Object):void;
        public native function get objectEncoding():uint;
        public native function set objectEncoding(version:uint):void;
        public native function get proxyType():String;
        public native function set proxyType(ptype:String):void;
        public native function get connectedProxyType():String;
        public native function get usingTLS():Boolean;
        [Version("10")] public native function get protocol():String;
        [Version("10")] public native function get maxPeerConnections():uint;
        [Version("10")] public native function set maxPeerConnections(maxPeers:uint):void;
        [Version("10")] public native function get nearID():String;
        [Version("10")] public native function get farID():String;
        [Version("10")] public native function get nearNonce():String;
        [Version("10")] public native function get farNonce():String;
        [Version("10")] public native function get unconnectedPeerStreams():Array;
        [API("671")] @api(671) public native function get httpIdleTimeout():Number;
        [API("671")] @api(671) public function set httpIdleTimeout(timeout:Number):void;
        public static native function get defaultObjectEncoding():uint;
        public static native function set defaultObjectEncoding(version:uint):void;
        private native function invoke(index:uint, ...rest):*;
        private native function invokeWithArgsArray(index:uint, args:Array):*;
        private native function _SetHTTPIdleTimeout(timeout:Number):void;
    }
}
}
