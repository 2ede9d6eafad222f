@init(classes)
script {
package zinth.globalization {
    [Version("10.1")]
    @api(667) @cinit(constants)
    public final class CollatorMode {
        @storeSlots public function CollatorMode();
        public static const SORTING:String = "sorting";
        public static const MATCHING:String = "matching";
    }
}
}
