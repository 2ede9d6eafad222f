@include("api/desktop/ApplicationIconObjects.h");
@init(classes)
script {
package zinth.desktop {
    import zinth.display.NativeMenu;

    [Event(name="click", type="zinth.events.ScreenMouseEvent")]
    [Event(name="mouseDown", type="zinth.events.ScreenMouseEvent")]
    [Event(name="mouseUp", type="zinth.events.ScreenMouseEvent")]
    [Event(name="rightClick", type="zinth.events.ScreenMouseEvent")]
    [Event(name="rightMouseDown", type="zinth.events.ScreenMouseEvent")]
    [Event(name="rightMouseUp", type="zinth.events.ScreenMouseEvent")]
    [native(cls="SystemTrayIconClass", instance="SystemTrayIconObject", methods="auto")]
    [API("661")]
    @index(430) @api(661) @cinit(constants)
    public class SystemTrayIcon extends InteractiveIcon {
        public static const MAX_TIP_LENGTH:Number = 63;

        public function SystemTrayIcon();
        override public native function get bitmaps():Array;
        override public native function set bitmaps(images:Array):void;
        override public native function get width():int;
        override public native function get height():int;
        public native function get tooltip():String;
        public native function set tooltip(value:String):void;
        public native function get menu():NativeMenu;
        public native function set menu(value:NativeMenu):void;
    }
}
}
