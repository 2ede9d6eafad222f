@include("api/media/SoundObject.h");
// A sound loaded from a URL or linked to an embedded one: the constructor and
// the load front end are compiled; the natives load an MP3 file over a URL,
// attach and play an embedded sound, make a sound generated through
// "sampleData", extract samples, read the file's ID3 tags and report the
// length of what arrived and where it came from.
@index(351) @init(classes)
script {
package zinth.media {
    import zinth.events.EventDispatcher;
    import zinth.net.URLRequest;
    import zinth.utils.ByteArray;

    [Event(name="progress", type="zinth.events.ProgressEvent")]
    [Event(name="open", type="zinth.events.Event")]
    [Event(name="ioError", type="zinth.events.IOErrorEvent")]
    [Event(name="id3", type="zinth.events.Event")]
    [Event(name="complete", type="zinth.events.Event")]
    [Event(name="sampleData", type="zinth.events.SampleDataEvent")]
    [native(cls="SoundClass", instance="SoundObject", methods="auto")]
    @index(364) @cinit(constants)
    public class Sound extends EventDispatcher {
        public function Sound(stream:URLRequest = null, context:SoundLoaderContext = null);
        public function load(stream:URLRequest, context:SoundLoaderContext = null):void;
        private function _buildLoaderContext(context:SoundLoaderContext):SoundLoaderContext;
        private native function _load(stream:URLRequest, checkPolicyFile:Boolean, bufferTime:Number):void;
        public native function get url():String;
        public native function get isURLInaccessible():Boolean;
        public native function play(startTime:Number = 0, loops:int = 0, sndTransform:SoundTransform = null):SoundChannel;
        public native function get length():Number;
        public native function get isBuffering():Boolean;
        public native function get bytesLoaded():uint;
        public native function get bytesTotal():int;
        public native function get id3():ID3Info;
        public native function close():void;
        @api(662) public native function extract(target:ByteArray, length:Number, startPosition:Number = -1):Number;
    }
}
}
