@include("api/desktop/IconObject.h");
@init(classes)
script {
package zinth.desktop {
    import zinth.events.EventDispatcher;

    [native(cls="IconClass", instance="IconObject", methods="auto")]
    [API("661")]
    @index(377) @api(661) @cinit(constants)
    public class Icon extends EventDispatcher {
        private var _bitmaps:Array;

        public function Icon();
        public function get bitmaps():Array;
        public function set bitmaps(images:Array):void;
    }
}
}
