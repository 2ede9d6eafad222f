// A movie's script block for the drawing and pixel real-use tests, one
// document class each. RotatedDrawing draws a rounded rectangle and a
// gradient-filled circle into a Shape through its graphics, turns the shape
// a quarter turn through transform.matrix, and reads the shape's bounds on
// the stage and its concatenated matrix. BlurredCells fills a BitmapData
// with a checkerboard, blurs it into a second one through applyFilter, shows
// that in a Bitmap with a GlowFilter, and reads pixels and the filter back.
@init(classes)
script {
package {
    import zinth.display.Sprite;

    public class RotatedDrawing extends Sprite {
        @lazyName("zinth.display.Shape") @lazyName("zinth.geom.Matrix")
        @multiname("zinth.display.Shape") @multiname("zinth.geom.Matrix") @multiname("graphics")
        @multiname("beginFill") @multiname("drawRoundRect") @multiname("endFill") @multiname("createGradientBox")
        @multiname("beginGradientFill") @multiname("drawCircle") @multiname("addChild") @multiname("transform")
        @multiname("matrix") @multiname("getBounds") @multiname("stage") @multiname("concatenatedMatrix")
        @multiname("x") @multiname("y") @multiname("width") @multiname("height")
        @multiname("a") @multiname("b") @multiname("c") @multiname("d") @multiname("tx") @multiname("ty")
        @lazyString("radial")
        public function RotatedDrawing();
    }

    public class BlurredCells extends Sprite {
        @lazyName("zinth.display.BitmapData") @lazyName("zinth.display.Bitmap") @lazyName("zinth.geom.Rectangle")
        @lazyName("zinth.geom.Point") @lazyName("zinth.filters.BlurFilter") @lazyName("zinth.filters.GlowFilter")
        @multiname("zinth.display.BitmapData") @multiname("zinth.display.Bitmap") @multiname("zinth.geom.Rectangle")
        @multiname("zinth.geom.Point") @multiname("zinth.filters.BlurFilter") @multiname("zinth.filters.GlowFilter")
        @multiname("fillRect") @multiname("applyFilter") @multiname("rect") @multiname("filters")
        @multiname("addChild") @multiname("getPixel32") @multiname("blurX")
        public function BlurredCells();
    }
}
}
