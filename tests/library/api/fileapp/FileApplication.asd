// An application block run as application content: its entry script writes
// a day's notes into the storage directory through a FileStream, copies them
// asynchronously, and on "complete" lists the notes folder asynchronously,
// keeping the listed URLs.
script {
package {
    // The note's URL, as the entry script read it.
    public var noteUrl:String;
    // The URLs of the listing, sorted and joined with ",".
    public var listed:String;

    // "complete" of the copy: lists the notes folder.
    @lazyName("zinth.filesystem.File") @multiname("zinth.filesystem.File")
    @multiname("applicationStorageDirectory") @multiname("resolvePath") @multiname("addEventListener")
    @multiname("onListed") @multiname("getDirectoryListingAsync")
    public function onCopied(event:Object):void;
    // "directoryListing": the entries' URLs, sorted and joined, into listed.
    @multiname("files") @multiname("url") @multiname("push") @multiname("sort") @multiname("join") @multiname("listed")
    public function onListed(event:Object):void;

    // Writes the text to "notes/today.txt" in the storage directory and
    // starts its copy to "notes/copy.txt"; answers the note's URL.
    @lazyName("zinth.filesystem.File") @multiname("zinth.filesystem.File")
    @lazyName("zinth.filesystem.FileStream") @multiname("zinth.filesystem.FileStream")
    @multiname("applicationStorageDirectory") @multiname("resolvePath") @multiname("open")
    @multiname("writeUTFBytes") @multiname("close") @multiname("addEventListener") @multiname("onCopied")
    @multiname("copyToAsync") @multiname("url")
    public function run(text:String):String;
}
}
