@include("api/display/BitmapDataObject.h");
// A script-owned pixel bitmap: almost every member is a native of the
// bitmap store; the constructor, rect and the vector transfers are compiled
// and clip before they reach the private natives.
@init(classes)
script {
package zinth.display {
    import zinth.filters.BitmapFilter;
    import zinth.geom.ColorTransform;
    import zinth.geom.Matrix;
    import zinth.geom.Point;
    import zinth.geom.Rectangle;
    import zinth.utils.ByteArray;

    [native(cls="BitmapDataClass", instance="BitmapDataObject", methods="auto")]
    @index(256) @cinit(constants)
    public class BitmapData implements IBitmapDrawable {
        public function BitmapData(width:int, height:int, transparent:Boolean = true, fillColor:uint = 0xFFFFFFFF);
        private native function ctor(width:int, height:int, transparent:Boolean, fillColor:uint):void;

        public native function clone():BitmapData;
        public native function get width():int;
        public native function get height():int;
        public native function get transparent():Boolean;
        public function get rect():Rectangle;
        public native function getPixel(x:int, y:int):uint;
        public native function getPixel32(x:int, y:int):uint;
        public native function setPixel(x:int, y:int, color:uint):void;
        public native function setPixel32(x:int, y:int, color:uint):void;
        public native function applyFilter(sourceBitmapData:BitmapData, sourceRect:Rectangle, destPoint:Point,
                                           filter:BitmapFilter):void;
        public native function colorTransform(rect:Rectangle, colorTransform:ColorTransform):void;
        public native function compare(otherBitmapData:BitmapData):Object;
        public native function copyChannel(sourceBitmapData:BitmapData, sourceRect:Rectangle, destPoint:Point,
                                           sourceChannel:uint, destChannel:uint):void;
        public native function copyPixels(sourceBitmapData:BitmapData, sourceRect:Rectangle, destPoint:Point,
                                          alphaBitmapData:BitmapData = null, alphaPoint:Point = null,
                                          mergeAlpha:Boolean = false):void;
        public native function dispose():void;
        public native function draw(source:IBitmapDrawable, matrix:Matrix = null, colorTransform:ColorTransform = null,
                                    blendMode:String = null, clipRect:Rectangle = null, smoothing:Boolean = false):void;
        public native function fillRect(rect:Rectangle, color:uint):void;
        public native function floodFill(x:int, y:int, color:uint):void;
        public native function generateFilterRect(sourceRect:Rectangle, filter:BitmapFilter):Rectangle;
        public native function getColorBoundsRect(mask:uint, color:uint, findColor:Boolean = true):Rectangle;
        public native function getPixels(rect:Rectangle):ByteArray;
        public native function hitTest(firstPoint:Point, firstAlphaThreshold:uint, secondObject:Object,
                                       secondBitmapDataPoint:Point = null, secondAlphaThreshold:uint = 1):Boolean;
        public native function merge(sourceBitmapData:BitmapData, sourceRect:Rectangle, destPoint:Point,
                                     redMultiplier:uint, greenMultiplier:uint, blueMultiplier:uint,
                                     alphaMultiplier:uint):void;
        public native function noise(randomSeed:int, low:uint = 0, high:uint = 255, channelOptions:uint = 7,
                                     grayScale:Boolean = false):void;
        public native function paletteMap(sourceBitmapData:BitmapData, sourceRect:Rectangle, destPoint:Point,
                                          redArray:Array = null, greenArray:Array = null, blueArray:Array = null,
                                          alphaArray:Array = null):void;
        public native function perlinNoise(baseX:Number, baseY:Number, numOctaves:uint, randomSeed:int,
                                           stitch:Boolean, fractalNoise:Boolean, channelOptions:uint = 7,
                                           grayScale:Boolean = false, offsets:Array = null):void;
        public native function pixelDissolve(sourceBitmapData:BitmapData, sourceRect:Rectangle, destPoint:Point,
                                             randomSeed:int = 0, numPixels:int = 0, fillColor:uint = 0):int;
        public native function scroll(x:int, y:int):void;
        public native function setPixels(rect:Rectangle, inputByteArray:ByteArray):void;
        public native function threshold(sourceBitmapData:BitmapData, sourceRect:Rectangle, destPoint:Point,
                                         operation:String, threshold:uint, color:uint, mask:uint = 0xFFFFFFFF,
                                         copySource:Boolean = false):uint;
        public native function lock():void;
        public native function unlock(changeRect:Rectangle = null):void;
        public native function histogram(hRect:Rectangle = null):Vector.<Vector.<Number>>;
        [Version("10")] @api(662) public function getVector(rect:Rectangle):Vector.<uint>;
        [Version("10")] @api(662) public function setVector(rect:Rectangle, inputVector:Vector.<uint>):void;
        private native function _getVector(vector:Vector.<uint>, x:int, y:int, width:int, height:int):void;
        private native function _setVector(vector:Vector.<uint>, x:int, y:int, width:int, height:int):void;
    }
}
}
