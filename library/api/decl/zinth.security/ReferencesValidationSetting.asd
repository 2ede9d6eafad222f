@init(classes)
script {
package zinth.security {
    @api(663) @cinit(constants)
    public final class ReferencesValidationSetting {
        @storeSlots public function ReferencesValidationSetting();
        public static const VALID_IDENTITY:String = "validIdentity";
        public static const VALID_OR_UNKNOWN_IDENTITY:String = "validOrUnknownIdentity";
        public static const NEVER:String = "never";
    }
}
}
