@include("api/utils/ProxyObject.h");
// The proxy namespace (any URI serves: the interceptors and their native
// lookup use this constant) and the class whose interceptors live in it.
@init(classes)
script {
package zinth.utils {
    public namespace zinth_proxy = "http://cosvela.org/2006/actionscript/zinth/proxy";

    [native(cls="ProxyClass", instance="ProxyObject", methods="auto")]
    @index(8) @cinit(constants)
    public class Proxy {
        public function Proxy();
        zinth_proxy function getProperty(name:*):*;
        zinth_proxy function setProperty(name:*, value:*):void;
        zinth_proxy function callProperty(name:*, ...rest):*;
        zinth_proxy function hasProperty(name:*):Boolean;
        zinth_proxy function deleteProperty(name:*):Boolean;
        zinth_proxy function getDescendants(name:*):*;
        zinth_proxy function nextNameIndex(index:int):int;
        zinth_proxy function nextName(index:int):String;
        zinth_proxy function nextValue(index:int):*;
        zinth_proxy native function isAttribute(name:*):Boolean;
    }
}
}
