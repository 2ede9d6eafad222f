// Script 0: Math.
@index(0) @init(classes)
script {
package {
    [native(cls="MathClass", instance="double", methods="auto", customconstruct="true")]
    @index(16) @placeholder(bodies) @cinit(constants)
    public final class Math {
        public function Math();
        public static const E:Number = 2.718281828459045;
        public static const LN10:Number = 2.302585092994046;
        public static const LN2:Number = 0.6931471805599453;
        public static const LOG10E:Number = 0.4342944819032518;
        public static const LOG2E:Number = 1.4426950408889634;
        public static const PI:Number = 3.141592653589793;
        public static const SQRT1_2:Number = 0.7071067811865476;
        public static const SQRT2:Number = 1.4142135623730951;
        private static const NegInfinity:Number = -Infinity;

        public static final native function abs(x:Number):Number;
        public static final native function acos(x:Number):Number;
        public static final native function asin(x:Number):Number;
        public static final native function atan(x:Number):Number;
        public static final native function ceil(x:Number):Number;
        public static final native function cos(x:Number):Number;
        public static final native function exp(x:Number):Number;
        public static final native function floor(x:Number):Number;
        public static final native function log(x:Number):Number;
        public static final native function round(x:Number):Number;
        public static final native function sin(x:Number):Number;
        public static final native function sqrt(x:Number):Number;
        public static final native function tan(x:Number):Number;
        public static final native function atan2(y:Number, x:Number):Number;
        public static final native function pow(x:Number, y:Number):Number;
        public static final native function max(x:Number = -Infinity, y:Number = -Infinity, ...rest):Number;
        public static final native function min(x:Number = Infinity, y:Number = Infinity, ...rest):Number;
        public static final native function random():Number;
        private static final native function _min(x:Number, y:Number):Number;
        private static final native function _max(x:Number, y:Number):Number;
    }
}
}
