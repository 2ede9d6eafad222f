@include("api/display/GraphicsObject.h");
// The drawing of a shape or sprite: natives over the node's drawer, and the
// compiled methods that reduce convenience calls and graphics-data objects to
// them.
@init(classes)
script {
package zinth.display {
    [native(cls="GraphicsClass", instance="GraphicsObject", methods="auto")]
    @index(47) @cinit(constants)
    public final class Graphics {
        public function Graphics();
        public native function clear():void;
        public native function beginFill(color:uint, alpha:Number = 1.0):void;
        public native function beginGradientFill(type:String, colors:Array, alphas:Array, ratios:Array,
                                                 matrix:Matrix = null, spreadMethod:String = "pad",
                                                 interpolationMethod:String = "rgb", focalPointRatio:Number = 0):void;
        public native function lineStyle(thickness:Number = undefined, color:uint = 0, alpha:Number = 1.0,
                                         pixelHinting:Boolean = false, scaleMode:String = "normal",
                                         caps:String = null, joints:String = null, miterLimit:Number = 3):void;
        public native function lineGradientStyle(type:String, colors:Array, alphas:Array, ratios:Array,
                                                 matrix:Matrix = null, spreadMethod:String = "pad",
                                                 interpolationMethod:String = "rgb", focalPointRatio:Number = 0):void;
        public native function endFill():void;
        public native function moveTo(x:Number, y:Number):void;
        public native function lineTo(x:Number, y:Number):void;
        public native function curveTo(controlX:Number, controlY:Number, anchorX:Number, anchorY:Number):void;
        public native function drawRect(x:Number, y:Number, width:Number, height:Number):void;
        public native function drawRoundRect(x:Number, y:Number, width:Number, height:Number, ellipseWidth:Number,
                                             ellipseHeight:Number = undefined):void;
        public native function drawRoundRectComplex(x:Number, y:Number, width:Number, height:Number,
                                                    topLeftRadius:Number, topRightRadius:Number,
                                                    bottomLeftRadius:Number, bottomRightRadius:Number):void;
        public native function drawPath(commands:Vector.<int>, data:Vector.<Number>, winding:String = "evenOdd"):void;
        public native function copyFrom(sourceGraphics:Graphics):void;
        public native function beginBitmapFill(bitmap:BitmapData, matrix:Matrix = null, repeat:Boolean = true,
                                               smooth:Boolean = false):void;
        [Version("10")] public native function lineBitmapStyle(bitmap:BitmapData, matrix:Matrix = null,
                                                               repeat:Boolean = true, smooth:Boolean = false):void;
        [Version("10")] public native function beginShaderFill(shader:Shader, matrix:Matrix = null):void;
        [Version("10")] public native function lineShaderStyle(shader:Shader, matrix:Matrix = null):void;
        [Version("10")] public native function drawTriangles(vertices:Vector.<Number>, indices:Vector.<int> = null,
                                                             uvtData:Vector.<Number> = null,
                                                             culling:String = "none"):void;

        public function drawCircle(x:Number, y:Number, radius:Number):void;
        public function drawEllipse(x:Number, y:Number, width:Number, height:Number):void;
        public function drawPathObject(path:IGraphicsPath):void;
        public function beginFillObject(fill:IGraphicsFill):void;
        public function beginStrokeObject(stroke:IGraphicsStroke):void;
        [Version("10")] public function drawGraphicsData(graphicsData:Vector.<IGraphicsData>):void;
    }
}
}
