@include("api/desktop/WindowInitOptionsObject.h");
@init(classes)
script {
package zinth.display {
    [API("661")]
    [native(cls="WindowInitOptionsClass", instance="WindowInitOptionsObject", methods="auto")]
    @index(154) @api(661) @cinit(constants)
    public class NativeWindowInitOptions {
        public function NativeWindowInitOptions();
        public native function get systemChrome():String;
        public native function set systemChrome(value:String):void;
        public native function get transparent():Boolean;
        public native function set transparent(value:Boolean):void;
        public native function get type():String;
        public native function set type(value:String):void;
        public native function get minimizable():Boolean;
        public native function set minimizable(value:Boolean):void;
        public native function get maximizable():Boolean;
        public native function set maximizable(value:Boolean):void;
        public native function get resizable():Boolean;
        public native function set resizable(value:Boolean):void;
        [API("671")] @api(671) public native function get owner():NativeWindow;
        [API("671")] @api(671) public native function set owner(value:NativeWindow):void;
    }
}
}
