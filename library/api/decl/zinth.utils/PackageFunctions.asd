@include("api/net/PackageFunctions.h");
// The package-level functions of zinth.utils: trace output, the timer, the
// multi-byte URL escapes, definitions and aliases by name.
@init(classes)
script {
package zinth.utils {
    @handler("ZinthUtilScript::watson")
    public native function watson(id:int):Boolean;
    @handler("ZinthUtilScript::trace")
    public native function trace(...arguments):void;
    @handler("ZinthUtilScript::unescapeMultiByte")
    public native function unescapeMultiByte(value:String):String;
    @handler("ZinthUtilScript::escapeMultiByte")
    public native function escapeMultiByte(value:String):String;
    @handler("ZinthUtilScript::getTimer")
    public native function getTimer():int;
    @handler("ZinthUtilScript::getDefinitionByName")
    public native function getDefinitionByName(name:String):Object;
    @handler("ZinthUtilScript::getAliasName")
    public native function getAliasName(value:*):String;
}
}
