// An application block whose script uses the network classes as content
// does: a query read into URLVariables and written back, a value kept in a
// local SharedObject and read from it again, and a group specifier built
// from a name and a multicast address.
script {
package {
    // String(v.a) + "|" + v.toString() of v = new URLVariables(query).
    @lazyName("zinth.net.URLVariables") @multiname("zinth.net.URLVariables") @multiname("toString")
    @multiname("a")
    public function written(query:String):String;

    // The local SharedObject of the name keeps value under key and is
    // flushed; the flush's answer.
    @lazyName("zinth.net.SharedObject") @multiname("zinth.net.SharedObject") @multiname("getLocal")
    @multiname("setProperty") @multiname("flush")
    public function keep(name:String, key:String, value:Object):String;

    // What the local SharedObject of the name holds under key.
    @lazyName("zinth.net.SharedObject") @multiname("zinth.net.SharedObject") @multiname("getLocal")
    @multiname("data")
    public function kept(name:String, key:String):*;

    // The text of a GroupSpecifier of the name with multicast and posting
    // enabled and the address added.
    @lazyName("zinth.net.GroupSpecifier") @multiname("zinth.net.GroupSpecifier") @multiname("multicastEnabled")
    @multiname("postingEnabled") @multiname("addIPMulticastAddress") @multiname("toString")
    public function groupspec(name:String, address:String):String;
}
}
