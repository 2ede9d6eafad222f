// An application block loaded after the core block, for a core started as an
// embedder starts it: its entry script creates two classes that implement one
// interface, then Box.start calls a method late-bound, the interface method
// on both classes, fills a Vector of Box and reads an object's property
// through a QName, and leaves what it found in report.
@init(classes, then="Box.start")
script {
package {
    @cinit(constants)
    public interface IMeasured {
        function measure(scale:int):Number;
    }

    @cinit(constants)
    public class Box implements IMeasured {
        @storeSlots public function Box(side:Number);
        public var side:Number;
        // side * side * scale
        public function measure(scale:int):Number;
        // side + by: the method the script calls late-bound.
        public function grow(by:Number):Number;
        @lazyName("Box") @multiname("Box") @lazyName("Ball") @multiname("Ball") @multiname("grow")
        @lazyName("__AS3__.vec.Vector") @multiname("__AS3__.vec.Vector") @lazyName("QName") @multiname("QName")
        @multiname("side") @multiname("length") @lazyName("report") @multiname("report")
        public static function start():void;
    }

    @cinit(constants)
    public class Ball implements IMeasured {
        @storeSlots public function Ball(radius:Number);
        public var radius:Number;
        // Declared first, so that measure has another dispatch id than Box's.
        public function roll():int;
        // radius * scale + 1
        public function measure(scale:int):Number;
    }

    // What Box.start found, as text.
    public var report:String;
}
}
