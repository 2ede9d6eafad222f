// A read-only snapshot of the peer-to-peer multicast traffic of a stream: the natives make it
// with one Number per field, in field order. Its bodies are compiled.
@init(classes)
script {
package zinth.net {
    @index(185) @cinit(constants)
    public final class NetStreamMulticastInfo {
        private var m_sendDataBytesPerSecond:Number;
        private var m_sendControlBytesPerSecond:Number;
        private var m_receiveDataBytesPerSecond:Number;
        private var m_receiveControlBytesPerSecond:Number;
        private var m_bytesPushedToPeers:Number;
        private var m_fragmentsPushedToPeers:Number;
        private var m_bytesRequestedByPeers:Number;
        private var m_fragmentsRequestedByPeers:Number;
        private var m_bytesPushedFromPeers:Number;
        private var m_fragmentsPushedFromPeers:Number;
        private var m_bytesRequestedFromPeers:Number;
        private var m_fragmentsRequestedFromPeers:Number;
        private var m_sendControlBytesPerSecondToServer:Number;
        private var m_receiveDataBytesPerSecondFromServer:Number;
        private var m_bytesReceivedFromServer:Number;
        private var m_fragmentsReceivedFromServer:Number;
        private var m_receiveDataBytesPerSecondFromIPMulticast:Number;
        private var m_bytesReceivedFromIPMulticast:Number;
        private var m_fragmentsReceivedFromIPMulticast:Number;

        public function NetStreamMulticastInfo(sendDataBytesPerSecond:Number, sendControlBytesPerSecond:Number, receiveDataBytesPerSecond:Number, receiveControlBytesPerSecond:Number, bytesPushedToPeers:Number, fragmentsPushedToPeers:Number, bytesRequestedByPeers:Number, fragmentsRequestedByPeers:Number, bytesPushedFromPeers:Number, fragmentsPushedFromPeers:Number, bytesRequestedFromPeers:Number, fragmentsRequestedFromPeers:Number, sendControlBytesPerSecondToServer:Number, receiveDataBytesPerSecondFromServer:Number, bytesReceivedFromServer:Number, fragmentsReceivedFromServer:Number, receiveDataBytesPerSecondFromIPMulticast:Number, bytesReceivedFromIPMulticast:Number, fragmentsReceivedFromIPMulticast:Number);
        public function get sendDataBytesPerSecond():Number;
        public function get sendControlBytesPerSecond():Number;
        public function get receiveDataBytesPerSecond():Number;
        public function get receiveControlBytesPerSecond():Number;
        public function get bytesPushedToPeers():Number;
        public function get fragmentsPushedToPeers():Number;
        public function get bytesRequestedByPeers():Number;
        public function get fragmentsRequestedByPeers():Number;
        public function get bytesPushedFromPeers():Number;
        public function get fragmentsPushedFromPeers():Number;
        public function get bytesRequestedFromPeers():Number;
        public function get fragmentsRequestedFromPeers():Number;
        public function get sendControlBytesPerSecondToServer():Number;
        public function get receiveDataBytesPerSecondFromServer():Number;
        public function get bytesReceivedFromServer():Number;
        public function get fragmentsReceivedFromServer():Number;
        public function get receiveDataBytesPerSecondFromIPMulticast():Number;
        public function get bytesReceivedFromIPMulticast():Number;
        public function get fragmentsReceivedFromIPMulticast():Number;
        public function toString():String;
    }
}
}
