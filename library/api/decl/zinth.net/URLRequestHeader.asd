@init(classes)
script {
package zinth.net {
    @index(134) @cinit(constants)
    public final class URLRequestHeader {
        @storeSlots public function URLRequestHeader(name:String = "", value:String = "");
        public var name:String;
        public var value:String;
    }
}
}
