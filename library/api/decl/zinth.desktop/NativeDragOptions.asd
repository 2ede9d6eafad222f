// Drag-and-drop data: the allowed actions and their names.
@init(classes)
script {
package zinth.desktop {
    @cinit(constants)
    public class NativeDragOptions {
        public function NativeDragOptions();
        public var allowCopy:Boolean = true;
        public var allowMove:Boolean = true;
        public var allowLink:Boolean = true;
        public function toString():String;
    }

    @cinit(constants)
    public class NativeDragActions {
        @storeSlots public function NativeDragActions();
        public static const COPY:String = "copy";
        public static const MOVE:String = "move";
        public static const LINK:String = "link";
        public static const NONE:String = "none";
    }
}
}
