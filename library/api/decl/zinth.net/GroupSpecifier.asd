// Builds the text that names a peer-to-peer group with its capabilities,
// password hashes, multicast addresses, bootstrap peers and authorizations.
// Every piece is kept already encoded as hexadecimal text in one string slot;
// the digest and the random string are the only natives.
@include("api/net/GroupspecClass.h");
@init(classes)
script {
package zinth.net {
    import zinth.utils.ByteArray;

    [native(cls="GroupspecClass", instance="GroupspecObject", methods="auto")]
    @index(73) @cinit(constants)
    public class GroupSpecifier {
        private var m_routing:String;
        private var m_multicast:String;
        private var m_objectReplication:String;
        private var m_posting:String;
        private var m_publishAuthHash:String;
        private var m_postingAuthHash:String;
        private var m_ipMulticastAddresses:String;
        private var m_bootstrapPeers:String;
        private var m_openServerChannel:String;
        private var m_disablePeerToPeer:String;
        private var m_tag:String;
        private var m_unique:String;
        private var m_publishAuth:String;
        private var m_postingAuth:String;
        private var m_ipMulticastMemberUpdates:String;

        public function GroupSpecifier(name:String);
        public function makeUnique():void;
        public function get routingEnabled():Boolean;
        public function set routingEnabled(enabled:Boolean):void;
        public function get multicastEnabled():Boolean;
        public function set multicastEnabled(enabled:Boolean):void;
        public function get objectReplicationEnabled():Boolean;
        public function set objectReplicationEnabled(enabled:Boolean):void;
        public function get postingEnabled():Boolean;
        public function set postingEnabled(enabled:Boolean):void;
        public function get peerToPeerDisabled():Boolean;
        public function set peerToPeerDisabled(disable:Boolean):void;
        public function get ipMulticastMemberUpdatesEnabled():Boolean;
        public function set ipMulticastMemberUpdatesEnabled(enabled:Boolean):void;
        public function get serverChannelEnabled():Boolean;
        public function set serverChannelEnabled(enabled:Boolean):void;
        public function setPublishPassword(password:String = null, salt:String = null):void;
        public function setPostingPassword(password:String = null, salt:String = null):void;
        public function addBootstrapPeer(peerID:String):void;
        public function addIPMulticastAddress(address:String, port:* = null, source:String = null):void;
        public function toString():String;
        public function groupspecWithoutAuthorizations():String;
        public function groupspecWithAuthorizations():String;
        public function authorizations():String;
        public static function encodePublishAuthorization(password:String):String;
        public static function encodePostingAuthorization(password:String):String;
        public static function encodeIPMulticastAddressSpec(address:String, port:* = null, source:String = null):String;
        public static function encodeBootstrapPeerIDSpec(peerID:String):String;

        private function clearIPMulticastAddresses():void;
        private function clearBootstrapPeers():void;
        private function groupspecExtras():String;
        private static function SaltedSHA256(salt:String, password:ByteArray):String;
        private static function SHA256(bytes:ByteArray):String;
        private static function encodeIPMulticastAddress(address:String, port:*, source:String):String;
        private static function inet_ptohex4(address:String, port:* = null):String;
        private static function inet_ptohex6(address:String, port:* = null):String;
        private static function hexByte(value:uint):String;
        private static function vlu(value:uint):String;
        private static function toOption(option:uint, value:String):String;
        private static function byteArrayToHex(bytes:ByteArray):String;
        private static function stringToBytes(text:String):ByteArray;
        private static native function calcSHA256Digest(bytes:ByteArray):String;
        private static native function GetCryptoRandomString(count:uint):String;
    }
}
}
