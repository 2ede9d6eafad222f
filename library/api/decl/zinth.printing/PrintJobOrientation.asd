@init(classes)
script {
package zinth.printing {
    @cinit(constants)
    public final class PrintJobOrientation {
        @storeSlots public function PrintJobOrientation();
        public static const LANDSCAPE:String = "landscape";
        public static const PORTRAIT:String = "portrait";
    }
}
}
