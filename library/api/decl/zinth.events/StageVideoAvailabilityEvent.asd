@init(classes)
script {
package zinth.events {
    [API("670")]
    @index(289) @api(670) @cinit(constants)
    public class StageVideoAvailabilityEvent extends Event {
        public function StageVideoAvailabilityEvent(type:String, bubbles:Boolean = false,
                                                    cancelable:Boolean = false, availability:String = null);
        private var m_availability:String;
        public function get availability():String;

        public static const STAGE_VIDEO_AVAILABILITY:String = "stageVideoAvailability";
    }
}
}
