@init(classes)
script {
package zinth.events {
    [Version("oxu2.0")]
    @index(281) @cinit(constants)
    public class StageOrientationEvent extends Event {
        public function StageOrientationEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                              beforeOrientation:String = null, afterOrientation:String = null);
        private var m_beforeOrientation:String;
        private var m_afterOrientation:String;

        override public function clone():Event;
        public function get beforeOrientation():String;
        public function get afterOrientation():String;
        override public function toString():String;

        public static const ORIENTATION_CHANGING:String = "orientationChanging";
        public static const ORIENTATION_CHANGE:String = "orientationChange";
    }
}
}
