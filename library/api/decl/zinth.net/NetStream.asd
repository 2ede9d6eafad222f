// One audio, video and data stream over a NetConnection. The stream is native
// (a bridge to the core stream); the compiled members create the server-side
// stream, relay its status, and turn properties and operations into numbered
// bridge commands or named calls of the stream.
@include("api/net/NetStreamObject.h");
@init(classes)
script {
package zinth.net {
    import zinth.events.EventDispatcher;
    import zinth.media.Camera;
    import zinth.media.Microphone;
    import zinth.media.SoundTransform;
    import zinth.utils.ByteArray;

    [Event(name="onSeekPoint")]
    [Event(name="onPlayStatus")]
    [Event(name="onCuePoint")]
    [Event(name="onTextData")]
    [Event(name="onImageData")]
    [Event(name="onMetaData")]
    [Event(name="onXMPData")]
    [Event(name="netStatus", type="zinth.events.NetStatusEvent")]
    [Event(name="ioError", type="zinth.events.IOErrorEvent")]
    [Event(name="asyncError", type="zinth.events.AsyncErrorEvent")]
    [Event(name="status", type="zinth.events.StatusEvent")]
    [native(cls="NetStreamClass", instance="NetStreamObject", methods="auto")]
    @index(357) @cinit(constants)
    public class NetStream extends EventDispatcher {
        private static const kClose:uint = 0;
        private static const kAttachAudio:uint = 1;
        private static const kAttachVideo:uint = 2;
        private static const kSend:uint = 3;
        private static const kSetBufferTime:uint = 4;
        private static const kCall:uint = 202;
        private static const kGetTime:uint = 300;
        private static const kGetCurrentFps:uint = 301;
        private static const kGetBufferTime:uint = 302;
        private static const kGetBufferLength:uint = 303;
        private static const kGetLiveDelay:uint = 304;
        private static const kGetBytesLoaded:uint = 305;
        private static const kGetBytesTotal:uint = 306;
        private static const kGetTotalFrames:uint = 307;
        private static const kSetTotalFrames:uint = 308;
        private static const kGetVideoCodecID:uint = 311;
        private static const kSetVideoCodecID:uint = 312;
        private static const kGetAudioCodecID:uint = 313;
        private static const kSetAudioCodecID:uint = 314;
        private static const kGetFarID:uint = 340;
        private static const kGetNearNonce:uint = 341;
        private static const kGetFarNonce:uint = 342;
        private static const kGetInfo:uint = 343;
        private static const kGetMulticastInfo:uint = 344;
        private static const kAttach:uint = 345;
        private static const kGetMaxPauseBufferTime:uint = 400;
        private static const kSetMaxPauseBufferTime:uint = 401;
        private static const kGetBufferTimeMax:uint = 410;
        private static const kSetBufferTimeMax:uint = 411;
        private static const kGetBackBufferTime:uint = 450;
        private static const kSetBackBufferTime:uint = 451;
        private static const kGetBackBufferLength:uint = 452;
        private static const kStep:uint = 453;
        private static const kGetInBufferSeek:uint = 454;
        private static const kSetInBufferSeek:uint = 455;
        public static const DIRECT_CONNECTIONS:String = "directConnections";
        public static const CONNECT_TO_QVS:String = "connectToQVS";

        public function NetStream(connection:NetConnection, peerID:String = "connectToQVS");
        private native function ctor(connection:NetConnection, peerID:String):void;
        private native function onResult(streamId:int):void;
        [Version("10.1")] public function attach(connection:NetConnection):void;
        private function onStatus(info:*):void;
        private static function createOnPlayStatusCompleteObject():Object;
        private function call(stream:NetStream, command:String, responder:Responder, ...rest):void;
        public function send(handlerName:String, ...rest):void;
        [Version("10.1")] public function step(frames:int):void;
        [Version("10")] public function onPeerConnect(subscriber:NetStream):Boolean;

        public function close():void;
        public function attachAudio(microphone:Microphone):void;
        public function attachCamera(theCamera:Camera, snapshotMilliseconds:int = -1):void;
        public function get bufferTime():Number;
        public function set bufferTime(bufferTime:Number):void;
        [Version("10")] public function get maxPauseBufferTime():Number;
        [Version("10")] public function set maxPauseBufferTime(pauseBufferTime:Number):void;
        [Version("10.1")] public function get backBufferTime():Number;
        [Version("10.1")] public function set backBufferTime(backBufferTime:Number):void;
        [Version("10.1")] public function get bufferTimeMax():Number;
        [Version("10.1")] public function set bufferTimeMax(bufferTimeMax:Number):void;
        [Version("10.1")] public function get inBufferSeek():Boolean;
        [Version("10.1")] public function set inBufferSeek(value:Boolean):void;
        [Version("10.1")] public function get backBufferLength():Number;
        public function get time():Number;
        public function get currentFPS():Number;
        public function get bufferLength():Number;
        public function get liveDelay():Number;
        public function get bytesLoaded():uint;
        public function get bytesTotal():uint;
        public function get decodedFrames():uint;
        public function get videoCodec():uint;
        public function get audioCodec():uint;

        public function receiveAudio(flag:Boolean):void;
        public function receiveVideo(flag:Boolean):void;
        public function receiveVideoFPS(FPS:Number):void;
        public function pause():void;
        public function resume():void;
        public function togglePause():void;
        public function seek(offset:Number):void;
        public function publish(name:String = null, type:String = null):void;

        public native function play(...rest):void;
        [Version("10")] public native function play2(param:NetStreamPlayOptions):void;
        [Version("10")] public native function get info():NetStreamInfo;
        [Version("10.1")] public native function get multicastInfo():NetStreamMulticastInfo;
        public native function get soundTransform():SoundTransform;
        public native function set soundTransform(sndTransform:SoundTransform):void;
        public native function get checkPolicyFile():Boolean;
        public native function set checkPolicyFile(state:Boolean):void;
        public native function get client():Object;
        public native function set client(object:Object):void;
        public native function get objectEncoding():uint;
        [Version("10.1")] public native function get multicastPushNeighborLimit():Number;
        [Version("10.1")] public native function set multicastPushNeighborLimit(neighbors:Number):void;
        [Version("10.1")] public native function get multicastWindowDuration():Number;
        [Version("10.1")] public native function set multicastWindowDuration(seconds:Number):void;
        [Version("10.1")] public native function get multicastRelayMarginDuration():Number;
        [Version("10.1")] public native function set multicastRelayMarginDuration(seconds:Number):void;
        [Version("10.1")] public native function get multicastAvailabilityUpdatePeriod():Number;
        [Version("10.1")] public native function set multicastAvailabilityUpdatePeriod(seconds:Number):void;
        [Version("10.1")] public native function get multicastFetchPeriod():Number;
        [Version("10.1")] public native function set multicastFetchPeriod(seconds:Number):void;
        [Version("10.1")] public native function get multicastAvailabilitySendToAll():Boolean;
        [Version("10.1")] public native function set multicastAvailabilitySendToAll(value:Boolean):void;
        [Version("10")] public native function get farID():String;
        [Version("10")] public native function get nearNonce():String;
        [Version("10")] public native function get farNonce():String;
        [Version("10")] public native function get peerStreams():Array;
        [Version("10.1")] public native function get audioReliable():Boolean;
        [Version("10.1")] public native function set audioReliable(reliable:Boolean):void;
        [Version("10.1")] public native function get videoReliable():Boolean;
        [Version("10.1")] public native function set videoReliable(reliable:Boolean):void;
        [Version("10.1")] public native function get dataReliable():Boolean;
        [Version("10.1")] public native function set dataReliable(reliable:Boolean):void;
        [Version("10.1")] public native function get audioSampleAccess():Boolean;
        [Version("10.1")] public native function set audioSampleAccess(value:Boolean):void;
        [Version("10.1")] public native function get videoSampleAccess():Boolean;
        [Version("10.1")] public native function set videoSampleAccess(value:Boolean):void;
        [Version("10.1")] public native function appendBytes(bytes:ByteArray):void;
        [Version("10.1")] public native function appendBytesAction(netStreamAppendBytesAction:String):void;
        [API("663")] @api(663) public native function preloadEmbeddedData(param:NetStreamPlayOptions):void;
        private native function invoke(index:uint, ...rest):*;
        private native function invokeWithArgsArray(index:uint, args:Array):*;
    }
}
}
