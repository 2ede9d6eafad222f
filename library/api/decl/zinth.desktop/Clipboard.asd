// The clipboard: format names and transfer modes, and the clipboard whose
// compiled side maps formats to the typed native accessors.
@include("api/desktop/ClipboardObject.h");
@index(12) @init(classes)
script {
package zinth.desktop {
    import zinth.display.BitmapData;
    import zinth.utils.ByteArray;
    import zinth.utils.Dictionary;

    @cinit(constants)
    public class ClipboardFormats {
        @storeSlots public function ClipboardFormats();
        internal static const ZINTH_PREFIX:String = "zinth:";
        internal static const OXU_PREFIX:String = "oxu:";
        internal static const REFERENCE_PREFIX:String = "oxu:reference:";
        internal static const SERIALIZATION_PREFIX:String = "oxu:serialization:";
        public static const TEXT_FORMAT:String = "oxu:text";
        public static const HTML_FORMAT:String = "oxu:html";
        public static const RICH_TEXT_FORMAT:String = "oxu:rtf";
        public static const URL_FORMAT:String = "oxu:url";
        public static const FILE_LIST_FORMAT:String = "oxu:file list";
        public static const BITMAP_FORMAT:String = "oxu:bitmap";
        public static const FILE_PROMISE_LIST_FORMAT:String = "oxu:file promise list";
    }

    @cinit(constants)
    public class ClipboardTransferMode {
        @storeSlots public function ClipboardTransferMode();
        public static const ORIGINAL_PREFERRED:String = "originalPreferred";
        public static const ORIGINAL_ONLY:String = "originalOnly";
        public static const CLONE_PREFERRED:String = "clonePreferred";
        public static const CLONE_ONLY:String = "cloneOnly";
    }

    [native(cls="ClipboardClass", instance="ClipboardObject", methods="auto")]
    @index(12) @cinit(constants)
    public class Clipboard {
        private static const LIFETIME_ERROR:String = "Attempt to access a dead clipboard";
        private static const READ_ACCESS_ERROR:String = "Reading from clipboard not permitted in this context";
        private static const WRITE_ACCESS_ERROR:String = "Writing to clipboard not permitted in this context";
        private static var _fromZinth:Dictionary;
        private static var _toZinth:Dictionary;
        private static var _wasFormatMapInitialized:Boolean = false;

        public function Clipboard();
        public static native function get generalClipboard():Clipboard;
        public native function get formats():Array;
        public native function clear():void;
        public native function clearData(format:String):void;
        public function setData(format:String, data:Object, serializable:Boolean = true):Boolean;
        public function setDataHandler(format:String, handler:Function, serializable:Boolean = true):Boolean;
        public function getData(format:String, transferMode:String = "originalPreferred"):Object;
        public function hasFormat(format:String):Boolean;
        public native function get supportsFilePromise():Boolean;

        private static function isSystemFormat(format:String):Boolean;
        private static function initFormatMap():void;
        private static function addFormatMapping(format:String, writer:Function, reader:Function):void;
        private function checkAccess(read:Boolean, write:Boolean):void;
        private function convertZinthFormat(format:String, data:Object, serializable:Boolean):Boolean;
        private function convertNativeFormat(format:String):Object;
        private function getOriginal(format:String):Object;
        private function getClone(format:String):Object;
        private function getDeserialization(format:String):Object;
        private function putSerialization(format:String, data:Object):Boolean;
        private function putFileList(files:Array):void;
        private function putFilePromiseList(promises:Array):void;
        private function getFilePromiseList():Array;

        private native function nativeSetHandler(format:String, handler:Function):void;
        private native function getObjectReference(format:String):Object;
        private native function putObjectReference(format:String, object:Object):void;
        private native function getByteArray(format:String):ByteArray;
        private native function putByteArray(format:String, bytes:ByteArray):void;
        private native function getString():String;
        private native function putString(string:String):void;
        private native function getHTML():String;
        private native function putHTML(html:String):void;
        private native function getRTF():ByteArray;
        private native function putRTF(rtf:ByteArray):void;
        private native function getURL():String;
        private native function putURL(url:String):void;
        private native function getBitmapData():BitmapData;
        private native function putBitmapData(bitmapData:BitmapData):void;
        private native function getFileList():Array;
        private native function nativePutFileList(osPaths:Array):void;
        private native function nativeGetFilePromiseList():Array;
        private native function nativePutFilePromiseList(filePromises:Array):void;
        private native function get alive():Boolean;
        private native function get canReadContents():Boolean;
        private native function get canWriteContents():Boolean;
        private native function setHandlerStoringData(value:Boolean):void;
        private native function get swfVersion():int;
    }
}
}
