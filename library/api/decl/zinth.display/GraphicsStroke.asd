@init(classes)
script {
package zinth.display {
    [Version("10")]
    @api(662) @cinit(constants)
    public final class GraphicsStroke implements IGraphicsStroke, IGraphicsData {
        public function GraphicsStroke(thickness:Number = NaN, pixelHinting:Boolean = false, scaleMode:String = "normal", caps:String = "none", joints:String = "round", miterLimit:Number = 3.0, fill:IGraphicsFill = null);
        public var thickness:Number;
        public var pixelHinting:Boolean;
        private var _caps:String;
        private var _joints:String;
        public var miterLimit:Number;
        private var _scaleMode:String;
        public var fill:IGraphicsFill;
        public function get caps():String;
        public function set caps(value:String):void;
        public function get joints():String;
        public function set joints(value:String):void;
        public function get scaleMode():String;
        public function set scaleMode(value:String):void;
    }
}
}
