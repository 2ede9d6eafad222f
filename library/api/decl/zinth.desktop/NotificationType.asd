@init(classes)
script {
package zinth.desktop {
    @cinit(constants)
    public final class NotificationType {
        @storeSlots public function NotificationType();
        public static const INFORMATIONAL:String = "informational";
        public static const CRITICAL:String = "critical";
    }
}
}
