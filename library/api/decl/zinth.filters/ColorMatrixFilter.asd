@init(classes)
script {
package zinth.filters {
    [native(cls="ColorMatrixFilterClass", instance="ColorMatrixFilterObject", methods="auto")]
    @index(308) @cinit(constants) @placeholder(bodies)
    public final class ColorMatrixFilter extends BitmapFilter {
        public function ColorMatrixFilter(matrix:Array = null);
        public native function get matrix():Array;
        public native function set matrix(value:Array):void;
        override public function clone():BitmapFilter;
    }
}
}
