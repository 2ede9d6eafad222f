// The built-in items of a context menu: every flag reads false and keeps
// nothing.
@init(classes)
script {
package zinth.ui {
    @cinit(constants)
    public final class ContextMenuBuiltInItems {
        @storeSlots public function ContextMenuBuiltInItems();
        public function get save():Boolean;
        public function set save(value:Boolean):void;
        public function get zoom():Boolean;
        public function set zoom(value:Boolean):void;
        public function get quality():Boolean;
        public function set quality(value:Boolean):void;
        public function get play():Boolean;
        public function set play(value:Boolean):void;
        public function get loop():Boolean;
        public function set loop(value:Boolean):void;
        public function get rewind():Boolean;
        public function set rewind(value:Boolean):void;
        public function get forwardAndBack():Boolean;
        public function set forwardAndBack(value:Boolean):void;
        public function get print():Boolean;
        public function set print(value:Boolean):void;
    }
}
}
