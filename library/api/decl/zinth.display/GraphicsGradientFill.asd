@init(classes)
script {
package zinth.display {
    import zinth.geom.Matrix;

    [Version("10")]
    @api(662) @cinit(constants)
    public final class GraphicsGradientFill implements IGraphicsFill, IGraphicsData {
        public function GraphicsGradientFill(type:String = "linear", colors:Array = null, alphas:Array = null, ratios:Array = null, matrix:* = null, spreadMethod:* = "pad", interpolationMethod:String = "rgb", focalPointRatio:Number = 0);
        private var _type:String;
        public var colors:Array;
        public var alphas:Array;
        public var ratios:Array;
        public var matrix:Matrix;
        private var _spreadMethod:String;
        private var _interpolationMethod:String;
        public var focalPointRatio:Number;
        public function get type():String;
        public function set type(value:String):void;
        public function get spreadMethod():String;
        public function set spreadMethod(value:String):void;
        public function get interpolationMethod():String;
        public function set interpolationMethod(value:String):void;
    }
}
}
