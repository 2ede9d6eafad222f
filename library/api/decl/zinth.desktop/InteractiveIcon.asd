// The icons the runtime makes: content cannot construct them, and the
// abstract members refuse.
@include("api/desktop/IconObject.h");
@init(classes)
script {
package zinth.desktop {
    [native(cls="InteractiveIconClass", instance="InteractiveIconObject", methods="auto")]
    [API("661")]
    @index(415) @api(661) @cinit(constants)
    public class InteractiveIcon extends Icon {
        public function InteractiveIcon();
        override public function get bitmaps():Array;
        override public function set bitmaps(images:Array):void;
        public function get width():int;
        public function get height():int;
    }
}
}
