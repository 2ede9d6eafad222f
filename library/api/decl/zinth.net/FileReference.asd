@include("api/net/FileReferenceObject.h");
// A file the user selected: its facts, the dialogs and the transfers are native;
// load, save and the extension are compiled over them.
@init(classes)
script {
package zinth.net {
    import zinth.events.EventDispatcher;
    import zinth.utils.ByteArray;

    [Event(name="uploadCompleteData", type="zinth.events.DataEvent")]
    [Event(name="httpResponseStatus", type="zinth.events.HTTPStatusEvent")]
    [Event(name="httpStatus", type="zinth.events.HTTPStatusEvent")]
    [Event(name="select", type="zinth.events.Event")]
    [Event(name="securityError", type="zinth.events.SecurityErrorEvent")]
    [Event(name="progress", type="zinth.events.ProgressEvent")]
    [Event(name="open", type="zinth.events.Event")]
    [Event(name="ioError", type="zinth.events.IOErrorEvent")]
    [Event(name="complete", type="zinth.events.Event")]
    [Event(name="cancel", type="zinth.events.Event")]
    [native(cls="FileReferenceClass", instance="FileReferenceObject", methods="auto")]
    @index(343) @cinit(constants)
    public class FileReference extends EventDispatcher {
        internal static const kInvalidParamError:uint = 2004;
        internal static const kNullPointerError:uint = 2007;
        internal static const kInvalidCallError:uint = 2037;
        internal static const kLocalSecurityError:uint = 2028;

        public function FileReference();
        public native function get creationDate():Date;
        public native function get creator():String;
        public native function get modificationDate():Date;
        public native function get name():String;
        public native function get size():Number;
        public native function get type():String;
        [Version("10")] public native function get data():ByteArray;
        public native function browse(typeFilter:Array = null):Boolean;
        public native function cancel():void;
        public native function download(request:URLRequest, defaultFileName:String = null):void;
        public native function upload(request:URLRequest, uploadDataFieldName:String = "Filedata",
                                      testUpload:Boolean = false):void;
        [API("661")] public native function uploadUnencoded(request:URLRequest):void;
        internal native function _load(dest:ByteArray):void;
        internal native function _save(data:ByteArray, defaultFileName:String):void;
        [Version("10")] public function load():void;
        [Version("10")] public function save(data:*, defaultFileName:String = null):void;
        public function get extension():String;
    }
}
}
