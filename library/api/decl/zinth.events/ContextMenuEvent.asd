@init(classes)
script {
package zinth.events {
    import zinth.display.InteractiveObject;

    @index(277) @cinit(constants)
    public class ContextMenuEvent extends Event {
        public function ContextMenuEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                         mouseTarget:InteractiveObject = null,
                                         contextMenuOwner:InteractiveObject = null);
        private var m_mouseTarget:InteractiveObject;
        private var m_contextMenuOwner:InteractiveObject;
        private var m_isMouseTargetInaccessible:Boolean;

        override public function clone():Event;
        override public function toString():String;
        public function get mouseTarget():InteractiveObject;
        public function set mouseTarget(value:InteractiveObject):void;
        public function get contextMenuOwner():InteractiveObject;
        public function set contextMenuOwner(value:InteractiveObject):void;
        [Version("10")] public function get isMouseTargetInaccessible():Boolean;
        [Version("10")] public function set isMouseTargetInaccessible(value:Boolean):void;

        public static const MENU_ITEM_SELECT:String = "menuItemSelect";
        public static const MENU_SELECT:String = "menuSelect";
    }
}
}
