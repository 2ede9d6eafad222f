// A context-menu item: inert here; its caption and flags are not kept.
@include("library/api/display/MenuClasses.h");
@init(classes)
script {
package zinth.ui {
    import zinth.display.NativeMenuItem;

    [native(cls="ContextMenuItemClass", instance="ContextMenuItemObject", methods="auto")]
    @index(414) @cinit(constants)
    public class ContextMenuItem extends NativeMenuItem {
        public function ContextMenuItem(caption:String, separatorBefore:Boolean = false, enabled:Boolean = true,
                                        visible:Boolean = true);
        public function get caption():String;
        public function set caption(value:String):void;
        public function get separatorBefore():Boolean;
        public function set separatorBefore(value:Boolean):void;
        public function get visible():Boolean;
        public function set visible(value:Boolean):void;
        override public function clone():NativeMenuItem;
    }
}
}
