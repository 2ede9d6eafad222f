// A load read as it arrives: every member is a native of the stream object
// but the constructor, which is compiled.
@include("api/net/URLStreamObject.h");
@init(classes)
script {
package zinth.net {
    import zinth.events.EventDispatcher;
    import zinth.utils.ByteArray;
    import zinth.utils.IDataInput;

    [Event(name="progress", type="zinth.events.ProgressEvent")]
    [Event(name="open", type="zinth.events.Event")]
    [Event(name="ioError", type="zinth.events.IOErrorEvent")]
    [Event(name="httpResponseStatus", type="zinth.events.HTTPStatusEvent")]
    [Event(name="httpStatus", type="zinth.events.HTTPStatusEvent")]
    [Event(name="securityError", type="zinth.events.SecurityErrorEvent")]
    [Event(name="complete", type="zinth.events.Event")]
    [native(cls="URLStreamClass", instance="URLStreamObject", methods="auto")]
    @index(370) @cinit(constants)
    public class URLStream extends EventDispatcher implements IDataInput {
        public function URLStream();
        public native function load(request:URLRequest):void;
        public native function readBytes(bytes:ByteArray, offset:uint = 0, length:uint = 0):void;
        public native function readBoolean():Boolean;
        public native function readByte():int;
        public native function readUnsignedByte():uint;
        public native function readShort():int;
        public native function readUnsignedShort():uint;
        public native function readUnsignedInt():uint;
        public native function readInt():int;
        public native function readFloat():Number;
        public native function readDouble():Number;
        public native function readMultiByte(length:uint, charSet:String):String;
        public native function readUTF():String;
        public native function readUTFBytes(length:uint):String;
        public native function get connected():Boolean;
        public native function get bytesAvailable():uint;
        public native function close():void;
        public native function readObject():*;
        public native function get objectEncoding():uint;
        public native function set objectEncoding(version:uint):void;
        public native function get endian():String;
        public native function set endian(type:String):void;
    }
}
}
