// A frame-1 script of an application movie that takes pictures in and puts
// one out: it browses the camera roll, reads the picked picture's stream to
// its end, saves a new bitmap into the roll, then launches the camera UI
// for a picture and reads that one too, printing each step as it comes.
script {
package {
    public var roll:Object;
    public var stream:Object;
    public var ui:Object;
    public var reads:int;

    // Prints "select" and the medium's type, then opens its stream.
    public function onSelect(event:Object):void;
    // Prints "progress" and the bytes loaded over the bytes in all.
    public function onProgress(event:Object):void;
    // Reads the whole stream, prints "read", its length and what is left,
    // and closes and drops it; after the first read saves a bitmap into the roll.
    public function onRead(event:Object):void;
    // Prints "saved" and launches the camera UI.
    public function onSaved(event:Object):void;
    // Prints "cancel" and launches the camera UI.
    public function onCancel(event:Object):void;
    // Prints "picked" and the medium's type, then opens its stream.
    public function onPicked(event:Object):void;
    // Prints "error", the text and the id.
    public function onError(event:Object):void;

    @lazyName("zinth.media.CameraRoll") @lazyName("zinth.media.CameraUI") @lazyName("zinth.utils.ByteArray")
    @lazyName("zinth.display.BitmapData")
    @multiname("zinth.media.CameraRoll") @multiname("zinth.media.CameraUI") @multiname("zinth.utils.ByteArray")
    @multiname("zinth.display.BitmapData")
    @multiname("supportsBrowseForImage") @multiname("supportsAddBitmapData") @multiname("isSupported")
    @multiname("addEventListener") @multiname("browseForImage") @multiname("onSelect") @multiname("onSaved")
    @multiname("onCancel") @multiname("onError") @multiname("data") @multiname("mediaType") @multiname("open")
    @multiname("onProgress") @multiname("onRead") @multiname("bytesLoaded") @multiname("bytesTotal")
    @multiname("readBytes") @multiname("length") @multiname("bytesAvailable") @multiname("addBitmapData")
    @multiname("launch") @multiname("onPicked") @multiname("errorID") @multiname("text")
    @multiname("close")
    public function run():void;
}
}
