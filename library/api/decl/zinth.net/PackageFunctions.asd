@include("api/net/PackageFunctions.h");
// The package-level functions of zinth.net: navigation and sending of
// requests, and the class aliases of serialised objects.
@init(classes)
script {
package zinth.net {
    @handler("ZinthNetScript::sendToURL")
    public native function sendToURL(request:URLRequest):void;
    @handler("ZinthNetScript::navigateToURL")
    public native function navigateToURL(request:URLRequest, window:String = null):void;
    @handler("ZinthNetScript::getClassByAlias")
    public native function getClassByAlias(aliasName:String):Class;
    @handler("ZinthNetScript::registerClassAlias")
    public native function registerClassAlias(aliasName:String, classObject:Class):void;
}
}
