@include("api/filesystem/FileStreamObject.h");
// The byte stream over a file: every member but the constructor is native. The
// readers and writers are declared in name order, which gives the data
// interfaces' maps their dispatch ids.
@init(classes)
script {
package zinth.filesystem {
    import zinth.events.EventDispatcher;
    import zinth.utils.ByteArray;
    import zinth.utils.IDataInput;
    import zinth.utils.IDataOutput;

    [Event(name="complete", type="zinth.events.Event")]
    [Event(name="outputProgress", type="zinth.events.OutputProgressEvent")]
    [Event(name="progress", type="zinth.events.ProgressEvent")]
    [Event(name="ioError", type="zinth.events.IOErrorEvent")]
    [Event(name="close", type="zinth.events.Event")]
    [native(cls="FileStreamClass", instance="FileStreamObject", methods="auto")]
    [API("661")]
    @index(334) @api(661) @cinit(constants)
    public class FileStream extends EventDispatcher implements IDataInput, IDataOutput {
        public function FileStream();
        public native function open(file:File, fileMode:String):void;
        @placeholder public native function openAsync(file:File, fileMode:String):void;
        @placeholder public native function truncate():void;
        public native function close():void;
        @placeholder public native function get position():Number;
        @placeholder public native function set position(value:Number):void;
        public native function get readAhead():Number;
        @placeholder public native function set readAhead(value:Number):void;
        public native function get bytesAvailable():uint;
        @placeholder public native function get endian():String;
        @placeholder public native function set endian(type:String):void;
        public native function get objectEncoding():uint;
        @placeholder public native function set objectEncoding(version:uint):void;
        @placeholder public native function readBoolean():Boolean;
        @placeholder public native function readByte():int;
        public native function readBytes(bytes:ByteArray, offset:uint = 0, length:uint = 0):void;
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
        @placeholder public native function writeBoolean(value:Boolean):void;
        @placeholder public native function writeByte(value:int):void;
        @placeholder public native function writeBytes(bytes:ByteArray, offset:uint = 0, length:uint = 0):void;
        @placeholder public native function writeDouble(value:Number):void;
        @placeholder public native function writeFloat(value:Number):void;
        @placeholder public native function writeInt(value:int):void;
        @placeholder public native function writeMultiByte(value:String, charSet:String):void;
        @placeholder public native function writeObject(object:*):void;
        @placeholder public native function writeShort(value:int):void;
        @placeholder public native function writeUnsignedInt(value:uint):void;
        @placeholder public native function writeUTF(value:String):void;
        @placeholder public native function writeUTFBytes(value:String):void;
    }
}
}
