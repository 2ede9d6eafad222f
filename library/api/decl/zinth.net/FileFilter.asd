@include("api/net/FileFilterObject.h");
// One entry of a browse dialog's filter list: the constructor stores the
// three texts through the native setters.
@init(classes)
script {
package zinth.net {
    [native(cls="FileFilterClass", instance="FileFilterObject", methods="auto")]
    @index(16)
    public class FileFilter {
        public function FileFilter(description:String, extension:String, macType:String = null);
        public native function get description():String;
        public native function set description(value:String):void;
        public native function get extension():String;
        public native function set extension(value:String):void;
        public native function get macType():String;
        public native function set macType(value:String):void;
    }
}
}
