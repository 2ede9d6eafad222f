// XML signature validation is not supported here: the validator keeps its
// settings in a private table and answers every status with "unknown".
@init(classes)
script {
package zinth.security {
    import zinth.events.EventDispatcher;
    import zinth.utils.ByteArray;
    import zinth.utils.IDataInput;

    @index(129) @cinit(constants)
    public interface IURIDereferencer {
        @inum(62) function dereference(uri:String):IDataInput;
    }

    @cinit(constants)
    public class XMLSignatureValidator extends EventDispatcher {
        private var stubProperties:Object;

        public function XMLSignatureValidator();
        public static function get isSupported():Boolean;
        private function initStubProperties():void;
        private function setStubProperty(name:String, value:*):void;
        private function getStubProperty(name:String):*;
        public function get uriDereferencer():IURIDereferencer;
        public function set uriDereferencer(uriDereferencer:IURIDereferencer):void;
        public function get useSystemTrustStore():Boolean;
        public function set useSystemTrustStore(trusted:Boolean):void;
        public function get revocationCheckSetting():String;
        public function set revocationCheckSetting(setting:String):void;
        @api(663) public function get referencesValidationSetting():String;
        @api(663) public function set referencesValidationSetting(setting:String):void;
        public function addCertificate(cert:ByteArray, trusted:Boolean):*;
        public function verify(signature:XML):void;
        public function get referencesStatus():String;
        public function get digestStatus():String;
        public function get identityStatus():String;
        public function get validityStatus():String;
        public function get signerTrustSettings():Array;
        public function get signerExtendedKeyUsages():Array;
        public function get signerCN():String;
        public function get signerDN():String;
    }
}
}
