@init(classes)
script {
package zinth.events {
    [API("661")]
    @index(261) @api(661) @cinit(constants)
    public class FileListEvent extends Event {
        @storeSlots public function FileListEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                      files:Array = null);
        [ArrayElementType("zinth.filesystem.File")] public var files:Array;

        public static const DIRECTORY_LISTING:String = "directoryListing";
        public static const SELECT_MULTIPLE:String = "selectMultiple";
    }
}
}
