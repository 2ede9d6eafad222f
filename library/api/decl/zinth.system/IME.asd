@include("library/api/system/SystemClasses.h");
@init(classes)
script {
package zinth.system {
    import zinth.events.EventDispatcher;

    [native(cls="IMEClass", instance="IMEObject", methods="auto")]
    @index(367) @cinit(constants)
    public final class IME extends EventDispatcher {
        public function IME();
        public static function set constructOK(construct:Boolean):void;
        public static function get enabled():Boolean;
        public static function set enabled(enabled:Boolean):void;
        public static function get conversionMode():String;
        public static function set conversionMode(mode:String):void;
        public static function setCompositionString(composition:String):void;
        public static function doConversion():void;
        public static function compositionSelectionChanged(start:int, end:int):void;
        public static function compositionAbandoned():void;
        [Version("10.1")] public static function get isSupported():Boolean;
    }
}
}
