// Content for the container channel: the functions it exposes to a container
// and a sealed class whose names the script-text form lists.
@init(classes)
script {
package {
    @cinit(constants)
    public class Exposed {
        public function Exposed();
        // a + b.
        public static function sum(a:Number, b:Number):Number;
        // Raises an Error with the message "boom".
        public static function fail():*;
        // Its arguments, as an Array.
        public static function echo(...args):Array;
    }

    @cinit(constants)
    public class Box {
        public var width:Number = 2;
        public var height:Number = 3;
        public const KIND:String = "box";
        public function Box();
        public function get area():Number;
        public function reset():void;
    }
}
}
