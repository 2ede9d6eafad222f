@include("api/desktop/WindowIconObject.h");
@init(classes)
script {
package zinth.desktop {
    [native(cls="WindowIconClass", instance="WindowIconObject", methods="auto")]
    [API("661")]
    @index(429) @api(661) @cinit(constants)
    public class NativeWindowIcon extends InteractiveIcon {
        public function NativeWindowIcon();
        override public native function get bitmaps():Array;
        override public native function set bitmaps(images:Array):void;
        override public native function get width():int;
        override public native function get height():int;
    }
}
}
