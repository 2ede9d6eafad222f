@include("api/media/MediaPromiseObjects.h");
// The native stream over a picked medium's data; made by the runtime only.
// Opening, closing and the object encoding are built; the reads over the
// media data belong to the media capture natives (not built yet: each
// raises Error 1001 naming itself).
@init(classes)
script {
package zinth.media {
    import zinth.events.EventDispatcher;
    import zinth.utils.ByteArray;
    import zinth.utils.IDataInput;

    [Event(name="complete", type="zinth.events.Event")]
    [Event(name="progress", type="zinth.events.ProgressEvent")]
    [Event(name="ioError", type="zinth.events.IOErrorEvent")]
    [Event(name="close", type="zinth.events.Event")]
    [native(cls="InputMediaStreamClass", instance="InputMediaStreamObject", methods="auto")]
    [API("671")]
    @index(388) @api(671)
    internal class InputMediaStream extends EventDispatcher implements IDataInput {
        public function InputMediaStream();
        @placeholder public native function get bytesAvailable():uint;
        @placeholder public native function get endian():String;
        @placeholder public native function set endian(type:String):void;
        public native function get objectEncoding():uint;
        public native function set objectEncoding(version:uint):void;
        @placeholder public native function readBoolean():Boolean;
        @placeholder public native function readByte():int;
        @placeholder public native function readBytes(bytes:ByteArray, offset:uint = 0, length:uint = 0):void;
        @placeholder public native function readDouble():Number;
        @placeholder public native function readFloat():Number;
        @placeholder public native function readInt():int;
        @placeholder public native function readMultiByte(length:uint, charSet:String):String;
        @placeholder public native function readObject():*;
        @placeholder public native function readShort():int;
        @placeholder public native function readUnsignedByte():uint;
        @placeholder public native function readUnsignedInt():uint;
        @placeholder public native function readUnsignedShort():uint;
        @placeholder public native function readUTF():String;
        @placeholder public native function readUTFBytes(length:uint):String;
        public native function open():void;
        public native function close():void;
    }
}
}
