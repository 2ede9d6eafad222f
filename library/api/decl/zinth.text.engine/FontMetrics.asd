@init(classes)
script {
package zinth.text.engine {
    import zinth.geom.Rectangle;

    @index(205) @cinit(constants)
    public final class FontMetrics {
        @storeSlots public function FontMetrics(emBox:Rectangle, strikethroughOffset:Number, strikethroughThickness:Number, underlineOffset:Number, underlineThickness:Number, subscriptOffset:Number, subscriptScale:Number, superscriptOffset:Number, superscriptScale:Number);
        public var emBox:Rectangle;
        public var strikethroughOffset:Number;
        public var strikethroughThickness:Number;
        public var underlineOffset:Number;
        public var underlineThickness:Number;
        public var subscriptOffset:Number;
        public var subscriptScale:Number;
        public var superscriptOffset:Number;
        public var superscriptScale:Number;
    }
}
}
