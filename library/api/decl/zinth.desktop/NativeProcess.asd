// Starting a native process: NativeProcess checks the startup info again and
// hands it to its native start; the process's output and error pipes are read
// through InboundPipe, its input written through OutboundPipe. The three
// classes share one script.
@include("api/desktop/NativeProcessObject.h");
@init(classes)
script {
package zinth.desktop {
    import zinth.events.EventDispatcher;
    import zinth.filesystem.File;
    import zinth.utils.ByteArray;
    import zinth.utils.IDataInput;
    import zinth.utils.IDataOutput;

    [Event(name="exit", type="zinth.events.NativeProcessExitEvent")]
    [Event(name="standardInputIoError", type="zinth.events.IOErrorEvent")]
    [Event(name="standardOutputIoError", type="zinth.events.IOErrorEvent")]
    [Event(name="standardErrorIoError", type="zinth.events.IOErrorEvent")]
    [Event(name="standardInputClose", type="zinth.events.Event")]
    [Event(name="standardOutputClose", type="zinth.events.Event")]
    [Event(name="standardErrorClose", type="zinth.events.Event")]
    [Event(name="standardInputProgress", type="zinth.events.ProgressEvent")]
    [Event(name="standardOutputData", type="zinth.events.ProgressEvent")]
    [Event(name="standardErrorData", type="zinth.events.ProgressEvent")]
    [native(cls="NativeProcessClass", instance="NativeProcessObject", methods="auto")]
    [Version("oxu2.0")]
    @index(385)
    public class NativeProcess extends EventDispatcher {
        public function NativeProcess();
        public static function get isSupported():Boolean;
        [API("673")] internal static final native function isValidExecutable(file:File):Boolean;
        public native function closeInput():void;
        public native function get running():Boolean;
        public native function get standardError():IDataInput;
        public native function get standardInput():IDataOutput;
        public native function get standardOutput():IDataInput;
        public native function exit(force:Boolean = false):void;
        public function start(info:NativeProcessStartupInfo):void;
        private native function internalStart(executablePath:String, arguments:Vector.<String>,
                                              workingDirectory:String):void;
    }

    [native(cls="InboundPipeClass", instance="InboundPipeObject", methods="auto")]
    @index(386)
    private class InboundPipe implements IDataInput {
        public function InboundPipe();
        public native function readBytes(bytes:ByteArray, offset:uint = 0, length:uint = 0):void;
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
        public native function readObject():*;
        public native function get objectEncoding():uint;
        public native function set objectEncoding(version:uint):void;
        public native function get endian():String;
        public native function set endian(type:String):void;
    }

    [native(cls="OutboundPipeClass", instance="OutboundPipeObject", methods="auto")]
    @index(387)
    private class OutboundPipe implements IDataOutput {
        public function OutboundPipe();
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
        public native function writeObject(object:*):void;
        public native function get objectEncoding():uint;
        public native function set objectEncoding(version:uint):void;
        public native function get endian():String;
        public native function set endian(type:String):void;
    }
}
}
