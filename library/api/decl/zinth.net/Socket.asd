// A raw TCP connection: the data input and output and the connection itself are
// native; the connection time-out is compiled over a Timer. The members come in
// the order that gives the interface maps their dispatch ids.
@include("api/net/SocketObject.h");
@init(classes)
script {
package zinth.net {
    import zinth.events.EventDispatcher;
    import zinth.events.SecurityErrorEvent;
    import zinth.events.TimerEvent;
    import zinth.utils.ByteArray;
    import zinth.utils.IDataInput;
    import zinth.utils.IDataOutput;
    import zinth.utils.Timer;

    [Event(name="securityError", type="zinth.events.SecurityErrorEvent")]
    [Event(name="socketData", type="zinth.events.ProgressEvent")]
    [Event(name="ioError", type="zinth.events.IOErrorEvent")]
    [Event(name="connect", type="zinth.events.Event")]
    [Event(name="close", type="zinth.events.Event")]
    [native(cls="SocketClass", instance="SocketObject", methods="auto")]
    @index(363) @cinit(constants)
    public class Socket extends EventDispatcher implements IDataInput, IDataOutput {
        private static const MIN_TIMEOUT:* = 250;
        private var _timeout:uint;
        private var _timeoutTimer:Timer;
        private var _timeoutEvent:SecurityErrorEvent;

        public function Socket(host:String = null, port:int = 0);
        public function connect(host:String, port:int):void;
        public function close():void;
        private function _init():void;
        private function onTimeout(event:TimerEvent):void;
        private native function internalConnect(host:String, port:int):void;
        private native function internalClose():void;
        private native function didFailureOccur():Boolean;
        private native function wasCalledByAppContent(version:String):Boolean;

        public native function readBytes(bytes:ByteArray, offset:uint = 0, length:uint = 0):void;
        public native function writeBytes(bytes:ByteArray, offset:uint = 0, length:uint = 0):void;
        public native function writeBoolean(value:Boolean):void;
        public native function writeByte(value:int):void;
        public native function writeShort(value:int):void;
        public native function writeInt(value:int):void;
        public native function writeUnsignedInt(value:uint):void;
        public native function writeFloat(value:Number):void;
        public native function writeDouble(value:Number):void;
        public native function writeMultiByte(value:String, charSet:String):void;
        public native function writeUTF(value:String):void;
        public native function writeUTFBytes(value:String):void;
        public native function readBoolean():Boolean;
        public native function readByte():int;
        public native function readUnsignedByte():uint;
        public native function readShort():int;
        public native function readUnsignedShort():uint;
        public native function readInt():int;
        public native function readUnsignedInt():uint;
        public native function readFloat():Number;
        public native function readDouble():Number;
        public native function readMultiByte(length:uint, charSet:String):String;
        public native function readUTF():String;
        public native function readUTFBytes(length:uint):String;
        public native function get bytesAvailable():uint;
        public native function get connected():Boolean;
        public native function flush():void;
        [Version("10")] public function get timeout():uint;
        [Version("10")] public function set timeout(value:uint):void;
        public native function writeObject(object:*):void;
        public native function readObject():*;
        public native function get objectEncoding():uint;
        public native function set objectEncoding(version:uint):void;
        public native function get endian():String;
        public native function set endian(type:String):void;
        private native function internalGetSecurityErrorMessage(host:String, port:int):String;
        private native function OnError():void;
        [Version("oxu2.0")] public native function get localAddress():String;
        [Version("oxu2.0")] public native function get localPort():int;
        [Version("oxu2.0")] public native function get remoteAddress():String;
        [Version("oxu2.0")] public native function get remotePort():int;
    }
}
}
