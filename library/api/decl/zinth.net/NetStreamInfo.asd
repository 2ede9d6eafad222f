// A read-only snapshot of the quality of service of a stream: the natives make it
// with one Number per field, in field order. Its bodies are compiled.
@init(classes)
script {
package zinth.net {
    @index(184) @cinit(constants)
    public final class NetStreamInfo {
        private var m_currentBytesPerSecond:Number;
        private var m_byteCount:Number;
        private var m_maxBytesPerSecond:Number;
        private var m_audioBytesPerSecond:Number;
        private var m_audioByteCount:Number;
        private var m_videoBytesPerSecond:Number;
        private var m_videoByteCount:Number;
        private var m_dataBytesPerSecond:Number;
        private var m_dataByteCount:Number;
        private var m_playbackBytesPerSecond:Number;
        private var m_droppedFrames:Number;
        private var m_audioBufferByteLength:Number;
        private var m_videoBufferByteLength:Number;
        private var m_dataBufferByteLength:Number;
        private var m_audioBufferLength:Number;
        private var m_videoBufferLength:Number;
        private var m_dataBufferLength:Number;
        private var m_srtt:Number;
        private var m_audioLossRate:Number;
        private var m_videoLossRate:Number;

        public function NetStreamInfo(currentBytesPerSecond:Number, byteCount:Number, maxBytesPerSecond:Number, audioBytesPerSecond:Number, audioByteCount:Number, videoBytesPerSecond:Number, videoByteCount:Number, dataBytesPerSecond:Number, dataByteCount:Number, playbackBytesPerSecond:Number, droppedFrames:Number, audioBufferByteLength:Number, videoBufferByteLength:Number, dataBufferByteLength:Number, audioBufferLength:Number, videoBufferLength:Number, dataBufferLength:Number, SRTT:Number, audioLossRate:Number, videoLossRate:Number);
        public function get currentBytesPerSecond():Number;
        public function get byteCount():Number;
        public function get maxBytesPerSecond():Number;
        public function get audioBytesPerSecond():Number;
        public function get audioByteCount():Number;
        public function get videoBytesPerSecond():Number;
        public function get videoByteCount():Number;
        public function get dataBytesPerSecond():Number;
        public function get dataByteCount():Number;
        public function get playbackBytesPerSecond():Number;
        public function get droppedFrames():Number;
        public function get audioBufferByteLength():Number;
        public function get videoBufferByteLength():Number;
        public function get dataBufferByteLength():Number;
        public function get audioBufferLength():Number;
        public function get videoBufferLength():Number;
        public function get dataBufferLength():Number;
        public function get SRTT():Number;
        public function get audioLossRate():Number;
        public function get videoLossRate():Number;
        public function toString():String;
    }
}
}
