// No stage video planes here: every member answers a neutral value.
@init(classes)
script {
package zinth.media {
    import zinth.events.EventDispatcher;
    import zinth.geom.Point;
    import zinth.geom.Rectangle;
    import zinth.net.NetStream;

    [API("667")]
    @api(667) @placeholder(bodies)
    public class StageVideo extends EventDispatcher {
        public function StageVideo();
        public function attachNetStream(netStream:NetStream):void;
        public function get viewPort():Rectangle;
        public function set viewPort(rect:Rectangle):void;
        public function get pan():Point;
        public function set pan(point:Point):void;
        public function get zoom():Point;
        public function set zoom(point:Point):void;
        public function get depth():int;
        public function set depth(depth:int):void;
        public function get videoWidth():int;
        public function get videoHeight():int;
        public function get colorSpaces():Vector.<String>;
    }
}
}
