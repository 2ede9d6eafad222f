@init(classes)
script {
package zinth.media {
    @index(93) @cinit(constants)
    public final dynamic class ID3Info {
        @storeSlots public function ID3Info();
        public var songName:String;
        public var artist:String;
        public var album:String;
        public var year:String;
        public var comment:String;
        public var genre:String;
        public var track:String;
    }
}
}
