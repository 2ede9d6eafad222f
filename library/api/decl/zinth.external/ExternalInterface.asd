@include("api/ui/ExternalInterfaceClass.h");
// The channel to the container that embeds the player: outbound calls,
// callbacks for inbound ones, and the XML and script-text value formats.
// Without a container available answers false, so call and addCallback refuse.
@init(classes)
script {
package zinth.external {
    [native(cls="ExternalInterfaceClass", instance="ScriptObject", methods="auto", customconstruct="true")]
    @index(36) @cinit(constants)
    public final class ExternalInterface {
        public static var marshallExceptions:Boolean = false;

        public function ExternalInterface();
        public static native function get available():Boolean;
        public static native function get objectID():String;
        // The wrapper the container runs is a closure over an activation
        // holding the registered closure.
        @activation { var callbackClosure:Function; }
        public static function addCallback(functionName:String, closure:Function):void;
        @nested function callbackWrapper(request:String, args:Array):String;
        public static function call(functionName:String, ...args):*;
        private static native function get activeX():Boolean;
        private static native function _initJS():void;
        private static native function _getPropNames(obj:Object):Array;
        private static native function _addCallback(functionName:String, closure:Function):void;
        private static native function _evalJS(expression:String):String;
        private static native function _callOut(request:String):String;
        private static function _callIn(closure:Function, request:String, args:Array):String;
        private static function _toXML(value:*):String;
        private static function _arrayToXML(obj:Array):String;
        private static function _objectToXML(obj:*):String;
        private static function _argumentsToXML(obj:Array):String;
        private static function _escapeXML(s:String):String;
        private static function _toAS(obj:*):*;
        private static function _arrayToAS(obj:*):Array;
        private static function _objectToAS(obj:*):*;
        private static function _argumentsToAS(obj:*):Array;
        private static function _toJS(value:*):String;
        private static function _arrayToJS(value:Array):String;
        private static function _objectToJS(value:*):String;
    }
}
}
