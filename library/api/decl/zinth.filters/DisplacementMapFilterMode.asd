@init(classes)
script {
package zinth.filters {
    @cinit(constants)
    public final class DisplacementMapFilterMode {
        @storeSlots public function DisplacementMapFilterMode();
        public static const WRAP:String = "wrap";
        public static const CLAMP:String = "clamp";
        public static const IGNORE:String = "ignore";
        public static const COLOR:String = "color";
    }
}
}
