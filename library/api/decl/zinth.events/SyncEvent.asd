@init(classes)
script {
package zinth.events {
    @index(283) @cinit(constants)
    public class SyncEvent extends Event {
        public function SyncEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                  changeList:Array = null);
        private var m_changeList:Array;

        override public function clone():Event;
        override public function toString():String;
        public function get changeList():Array;
        public function set changeList(value:Array):void;

        public static const SYNC:String = "sync";
    }
}
}
