@init(classes)
script {
package zinth.display {
    [Version("10")]
    @api(662) @cinit(constants)
    public final class GraphicsPath implements IGraphicsPath, IGraphicsData {
        public function GraphicsPath(commands:Vector.<int> = null, data:Vector.<Number> = null, winding:String = "evenOdd");
        public var commands:Vector.<int>;
        public var data:Vector.<Number>;
        private var _winding:String;
        public function get winding():String;
        public function set winding(value:String):void;
        public function moveTo(x:Number, y:Number):void;
        public function lineTo(x:Number, y:Number):void;
        public function curveTo(controlX:Number, controlY:Number, anchorX:Number, anchorY:Number):void;
        public function wideMoveTo(x:Number, y:Number):void;
        public function wideLineTo(x:Number, y:Number):void;
    }
}
}
