// A frame-1 script of an application movie: it reaches the application
// object, prints its id, runtime version and whether its descriptor holds
// the id, and listens to "invoke" and "exiting", printing what arrives.
script {
package {
    // What a listener printed last.
    public var lastLine:String;

    // Prints "invoke", the arguments joined with ',' and the reason.
    @multiname("arguments") @multiname("reason") @multiname("join")
    public function onInvoke(event:Object):void;
    // Prints "exiting".
    public function onExiting(event:Object):void;

    @lazyName("zinth.desktop.NativeApplication") @multiname("zinth.desktop.NativeApplication")
    @multiname("nativeApplication") @multiname("applicationID") @multiname("runtimeVersion")
    @multiname("runtimePatchLevel") @multiname("applicationDescriptor") @multiname("indexOf")
    @multiname("unused") @multiname("addEventListener") @multiname("onInvoke") @multiname("onExiting")
    public function run():void;
}
}
