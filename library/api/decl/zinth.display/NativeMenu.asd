// The desktop menu: inert here (isSupported false), every member answering a
// fixed result; the base of ContextMenu.
@include("api/desktop/MenuObject.h");
@init(classes)
script {
package zinth.display {
    import zinth.events.EventDispatcher;
    import zinth.events.MouseEvent;

    [native(cls="MenuClass", instance="MenuObject", methods="auto")]
    @index(350) @cinit(constants)
    public class NativeMenu extends EventDispatcher {
        @storeSlots public function NativeMenu();
        public static function get isSupported():Boolean;
        public function get parent():NativeMenu;
        public function get numItems():int;
        public function get items():Array;
        public function set items(value:Array):void;
        public function addItem(item:NativeMenuItem):NativeMenuItem;
        public function addItemAt(item:NativeMenuItem, index:int):NativeMenuItem;
        public function containsItem(item:NativeMenuItem):Boolean;
        public function getItemAt(index:int):NativeMenuItem;
        public function getItemByName(name:String):NativeMenuItem;
        public function removeItem(item:NativeMenuItem):NativeMenuItem;
        public function removeItemAt(index:int):NativeMenuItem;
        public function removeAllItems():void;
        public function getItemIndex(item:NativeMenuItem):int;
        public function setItemIndex(item:NativeMenuItem, index:int):void;
        public function addSubmenuAt(submenu:NativeMenu, index:int, label:String):NativeMenuItem;
        public function addSubmenu(submenu:NativeMenu, label:String):NativeMenuItem;
        public function display(stage:Stage, stageX:Number, stageY:Number):void;
        public function clone():NativeMenu;
        public function dispatchContextMenuSelect(event:MouseEvent):*;
    }
}
}
