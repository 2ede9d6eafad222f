// Script 6: the data-output interface.
@index(6) @init(classes)
script {
package zinth.utils {
    @index(38) @cinit(constants)
    public interface IDataOutput {
        @inum(19) function writeBytes(bytes:ByteArray, offset:uint = 0, length:uint = 0):void;
        @inum(20) function writeBoolean(value:Boolean):void;
        @inum(21) function writeByte(value:int):void;
        @inum(22) function writeShort(value:int):void;
        @inum(23) function writeInt(value:int):void;
        @inum(24) function writeUnsignedInt(value:uint):void;
        @inum(25) function writeFloat(value:Number):void;
        @inum(26) function writeDouble(value:Number):void;
        @inum(27) function writeMultiByte(value:String, charSet:String):void;
        @inum(28) function writeUTF(value:String):void;
        @inum(29) function writeUTFBytes(value:String):void;
        @inum(30) function writeObject(object:*):void;
        @inum(31) function get objectEncoding():uint;
        @inum(32) function set objectEncoding(version:uint):void;
        @inum(33) function get endian():String;
        @inum(34) function set endian(type:String):void;
    }
}
}
