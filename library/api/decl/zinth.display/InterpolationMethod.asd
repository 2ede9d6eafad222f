@init(classes)
script {
package zinth.display {
    @index(55) @cinit(constants)
    public final class InterpolationMethod {
        @storeSlots public function InterpolationMethod();
        public static const RGB:String = "rgb";
        public static const LINEAR_RGB:String = "linearRGB";
    }
}
}
