@init(classes)
script {
package zinth.events {
    @index(43) @cinit(constants)
    public final class EventPhase {
        @storeSlots public function EventPhase();
        public static const CAPTURING_PHASE:uint = 1;
        public static const AT_TARGET:uint = 2;
        public static const BUBBLING_PHASE:uint = 3;
    }
}
}
