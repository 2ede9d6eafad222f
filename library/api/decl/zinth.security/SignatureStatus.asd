// The status and setting names of XML signature validation.
@init(classes)
script {
package zinth.security {
    @cinit(constants)
    public final class SignatureStatus {
        @storeSlots public function SignatureStatus();
        public static const VALID:String = "valid";
        public static const INVALID:String = "invalid";
        public static const UNKNOWN:String = "unknown";
    }

    @cinit(constants)
    public final class SignerTrustSettings {
        @storeSlots public function SignerTrustSettings();
        public static const SIGNING:String = "signing";
        public static const CODE_SIGNING:String = "codeSigning";
        public static const PLAYLIST_SIGNING:String = "playlistSigning";
    }

    @cinit(constants)
    public final class RevocationCheckSettings {
        @storeSlots public function RevocationCheckSettings();
        public static const NEVER:String = "never";
        public static const BEST_EFFORT:String = "bestEffort";
        public static const REQUIRED_IF_AVAILABLE:String = "requiredIfInfoAvailable";
        public static const ALWAYS_REQUIRED:String = "alwaysRequired";
    }
}
}
