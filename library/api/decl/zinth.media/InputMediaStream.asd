@include("api/media/MediaPromiseObjects.h");
// The reader of a picked medium's data: the runtime gives it a native stream
// whose bytes arrive with "progress" events after open.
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
        public native function get bytesAvailable():uint;
        public native function get endian():String;
        public native function set endian(type:String):void;
        public native function get objectEncoding():uint;
        public native function set objectEncoding(version:uint):void;
        public native function readBoolean():Boolean;
        public native function readByte():int;
        public native function readBytes(bytes:ByteArray, offset:uint = 0, length:uint = 0):void;
        public native function readDouble():Number;
        public native function readFloat():Number;
        public native function readInt():int;
        public native function readMultiByte(length:uint, charSet:String):String;
        public native function readObject():*;
        public native function readShort():int;
        public native function readUnsignedByte():uint;
        public native function readUnsignedInt():uint;
        public native function readUnsignedShort():uint;
        public native function readUTF():String;
        public native function readUTFBytes(length:uint):String;
        public native function open():void;
        public native function close():void;
    }
}
}
