@init(classes)
script {
package zinth.display {
    @index(74) @cinit(constants)
    public final class Scene {
        public function Scene(name:String, labels:Array, numFrames:int);
        private var _name:String;
        private var _labels:Array;
        private var _numFrames:int;
        public function get name():String;
        public function get labels():Array;
        public function get numFrames():int;
    }
}
}
