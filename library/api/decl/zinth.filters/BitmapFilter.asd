@init(classes)
script {
package zinth.filters {
    [native(cls="BitmapFilterClass", instance="BitmapFilterObject", methods="auto")]
    @index(33) @cinit(constants) @placeholder(bodies)
    public class BitmapFilter {
        public function BitmapFilter();
        public function clone():BitmapFilter;
    }
}
}
