@include("api/filters/FilterObjects.h");
@init(classes)
script {
package zinth.filters {
    [native(cls="BitmapFilterClass", instance="BitmapFilterObject", methods="auto")]
    @index(33) @cinit(constants)
    public class BitmapFilter {
        public function BitmapFilter();
        public function clone():BitmapFilter;
    }
}
}
