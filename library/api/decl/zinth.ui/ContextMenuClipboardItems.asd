// The clipboard items of a context menu: every flag reads false and keeps
// nothing.
@init(classes)
script {
package zinth.ui {
    [Version("10")]
    @index(175) @cinit(constants)
    public final class ContextMenuClipboardItems {
        @storeSlots public function ContextMenuClipboardItems();
        public function get cut():Boolean;
        public function set cut(value:Boolean):void;
        public function get copy():Boolean;
        public function set copy(value:Boolean):void;
        public function get paste():Boolean;
        public function set paste(value:Boolean):void;
        public function get clear():Boolean;
        public function set clear(value:Boolean):void;
        public function get selectAll():Boolean;
        public function set selectAll(value:Boolean):void;
    }
}
}
