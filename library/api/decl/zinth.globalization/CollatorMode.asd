@init(classes)
script {
package zinth.globalization {
    @cinit(constants)
    public final class CollatorMode {
        @storeSlots public function CollatorMode();
        public static const SORTING:String = "sorting";
        public static const MATCHING:String = "matching";
    }
}
}
