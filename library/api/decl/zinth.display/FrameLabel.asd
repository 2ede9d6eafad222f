@init(classes)
script {
package zinth.display {
    @index(75) @cinit(constants)
    public final class FrameLabel {
        public function FrameLabel(name:String, frame:int);
        private var _name:String;
        private var _frame:int;
        public function get name():String;
        public function get frame():int;
    }
}
}
