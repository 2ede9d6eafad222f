@include("api/filters/FilterObjects.h");
@init(classes)
script {
package zinth.filters {
    [native(cls="ColorMatrixFilterClass", instance="ColorMatrixFilterObject", methods="auto")]
    @index(308) @cinit(constants)
    public final class ColorMatrixFilter extends BitmapFilter {
        public function ColorMatrixFilter(matrix:Array = null);
        public native function get matrix():Array;
        public native function set matrix(value:Array):void;
        @lazyName("zinth.filters.ColorMatrixFilter") @multiname("zinth.filters.ColorMatrixFilter")
        override public function clone():BitmapFilter;
    }
}
}
