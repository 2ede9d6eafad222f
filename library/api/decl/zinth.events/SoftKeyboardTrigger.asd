@init(classes)
script {
package zinth.events {
    [API("670")]
    @api(670) @cinit(constants)
    public class SoftKeyboardTrigger {
        @storeSlots public function SoftKeyboardTrigger();
        public static const CONTENT_TRIGGERED:String = "contentTriggered";
        public static const USER_TRIGGERED:String = "userTriggered";
    }
}
}
