@init(classes)
script {
package zinth.events {
    import zinth.geom.Rectangle;

    [API("661")]
    @index(292) @api(661) @cinit(constants)
    public class NativeWindowBoundsEvent extends Event {
        public function NativeWindowBoundsEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                                beforeBounds:Rectangle = null, afterBounds:Rectangle = null);
        private var m_beforeBounds:Rectangle;
        private var m_afterBounds:Rectangle;

        override public function clone():Event;
        public function get beforeBounds():Rectangle;
        public function get afterBounds():Rectangle;
        override public function toString():String;

        public static const MOVING:String = "moving";
        public static const MOVE:String = "move";
        public static const RESIZING:String = "resizing";
        public static const RESIZE:String = "resize";
    }
}
}
