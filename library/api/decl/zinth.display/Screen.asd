@include("api/desktop/ScreenObject.h");
@init(classes)
script {
package zinth.display {
    import zinth.events.EventDispatcher;
    import zinth.geom.Rectangle;

    [native(cls="ScreenClass", instance="ScreenObject", methods="auto")]
    [API("661")]
    @index(376) @api(661) @cinit(constants)
    public final class Screen extends EventDispatcher {
        public function Screen();
        public static native function get screens():Array;
        public static native function get mainScreen():Screen;
        public static native function getScreensForRectangle(rect:Rectangle):Array;
        public native function get bounds():Rectangle;
        public native function get visibleBounds():Rectangle;
        public native function get colorDepth():int;
    }
}
}
