// Script 7: ByteArray, then CompressionAlgorithm. ByteArray's dispatch ids are
// pinned: its interface binding maps the data interfaces' numbers onto them.
@include("vm/values/bytes/ByteArrayClass.h");
@include("vm/values/bytes/ByteArrayObject.h");

@index(7) @init(classes)
script {
package zinth.utils {
    [native(cls="ByteArrayClass", instance="ByteArrayObject", methods="auto")]
    @index(40)
    public class ByteArray implements IDataInput, IDataOutput {
        public function ByteArray();
        @disp(4) public native function readBytes(bytes:ByteArray, offset:uint = 0, length:uint = 0):void;
        @disp(5) public native function writeBytes(bytes:ByteArray, offset:uint = 0, length:uint = 0):void;
        @disp(6) public native function writeBoolean(value:Boolean):void;
        @disp(7) public native function writeByte(value:int):void;
        @disp(8) public native function writeShort(value:int):void;
        @disp(9) public native function writeInt(value:int):void;
        @disp(10) public native function writeUnsignedInt(value:uint):void;
        @disp(11) public native function writeFloat(value:Number):void;
        @disp(12) public native function writeDouble(value:Number):void;
        @disp(13) public native function writeMultiByte(value:String, charSet:String):void;
        @disp(14) public native function writeUTF(value:String):void;
        @disp(15) public native function writeUTFBytes(value:String):void;
        @disp(16) public native function readBoolean():Boolean;
        @disp(17) public native function readByte():int;
        @disp(18) public native function readUnsignedByte():uint;
        @disp(19) public native function readShort():int;
        @disp(20) public native function readUnsignedShort():uint;
        @disp(21) public native function readInt():int;
        @disp(22) public native function readUnsignedInt():uint;
        @disp(23) public native function readFloat():Number;
        @disp(24) public native function readDouble():Number;
        @disp(25) public native function readMultiByte(length:uint, charSet:String):String;
        @disp(26) public native function readUTF():String;
        @disp(27) public native function readUTFBytes(length:uint):String;
        @disp(28) public native function get length():uint;
        @disp(29) public native function set length(value:uint):void;
        @disp(30) public native function writeObject(object:*):void;
        @disp(31) public native function readObject():*;
        [API("662")]
        @disp(32) @lazyString("deflate") public function deflate():void;
        @disp(33) private native function _compress(algorithm:String):void;
        [API("662")]
        @disp(34) @lazyString("deflate") public function inflate():void;
        @disp(35) private native function _uncompress(algorithm:String):void;
        @disp(36) public function toString():String;
        @disp(37) private native function _toString():String;
        @disp(38) public native function get bytesAvailable():uint;
        @disp(40) public native function get position():uint;
        @disp(41) public native function set position(offset:uint):void;
        @disp(42) public native function get objectEncoding():uint;
        @disp(43) public native function set objectEncoding(version:uint):void;
        @disp(44) public native function get endian():String;
        @disp(45) public native function set endian(type:String):void;
        [API("662")]
        @disp(46) public native function clear():void;
        @disp(47) public function compress(algorithm:String = "zlib"):void;
        @disp(48) public function uncompress(algorithm:String = "zlib"):void;

        public static native function get defaultObjectEncoding():uint;
        public static native function set defaultObjectEncoding(version:uint):void;
        private static var _defaultObjectEncoding:uint;
    }

    @index(39) @cinit(constants)
    public final class CompressionAlgorithm {
        @storeSlots public function CompressionAlgorithm();
        public static const ZLIB:String = "zlib";
        public static const DEFLATE:String = "deflate";
    }
}
}
