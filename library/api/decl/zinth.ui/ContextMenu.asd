// The context menu: inert here (isSupported false); it adds no item, reports
// none and keeps nothing.
@include("library/api/display/MenuClasses.h");
@init(classes)
script {
package zinth.ui {
    import zinth.display.NativeMenu;
    import zinth.display.NativeMenuItem;
    import zinth.display.Stage;
    import zinth.net.URLRequest;

    [native(cls="ContextMenuClass", instance="ContextMenuObject", methods="auto")]
    @index(413) @cinit(constants)
    public class ContextMenu extends NativeMenu {
        @storeSlots public function ContextMenu();
        [Version("10.1")] public static function get isSupported():Boolean;
        public function hideBuiltInItems():void;
        public function get builtInItems():ContextMenuBuiltInItems;
        public function set builtInItems(value:ContextMenuBuiltInItems):void;
        public function get customItems():Array;
        public function set customItems(value:Array):void;
        override public function get numItems():int;
        override public function get items():Array;
        override public function set items(value:Array):void;
        override public function addItemAt(item:NativeMenuItem, index:int):NativeMenuItem;
        override public function containsItem(item:NativeMenuItem):Boolean;
        override public function getItemAt(index:int):NativeMenuItem;
        override public function removeItemAt(index:int):NativeMenuItem;
        override public function getItemIndex(item:NativeMenuItem):int;
        override public function removeAllItems():void;
        public function get link():URLRequest;
        public function set link(value:URLRequest):void;
        public function get clipboardMenu():Boolean;
        public function set clipboardMenu(value:Boolean):void;
        public function get clipboardItems():ContextMenuClipboardItems;
        public function set clipboardItems(value:ContextMenuClipboardItems):void;
        override public function display(stage:Stage, stageX:Number, stageY:Number):void;
        override public function clone():NativeMenu;
    }
}
}
