@init(classes)
script {
package zinth.events {
    @index(304) @cinit(constants)
    public class NativeProcessExitEvent extends Event {
        public function NativeProcessExitEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                               exitCode:Number = NaN);
        private var _exitCode:Number;

        override public function clone():Event;
        override public function toString():String;
        public function get exitCode():Number;
        public function set exitCode(value:Number):void;

        public static const EXIT:String = "exit";
    }
}
}
