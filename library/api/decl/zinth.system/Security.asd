// Permission grants, policy files, the sandbox type of the running code and
// the sandbox bridge's copies; constructing it is refused natively.
@include("library/api/system/SecurityClasses.h");
@init(classes)
script {
package zinth.system {
    [native(cls="SecurityClass", instance="ScriptObject", methods="auto", customconstruct="true")]
    @index(90) @cinit(constants)
    public final class Security {
        public function Security();
        public static const REMOTE:String = "remote";
        public static const LOCAL_WITH_FILE:String = "localWithFile";
        public static const LOCAL_WITH_NETWORK:String = "localWithNetwork";
        public static const LOCAL_TRUSTED:String = "localTrusted";
        @api(661) public static const APPLICATION:String = "application";

        public static native function allowDomain(...rest):void;
        public static native function allowInsecureDomain(...rest):void;
        public static native function loadPolicyFile(url:String):void;
        public static native function get exactSettings():Boolean;
        public static native function set exactSettings(value:Boolean):void;
        [Inspectable(environment="none")] public static native function get disableAVM1Loading():Boolean;
        [Inspectable(environment="none")] public static native function set disableAVM1Loading(value:Boolean):void;
        public static native function get sandboxType():String;
        public static native function showSettings(panel:String = "default"):void;
        internal static native function duplicateSandboxBridgeInputArguments(target:Object, args:Array):Array;
        internal static native function duplicateSandboxBridgeOutputArgument(target:Object, value:*):*;
        private static function createSandboxBridgeProxyFunction(closure:Function, receiver:Object,
                                                                 inputSide:Object, outputSide:Object):Function;
    }
}
}
