// Content's own filter: a ConvolutionFilter subclass whose divisor getter
// answers the filter's column count plus ten instead of the stored divisor.
@init(classes)
script {
package {
    import zinth.filters.ConvolutionFilter;

    @cinit(constants)
    public class ColumnsDivisor extends ConvolutionFilter {
        public function ColumnsDivisor();
        override public function get divisor():Number;
    }
}
}
