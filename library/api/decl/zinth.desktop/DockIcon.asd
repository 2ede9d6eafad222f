@include("api/desktop/ApplicationIconObjects.h");
@init(classes)
script {
package zinth.desktop {
    import zinth.display.NativeMenu;

    [native(cls="DockIconClass", instance="DockIconObject", methods="auto")]
    [API("661")]
    @index(428) @api(661) @cinit(constants)
    public class DockIcon extends InteractiveIcon {
        public function DockIcon();
        override public native function get bitmaps():Array;
        override public native function set bitmaps(images:Array):void;
        override public native function get width():int;
        override public native function get height():int;
        public native function get menu():NativeMenu;
        public native function set menu(menu:NativeMenu):void;
        public native function bounce(priority:String = "informational"):void;
    }
}
}
