// A static facade over the system natives; constructing it is refused
// natively. disposeXML's name belongs to versions 666 and 667, neither of whose
// compatibility sets holds the other's: it is written over both marked names.
@include("library/api/system/SystemClasses.h");
@init(classes)
script {
package zinth.system {
    [native(cls="SystemClass", instance="ScriptObject", methods="auto", customconstruct="true")]
    @index(13) @cinit(constants)
    public final class System {
        public function System();
        private static var theIME:IME = null;
        public static native function setClipboard(text:String):void;
        public static native function get totalMemoryNumber():Number;
        public static native function get freeMemory():Number;
        public static native function get privateMemory():Number;
        public static native function get useCodePage():Boolean;
        public static native function set useCodePage(value:Boolean):void;
        [Inspectable(environment="none")] public static native function get vmVersion():String;
        public static native function pause():void;
        public static native function resume():void;
        public static native function exit(code:uint):void;
        public static native function gc():void;
        public static native function nativeConstructionOnly(object:Object):void;
        @api(666, 667) public static native function disposeXML(xml:XML):void;
        public static function get ime():IME;
        public static function get totalMemory():uint;
    }
}
}
