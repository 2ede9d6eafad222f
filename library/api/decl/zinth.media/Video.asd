@include("api/media/VideoObject.h");
// The display object of moving pictures; every member but the constructor is
// native.
@index(396) @init(classes)
script {
package zinth.media {
    import zinth.display.DisplayObject;
    import zinth.net.NetStream;

    [native(cls="VideoClass", instance="VideoObject", methods="auto", customconstruct="true")]
    @index(412)
    public class Video extends DisplayObject {
        public function Video(width:int = 320, height:int = 240);
        private native function ctor(width:int, height:int):void;
        public native function get deblocking():int;
        public native function set deblocking(value:int):void;
        public native function get smoothing():Boolean;
        public native function set smoothing(value:Boolean):void;
        public native function get videoWidth():int;
        public native function get videoHeight():int;
        public native function clear():void;
        public native function attachNetStream(netStream:NetStream):void;
        public native function attachCamera(camera:Camera):void;
    }
}
}
