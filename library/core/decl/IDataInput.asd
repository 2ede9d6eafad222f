// Script 5: the data-input interface (its method numbers are the program's first).
@index(5) @init(classes)
script {
package zinth.utils {
    @index(37) @cinit(constants)
    public interface IDataInput {
        @inum(0) function readBytes(bytes:ByteArray, offset:uint = 0, length:uint = 0):void;
        @inum(1) function readBoolean():Boolean;
        @inum(2) function readByte():int;
        @inum(3) function readUnsignedByte():uint;
        @inum(4) function readShort():int;
        @inum(5) function readUnsignedShort():uint;
        @inum(6) function readInt():int;
        @inum(7) function readUnsignedInt():uint;
        @inum(8) function readFloat():Number;
        @inum(9) function readDouble():Number;
        @inum(10) function readMultiByte(length:uint, charSet:String):String;
        @inum(11) function readUTF():String;
        @inum(12) function readUTFBytes(length:uint):String;
        @inum(13) function get bytesAvailable():uint;
        @inum(14) function readObject():*;
        @inum(15) function get objectEncoding():uint;
        @inum(16) function set objectEncoding(version:uint):void;
        @inum(17) function get endian():String;
        @inum(18) function set endian(type:String):void;
    }
}
}
