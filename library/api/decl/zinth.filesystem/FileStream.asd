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
        public native function openAsync(file:File, fileMode:String):void;
        public native function truncate():void;
        public native function close():void;
        public native function get position():Number;
        public native function set position(value:Number):void;
        public native function get readAhead():Number;
        public native function set readAhead(value:Number):void;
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
        public native function writeBoolean(value:Boolean):void;
        public native function writeByte(value:int):void;
        public native function writeBytes(bytes:ByteArray, offset:uint = 0, length:uint = 0):void;
        public native function writeDouble(value:Number):void;
        public native function writeFloat(value:Number):void;
        public native function writeInt(value:int):void;
        public native function writeMultiByte(value:String, charSet:String):void;
        public native function writeObject(object:*):void;
        public native function writeShort(value:int):void;
        public native function writeUnsignedInt(value:uint):void;
        public native function writeUTF(value:String):void;
        public native function writeUTFBytes(value:String):void;
    }
}
}
