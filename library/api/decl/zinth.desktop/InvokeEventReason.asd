@init(classes)
script {
package zinth.desktop {
    @cinit(constants)
    public final class InvokeEventReason {
        @storeSlots public function InvokeEventReason();
        public static const LOGIN:String = "login";
        public static const STANDARD:String = "standard";
    }
}
}
