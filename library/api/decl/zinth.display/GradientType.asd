@init(classes)
script {
package zinth.display {
    @index(48) @cinit(constants)
    public final class GradientType {
        @storeSlots public function GradientType();
        public static const LINEAR:String = "linear";
        public static const RADIAL:String = "radial";
    }
}
}
